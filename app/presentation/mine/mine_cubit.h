#pragma once
// The Mine tab's summary of the signed-in user: a cached copy first, then the
// service's values. One holder for the whole run (made with the service locator); it
// follows sign-in and sign-out itself, so an account change before the tab was ever
// shown still reaches it.
#include "app/core/cubit/base_cubit.h"
#include "app/core/network/cancel_token.h"
#include "app/data/entity/user_avatar_entity.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/cache_auth_user_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/point_repository.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class AuthCubit;

// Only the element type of MineState::avatars; nothing makes one.
struct DigitalAvatar {
    QString code;
    bool operator==(const DigitalAvatar &) const = default;
};

enum class MineStatus { initial, loading, loaded, error };

struct MineState {
    MineStatus status = MineStatus::initial;
    std::optional<QString> errorMessage{};
    QString username{};
    QString avatarUrl{};
    QString userId{};
    qint64 followingCount = 0;
    qint64 followersCount = 0;
    qint64 likedCount = 0;
    bool isVip = false;
    QList<DigitalAvatar> avatars{};
    int selectedTabIndex = 0;
    qint64 pointsBalance = 0;
    QString appVersion{};

    struct Changes {
        std::optional<MineStatus> status{};
        std::optional<QString> errorMessage{};
        std::optional<QString> username{};
        std::optional<QString> avatarUrl{};
        std::optional<QString> userId{};
        std::optional<qint64> followingCount{};
        std::optional<qint64> followersCount{};
        std::optional<qint64> likedCount{};
        std::optional<QList<DigitalAvatar>> avatars{};
        std::optional<qint64> pointsBalance{};
        std::optional<QString> appVersion{};
    };
    // Keeps what is not given; `isVip` and `selectedTabIndex` are always false and 0.
    MineState copyWith(Changes changes) const;

    MineState toLoading() const;
    MineState toError(const QString &message) const;
    // Loaded with these values and version "1.0.0"; the message is kept.
    MineState toLoaded(QString username, QString avatarUrl, QString userId, qint64 followingCount, qint64 followersCount,
                       qint64 likedCount, QList<DigitalAvatar> avatars, qint64 pointsBalance) const;

    bool operator==(const MineState &) const = default;
};

class MineCubit : public BaseCubit<MineState> {
    Q_OBJECT
public:
    // `auth`: the login state it follows (none in some tests). Starts loading at once.
    MineCubit(std::shared_ptr<AuthUserRepository> authUserRepository, std::shared_ptr<PointRepository> pointRepository,
              AuthCubit *auth, QObject *parent = nullptr);
    ~MineCubit() override;

    // The cache (only when it holds the login's own record), then the service; never
    // fails outward.
    QCoro::Task<> loadInitialData();
    // Forgets the user: the loads in flight are dropped, the cached entries removed and
    // the state back to its start (the version kept).
    QCoro::Task<> clearData();

private:
    void followLogin();
    QCoro::Task<> loadFromCache(quint64 load);
    QCoro::Task<> loadFromService(quint64 load, CancelToken token);
    bool isCurrent(quint64 load) const { return load == m_loadNumber; }

    std::shared_ptr<AuthUserRepository> m_authUserRepository;
    std::shared_ptr<PointRepository> m_pointRepository;
    std::shared_ptr<CacheAuthUserRepository> m_cacheAuthUserRepository;
    std::shared_ptr<CachePointRepository> m_cachePointRepository;
    QPointer<AuthCubit> m_auth;
    bool m_signedIn = false;
    quint64 m_loadNumber = 0;
    CancelToken m_loadToken;
};

// A list of the user's own avatars that no screen shows yet; it loads nothing.
struct MyAvatarState {
    QList<UserAvatarBriefResponse> avatars{};
    bool isLoading = false;
    bool isLoadingMore = false;
    bool hasError = false;
    int currentPage = 1;
    std::optional<QString> errorMessage{};

    static MyAvatarState initial() { return {}; }
    bool operator==(const MyAvatarState &) const = default;
};

class MyAvatarCubit : public BaseCubit<MyAvatarState> {
    Q_OBJECT
public:
    explicit MyAvatarCubit(std::shared_ptr<PersonalityUserAvatarRepository> repository, QObject *parent = nullptr);
};

}  // namespace app
