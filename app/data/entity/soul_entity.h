#pragma once
// The daily poem an avatar writes for its user, and the report that its card was seen.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace app {

struct SoulRequestVo {
    std::optional<QString> avatarCode;
    QJsonObject toJson() const;  // the key is written also when null
};

struct UpdateClickStatusRequest {
    qint64 id = 0;
    qint64 isClicked = 1;  // the service takes an integer here, not a boolean
    QJsonObject toJson() const;
};

struct SoulDailyPoemVO {
    qint64 id = 0;  // a text of digits is read as its number; other texts as 0
    std::optional<qint64> userId;
    QString date;  // [2024, 3, 7] arrives as "2024-03-07"
    std::optional<QString> dailySummary;
    QString ip;
    QString poem;
    std::optional<QString> imageUrl;
    std::optional<QString> fileId;
    qint64 generationStatus = 0;
    bool isClicked = false;
    std::optional<QString> description;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;

    // An empty object is refused ("心象诗数据为空").
    static SoulDailyPoemVO fromJson(const QJsonObject &json);
    bool operator==(const SoulDailyPoemVO &) const = default;
};

}  // namespace app
