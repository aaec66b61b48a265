/*
 * Saves, reads, judges and clears the login held in key-value storage. No login data is cached
 * here: the methods fetch the storage through StorageFactory and read the current values. The
 * stored expiry drives isTokenExpired and getTokenRemainingMinutes, on which isLoggedIn and
 * needsRefresh are built.
 */
#include "app/core/services/token_service.h"
#include "app/core/auth/account_scope.h"

#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"
#include "app/core/utils/clock.h"

#include <cmath>

namespace app {

QCoro::Task<> TokenService::saveToken(QString token, std::optional<qint64> expiresAtMs,
                                      std::optional<qint64> lifetimeSeconds, std::optional<QString> refreshToken)
{
    const auto storage = co_await StorageFactory::create();
    throwUnlessStored(co_await storage->setString(StorageKeys::authToken, token), StorageKeys::authToken);
    // An absolute expiry wins over a lifetime. A lifetime is in seconds and the stored value in
    // milliseconds: 3600 becomes now + 3,600,000.
    if (expiresAtMs)
        throwUnlessStored(co_await storage->setInt(StorageKeys::tokenExpiry, *expiresAtMs), StorageKeys::tokenExpiry);
    else if (lifetimeSeconds)
        throwUnlessStored(co_await storage->setInt(StorageKeys::tokenExpiry, Clock::nowMs() + *lifetimeSeconds * 1000),
                          StorageKeys::tokenExpiry);
    if (refreshToken)
        throwUnlessStored(co_await storage->setString(StorageKeys::refreshToken, *refreshToken), StorageKeys::refreshToken);
}

QCoro::Task<std::optional<QString>> TokenService::getToken()
{
    const auto storage = co_await StorageFactory::create();
    co_return storage->getString(StorageKeys::authToken);
}

QCoro::Task<std::optional<QString>> TokenService::getRefreshToken()
{
    const auto storage = co_await StorageFactory::create();
    co_return storage->getString(StorageKeys::refreshToken);
}

QCoro::Task<bool> TokenService::isTokenExpired()
{
    const auto storage = co_await StorageFactory::create();
    const std::optional<qint64> expiry = storage->getInt(StorageKeys::tokenExpiry);
    co_return !expiry || Clock::nowMs() >= *expiry;
}

QCoro::Task<std::optional<qint64>> TokenService::getTokenRemainingMinutes()
{
    const auto storage = co_await StorageFactory::create();
    const std::optional<qint64> expiry = storage->getInt(StorageKeys::tokenExpiry);
    if (!expiry)
        co_return std::nullopt;
    const qint64 remaining = *expiry - Clock::nowMs();
    if (remaining < 1)
        co_return 0;
    // Halves round up: 30,000 ms left gives 1, while 29,999 ms gives 0, so 0 can also mean a token
    // that is just short of its expiry.
    co_return std::llround(double(remaining) / 60000.0);
}

QCoro::Task<bool> TokenService::needsRefresh()
{
    const std::optional<qint64> minutes = co_await getTokenRemainingMinutes();
    // Works on the rounded minutes, so it turns true below 270,000 ms (4.5 minutes). Without a
    // stored expiry it is false, although isTokenExpired is true then.
    co_return minutes && *minutes < 5;
}

QCoro::Task<> TokenService::clearTokens()
{
    // Comes before the first co_await, so the scope has moved on before this coroutine can
    // suspend, and stays so even if a removal fails.
    AccountScope::moveOn();
    const auto storage = co_await StorageFactory::create();
    // All are tried even when one stays, so as little as possible of the
    // login is left behind.
    const bool token = co_await storage->remove(StorageKeys::authToken);
    const bool expiry = co_await storage->remove(StorageKeys::tokenExpiry);
    const bool refresh = co_await storage->remove(StorageKeys::refreshToken);
    const bool owner = co_await storage->remove(StorageKeys::userInfoOwner);
    // Checked only after all four removals have run; if several failed, the first in this order is
    // the one reported.
    throwUnlessStored(token, StorageKeys::authToken);
    throwUnlessStored(expiry, StorageKeys::tokenExpiry);
    throwUnlessStored(refresh, StorageKeys::refreshToken);
    throwUnlessStored(owner, StorageKeys::userInfoOwner);
}

QCoro::Task<bool> TokenService::isLoggedIn()
{
    const auto storage = co_await StorageFactory::create();
    if (!storage->getString(StorageKeys::authToken))
        co_return false;
    // A token stored without an expiry counts as logged out, because isTokenExpired answers true
    // for it.
    co_return !co_await isTokenExpired();
}

}  // namespace app
