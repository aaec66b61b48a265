#include "app/core/services/token_service.h"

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
    co_await storage->setString(StorageKeys::authToken, token);
    if (expiresAtMs)
        co_await storage->setInt(StorageKeys::tokenExpiry, *expiresAtMs);
    else if (lifetimeSeconds)
        co_await storage->setInt(StorageKeys::tokenExpiry, Clock::nowMs() + *lifetimeSeconds * 1000);
    if (refreshToken)
        co_await storage->setString(StorageKeys::refreshToken, *refreshToken);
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
    co_return std::llround(double(remaining) / 60000.0);
}

QCoro::Task<bool> TokenService::needsRefresh()
{
    const std::optional<qint64> minutes = co_await getTokenRemainingMinutes();
    co_return minutes && *minutes < 5;
}

QCoro::Task<> TokenService::clearTokens()
{
    const auto storage = co_await StorageFactory::create();
    co_await storage->remove(StorageKeys::authToken);
    co_await storage->remove(StorageKeys::tokenExpiry);
    co_await storage->remove(StorageKeys::refreshToken);
}

QCoro::Task<bool> TokenService::isLoggedIn()
{
    const auto storage = co_await StorageFactory::create();
    if (!storage->getString(StorageKeys::authToken))
        co_return false;
    co_return !co_await isTokenExpired();
}

}  // namespace app
