#pragma once
#include <QJsonObject>
#include <QString>

#include <optional>

namespace app {

// The signed-in user's record as kept on the device.
struct UserInfo {
    std::optional<QString> userId{};
    std::optional<QString> username{};
    std::optional<QString> nickname{};
    std::optional<QString> avatar{};  // the URL of the user's picture
    std::optional<QString> email{};
    std::optional<QString> phone{};
    qint64 favoriteCount = 0;
    qint64 resourceCount = 0;
    qint64 avatarCount = 0;

    bool operator==(const UserInfo &) const = default;

    // Texts take the text form of their member (a number becomes its decimal
    // text); the counts must be integers. Empty when the object does not fit.
    static std::optional<UserInfo> fromJson(const QJsonObject &json);
    // The nine keys in field order, absent texts as null.
    QByteArray toJsonText() const;

    UserInfo copyWith(std::optional<QString> avatar = std::nullopt, std::optional<QString> nickname = std::nullopt,
                      std::optional<QString> phone = std::nullopt) const;

    // The nickname; else the phone's last four digits and "用户"; else the
    // username; else the (empty) nickname; else "未知用户".
    QString displayName() const;
};

}  // namespace app
