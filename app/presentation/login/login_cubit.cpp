/*
 * Drives the sign-in by emitting changed copies of LoginState around awaited requests. The phone,
 * WeChat and Huawei logins and the phone binding meet in finishLogin(), which either stores the
 * session through handleLoginSuccess() or shows a toast through failLogin(). The holder can be
 * destroyed during a wait, so the coroutines copy the shared handlers and repository first and
 * test the lifetime() token before touching a member again. A login stopped by the agreement gate
 * leaves a note in the state, which continueAfterAgreement() uses to restart it.
 */
#include "app/presentation/login/login_cubit.h"
#include "app/core/utils/trace_log.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/services/token_service.h"
#include "app/core/services/user_service.h"
#include "app/core/utils/clock.h"
#include "app/presentation/login/huawei_auth_service.h"
#include "app/presentation/login/huawei_login_handler.h"
#include "app/presentation/login/text_controller.h"
#include "app/presentation/login/wechat_login_handler.h"

#include <QDebug>
#include <QJsonValue>

namespace app {

namespace {

// 24 × 3600 × 1000 ms, the age up to which expiryInstant() still accepts an expiry in the past.
constexpr qint64 kOneDayMs = 86'400'000;

void toastError(const char *prefix, const QString &message)
{
    ToastUtil::showError(QString::fromUtf8(prefix) + message);
}

void log(const char *prefix, const QString &message)
{
    qCDebug(app::lcTrace).noquote() << QString::fromUtf8(prefix) + message;
}

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// A member of the user map as text: numbers in their integer form where they are whole.
std::optional<QString> textOf(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // QString::number() on a double keeps six significant digits, so the phone 13800000000
        // would turn into "1.38e+10"; as a qint64 it keeps all its digits. A fraction such as 1.5
        // takes the other way out.
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, arrays, objects and a missing key (Undefined) all count as no value, which lets
    // userInfoOf() fall back.
    default:
        return std::nullopt;
    }
}

// The service's expiry instant when it is a whole number no older than a day.
std::optional<qint64> expiryInstant(const std::optional<QString> &expiresTime)
{
    if (!expiresTime || expiresTime->isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 t = expiresTime->toLongLong(&ok);
    // With the clock at 1000000000 the limit is 913600000: that value is still taken, 913599999 is
    // not. Text that is no whole number, or too big for 64 bits, leaves ok false. Without an
    // instant handleLoginSuccess() uses the default lifetime.
    if (!ok || t < Clock::nowMs() - kOneDayMs)
        return std::nullopt;
    return t;
}

UserInfo userInfoOf(const LoginResponse &response, const std::optional<QString> &typedPhone)
{
    const QJsonObject map = response.userInfo.value_or(QJsonObject());
    const std::optional<QString> phone = textOf(map, "phone");
    UserInfo info;
    if (response.userId)
        info.userId = QString::number(*response.userId);
    // A user without a name is called by the phone in the map, and gets an empty name when that is
    // missing too.
    info.username = textOf(map, "username").value_or(phone.value_or(QString()));
    info.nickname = textOf(map, "nickname");
    info.avatar = textOf(map, "avatar");
    info.email = textOf(map, "email");
    // Only a phone from the service's own map makes a placeholder address; the typed one does not.
    if (!info.email && phone)
        info.email = *phone + u'@' + LoginCubit::placeholderEmailDomain();
    // The service's phone wins over the typed one, which is passed in by the SMS login alone.
    info.phone = phone ? phone : typedPhone;
    return info;
}

}  // namespace

QString LoginCubit::placeholderEmailDomain()
{
    // The top-level domain "invalid" is reserved by standard and never resolves, so a placeholder
    // address cannot reach a real mailbox.
    return QStringLiteral("mirelo.invalid");
}

// The base class gets its copy of the repository before the parameter is moved into the member.
// The handlers are then built from the member, so m_authUserRepository has to stay declared ahead
// of them. The code controller is a QObject child and is deleted with this holder.
LoginCubit::LoginCubit(std::shared_ptr<AuthUserRepository> authUserRepository, std::shared_ptr<AuthCubit> authCubit,
                       LoginCubitOptions options, QObject *parent)
    : BaseCubit(withRepositories, {authUserRepository}, LoginState{}, parent),
      m_authUserRepository(std::move(authUserRepository)),
      m_authCubit(std::move(authCubit)),
      m_huaweiHandler(std::make_shared<HuaweiLoginHandler>(m_authUserRepository, HuaweiAuthService::instance())),
      m_wechatHandler(options.wechatHandler ? options.wechatHandler(m_authUserRepository)
                                            : std::make_unique<WechatLoginHandler>(m_authUserRepository)),
      m_codeController(new TextController(this)),
      m_countdownSubscription(std::move(options.clock))
{
}

LoginCubit::~LoginCubit() = default;

QCoro::Task<> LoginCubit::initializeAuthAndAutoLoginIfNeeded()
{
    auto alive = lifetime();
    try {
        co_await checkLoginMethodsAvailable();
    } catch (const std::exception &e) {
        log("[LoginCubit] 初始化认证失败: ", errorText(e));
    }
    // alive comes first: isClosed() reads a member and may be called only while the holder exists.
    if (!alive || isClosed())
        co_return;
    const bool signedIn = m_authCubit && m_authCubit->state().status == AuthStatus::authenticated;
    if (m_hasTriedAutoLogin || !state().isHuaweiLoginAvailable || signedIn)
        co_return;
    // Set before the wait, so there is one automatic attempt per holder. It is used up even when
    // the agreement is not ticked yet and the call below merely opens the dialog.
    m_hasTriedAutoLogin = true;
    co_await loginWithHuawei();
}

QCoro::Task<> LoginCubit::checkLoginMethodsAvailable()
{
    auto alive = lifetime();
    const std::shared_ptr<HuaweiLoginHandler> huawei = m_huaweiHandler;
    const std::shared_ptr<WechatLoginHandler> wechat = m_wechatHandler;
    bool huaweiAvailable = false;
    bool wechatAvailable = false;
    try {
        huaweiAvailable = co_await huawei->isAvailable();
        wechatAvailable = co_await wechat->isAvailable();
    } catch (const std::exception &e) {
        log("[LoginCubit] 检查登录方式可用性失败: ", errorText(e));
        // Resets both, so a Huawei answer already received is dropped when the WeChat check
        // throws.
        huaweiAvailable = wechatAvailable = false;
    }
    if (!alive)
        co_return;
    emit(state().copyWith({.isHuaweiLoginAvailable = huaweiAvailable, .isWechatLoginAvailable = wechatAvailable}));
}

void LoginCubit::updatePhoneNumber(const QString &phone)
{
    emit(state().copyWith({.phoneNumber = phone}));
}

void LoginCubit::toggleAgreement()
{
    emit(state().copyWith({.agreeToTerms = !state().agreeToTerms}));
}

QCoro::Task<> LoginCubit::sendSmsCode(QString phone)
{
    return sendCode(std::move(phone), false);
}

QCoro::Task<> LoginCubit::resendSmsCode(QString phone)
{
    return sendCode(std::move(phone), true);
}

// Shared by the first send and the resend. The running countdown blocks a resend only; a first
// send passes it, for instance after the user changed the phone number.
QCoro::Task<> LoginCubit::sendCode(QString phone, bool resend)
{
    auto alive = lifetime();
    if (isClosed() || state().isSmsCodeSending || (resend && state().isCountdownActive))
        co_return;
    if (phone.isEmpty()) {
        toastError("请输入手机号", QString());
        co_return;
    }
    // Emitted before the request starts, so a second click already finds isSmsCodeSending set and
    // returns.
    emit(state().copyWith(
        {.isLoading = false, .isSmsCodeSending = true, .isLoginSuccess = false, .isSmsCodeFailure = false}));
    const std::shared_ptr<AuthUserRepository> repository = m_authUserRepository;
    QString error;
    try {
        const Result<bool> result = co_await repository->sendSmsCode(phone, 1);
        // Closed means the screen went away: its cancelled request tells nobody.
        if (!alive || isClosed())
            co_return;
        if (result.isSuccess()) {
            // A resend leaves the step and the stored phone as they are; a first send moves on to
            // the code step and records the number the code went to.
            if (resend)
                emit(state().copyWith({.isSmsCodeSending = false, .isSmsCodeFailure = false}));
            else
                emit(state().copyWith({.isSmsCodeSending = false,
                                       .isSmsCodeFailure = false,
                                       .loginStep = LoginStep::verificationCode,
                                       .phoneNumber = phone}));
            startCountdown();
            co_return;
        }
        error = result.error().message;
    } catch (const std::exception &e) {
        if (!alive || isClosed())
            co_return;
        error = errorText(e);
    }
    // Reached by an error answer and by an exception alike. The countdown is cleared too, so the
    // user can ask again at once.
    toastError("验证码发送失败: ", error);
    resetCountdown();
    emit(state().copyWith({.isSmsCodeSending = false, .isSmsCodeFailure = true}));
}

void LoginCubit::startCountdown()
{
    // A tick with left = 59 keeps the wait active, one with left = 0 ends it and frees the resend
    // link. The callback holds a bare this, which is why close() cancels the countdown.
    m_countdownSubscription.start(kResendSeconds, [this](int left) {
        emit(state().copyWith({.countdown = left, .isCountdownActive = left > 0}));
    });
}

void LoginCubit::resetCountdown()
{
    // Cancelled before the emit, so that no later tick writes over the zero.
    m_countdownSubscription.cancel();
    emit(state().copyWith({.countdown = 0, .isCountdownActive = false}));
}

void LoginCubit::performLogin()
{
    // Enter and the sixth digit may both submit: one login at a time.
    if (isClosed() || state().isLoading)
        return;
    const LoginState s = state();
    if (!s.phoneNumber || s.phoneNumber->isEmpty()) {
        ToastUtil::showError(QStringLiteral("请输入手机号"));
        return;
    }
    // The controller is the one the code field edits, so this is the text on the screen.
    const QString code = m_codeController->text();
    if (code.isEmpty()) {
        ToastUtil::showError(QStringLiteral("请输入验证码"));
        return;
    }
    if (!s.agreeToTerms) {
        // No pendingLoginType is noted here: its absence is what sends continueAfterAgreement()
        // back into this method.
        emit(s.copyWith({.showAgreementDialog = true}));
        return;
    }
    // With a WeChat account waiting for a phone, the same code confirms the binding instead of a
    // plain login.
    if (s.pendingAccount)
        bindThirdPartyPhoneInternal(*s.pendingAccount, *s.phoneNumber, code);
    else
        loginWithSmsCode(*s.phoneNumber, code);
}

QCoro::Task<> LoginCubit::loginWithSmsCode(QString phone, QString code)
{
    auto alive = lifetime();
    // A QCoro task runs at once up to its first real wait, so isLoading is set before
    // performLogin() returns and a second submit is turned away.
    emit(state().copyWith({.isLoading = true, .isLoginSuccess = false, .isSmsCodeFailure = false}));
    const std::shared_ptr<AuthUserRepository> repository = m_authUserRepository;
    // Result needs a starting value; both the answer and the catch replace it.
    Result<LoginResponse> result = Failure(-1, QString());
    try {
        result = co_await repository->login(phone, code);
    } catch (const std::exception &e) {
        result = Failure(-1, errorText(e));
    }
    if (alive)
        co_await finishLogin(result, phone, Method::phone);
}

QCoro::Task<> LoginCubit::bindThirdPartyPhoneInternal(ThirdPartyAccount account, QString phone, QString code)
{
    auto alive = lifetime();
    emit(state().copyWith({.isLoading = true}));
    const std::shared_ptr<AuthUserRepository> repository = m_authUserRepository;
    Result<LoginResponse> result = Failure(-1, QString());
    try {
        // The unionid says which WeChat account the phone is bound to.
        result = co_await repository->wechatBindPhone(phone, code, account.unionid);
    } catch (const std::exception &e) {
        result = Failure(-1, errorText(e));
    }
    if (alive)
        co_await finishLogin(result, std::nullopt, Method::binding);
}

QCoro::Task<> LoginCubit::loginWithWechat(QWidget *view)
{
    auto alive = lifetime();
    if (isClosed())
        co_return;
    if (!state().agreeToTerms) {
        // Notes which login was stopped, so that agreeing in the dialog resumes WeChat and not the
        // SMS login.
        emit(state().copyWith({.showAgreementDialog = true, .pendingLoginType = ThirdPartyType::wechat}));
        co_return;
    }
    emit(state().copyWith({.isLoading = true, .isLoginSuccess = false}));
    const std::shared_ptr<WechatLoginHandler> handler = m_wechatHandler;
    const WechatLoginResult result = co_await handler->loginDesktop(view);
    if (!alive || isClosed())
        co_return;
    switch (result.status) {
    case WechatLoginResultStatus::success: {
        // A success without login data is treated as a failure; its message is empty, so the toast
        // shows just the prefix.
        const Result<LoginResponse> login =
            result.loginResponse ? Result<LoginResponse>(Success{*result.loginResponse}) : Failure(-1, QString());
        co_await finishLogin(login, std::nullopt, Method::wechat);
        co_return;
    }
    // Goes back to the phone step with the account kept in the state. The user then asks for a
    // code as usual, and performLogin() takes the binding path.
    case WechatLoginResultStatus::needBindPhone: {
        const QString unionid = result.checkStatus ? result.checkStatus->unionid : QString();
        emit(state().copyWith({.isLoading = false,
                               .loginStep = LoginStep::phoneInput,
                               .pendingAccount = ThirdPartyAccount{ThirdPartyType::wechat, unionid}}));
        co_return;
    }
    // Leaving the WeChat login is no error, so there is no toast.
    case WechatLoginResultStatus::cancelled:
        emit(state().copyWith({.isLoading = false}));
        co_return;
    case WechatLoginResultStatus::failed:
        failLogin(Method::wechat, result.message);
        co_return;
    }
}

QCoro::Task<> LoginCubit::loginWithHuawei()
{
    auto alive = lifetime();
    if (isClosed())
        co_return;
    if (!state().agreeToTerms) {
        emit(state().copyWith({.showAgreementDialog = true, .pendingLoginType = ThirdPartyType::huawei}));
        co_return;
    }
    emit(state().copyWith({.isLoading = true, .isLoginSuccess = false}));
    const std::shared_ptr<HuaweiLoginHandler> handler = m_huaweiHandler;
    // Needs no try, as the handler turns exceptions into a Failure. Leaving the Huawei login also
    // arrives as a Failure and is therefore shown as a toast, unlike with WeChat.
    const Result<LoginResponse> result = co_await handler->login();
    if (alive)
        co_await finishLogin(result, std::nullopt, Method::huawei);
}

QCoro::Task<> LoginCubit::finishLogin(Result<LoginResponse> result, std::optional<QString> typedPhone, Method method)
{
    auto alive = lifetime();
    // Closed means the screen went away: its cancelled request tells nobody.
    if (isClosed())
        co_return;
    if (!result.isSuccess()) {
        failLogin(method, result.error().message);
        co_return;
    }
    try {
        const LoginResponse response = result.data();
        // The returned bool can be ignored: on false the toast is already shown and isLoading
        // cleared.
        co_await handleLoginSuccess(response, typedPhone);
    } catch (const std::exception &e) {
        // The store refused the session.
        if (alive && !isClosed())
            failLogin(method, errorText(e));
    }
}

void LoginCubit::continueAfterAgreement(QWidget *view)
{
    // Copied before the emit, which clears pendingLoginType; the choice below needs the old value.
    const LoginState s = state();
    emit(s.copyWith({.agreeToTerms = true, .showAgreementDialog = false, .clearPendingLoginType = true}));
    // A waiting binding goes before a noted login type. performLogin() reads the state afresh and
    // now finds agreeToTerms set.
    if (s.pendingAccount || !s.pendingLoginType) {
        performLogin();
        return;
    }
    switch (*s.pendingLoginType) {
    case ThirdPartyType::wechat:
        loginWithWechat(view);
        break;
    case ThirdPartyType::huawei:
        loginWithHuawei();
        break;
    default:
        break;
    }
}

void LoginCubit::cancelAgreement()
{
    emit(state().copyWith({.showAgreementDialog = false, .clearPendingLoginType = true}));
}

void LoginCubit::failLogin(Method method, const QString &message)
{
    switch (method) {
    case Method::phone:
        log("[LoginCubit] Login failed: ", message);
        toastError("登录失败: ", message);
        break;
    case Method::binding:
        toastError("绑定失败: ", message);
        break;
    case Method::wechat:
        toastError("微信登录失败: ", message);
        break;
    case Method::huawei:
        toastError("华为登录失败: ", message);
        break;
    }
    // Only the loading flag changes. Step, phone and pending account stay, so a failed binding can
    // be tried again with another code.
    emit(state().copyWith({.isLoading = false}));
}

QCoro::Task<bool> LoginCubit::handleLoginSuccess(LoginResponse response, std::optional<QString> phoneNumber)
{
    auto alive = lifetime();
    // accessToken is preferred, token is the fallback; with neither there is no session to store.
    const std::optional<QString> token = response.accessToken ? response.accessToken : response.token;
    if (!token) {
        toastError("登录响应中缺少token", QString());
        emit(state().copyWith({.isLoading = false}));
        co_return false;
    }
    const std::optional<qint64> expiresAt = expiryInstant(response.expiresTime);
    // Exactly one of the two is set: the service's instant, or else 86400 s, which is 24 hours.
    const std::optional<qint64> lifetimeSeconds =
        expiresAt ? std::nullopt : std::optional<qint64>(kDefaultLifetimeSeconds);
    const std::shared_ptr<AuthCubit> authCubit = m_authCubit;
    // The token is saved first, then the user, and only then is AuthCubit told, so listeners find
    // both in the store. An exception from either save skips the later steps and is reported by
    // finishLogin().
    co_await TokenService::saveToken(*token, expiresAt, lifetimeSeconds, response.refreshToken);
    const UserInfo info = userInfoOf(response, phoneNumber);
    co_await UserService::saveUserInfo(info);
    // Stored: the rest of the app hears of it even when the screen has gone meanwhile.
    if (authCubit)
        co_await authCubit->login(*token, info);
    if (!alive)
        co_return true;
    // isLoginSuccess is the sign for the screen to close itself.
    emit(state().copyWith({.isLoading = false, .isLoginSuccess = true}));
    co_return true;
}

void LoginCubit::close()
{
    // Stopped before the base closes, so that no tick emits on a closed holder.
    m_countdownSubscription.cancel();
    BaseCubit::close();
}

}  // namespace app
