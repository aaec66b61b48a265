/*
 * Keeps the app-wide login state in step with the stored session. At start it reads the stored
 * token, refreshes it if needed and emits the authenticated state, from which the avatars and a
 * missing user record are loaded in the background. Login and logout move AccountScope on first,
 * then emit their state and announce it on the EventBus. Answers fetched in the background are
 * matched against the token that asked before they change the state.
 */
#include "app/core/auth/auth_cubit.h"
#include "app/core/auth/account_scope.h"
#include "app/core/utils/trace_log.h"

#include "app/core/managers/event_bus.h"
#include "app/core/network/auth_interceptor.h"
#include "app/core/services/jpush_service.h"
#include "app/core/services/token_service.h"
#include "app/core/services/user_service.h"
#include "app/core/storage/storage_keys.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"

#include <QDebug>

namespace app {

namespace {

// The scope moved on when the sign-in or sign-out started: moving it again here would
// drop what the holders asked for the new login as they heard the state change.
void announce(bool isLoggedIn)
{
    EventBus::instance()->emit(std::make_shared<AuthStateChangedEvent>(isLoggedIn));
}

UserInfo userInfoOfRecord(const UserDO &record)
{
    UserInfo info;
    // The service's id is a number and the login record's a string: 42 becomes "42", and a missing
    // id leaves the field as UserInfo sets it.
    if (record.userId)
        info.userId = QString::number(*record.userId);
    info.username = record.username;
    info.nickname = record.nickname;
    info.avatar = record.avatar;
    info.email = record.email;
    info.phone = record.phone;
    return info;
}

}  // namespace

AuthCubit::AuthCubit(QObject *parent) : BaseCubit(AuthState{}, parent)
{
    // The login record shows the user's name and picture everywhere (the frame's footer):
    // a saved profile changes it.
    EventBus::instance()->follow<UserProfileSavedEvent>(this, [this](const UserProfileSavedEvent &e) {
        if (isClosed() || state().status != AuthStatus::authenticated || !state().userInfo)
            return;
        const UserInfo updated = state().userInfo->copyWith(e.avatar, e.nickname, std::nullopt);
        // A profile saved without a change to the login record costs no storage write.
        if (updated == *state().userInfo)
            return;
        // Not awaited, as the event handler cannot wait; storeUserInfo logs a storage failure that
        // would otherwise be lost with the task.
        storeUserInfo(this, updated);
    });
}

AuthCubit::~AuthCubit() = default;

QCoro::Task<> AuthCubit::checkLoginStatus()
{
    // Copied before the first co_await: the holder may be deleted while one waits, and the copy in
    // the coroutine's frame can still be asked.
    auto alive = lifetime();
    try {
        const std::optional<QString> token = co_await TokenService::getToken();
        if (!alive)
            co_return;
        if (!token || token->isEmpty()) {
            emit(AuthState::unauthenticated());
            co_return;
        }
        // Without a value when the stored token needs no refresh or could not be refreshed; the
        // stored one is then used, so the user stays signed in.
        const std::optional<QString> refreshed = co_await refreshTokenIfNeeded();
        if (!alive)
            co_return;
        const std::optional<UserInfo> user = co_await UserService::getUserInfo();
        if (!alive)
            co_return;
        // The state carries the token that is valid now, the refreshed one if any.
        emit(AuthState::authenticated(refreshed.value_or(*token), user));
        // Must follow the emit, since getAvatars returns at once unless the state is
        // authenticated. Neither this nor the record's load is awaited.
        getAvatars();
        if (!user)
            restoreUserRecord();
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << QStringLiteral("[AuthCubit] checkLoginStatus: ") + QString::fromUtf8(e.what());
        if (alive)
            emit(AuthState::unauthenticated(QStringLiteral("检查登录状态失败")));
    }
}

// Touches no member after a co_await, so it takes no guard; checkLoginStatus checks its own when
// this returns.
QCoro::Task<std::optional<QString>> AuthCubit::refreshTokenIfNeeded()
{
    try {
        if (!co_await TokenService::needsRefresh())
            co_return std::nullopt;
        const std::optional<QString> refreshToken = co_await TokenService::getRefreshToken();
        if (!refreshToken || refreshToken->isEmpty())
            co_return std::nullopt;
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << QStringLiteral("[AuthCubit] Token refresh failed: ") + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
    // Shares the process's one refresh; a failure here does not end the login:
    // the first request that meets a 401 tries again.
    const QString token = co_await TokenRefresher::instance()->refreshOrJoin(QStringLiteral("[AuthCubit] "));
    // Turned into no value because checkLoginStatus uses value_or, which would take an empty
    // string for the valid token.
    if (token.isEmpty())
        co_return std::nullopt;
    qCDebug(app::lcTrace).noquote() << "[AuthCubit] Token refreshed successfully";
    co_return token;
}

QCoro::Task<> AuthCubit::restoreUserRecord()
{
    auto alive = lifetime();
    // Taken before the request to recognise the login afterwards: if token A asked and B is signed
    // in when the answer comes, A's record is dropped.
    const QString token = state().token.value_or(QString());
    try {
        AuthUserRepository repository;
        const Result<UserDO> result = co_await repository.getUserInfo();
        if (!alive || result.isFailure())
            co_return;
        // Only for the login that asked, and only where no record arrived meanwhile.
        const AuthState &now = state();
        if (now.status != AuthStatus::authenticated || now.token.value_or(QString()) != token || now.userInfo)
            co_return;
        co_await updateUserInfo(userInfoOfRecord(result.data()));
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << QStringLiteral("[AuthCubit] user record not restored: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> AuthCubit::login(QString token, std::optional<UserInfo> userInfo)
{
    // Comes before the emit, so listeners that load data on the new state take tickets of the new
    // generation, while earlier ones are already stale.
    AccountScope::moveOn();
    try {
        emit(AuthState::authenticated(token, userInfo));
        // Needs the state emitted above, which holds no avatars yet, so each login loads its own.
        getAvatars();
        JPushService::instance()->registerDevice();
        announce(true);
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << QStringLiteral("[AuthCubit] login: ") + QString::fromUtf8(e.what());
        emit(state().copyWith(std::nullopt, QStringLiteral("保存登录信息失败")));
    }
    // No co_await stands above, so this statement is what makes the function a coroutine.
    co_return;
}

QCoro::Task<> AuthCubit::logout()
{
    AccountScope::moveOn();
    auto alive = lifetime();
    try {
        co_await StorageKeys::clearAll();
        if (!alive)
            co_return;
        // Emitted and announced only once clearAll has finished, so listeners do not act on the
        // logout while the storage is still being cleared.
        emit(AuthState::unauthenticated());
        announce(false);
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << QStringLiteral("[AuthCubit] logout: ") + QString::fromUtf8(e.what());
        if (alive)
            emit(AuthState::unauthenticated(QStringLiteral("登出失败")));
    }
}

QCoro::Task<std::optional<QList<UserAvatarBriefResponse>>> AuthCubit::getAvatars()
{
    auto alive = lifetime();
    if (state().status != AuthStatus::authenticated)
        co_return std::nullopt;
    // Even an empty list counts as loaded; only a missing value leads to a request.
    if (state().avatars)
        co_return state().avatars;
    const QString token = state().token.value_or(QString());
    try {
        PersonalityUserAvatarRepositoryImpl repository;
        Result<QList<UserAvatarBriefResponse>> result = co_await repository.listUserAvatars();
        if (!alive || result.isFailure())
            co_return std::nullopt;
        // Only for the login that asked: a logout or another login since then keeps its own state.
        if (state().status == AuthStatus::authenticated && state().token.value_or(QString()) == token)
            emit(state().copyWith(result.data()));
        co_return result.data();
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << QStringLiteral("[AuthCubit] getAvatars: ") + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<> AuthCubit::storeUserInfo(QPointer<AuthCubit> auth, UserInfo userInfo)
{
    try {
        if (auth)
            co_await auth->updateUserInfo(std::move(userInfo));
    } catch (const std::exception &e) {
        qCDebug(app::lcTrace).noquote() << "[AuthCubit] login record not stored:" << e.what();
    }
}

QCoro::Task<> AuthCubit::updateUserInfo(UserInfo userInfo)
{
    auto alive = lifetime();
    if (state().status != AuthStatus::authenticated)
        co_return;
    // Stored before it is shown: if saving throws, the caller gets the exception and the state
    // keeps its old record.
    co_await UserService::saveUserInfo(userInfo);
    if (alive)
        emit(state().copyWith(std::nullopt, std::nullopt, userInfo));
}

QCoro::Task<> AuthCubit::updatePhone(QString phone)
{
    auto alive = lifetime();
    if (state().status != AuthStatus::authenticated || !state().userInfo)
        co_return;
    // Built from the record shown before the co_await; the same copy is then stored and emitted.
    const UserInfo updated = state().userInfo->copyWith(std::nullopt, std::nullopt, phone);
    co_await UserService::saveUserInfo(updated);
    if (alive)
        emit(state().copyWith(std::nullopt, std::nullopt, updated));
}

}  // namespace app
