#pragma once
// The app-wide login state: status, the stored user record, the access token,
// the last failure of a login operation, and the user's own avatars once loaded.
#include "app/core/services/user_info.h"
#include "app/data/entity/user_avatar_entity.h"

#include <QList>
#include <QString>

#include <optional>

namespace app {

enum class AuthStatus { initial, authenticated, unauthenticated };

struct AuthState {
    AuthStatus status = AuthStatus::initial;
    std::optional<UserInfo> userInfo;
    std::optional<QString> token;
    std::optional<QString> errorMessage;
    std::optional<QList<UserAvatarBriefResponse>> avatars;

    static AuthState authenticated(QString token, std::optional<UserInfo> userInfo)
    {
        return {AuthStatus::authenticated, std::move(userInfo), std::move(token), std::nullopt, std::nullopt};
    }
    static AuthState unauthenticated(std::optional<QString> errorMessage = std::nullopt)
    {
        return {AuthStatus::unauthenticated, std::nullopt, std::nullopt, std::move(errorMessage), std::nullopt};
    }

    // Keeps status and token; takes each given value.
    AuthState copyWith(std::optional<QList<UserAvatarBriefResponse>> avatars = std::nullopt,
                       std::optional<QString> errorMessage = std::nullopt,
                       std::optional<UserInfo> userInfo = std::nullopt) const
    {
        AuthState s = *this;
        if (avatars)
            s.avatars = std::move(avatars);
        if (errorMessage)
            s.errorMessage = std::move(errorMessage);
        if (userInfo)
            s.userInfo = std::move(userInfo);
        return s;
    }

    bool operator==(const AuthState &) const = default;
};

}  // namespace app
