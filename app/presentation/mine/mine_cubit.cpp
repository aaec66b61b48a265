/*
 * Fills the Mine tab's state in two passes and empties it when the login ends. A load first shows
 * the cached record, if it belongs to the login in force, then asks the service and lays its
 * values over those already shown. Both passes share a load number and a cancel token: clearing
 * moves to a new number and token, so a load begun earlier finds itself outdated after its next
 * wait and leaves the state alone. State changes go through copies made by MineState, and a watch
 * on the login state starts a load or a clear when the signed-in flag flips.
 */
#include "app/presentation/mine/mine_cubit.h"

#include "app/core/auth/account_guard.h"
#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/trace_log.h"

#include <QDebug>

#include <exception>

namespace app {

namespace {

// Reaches the state through toLoaded only, so the version text stays empty until a first load
// succeeds.
QString mineAppVersion() { return QStringLiteral("1.0.0"); }

QString mineNonEmpty(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// The record's name: username, else phone, else `fallback`.
QString mineRecordName(const UserDO &user, const QString &fallback)
{
    // A missing value and an empty one count alike: username "" with phone "555" gives "555", and
    // with neither the fallback is used.
    if (!mineNonEmpty(user.username).isEmpty())
        return *user.username;
    if (!mineNonEmpty(user.phone).isEmpty())
        return *user.phone;
    return fallback;
}

// Decimal text, so that it can be compared with the login's textual id: 42 becomes "42", and a
// record without an id gives an empty string.
QString mineRecordId(const UserDO &user)
{
    return user.userId ? QString::number(*user.userId) : QString();
}

QString mineUnknownUser() { return QStringLiteral("未知用户"); }

// The cache keeps whoever was read last (a sign-out while this tab was never made, a data
// folder from elsewhere): it is shown only as the record of the login in force.
bool mineCacheIsTheLogins(const AuthCubit *auth, const UserDO &cached)
{
    if (!auth || auth->state().status != AuthStatus::authenticated || !auth->state().userInfo)
        return false;
    // An empty id is refused before the comparison, as it would otherwise match a login whose own
    // id is empty.
    const QString id = mineRecordId(cached);
    return !id.isEmpty() && auth->state().userInfo->userId == id;
}

QString mineLoadFailed(const char *what) { return QStringLiteral("加载数据失败: ") + QString::fromUtf8(what); }

// The two steps run in turn; if the first throws, the second is not reached and the exception goes
// to the caller.
QCoro::Task<> mineRemoveCache()
{
    co_await CacheAuthUserRepository::clearUserCache();
    co_await CachePointRepository::clearPointsCache();
}

}  // namespace

// The changes come by value so that their strings and lists can be moved into the copy.
MineState MineState::copyWith(Changes c) const
{
    MineState s = *this;
    if (c.status)
        s.status = *c.status;
    // An empty optional means "not given", so a message can be replaced here but not taken away.
    // clearData gets rid of it by starting from a fresh MineState.
    if (c.errorMessage)
        s.errorMessage = std::move(c.errorMessage);
    if (c.username)
        s.username = std::move(*c.username);
    if (c.avatarUrl)
        s.avatarUrl = std::move(*c.avatarUrl);
    if (c.userId)
        s.userId = std::move(*c.userId);
    if (c.followingCount)
        s.followingCount = *c.followingCount;
    if (c.followersCount)
        s.followersCount = *c.followersCount;
    if (c.likedCount)
        s.likedCount = *c.likedCount;
    if (c.avatars)
        s.avatars = std::move(*c.avatars);
    if (c.pointsBalance)
        s.pointsBalance = *c.pointsBalance;
    if (c.appVersion)
        s.appVersion = std::move(*c.appVersion);
    s.isVip = false;
    s.selectedTabIndex = 0;
    return s;
}

MineState MineState::toLoading() const { return copyWith({.status = MineStatus::loading}); }

MineState MineState::toError(const QString &message) const
{
    return copyWith({.status = MineStatus::error, .errorMessage = message});
}

MineState MineState::toLoaded(QString username, QString avatarUrl, QString userId, qint64 followingCount,
                              qint64 followersCount, qint64 likedCount, QList<DigitalAvatar> avatars,
                              qint64 pointsBalance) const
{
    return copyWith({.status = MineStatus::loaded,
                     .username = std::move(username),
                     .avatarUrl = std::move(avatarUrl),
                     .userId = std::move(userId),
                     .followingCount = followingCount,
                     .followersCount = followersCount,
                     .likedCount = likedCount,
                     .avatars = std::move(avatars),
                     .pointsBalance = pointsBalance,
                     .appVersion = mineAppVersion()});
}

// The base class is initialised before the members, so it gets copies of both pointers first; only
// then may they be moved into the fields.
MineCubit::MineCubit(std::shared_ptr<AuthUserRepository> authUserRepository,
                     std::shared_ptr<PointRepository> pointRepository, AuthCubit *auth, QObject *parent)
    : BaseCubit(withRepositories, {authUserRepository, pointRepository}, MineState{}, parent),
      m_authUserRepository(std::move(authUserRepository)),
      m_pointRepository(std::move(pointRepository)),
      m_cacheAuthUserRepository(std::make_shared<CacheAuthUserRepository>()),
      m_cachePointRepository(std::make_shared<CachePointRepository>()),
      m_auth(auth)
{
    // Must come before the load: a task runs at once up to its first wait, and the signed-in flag
    // and the connection should be in place by then. The load is not awaited and carries on by
    // itself.
    followLogin();
    loadInitialData();
}

MineCubit::~MineCubit() = default;

void MineCubit::followLogin()
{
    if (!m_auth)
        return;
    m_signedIn = m_auth->state().status == AuthStatus::authenticated;
    connect(m_auth, &StateHolder::changed, this, [this] {
        const bool signedIn = m_auth && m_auth->state().status == AuthStatus::authenticated;
        // The signal also comes for changes that leave the flag as it was, such as new user info;
        // acting on those would start needless loads.
        if (signedIn == m_signedIn || isClosed())
            return;
        m_signedIn = signedIn;
        if (signedIn)
            loadInitialData();
        else
            clearData();
    });
}

QCoro::Task<> MineCubit::loadInitialData()
{
    // Number and token are taken once, at the start. If this load holds 0 and clearData raises the
    // member to 1, isCurrent(0) is false from then on.
    const quint64 load = m_loadNumber;
    const CancelToken token = m_loadToken;
    auto alive = lifetime();
    co_await loadFromCache(load);
    // `alive` is tested first because isCurrent reads a member, which must not be touched once the
    // cubit is gone.
    if (!alive || !isCurrent(load))
        co_return;
    co_await loadFromService(load, token);
}

QCoro::Task<> MineCubit::loadFromCache(quint64 load)
{
    auto alive = lifetime();
    try {
        // The three reads are started before the first is awaited, so they overlap instead of
        // queueing.
        QCoro::Task<Result<UserDO>> userCall = CacheAuthUserRepository::getUserInfo();
        QCoro::Task<Result<UserStatisticsRespDTO>> statisticsCall = CacheAuthUserRepository::getUserStatistics();
        QCoro::Task<Result<UserPointsBalanceResponse>> balanceCall = CachePointRepository::getUserPointsBalance();
        const Result<UserDO> user = co_await std::move(userCall);
        const Result<UserStatisticsRespDTO> statistics = co_await std::move(statisticsCall);
        const Result<UserPointsBalanceResponse> balance = co_await std::move(balanceCall);
        if (!alive || !isCurrent(load))
            co_return;
        // Without a matching record nothing cached is shown, not even the counts; the state turns
        // to loading until the service pass ends.
        if (!user.isSuccess() || !mineCacheIsTheLogins(m_auth, user.data())) {
            emit(state().toLoading());
            co_return;
        }
        const QString name = mineRecordName(user.data(), mineUnknownUser());
        const QString avatar = mineNonEmpty(user.data().avatar);
        const QString id = mineRecordId(user.data());
        qint64 following = 0, followers = 0, liked = 0, points = 0;
        // Counts and points are optional extras: a failed read leaves 0 and the record is still
        // shown.
        if (statistics.isSuccess()) {
            following = statistics.data().favoriteCount.value_or(0);
            followers = statistics.data().fansCount.value_or(0);
            liked = statistics.data().likedCount.value_or(0);
        }
        if (balance.isSuccess())
            points = balance.data().remainingPoints.value_or(0);
        emit(state().toLoaded(name, avatar, id, following, followers, liked, {}, points));
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << "[MineCubit] cache read failed:" << e.what();
        if (alive && isCurrent(load))
            emit(state().toLoading());
    }
}

QCoro::Task<> MineCubit::loadFromService(quint64 load, CancelToken token)
{
    const AccountGuard alive(lifetime());
    // Local copies keep the repositories alive across the waits, even if the cubit is destroyed
    // meanwhile.
    const std::shared_ptr<AuthUserRepository> users = m_authUserRepository;
    const std::shared_ptr<PointRepository> points = m_pointRepository;
    try {
        QCoro::Task<Result<UserDO>> userCall = users->getUserInfo(token);
        QCoro::Task<Result<UserStatisticsRespDTO>> statisticsCall = users->getUserStatistics(token);
        QCoro::Task<Result<UserPointsBalanceResponse>> balanceCall = points->getUserPointsBalance(token);
        const Result<UserDO> user = co_await std::move(userCall);
        const Result<UserStatisticsRespDTO> statistics = co_await std::move(statisticsCall);
        const Result<UserPointsBalanceResponse> balance = co_await std::move(balanceCall);
        if (!alive.isAlive())
            co_return;
        if (!isCurrent(load) || !alive.sameAccount()) {
            // The account was left while this load ran: an answer read just before that
            // may have cached the old account again.
            co_await mineRemoveCache();
            co_return;
        }
        // Start from what is shown, so that a failed or partial answer keeps the cached values.
        // With 12 followers on show and no fansCount in the answer, 12 stays.
        const MineState &now = state();
        QString name = now.username, avatar = now.avatarUrl, id = now.userId;
        qint64 following = now.followingCount, followers = now.followersCount, liked = now.likedCount;
        qint64 balancePoints = now.pointsBalance;
        if (user.isSuccess()) {
            const UserDO &record = user.data();
            if (m_auth && m_auth->state().userInfo) {
                const UserInfo &stored = *m_auth->state().userInfo;
                // The login's own phone wins; the record's is used only where the login has none.
                const std::optional<QString> phone =
                    mineNonEmpty(stored.phone).isEmpty() ? record.phone : std::optional<QString>(stored.phone);
                AuthCubit::storeUserInfo(m_auth, stored.copyWith(record.avatar, record.nickname, phone));
            }
            // The fallback is empty here, not the unknown-user text, so a nameless answer cannot
            // overwrite a name already shown.
            const QString candidateName = mineRecordName(record, QString());
            const QString candidateAvatar = mineNonEmpty(record.avatar);
            const QString candidateId = mineRecordId(record);
            if (!candidateName.isEmpty())
                name = candidateName;
            if (!candidateAvatar.isEmpty())
                avatar = candidateAvatar;
            if (!candidateId.isEmpty())
                id = candidateId;
        }
        if (statistics.isSuccess()) {
            following = statistics.data().favoriteCount.value_or(following);
            followers = statistics.data().fansCount.value_or(followers);
            liked = statistics.data().likedCount.value_or(liked);
        }
        if (balance.isSuccess())
            balancePoints = balance.data().remainingPoints.value_or(balancePoints);
        emit(state().toLoaded(name, avatar, id, following, followers, liked, {}, balancePoints));
    } catch (const std::exception &e) {
        // Values from the cache stay on screen when the service throws; the error state is used
        // only if nothing was loaded. Failed results do not come here, only exceptions.
        if (alive && isCurrent(load) && state().status != MineStatus::loaded)
            emit(state().toError(mineLoadFailed(e.what())));
    }
}

QCoro::Task<> MineCubit::clearData()
{
    // Number and token change before the first wait, so a running load is already outdated while
    // the cache is being removed. The fresh token lets the next load run uncancelled.
    ++m_loadNumber;
    CancelToken ended = std::exchange(m_loadToken, CancelToken());
    ended.cancel();
    auto alive = lifetime();
    try {
        co_await mineRemoveCache();
    } catch (const std::exception &e) {
        // A failed removal is only logged; the state is still emptied below.
        qCDebug(app::lcTrace).noquote() << "[MineCubit] cache not cleared:" << e.what();
    }
    if (!alive)
        co_return;
    // The status returns to initial, for which MineScreen shows its content page rather than the
    // spinner.
    MineState cleared;
    cleared.appVersion = state().appVersion;
    emit(cleared);
}

// The repository is handed to the base class alone; this class keeps no pointer of its own.
MyAvatarCubit::MyAvatarCubit(std::shared_ptr<PersonalityUserAvatarRepository> repository, QObject *parent)
    : BaseCubit(withRepositories, {std::move(repository)}, MyAvatarState::initial(), parent)
{
}

}  // namespace app
