/*
 * Builds the settings list from the login state and runs sign-out and account cancellation,
 * publishing progress and errors as states. Both cubits hand runCancellation a callback that emits
 * their own kind of state, so the request, the sign-out and the toasts are written once. Work that
 * resumes after a co_await checks a lifetime guard before it touches the cubit, because the screen
 * may have closed by then. The store helpers at namespace level run unawaited and log their
 * failures.
 */
#include "app/presentation/account/setting_cubit.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/network/app_exception.h"
#include "app/core/services/permission/permission_util.h"
#include "app/core/services/toast/toast_util.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/di/service_locator.h"
#include "app/routes/route_args.h"

#include <QDebug>

#include <functional>

namespace app::account {

namespace {

using Publish = std::function<void(bool loading, std::optional<QString> error)>;

QString loadFailed() { return QStringLiteral("加载设置失败: "); }
QString logoutFailed() { return QStringLiteral("退出登录失败: "); }
QString cancelFailed() { return QStringLiteral("注销账户失败: "); }
void toastCancelled() { ToastUtil::showSuccess(QStringLiteral("账户已注销")); }

// Needs HarmonyOS, a configured name and a signed-in record with that very username. The isEmpty
// check keeps an unset name from matching a record whose username is empty too.
bool isRestricted(const AuthState &auth)
{
    const QString name = AppSettings::current().restrictedAccountName;
    return PermissionUtil::isHarmonyOs() && !name.isEmpty() && auth.userInfo && auth.userInfo->username == name;
}

// Gives three outer lists of one group each; the screen spaces outer lists further apart than
// groups within a list. Signed in and unrestricted, the core group has three items; signed out or
// restricted it has just 我的声音.
QList<QList<SettingGroup>> buildGroups(const AuthState &auth)
{
    const bool signedIn = auth.status == AuthStatus::authenticated;
    QList<SettingItem> core;
    if (signedIn && !isRestricted(auth)) {
        core.append({SettingItemType::inviteCenter, QStringLiteral("我的邀请"), QStringLiteral("account_heart")});
        core.append({SettingItemType::orderManagement, QStringLiteral("订单管理"), QStringLiteral("frame_document")});
    }
    core.append({SettingItemType::myVoice, QStringLiteral("我的声音"), QStringLiteral("account_mic")});
    const QList<SettingItem> info{{SettingItemType::feedback, QStringLiteral("问题反馈"), QStringLiteral("frame_feedback")}};
    const QList<SettingItem> legal{
        {SettingItemType::privacyPolicy, QStringLiteral("隐私协议"), QStringLiteral("account_privacy")},
        {SettingItemType::userAgreement, QStringLiteral("用户协议"), QStringLiteral("frame_document")},
        {SettingItemType::terms, QStringLiteral("服务条款"), QStringLiteral("frame_document")},
        {SettingItemType::help, QStringLiteral("使用帮助"), QStringLiteral("frame_help_outline")},
        {SettingItemType::version, QStringLiteral("版本信息"), QStringLiteral("account_info")},
    };
    return {{{SettingGroupType::coreFunctions, QStringLiteral("核心功能"), core}},
            {{SettingGroupType::appInfo, QStringLiteral("应用信息"), info}},
            {{SettingGroupType::legal, QStringLiteral("法律条款"), legal}}};
}

QString webEntry(const QString &path, const QString &title)
{
    return routeLocation(QStringLiteral("/custom_webview"),
                         {{QStringLiteral("url"), AppSettings::current().webHost + path}, {QStringLiteral("title"), title}});
}

// Both holders' cancellation: the request, then sign-out on any success.
QCoro::Task<bool> runCancellation(std::shared_ptr<AuthUserRepository> repository, AuthCubit *auth,
                                  LifetimeScope::Guard alive, Publish publish)
{
    // The login holder can be destroyed while the request is pending; the QPointer then reads null
    // and the sign-out is skipped.
    QPointer<AuthCubit> authCubit(auth);
    try {
        // Needs no guard: a QCoro task starts at once, so this runs inside the caller's own call,
        // before the first suspension.
        publish(true, std::nullopt);
        const Result<bool> result = co_await repository->cancelAccount();
        if (result.isFailure()) {
            const QString message = result.error().message;
            ToastUtil::showError(message);
            // The toast above appears even if the holder has gone, but publish captures the
            // holder's raw this and must not run without it.
            if (alive)
                publish(false, message);
            co_return false;
        }
        // Cancelled on the service: sign out even when the screen has gone meanwhile.
        if (authCubit)
            co_await authCubit->logout();
        toastCancelled();
        if (alive)
            publish(false, std::nullopt);
        co_return true;
    } catch (...) {
        const QString message = cancelFailed() + errorText(std::current_exception());
        if (alive)
            publish(false, message);
        ToastUtil::showError(message);
        co_return false;
    }
}

}  // namespace

// isLoading and error are overwritten on every call, while groups and phone survive when not
// given. For example, copyWith({.isLoading = true}) drops an earlier error and keeps the list and
// the number.
SettingState SettingState::copyWith(Changes c) const
{
    SettingState s = *this;
    s.isLoading = c.isLoading;
    s.error = std::move(c.error);
    s.appVersion = QStringLiteral("v1");
    if (c.settingGroups)
        s.settingGroups = std::move(*c.settingGroups);
    if (c.phoneNumber)
        s.phoneNumber = std::move(*c.phoneNumber);
    return s;
}

// The switch has no default, so a compiler can warn when a new item type lacks a case; the last
// return answers values outside the enum. The page title is chosen here apart from the list title:
// 隐私协议 opens under 隐私政策.
std::optional<QString> settingItemLocation(const SettingItem &item)
{
    switch (item.type) {
    case SettingItemType::inviteCenter: return QStringLiteral("/invite");
    case SettingItemType::orderManagement: return QStringLiteral("/order_management");
    case SettingItemType::myVoice: return QStringLiteral("/my_voice");
    case SettingItemType::feedback: return QStringLiteral("/feedback");
    case SettingItemType::privacyPolicy: return webEntry(QStringLiteral("/static-page/privacy-policy"), QStringLiteral("隐私政策"));
    case SettingItemType::userAgreement: return webEntry(QStringLiteral("/static-page/user-agreement"), QStringLiteral("用户协议"));
    case SettingItemType::terms: return webEntry(QStringLiteral("/static-page/service-agreement"), QStringLiteral("服务条款"));
    case SettingItemType::help: return webEntry(QStringLiteral("/docs"), QStringLiteral("使用帮助"));
    case SettingItemType::version: return std::nullopt;
    }
    return std::nullopt;
}

// SettingCubit asks for a repository at each cancellation, SettingPageCubit once when it is built.
std::shared_ptr<AuthUserRepository> accountRepository()
{
    return locatorRepository<AuthUserRepository>();
}

// The local shared_ptr ends on return, so the caller gets a pointer it does not own. Code that
// keeps it should hold it in a QPointer, as the screen does.
AuthCubit *appAuthCubit()
{
    const std::shared_ptr<AuthCubit> auth = serviceLocator().find<AuthCubit>();
    return auth.get();
}

namespace {

void logStoreFailure(std::exception_ptr error)
{
    qWarning().noquote() << QStringLiteral("The login record was not stored: ") + errorText(error);
}

// The callers drop the returned task, so nobody could receive an exception; it is caught and
// logged here. Both parameters are taken by value and live in the coroutine frame, which keeps the
// captured phone or record alive until the change has finished.
QCoro::Task<> storeSafely(QPointer<AuthCubit> auth, std::function<QCoro::Task<>(AuthCubit *)> change)
{
    if (!auth)
        co_return;
    try {
        co_await change(auth);
    } catch (...) {
        logStoreFailure(std::current_exception());
    }
}

}  // namespace

void storeLoginPhone(AuthCubit *auth, QString phone)
{
    storeSafely(auth, [phone](AuthCubit *a) { return a->updatePhone(phone); });
}

void storeLoginRecord(AuthCubit *auth, UserInfo record)
{
    storeSafely(auth, [record](AuthCubit *a) { return a->updateUserInfo(record); });
}

// Loading here is synchronous, so the state already carries the groups when a view first reads it.
SettingCubit::SettingCubit(AuthCubit *auth, std::shared_ptr<MonotonicClock> clock, QObject *parent)
    : BaseCubit(SettingState{}, parent), m_auth(auth), m_clock(std::move(clock))
{
    loadSettings();
}

// Takes a snapshot of the login and does not subscribe to it; call it again to pick up a later
// change. A null m_auth falls back to the app's holder on each call, and a missing record or phone
// becomes an empty string.
void SettingCubit::loadSettings()
{
    try {
        AuthCubit *auth = m_auth ? m_auth.data() : appAuthCubit();
        const AuthState login = auth ? auth->state() : AuthState{};
        const QString phone = login.userInfo ? login.userInfo->phone.value_or(QString()) : QString();
        emit(state().copyWith({.isLoading = false, .settingGroups = buildGroups(login), .phoneNumber = phone}));
    } catch (...) {
        emit(state().copyWith({.isLoading = false, .error = loadFailed() + errorText(std::current_exception())}));
    }
}

QCoro::Task<> SettingCubit::logout(AuthCubit *authCubit)
{
    auto alive = lifetime();
    QPointer<AuthCubit> auth(authCubit);
    // Copied into the coroutine because m_clock cannot be read once the cubit has been destroyed
    // during the first co_await.
    const std::shared_ptr<MonotonicClock> clock = m_clock;
    try {
        emit(state().copyWith({.isLoading = true}));
        if (auth)
            co_await auth->logout();
        // Keeps the loading state up for another 500 ms after the sign-out, and also when there
        // was no holder to sign out.
        co_await ClockWait(clock, kLogoutSettleMs);
        // One check covers both waits, since nothing suspends between here and the emit. The empty
        // QString is a given value and clears the number; leaving the field out would keep the old
        // one.
        if (alive)
            emit(state().copyWith({.isLoading = false, .phoneNumber = QString()}));
    } catch (...) {
        if (alive)
            emit(state().copyWith({.isLoading = false, .error = logoutFailed() + errorText(std::current_exception())}));
    }
}

QCoro::Task<bool> SettingCubit::cancelAccount(AuthCubit *authCubit)
{
    return runCancellation(accountRepository(), authCubit, lifetime(), [this](bool loading, std::optional<QString> error) {
        emit(state().copyWith({.isLoading = loading, .error = std::move(error)}));
    });
}

SettingPageCubit::SettingPageCubit(QObject *parent) : Cubit(SettingPageState{}, parent), m_repository(accountRepository()) {}

// Ends the scope before the members are destroyed, so a cancellation that resumes later skips its
// publish.
SettingPageCubit::~SettingPageCubit() { m_scope.end(); }

QCoro::Task<bool> SettingPageCubit::cancelAccount(AuthCubit *authCubit)
{
    return runCancellation(m_repository, authCubit, m_scope.guard(), [this](bool loading, std::optional<QString> error) {
        // The guard covers a destroyed cubit; this check covers one that is closed but still
        // exists.
        if (!isClosed())
            emit({loading, std::move(error)});
    });
}

}  // namespace app::account
