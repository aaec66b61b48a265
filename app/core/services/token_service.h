#pragma once
// TokenService: the stored login, over the app's KVStorage.
// "auth_token" and "refresh_token" (kept by the storage in the credential
// store), "token_expiry" (epoch milliseconds).

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace app {

class TokenService {
public:
    // Expiry: `expiresAtMs` when given, else now + `lifetimeSeconds` when given,
    // else the stored expiry stays. The refresh token is written only when given.
    // A write the store did not take fails with StorageError; the later ones
    // are not made.
    static QCoro::Task<> saveToken(QString token, std::optional<qint64> expiresAtMs = std::nullopt,
                                   std::optional<qint64> lifetimeSeconds = std::nullopt,
                                   std::optional<QString> refreshToken = std::nullopt);
    static QCoro::Task<std::optional<QString>> getToken();
    static QCoro::Task<std::optional<QString>> getRefreshToken();
    // True without an expiry, and from the expiry instant on.
    static QCoro::Task<bool> isTokenExpired();
    // Empty without an expiry; 0 once expired; else rounded to the nearest minute.
    static QCoro::Task<std::optional<qint64>> getTokenRemainingMinutes();
    // Fewer than five minutes left.
    static QCoro::Task<bool> needsRefresh();
    // Tries every removal (the tokens, the expiry, whose the stored user record is);
    // then fails with StorageError if one did not happen.
    static QCoro::Task<> clearTokens();
    // A token is stored (even an empty one) and has not expired.
    static QCoro::Task<bool> isLoggedIn();
};

}  // namespace app
