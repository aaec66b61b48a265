#pragma once
// One sign-in from start to end: the agreement gate every login passes, the SMS
// code and its 60 s resend wait, phone, WeChat and Huawei logins, the binding of
// a phone to a WeChat account without one, and the stored session handed to
// the app-wide AuthCubit.
#include "app/core/auth/auth_cubit.h"
#include "app/core/cubit/base_cubit.h"
#include "app/core/utils/countdown.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/presentation/login/login_state.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace app {

class HuaweiLoginHandler;
class TextController;
class WechatLoginHandler;

struct LoginCubitOptions {
    std::shared_ptr<MonotonicClock> clock = MonotonicClock::system();
    // Makes the WeChat handler over the holder's repository; empty: the app's own.
    std::function<std::unique_ptr<WechatLoginHandler>(std::shared_ptr<AuthUserRepository>)> wechatHandler{};
};

class LoginCubit : public BaseCubit<LoginState> {
    Q_OBJECT
public:
    static constexpr int kResendSeconds = 60;
    static constexpr qint64 kDefaultLifetimeSeconds = 86'400;
    // Users signed in by phone get an address under this domain when the service has none.
    static QString placeholderEmailDomain();

    LoginCubit(std::shared_ptr<AuthUserRepository> authUserRepository, std::shared_ptr<AuthCubit> authCubit,
               LoginCubitOptions options = {}, QObject *parent = nullptr);
    ~LoginCubit() override;

    // The six-digit code field's text.
    TextController *codeController() const { return m_codeController; }

    QCoro::Task<> initializeAuthAndAutoLoginIfNeeded();
    QCoro::Task<> checkLoginMethodsAvailable();

    void updatePhoneNumber(const QString &phone);
    void toggleAgreement();
    // A call while a request runs does nothing: a double click sends one code.
    QCoro::Task<> sendSmsCode(QString phone);
    // Also nothing while the resend wait runs.
    QCoro::Task<> resendSmsCode(QString phone);
    // Starts the login or the binding and returns at once.
    void performLogin();
    QCoro::Task<> loginWithWechat(QWidget *view);
    QCoro::Task<> loginWithHuawei();
    void continueAfterAgreement(QWidget *view);
    void cancelAgreement();

    void startCountdown();
    void resetCountdown();

    void close() override;

private:
    enum class Method { phone, binding, wechat, huawei };
    QCoro::Task<> sendCode(QString phone, bool resend);
    QCoro::Task<> loginWithSmsCode(QString phone, QString code);
    QCoro::Task<> bindThirdPartyPhoneInternal(ThirdPartyAccount account, QString phone, QString code);
    // Stores a successful login, or shows the failure with the method's toast.
    QCoro::Task<> finishLogin(Result<LoginResponse> result, std::optional<QString> typedPhone, Method method);
    // False when the login could not be stored (the toast is shown).
    QCoro::Task<bool> handleLoginSuccess(LoginResponse response, std::optional<QString> phoneNumber);
    void failLogin(Method method, const QString &message);

    std::shared_ptr<AuthUserRepository> m_authUserRepository;
    std::shared_ptr<AuthCubit> m_authCubit;
    std::shared_ptr<HuaweiLoginHandler> m_huaweiHandler;
    std::shared_ptr<WechatLoginHandler> m_wechatHandler;
    TextController *m_codeController;
    bool m_hasTriedAutoLogin = false;
    Countdown m_countdownSubscription;
};

}  // namespace app
