/*
 * Stores the user record and the statistics as JSON under two separate keys and reads them back
 * through one shared template. Each read passes three gates in order: age, presence, then parsing.
 * The first that fails decides the error, so the two entries can expire or go missing
 * independently.
 */
#include "app/data/repositories/cache_auth_user_repository.h"

#include "app/core/services/cache_service.h"

namespace app {

namespace {

// Both strings are taken by value because the coroutine frame must own them across suspensions;
// the caller's literals are temporaries.
template <typename R>
QCoro::Task<Result<R>> readEntry(QString key, QString missing)
{
    if (co_await CacheService::isExpired(key, CacheAuthUserRepository::maxAge))
        co_return Failure(404, QStringLiteral("缓存已过期"));
    std::optional<QJsonObject> object;
    try {
        object = co_await CacheService::getJson(key);
    } catch (...) {
        // A stored value that is not an object reads as no entry.
    }
    // Reached both when the store has no entry and when getJson threw, since the swallowed
    // exception leaves object empty.
    if (!object)
        co_return Failure(404, missing);
    try {
        co_return Success<R>{R::fromJson(*object)};
    } catch (const std::exception &e) {
        co_return Failure(500, QStringLiteral("缓存数据解析失败: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace

QCoro::Task<> CacheAuthUserRepository::cacheUserInfo(UserDO user)
{
    co_await CacheService::setJson(userInfoKey, user.toJson());
}

QCoro::Task<> CacheAuthUserRepository::cacheUserStatistics(UserStatisticsRespDTO statistics)
{
    co_await CacheService::setJson(userStatisticsKey, statistics.toJson());
}

QCoro::Task<> CacheAuthUserRepository::clearUserCache()
{
    co_await CacheService::remove(userInfoKey);
    co_await CacheService::remove(userStatisticsKey);
}

QCoro::Task<Result<UserDO>> CacheAuthUserRepository::getUserInfo()
{
    return readEntry<UserDO>(userInfoKey, QStringLiteral("缓存中无用户信息"));
}

QCoro::Task<Result<UserStatisticsRespDTO>> CacheAuthUserRepository::getUserStatistics()
{
    return readEntry<UserStatisticsRespDTO>(userStatisticsKey, QStringLiteral("缓存中无用户统计数据"));
}

}  // namespace app
