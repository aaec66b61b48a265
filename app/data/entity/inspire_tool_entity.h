#pragma once
// Inspiration tools: ready-made prompts grouped by tool type.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace app {

struct InspireToolType {
    qint64 type = 0;   // required
    QString typeName;  // empty when absent

    static InspireToolType fromJson(const QJsonObject &json);
    bool operator==(const InspireToolType &) const = default;
};

struct InspireTool {
    qint64 id = 0;  // required
    std::optional<QString> avatarCode;
    std::optional<QString> icon;
    QString title;  // empty when absent
    std::optional<QString> description;
    std::optional<QString> sceneIntro;
    std::optional<QString> promptExample;
    std::optional<qint64> toolType;
    std::optional<QString> toolTypeName;
    std::optional<qint64> createTime;
    std::optional<qint64> updateTime;

    static InspireTool fromJson(const QJsonObject &json);
    bool operator==(const InspireTool &) const = default;
};

struct InspireToolPageRequest {
    static constexpr qint64 pageSize = 20;
    qint64 pageNo = 1;
    std::optional<qint64> toolType;  // written only when set

    QJsonObject toJson() const;
};

}  // namespace app
