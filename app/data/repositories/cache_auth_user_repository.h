#pragma once
// The last user record and statistics the service sent, kept seven days in the
// expiring cache so the Mine tab can show them before its own reads answer.
// Misses answer 404 ("缓存已过期" when expired or never written), unreadable
// entries 500. Sends no request.
#include "app/data/entity/auth_user_entity.h"
#include "app/data/repositories/base_repository.h"

namespace app {

class CacheAuthUserRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    static inline const QString userInfoKey = QStringLiteral("user:info");
    static inline const QString userStatisticsKey = QStringLiteral("user:statistics");
    static constexpr std::chrono::seconds maxAge{604800};

    // A failure of the store ends these with its error.
    static QCoro::Task<> cacheUserInfo(UserDO user);
    static QCoro::Task<> cacheUserStatistics(UserStatisticsRespDTO statistics);
    static QCoro::Task<> clearUserCache();

    static QCoro::Task<Result<UserDO>> getUserInfo();
    static QCoro::Task<Result<UserStatisticsRespDTO>> getUserStatistics();
};

}  // namespace app
