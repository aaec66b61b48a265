#pragma once
// Points: the balance, the transactions and tips to an avatar. All "handled",
// with the repository's cancel token (dispose stops them). A balance read from the
// service is also written to the cache (CachePointRepository), without waiting.
#include "app/data/entity/points_entity.h"
#include "app/data/repositories/base_repository.h"

namespace app {

class PointRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    // `token`: the caller's own instead of the repository's.
    virtual QCoro::Task<Result<UserPointsBalanceResponse>> getUserPointsBalance(std::optional<CancelToken> token = std::nullopt) = 0;
    virtual QCoro::Task<Result<PointsTransactionsPageResponse>> getPointsTransactions(PointsTransactionsRequest request) = 0;
    // The answer's data as text.
    virtual QCoro::Task<Result<QString>> rewardAvatar(RewardAvatarRequest request) = 0;
};

class PointRepositoryImpl : public PointRepository {
public:
    using PointRepository::PointRepository;

    QCoro::Task<Result<UserPointsBalanceResponse>> getUserPointsBalance(std::optional<CancelToken> token = std::nullopt) override;
    QCoro::Task<Result<PointsTransactionsPageResponse>> getPointsTransactions(PointsTransactionsRequest request) override;
    QCoro::Task<Result<QString>> rewardAvatar(RewardAvatarRequest request) override;
};

// The last balance the service sent, kept seven days so the Mine tab can show a
// balance before the network answers. Misses answer 404 ("缓存已过期" when expired or
// never written), an unreadable entry 500. Sends no request.
class CachePointRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    static inline const QString balanceKey = QStringLiteral("user:points_balance");
    static constexpr std::chrono::seconds maxAge{604800};

    static QCoro::Task<Result<UserPointsBalanceResponse>> getUserPointsBalance();
    // A failure of the store ends these with its error.
    static QCoro::Task<> cacheUserPointsBalance(UserPointsBalanceResponse balance);
    static QCoro::Task<> clearPointsCache();
};

}  // namespace app
