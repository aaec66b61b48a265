#pragma once
// One entry of a service code table (the avatar categories of "fs_type"): screens show
// `name` and use `value`. The sort position is read from "sortOrder", else "sort", and
// always written as "sort", so an entry read back from the cache keeps it.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace app {

struct CodeTableRespVO {
    std::optional<QString> id{};     // any JSON value as its text
    std::optional<QString> code{};
    std::optional<QString> value{};  // any JSON value as its text
    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<QString> parentCode{};
    std::optional<qint64> sort{};
    std::optional<bool> enabled{};
    std::optional<QString> extField1{};
    std::optional<QString> extField2{};
    std::optional<QString> extField3{};
    std::optional<QString> remark{};
    std::optional<QString> creator{};
    std::optional<QString> createTime{};  // any JSON value as its text
    std::optional<QString> updater{};
    std::optional<QString> updateTime{};  // any JSON value as its text

    static CodeTableRespVO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const CodeTableRespVO &) const = default;
};

}  // namespace app
