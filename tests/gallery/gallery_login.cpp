// The sign-in and phone-change screens in their steps and error states.

#include "tests/gallery/gallery.h"

#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/login/change_phone_cubit.h"
#include "app/presentation/login/change_phone_screen.h"
#include "app/presentation/login/login_cubit.h"
#include "app/presentation/login/login_screen.h"
#include "app/presentation/login/login_widgets.h"
#include "app/presentation/login/text_controller.h"

#include <QLineEdit>
#include <QTimer>

using namespace app;

namespace gallery_login {

LoginState base()
{
    // Entries start from this copy and change just the fields their step needs; the rest keep
    // their defaults.
    LoginState s;
    s.isWechatLoginAvailable = true;
    return s;
}

QWidget *login(LoginState state, const QString &phone = QString(), const QString &code = QString())
{
    auto *cubit = new LoginCubit(std::make_shared<AuthUserRepository>(), nullptr);
    auto *screen = new LoginScreen(cubit);
    // The field is found by object name. If that name changes, the lookup gives null and the phone
    // text is silently left out of the picture.
    if (auto *field = screen->findChild<QLineEdit *>(QStringLiteral("phoneField")))
        field->setText(phone);
    cubit->codeController()->setText(code);
    // The state is emitted last, after both texts are set, so whatever the cubit did in answer to
    // them is replaced by the state the entry asked for.
    cubit->emit(state);
    return screen;
}

QWidget *withToast(QWidget *screen, const QString &message, void (*show)(const QString &) = ToastUtil::showError)
{
    auto *host = new ToastOverlayHost(screen);
    // The slide takes 1 ms and the hold an hour, so the toast is in place almost at once and
    // cannot run out before the picture is taken.
    host->setTimings({std::chrono::milliseconds(1), std::chrono::hours(1)});
    // Once the screen is up, as in the app: a translucent toast blurs the page as it is shown.
    QTimer::singleShot(0, host, [show, message] { show(message); });
    return host;
}

QWidget *changePhone(const QString &phone, std::function<void(ChangePhoneCubit &)> setUp = {})
{
    auto *cubit = new ChangePhoneCubit(std::make_shared<AuthUserRepository>());
    auto *screen = new ChangePhoneScreen(phone, cubit);
    // An empty std::function throws when called, so entries without a set-up are skipped here. The
    // set-up runs after the screen is built, and its changes reach a screen that already exists.
    if (setUp)
        setUp(*cubit);
    return screen;
}

void fill(QWidget *screen, const char *name, const QString &text)
{
    // A name that matches no field is ignored without a message. Setting the text still emits
    // textChanged, so the screen can react much as it does to typing.
    if (auto *field = screen->findChild<QLineEdit *>(QString::fromLatin1(name)))
        field->setText(text);
}

// The sign-in as the desktop's dialog over a window, with one of its agreements opened.
QWidget *agreementOpened(const QString &link)
{
    auto *window = new QWidget;
    window->resize(1000, 700);
    // The root has to be set before showPage, so that the sign-in lands in this window, and it
    // must still be set when the link is clicked below.
    PlatformUtils::setRootWidget(window);
    QWidget *screen = login(base());
    PlatformUtils::showPage(screen);
    for (TextLink *candidate : screen->findChildren<TextLink *>()) {
        // The link is matched by its whole visible text, including the title marks. If none
        // matches, the window comes back with just the sign-in on it.
        if (candidate->text() == link) {
            // The signal is emitted directly, so no mouse event is needed and the window need not
            // be on screen yet. The loop stops at the first match, so one agreement opens.
            Q_EMIT candidate->clicked();
            break;
        }
    }
    // The root is shared by the whole program, while this window lives no longer than its view.
    // Clearing it keeps later entries from reaching a window that is gone.
    PlatformUtils::setRootWidget(nullptr);
    return window;
}

// The lambdas capture nothing, because they run long after this initialiser has returned. The two
// sizes are passed to add() by value, outside the lambdas.
const bool loginEntries = [] {
    const QSize dialog{824, 560};
    const QSize phoneSize{375, 720};
    gallery::add("login", "phone_step", dialog, [] { return login(base()); });
    gallery::add("login", "phone_step_narrow", phoneSize, [] { return login(base(), QStringLiteral("13912345678")); });
    gallery::add("login", "phone_step_huawei_long_text", dialog, [] {
        LoginState s = base();
        s.isHuaweiLoginAvailable = true;
        return login(s, gallery::longEnglish());
    });
    gallery::add("login", "phone_step_sending", dialog, [] {
        LoginState s = base();
        s.isSmsCodeSending = true;
        return login(s, QStringLiteral("13912345678"));
    }, 100);
    // The toast is posted through a zero timer and appears once events are processed, so the entry
    // asks for 400 ms of settling before the picture.
    gallery::add("login", "phone_step_error", dialog, [] {
        LoginState s = base();
        s.isSmsCodeFailure = true;
        return withToast(login(s, QStringLiteral("13912345678")),
                         QStringLiteral("验证码发送失败: ") + gallery::longChinese());
    }, 400);
    // The neutral toast over text: the page under its strip is blurred, the toast reads.
    gallery::add("login", "phone_step_neutral_toast_long", dialog, [] {
        return withToast(login(base(), gallery::longEnglish()), gallery::longChinese() + gallery::longChinese(), ToastUtil::show);
    }, 400);
    // The countdown is a fixed value in the state, not the result of sending a code. Three digits
    // leave the code half typed; the other code entries use six.
    gallery::add("login", "code_step_countdown", dialog, [] {
        LoginState s = base();
        s.loginStep = LoginStep::verificationCode;
        s.phoneNumber = QStringLiteral("13912345678");
        s.countdown = 42;
        s.isCountdownActive = true;
        return login(s, QStringLiteral("13912345678"), QStringLiteral("246"));
    });
    // The countdown fields stay at their defaults here, which is what sets this entry apart from
    // the countdown one.
    gallery::add("login", "code_step_resend", phoneSize, [] {
        LoginState s = base();
        s.loginStep = LoginStep::verificationCode;
        s.phoneNumber = QStringLiteral("13912345678");
        s.agreeToTerms = true;
        return login(s, QStringLiteral("13912345678"), QStringLiteral("246810"));
    });
    gallery::add("login", "code_step_error", dialog, [] {
        LoginState s = base();
        s.loginStep = LoginStep::verificationCode;
        s.phoneNumber = QStringLiteral("13912345678");
        s.agreeToTerms = true;
        s.countdown = 12;
        s.isCountdownActive = true;
        // The phone field is left empty; on this step the number is given through phoneNumber in
        // the state.
        return withToast(login(s, QString(), QStringLiteral("000000")), QStringLiteral("登录失败: 验证码错误"));
    }, 400);
    // A pending account is what separates the binding entries from the plain phone and code steps.
    gallery::add("login", "binding_phone_step", dialog, [] {
        LoginState s = base();
        s.pendingAccount = ThirdPartyAccount{ThirdPartyType::wechat, QStringLiteral("u")};
        s.agreeToTerms = true;
        return login(s);
    });
    gallery::add("login", "binding_code_step", dialog, [] {
        LoginState s = base();
        s.pendingAccount = ThirdPartyAccount{ThirdPartyType::wechat, QStringLiteral("u")};
        s.loginStep = LoginStep::verificationCode;
        s.phoneNumber = QStringLiteral("13912345678");
        s.agreeToTerms = true;
        s.isLoading = true;
        return login(s, QString(), QStringLiteral("246810"));
    }, 100);
    // The dialog comes from the state flag, with no link clicked and the terms not yet agreed to.
    // The narrow entry below also leaves the pending login type unset.
    gallery::add("login", "agreement_dialog", dialog, [] {
        LoginState s = base();
        s.showAgreementDialog = true;
        s.pendingLoginType = ThirdPartyType::wechat;
        return login(s);
    });
    gallery::add("login", "agreement_page_desktop", {1000, 700}, [] { return agreementOpened(QStringLiteral("《用户协议》")); });
    gallery::add("login", "agreement_dialog_narrow", {320, 640}, [] {
        LoginState s = base();
        s.showAgreementDialog = true;
        return login(s);
    });

    gallery::add("change_phone", "empty", dialog, [] { return changePhone(QString()); });
    gallery::add("change_phone", "countdowns", phoneSize, [] {
        QWidget *screen = changePhone(QStringLiteral("13800138000"), [](ChangePhoneCubit &c) {
            // copyWith changes the named fields and keeps the rest of the current state.
            // Designated initialisers must follow the order in which the members are declared.
            c.emit(c.state().copyWith({.oldCountdown = 38, .isOldCountdownActive = true, .isNewSmsSending = true}));
        });
        // The fields are filled after the state is emitted, the reverse of login(), so the screen
        // handles these texts with the countdown already in place.
        fill(screen, "oldCodeField", QStringLiteral("246810"));
        fill(screen, "newPhoneField", QStringLiteral("13900000000"));
        return screen;
    });
    gallery::add("change_phone", "submitting", dialog, [] {
        QWidget *screen = changePhone(QStringLiteral("13800138000"), [](ChangePhoneCubit &c) {
            c.emit(c.state().copyWith({.isLoading = true, .newCountdown = 5, .isNewCountdownActive = true}));
        });
        fill(screen, "oldCodeField", QStringLiteral("246810"));
        fill(screen, "newPhoneField", QStringLiteral("13900000000"));
        fill(screen, "newCodeField", QStringLiteral("246810"));
        return screen;
    }, 100);
    // Long sentences stand in both phone fields and in the toast, so this entry tests overflow as
    // well as the refusal.
    gallery::add("change_phone", "refused", dialog, [] {
        QWidget *screen = changePhone(gallery::longEnglish());
        fill(screen, "oldCodeField", QStringLiteral("000000"));
        fill(screen, "newPhoneField", gallery::longChinese());
        return withToast(screen, gallery::longChinese());
    }, 400);
    return true;
}();

}  // namespace
