/*
 * Reads points from the service and keeps the last balance in the local cache.
 * PointRepositoryImpl::getUserPointsBalance decodes the answer, starts a cache write through
 * writeCache and returns without waiting for it. CachePointRepository's static methods read,
 * replace and remove that entry, all under balanceKey, so the two classes meet only in the store.
 */
#include "app/data/repositories/point_repository.h"
#include "app/core/utils/trace_log.h"

#include "app/core/services/cache_service.h"
#include "app/core/utils/json_text.h"

#include <QDebug>

namespace app {

namespace {

// Starts the cache write and lets it run on its own; its failure changes nothing.
void writeCache(UserPointsBalanceResponse balance)
{
    // The balance is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the end of this statement. Dropping
    // the returned task does not stop a QCoro coroutine.
    [](UserPointsBalanceResponse balance) -> QCoro::Task<> {
        try {
            co_await CachePointRepository::cacheUserPointsBalance(std::move(balance));
        } catch (const std::exception &e) {
            // Nobody awaits this task, so the log line is the only trace of a failed write.
            qCDebug(app::lcTrace).noquote() << "[PointRepository] cache write failed:" << e.what();
        }
    }(std::move(balance));
}

QString expiredText() { return QStringLiteral("缓存已过期"); }
QString missingText() { return QStringLiteral("缓存中无积分余额数据"); }
QString unreadableText() { return QStringLiteral("缓存数据解析失败: "); }

}  // namespace

QCoro::Task<Result<UserPointsBalanceResponse>> PointRepositoryImpl::getUserPointsBalance(std::optional<CancelToken> token)
{
    return handleResponse<UserPointsBalanceResponse>(QStringLiteral("/points/balance"), [](const QJsonValue &data) {
        UserPointsBalanceResponse balance = UserPointsBalanceResponse::fromJson(json::asObject(data));
        // Passes a copy, as the balance is still returned below. If fromJson throws, this line is
        // not reached and the earlier entry stays.
        writeCache(balance);
        return balance;
    }, {.cancelToken = std::move(token)});
}

QCoro::Task<Result<PointsTransactionsPageResponse>> PointRepositoryImpl::getPointsTransactions(PointsTransactionsRequest request)
{
    // The query is spelled out: the service wants the bare key for "every type".
    return handleResponse<PointsTransactionsPageResponse>(QString(QStringLiteral("/points/transactions?") + request.toQuery()),
                                                          json::objectReader(&PointsTransactionsPageResponse::fromJson));
}

QCoro::Task<Result<QString>> PointRepositoryImpl::rewardAvatar(RewardAvatarRequest request)
{
    // Data without a text form gives a successful empty string, not a failure.
    return handleResponse<QString>(QStringLiteral("/points/reward-avatar"),
                                   [](const QJsonValue &data) { return jsonTextForm(data).value_or(QString()); },
                                   {.method = HttpMethod::post, .data = QJsonValue(request.toJson())});
}

QCoro::Task<Result<UserPointsBalanceResponse>> CachePointRepository::getUserPointsBalance()
{
    // Age is checked before content, so an outdated entry is never parsed.
    if (co_await CacheService::isExpired(balanceKey, maxAge))
        co_return Failure(404, expiredText());
    std::optional<QJsonObject> object;
    try {
        object = co_await CacheService::getJson(balanceKey);
    } catch (...) {
        // A stored value that is not an object reads as no entry.
    }
    // Reached with an entry that is in date but absent or not an object.
    if (!object)
        co_return Failure(404, missingText());
    // A separate try, because a stored object whose fields cannot be decoded is reported as 500,
    // not as a miss.
    try {
        co_return Success<UserPointsBalanceResponse>{UserPointsBalanceResponse::fromJson(*object)};
    } catch (const std::exception &e) {
        co_return Failure(500, unreadableText() + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> CachePointRepository::cacheUserPointsBalance(UserPointsBalanceResponse balance)
{
    // The key is fixed, so a new balance replaces the previous one.
    co_await CacheService::setJson(balanceKey, balance.toJson());
}

QCoro::Task<> CachePointRepository::clearPointsCache()
{
    co_await CacheService::remove(balanceKey);
}

}  // namespace app
