/*
 * Declares a flat summary of an avatar in which every member is optional, so "not sent" stays
 * apart from zero, false or an empty text.
 */
#pragma once
// One of the user's own avatars, as the avatar list sends it.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace app {

struct UserAvatarBriefResponse {
    std::optional<QString> id;
    std::optional<qint64> userId;
    std::optional<QString> avatarCode;
    std::optional<QString> name;
    std::optional<QString> role;
    std::optional<QString> avatarUrl;
    std::optional<QString> briefIntroduction;
    std::optional<QString> tags;
    std::optional<qint64> popularity;
    std::optional<qint64> initStatus;
    // A whole number, so test its value: the optional itself is true whenever a value is held,
    // even 0.
    std::optional<qint64> isPublic;
    std::optional<QString> createdByInviteCode;
    std::optional<qint64> fsPerfection;
    std::optional<bool> isFavorited;

    static UserAvatarBriefResponse fromJson(const QJsonObject &json);
    // Unset members are written as null.
    QJsonObject toJson() const;
    bool operator==(const UserAvatarBriefResponse &) const = default;
};

}  // namespace app
