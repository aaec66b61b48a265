/*
 * Tests the login and change-phone screens through real clicks and key presses, with requests
 * answered by the fake account service. The login screen is opened in three ways: as a route over
 * a home page, as a dialog over a plain window, and through the app's own route table and
 * registrations. Widgets are found by object name, and a screen's end is seen by its QPointer
 * turning null. Router root, root widget and clipboard are set for the whole process, so they are
 * put back after use. Several tests read keyboard focus and need an active window first.
 */
#include "app/core/auth/auth_cubit.h"
#include "app/core/services/device/clipboard_backend.h"
#include "app/core/services/token_service.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/login/change_phone_cubit.h"
#include "app/presentation/login/change_phone_screen.h"
#include "app/presentation/login/code_input_field.h"
#include "app/presentation/login/login_cubit.h"
#include "app/presentation/login/login_screen.h"
#include "app/presentation/login/login_widgets.h"
#include "app/presentation/login/text_controller.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/di/injection.h"
#include "app/di/service_locator.h"
#include "app/routes/app_router.h"
#include "app/routes/app_routes.h"
#include "app/routes/desktop_escape.h"
#include "app/routes/route_guard.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "app/ui/kit/kit_parts.h"
#include "fakeservice/samples/account.h"
#include "tests/login/login_support.h"
#include "tests/login/login_tests.h"
#include "tests/network/net_support.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

using namespace app;
using fakeservice::Request;
using fakeservice::Response;
using logintest::text;
namespace account = fakeservice::samples::account;

namespace {

const QString kSendSms = QStringLiteral("/api/v2/auth/user/send-sms");
const QString kLogin = QStringLiteral("/api/v2/auth/user/login");

// Keeps the text in memory, so the paste test neither depends on the system clipboard nor
// overwrites it.
class FakeClipboard : public ClipboardBackend {
public:
    QString content;
    void setText(const QString &text) override { content = text; }
    QString text() override { return content; }
};

// Looks a widget up by object name and type. A miss is logged with its name, as the null returned
// would otherwise show up later without a hint of which widget was wanted.
template <typename T>
T *child(QWidget *root, const char *name)
{
    T *found = root->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// The login route over a home page, as the app opens it.
struct ScreenFixture {
    std::shared_ptr<ManualMonotonicClock> clock = std::make_shared<ManualMonotonicClock>();
    std::shared_ptr<AuthCubit> auth = std::make_shared<AuthCubit>();
    std::shared_ptr<logintest::ScriptedWechatHandler::Script> wechat =
        std::make_shared<logintest::ScriptedWechatHandler::Script>();
    // Turns null when the router deletes the page, which is how a test sees that the screen has
    // closed. The accessors below go through it and must not be used after that.
    QPointer<LoginScreen> screen;
    std::unique_ptr<AppRouter> router;

    ScreenFixture()
    {
        // The login builder captures `this` to record the screen, so the fixture must stay where
        // it was built. The empty guard redirects nothing, which keeps the tests clear of the
        // sign-in rules.
        router = std::make_unique<AppRouter>(
            std::vector<AppRouter::Route>{
                {QStringLiteral("/home"), [](const RouteState &, RouteScope &) { return new QLabel(QStringLiteral("home")); }},
                {QStringLiteral("/login"),
                 [this](const RouteState &, RouteScope &) -> QWidget * {
                     screen = new LoginScreen(logintest::scriptedCubit(clock, auth, wechat));
                     return screen;
                 }}},
            AppRouter::Guard{}, QStringLiteral("/home"));
        AppRouter::setRoot(router.get());
        router->start();
        // Pushed over /home instead of replacing it, so there is a page to fall back to: after a
        // login the depth is 1 and the location is /home.
        router->push(QStringLiteral("/login"));
        router->view()->resize(824, 560);
        router->view()->show();
        router->view()->activateWindow();
        // Focus and key events need an active window. A miss is just logged here, and the focus
        // checks then fail with this line before them.
        if (!QTest::qWaitForWindowActive(router->view()))
            qWarning("login screen window not active");
    }
    // Clears the process-wide root before the router member is destroyed.
    ~ScreenFixture() { AppRouter::setRoot(nullptr); }

    LoginCubit *cubit() const { return screen->cubit(); }
    const LoginState &state() const { return cubit()->state(); }
    PillButton *mainButton() const { return child<PillButton>(screen, "mainButton"); }
    QLineEdit *phoneField() const { return child<QLineEdit>(screen, "phoneField"); }
    CodeInputField *codeField() const { return child<CodeInputField>(screen, "codeField"); }
    TextLink *resendLink() const { return child<TextLink>(screen, "resendLink"); }
    QWidget *dialog() const { return child<QWidget>(screen, "agreementDialog"); }
    void click(QWidget *w) const { QTest::mouseClick(w, Qt::LeftButton); }

    // Goes through the real button and request, so the fake must accept the number. With the
    // default argument, the countdown starts at 60 on the fixture's clock.
    void toCodeStep(const QString &phone = QStringLiteral("13912345678"))
    {
        phoneField()->setText(phone);
        click(mainButton());
        QTRY_COMPARE(state().loginStep, LoginStep::verificationCode);
    }
};

// The sign-in over its own scripted holder, as a dialog over `window`, which becomes the
// root window and shows, active.
QPointer<LoginScreen> signInDialogOver(QWidget &window)
{
    // The window has to be the root, shown and active before showPage(): the dialog is placed over
    // the root widget, and its first focus depends on an active window.
    window.resize(1000, 700);
    PlatformUtils::setRootWidget(&window);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("sign-in window not active");
    // The caller gets a QPointer because the dialog decides when the screen goes; tests wait for
    // it to turn null before their window is destroyed.
    QPointer<LoginScreen> screen = new LoginScreen(logintest::scriptedCubit(
        std::make_shared<ManualMonotonicClock>(), std::make_shared<AuthCubit>(),
        std::make_shared<logintest::ScriptedWechatHandler::Script>()));
    PlatformUtils::showPage(screen);
    return screen;
}

}  // namespace

LoginScreenTest::LoginScreenTest() : m_env(std::make_unique<logintest::Environment>()) {}
LoginScreenTest::~LoginScreenTest() = default;

void LoginScreenTest::initTestCase()
{
    QVERIFY(m_env->start());
}

void LoginScreenTest::init()
{
    m_env->reset();
}

// Undoes the process-wide settings. The windows used as root are mostly locals of the test that
// has just ended, so the root must not stay set for the next one.
void LoginScreenTest::cleanup()
{
    ClipboardBackend::setCurrent(nullptr);
    PlatformUtils::setRootWidget(nullptr);
    m_env->finish();
}

void LoginScreenTest::phoneStepValidation()
{
    ScreenFixture f;
    QVERIFY(f.screen->isVisible());
    QCOMPARE(f.mainButton()->text(), text("获取验证码"));
    QCOMPARE(f.phoneField()->placeholderText(), text("请输入手机号"));

    // Nothing typed gives the "enter a number" toast; ten digits below give the "correct number"
    // toast. Both stop in the screen, without a request.
    f.click(f.mainButton());
    f.phoneField()->setText(QStringLiteral("1391234567"));
    f.click(f.mainButton());
    QCOMPARE(m_env->toasts(), (QStringList{text("error: 请输入手机号"), text("error: 请输入正确的手机号")}));
    // The short number is kept in the state although it was turned down.
    QCOMPARE(f.state().phoneNumber, std::optional<QString>(QStringLiteral("1391234567")));
    QVERIFY(m_env->fake().requests().isEmpty());

    // Eleven characters of any kind go out; while the request runs the button spins and ignores clicks.
    m_env->fake().route("POST", kSendSms, [](const Request &) {
        Response r = Response::envelope(true);
        // Holds the answer back for 300 ms, so that the clicks and the Enter below arrive while
        // the first request is still out.
        r.delayMs = 300;
        return r;
    });
    f.phoneField()->setText(QStringLiteral("1391234567x"));
    f.click(f.mainButton());
    QVERIFY(f.mainButton()->isBusy());
    f.click(f.mainButton());
    QTest::keyClick(f.phoneField(), Qt::Key_Return);
    QTRY_COMPARE(f.state().loginStep, LoginStep::verificationCode);
    // Of two clicks and one Enter, one request may go out.
    QCOMPARE(m_env->fake().count("POST", kSendSms), 1);
    QVERIFY(!f.mainButton()->isBusy());
    QCOMPARE(f.mainButton()->text(), text("登录"));
    QVERIFY(f.codeField()->isVisible());
    QVERIFY(!f.phoneField()->isVisible());
    QCOMPARE(f.resendLink()->text(), text("60秒后重发"));
    QVERIFY(!f.resendLink()->isEnabled());
    // The link reads the cubit's countdown, so moving the manual clock is enough to turn its text
    // and enable it, without waiting a minute.
    f.clock->advance(60'000);
    QCOMPARE(f.resendLink()->text(), text("点击重发"));
    QVERIFY(f.resendLink()->isEnabled());
    f.click(f.resendLink());
    QTRY_COMPARE(m_env->fake().count("POST", kSendSms), 2);
    QCOMPARE(m_env->fake().lastRequest("POST", kSendSms)->json().toObject().value(QStringLiteral("phone")).toString(),
             QStringLiteral("1391234567x"));
}

void LoginScreenTest::codeBoxesAndClosing()
{
    auto clipboard = std::make_shared<FakeClipboard>();
    ClipboardBackend::setCurrent(clipboard);
    ScreenFixture f;
    f.toCodeStep();
    CodeInputField *boxes = f.codeField();
    QTRY_VERIFY(boxes->hasFocus());

    // The letter is dropped and typing goes on in the same box, so four keys leave three digits.
    QTest::keyClicks(boxes, QStringLiteral("12a3"));
    QCOMPARE(f.cubit()->codeController()->text(), QStringLiteral("123"));
    QTest::keyClick(boxes, Qt::Key_Backspace);
    QTest::keyClick(boxes, Qt::Key_Backspace);
    QCOMPARE(boxes->text(), QStringLiteral("1"));

    // A pasted code fills every box and submits: the tick is clear, so the dialog comes up.
    clipboard->content = QStringLiteral(" 654 321\n");
    QTest::keyClick(boxes, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(boxes->text(), QStringLiteral("654321"));
    // A full code gives the focus up, which is why the test sets it back before it presses Enter.
    QVERIFY(!boxes->hasFocus());
    QVERIFY(f.dialog()->isVisible());
    QCOMPARE(m_env->fake().count("POST", kLogin), 0);
    f.click(child<QWidget>(f.screen, "agreementCancel"));
    QVERIFY(!f.dialog()->isVisible());
    QVERIFY(!f.state().agreeToTerms);
    QCOMPARE(f.state().loginStep, LoginStep::verificationCode);

    // Ticked, Enter submits; the wrong code keeps the screen as it was.
    f.click(child<QWidget>(f.screen, "agreementTick"));
    QVERIFY(f.state().agreeToTerms);
    boxes->setFocus();
    QTest::keyClick(boxes, Qt::Key_Return);
    QTRY_COMPARE(m_env->toasts(), QStringList{text("error: 登录失败: 验证码错误")});
    QTRY_VERIFY(!f.mainButton()->isBusy());
    QCOMPARE(boxes->text(), QStringLiteral("654321"));

    // Backspace walks back; the sixth digit signs in without a tap and the screen goes.
    boxes->setFocus();
    // Six presses for six digits: each one clears a box and steps back.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(boxes, Qt::Key_Backspace);
    QCOMPARE(boxes->text(), QString());
    // With the tick set, the last digit starts the login itself. The code is still compared by the
    // fake, so a lost or doubled key would end in a toast and leave the screen open.
    QTest::keyClicks(boxes, text(account::kSmsCode));
    QTRY_VERIFY(!f.screen);
    QCOMPARE(f.router->depth(), 1);
    QCOMPARE(f.router->currentLocation(), QStringLiteral("/home"));
    QCOMPARE(f.auth->state().status, AuthStatus::authenticated);
    // The refused code and the right one. A higher count would mean that typing had submitted more
    // than once.
    QCOMPARE(m_env->fake().count("POST", kLogin), 2);
}

// Follows the wording of the screen when a WeChat account waits for a phone: heading, placeholder
// and button text change at both steps.
void LoginScreenTest::bindingVariantAndIcons()
{
    ScreenFixture f;
    auto *huawei = child<QWidget>(f.screen, "huaweiIcon");
    auto *wechat = child<QWidget>(f.screen, "wechatIcon");
    // Until the check answers there are no icons; then WeChat alone on this desktop.
    QTRY_VERIFY(wechat->isVisible());
    QVERIFY(!huawei->isVisible());

    WechatCheckStatusResponse status;
    status.unionid = QStringLiteral("u-1");
    f.wechat->next = WechatLoginResult::needBindPhone(status);
    f.click(wechat);
    QVERIFY(f.dialog()->isVisible());
    // Agreeing goes on with the WeChat login that was tapped, so the handler is called once
    // without a second tap.
    f.click(child<QWidget>(f.screen, "agreementAgree"));
    QTRY_VERIFY(f.state().pendingAccount.has_value());
    QCOMPARE(f.wechat->calls, 1);
    QVERIFY(!f.dialog()->isVisible());

    // Collects the binding headings on show. Visibility is checked because a heading can exist
    // while its step is hidden; a list with exactly one entry shows that the other step's heading
    // is not up as well.
    auto headings = [&] {
        QStringList shown;
        for (QLabel *l : f.screen->findChildren<QLabel *>()) {
            if (l->isVisible() && (l->text() == text("请输入手机号完成绑定") || l->text() == text("绑定手机号")))
                shown.append(l->text());
        }
        return shown;
    };
    QCOMPARE(headings(), QStringList{text("请输入手机号完成绑定")});
    QCOMPARE(f.phoneField()->placeholderText(), text("输入手机号"));
    QCOMPARE(f.mainButton()->text(), text("获取验证码"));
    f.toCodeStep();
    QCOMPARE(headings(), QStringList{text("绑定手机号")});
    QCOMPARE(f.mainButton()->text(), text("绑定手机号"));
}

void LoginScreenTest::changePhoneClosesWithNewNumber()
{
    // Signed in, as the account settings that open it are.
    AuthUserRepository repo;
    // Signs in through the repository, without a screen, since it is the session that is needed
    // and not the login flow.
    auto login = nettest::run(repo.login(QStringLiteral("13800138000"), text(account::kSmsCode)));
    QVERIFY(login.value && login.value->isSuccess());
    const LoginResponse session = login.value->data();
    // The token is passed as a parameter and not captured: parameters are copied into the
    // coroutine's frame, while captures would live in the temporary lambda. The task returns true
    // so that there is a value to check.
    QVERIFY(nettest::run([](QString token) -> QCoro::Task<bool> {
                co_await TokenService::saveToken(token, std::nullopt, 3600);
                co_return true;
            }(*session.accessToken)).value);
    m_env->fake().clearLog();

    PlatformUtils::setRootWidget(m_env->window());
    auto clock = std::make_shared<ManualMonotonicClock>();
    auto *screen = new ChangePhoneScreen(QStringLiteral("13800138000"),
                                         new ChangePhoneCubit(std::make_shared<AuthUserRepository>(), clock));
    QPointer<ChangePhoneScreen> alive(screen);
    auto result = std::make_shared<nettest::Outcome<std::optional<QString>>>();
    // Collected without waiting, as the page's result comes only when the dialog closes, and the
    // test has to work the dialog until then.
    nettest::collect(PlatformUtils::showPageByPlatform<QString>(screen), result);
    QTRY_VERIFY(screen->isVisible());
    QCOMPARE(child<QLabel>(screen, "oldPhone")->text(), QStringLiteral("13800138000"));

    auto *oldLink = child<TextLink>(screen, "oldCodeLink");
    QTest::mouseClick(oldLink, Qt::LeftButton);
    QTRY_COMPARE(oldLink->text(), text("60秒后重发"));
    QVERIFY(ui::refusesPresses(oldLink));  // it may keep the keyboard, never a second request
    // The two links wait separately: asking for the old number's code leaves the new number's link
    // ready.
    QVERIFY(child<TextLink>(screen, "newCodeLink")->isEnabled());

    // The old number's code is wrong and the other two fields are right, so the toast must come
    // from the check of the old code. The dialog stays open and has no result yet.
    QTest::keyClicks(child<QLineEdit>(screen, "oldCodeField"), QStringLiteral("000000"));
    QTest::keyClicks(child<QLineEdit>(screen, "newPhoneField"), QStringLiteral("13900000000"));
    QTest::keyClicks(child<QLineEdit>(screen, "newCodeField"), text(account::kSmsCode));
    auto *confirm = child<QWidget>(screen, "confirmButton");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_COMPARE(m_env->toasts(), QStringList{text("error: 验证码错误")});
    QVERIFY(alive);
    QVERIFY(!result->done);

    child<QLineEdit>(screen, "oldCodeField")->setText(text(account::kSmsCode));
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_VERIFY(result->done);
    // Two layers: the outer optional says that the task finished with a value, the inner one is
    // the page's result, which would be empty if it had closed without a new number.
    QCOMPARE(result->value, std::optional<std::optional<QString>>(QStringLiteral("13900000000")));
    QTRY_VERIFY(!alive);
}

void LoginScreenTest::signInThroughTheAppRoutes()
{
    // The app's registrations and route table: any eleven digits and the sample code sign in.
    auto storage = nettest::run(StorageFactory::create());
    QVERIFY(storage.value && *storage.value);
    // Must come before the AuthCubit is fetched, as the locator hands out what is registered here.
    registerDependencies(*storage.value);
    const std::shared_ptr<AuthCubit> auth = serviceLocator().get<AuthCubit>();
    // The guard reads the status anew on each navigation, so the same router lets the user through
    // after the login. The lambda holds its own shared pointer, which keeps the AuthCubit alive
    // after the locator is reset.
    AppRouter router(appRoutes(), [auth](const QString &l) { return routeGuard(auth->state().status, l); },
                     QStringLiteral("/login"));
    AppRouter::setRoot(&router);
    router.start();
    router.view()->resize(824, 560);
    router.view()->show();
    auto *screen = qobject_cast<LoginScreen *>(router.currentPage());
    QVERIFY(screen);

    child<QLineEdit>(screen, "phoneField")->setText(QStringLiteral("15500001111"));
    QTest::mouseClick(child<QWidget>(screen, "mainButton"), Qt::LeftButton);
    QTRY_VERIFY(child<CodeInputField>(screen, "codeField")->isVisible());
    // Ticked before the code is typed; otherwise the sixth digit would bring up the agreement card
    // instead of signing in.
    QTest::mouseClick(child<QWidget>(screen, "agreementTick"), Qt::LeftButton);
    QTest::keyClicks(child<CodeInputField>(screen, "codeField"), text(account::kSmsCode));
    QTRY_COMPARE(router.currentLocation(), QStringLiteral("/mainPage"));
    QCOMPARE(auth->state().status, AuthStatus::authenticated);
    QCOMPARE(auth->state().userInfo->phone, std::optional<QString>(QStringLiteral("15500001111")));
    // The order counts: the root is cleared, the main page is left while the registered services
    // still exist, and the locator is emptied last.
    AppRouter::setRoot(nullptr);
    router.go(QStringLiteral("/splash"));
    serviceLocator().reset();
}

// As a dialog over the window: focus starts in the phone field, and Tab reaches every
// control, each step drawing where focus went, and stays inside the dialog.
void LoginScreenTest::dialogFromTheKeyboard()
{
    QWidget window;
    // A focusable button under the dialog, there to catch a Tab that gets out.
    auto *behind = new QPushButton(QStringLiteral("behind"), &window);
    behind->move(10, 10);
    QPointer<LoginScreen> screen = signInDialogOver(window);
    auto *phone = child<QLineEdit>(screen, "phoneField");
    auto *wechatIcon = child<QWidget>(screen, "wechatIcon");
    QTRY_VERIFY(phone->hasFocus());
    QTRY_VERIFY(wechatIcon->isVisible());

    QList<QWidget *> visited{phone};
    // Walks until Tab comes back to the phone field; 20 is an upper bound on the steps. A control
    // met twice before that would mean a circle that leaves the phone field out.
    for (int step = 0; step < 20; ++step) {
        QWidget *from = QApplication::focusWidget();
        const QImage before = window.grab().toImage();
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget *to = QApplication::focusWidget();
        QVERIFY(to && to != behind);
        if (to == phone)
            break;
        QVERIFY2(!visited.contains(to), qPrintable(to->accessibleName()));
        // The control's area in window coordinates, two pixels wider on each side so that a ring
        // drawn just outside its edge counts. The same area is cut from the picture taken before
        // the key press.
        const QRect box = QRect(to->mapTo(&window, QPoint(0, 0)), to->size()).adjusted(-2, -2, 2, 2);
        QVERIFY2(window.grab().toImage().copy(box) != before.copy(box), qPrintable(to->accessibleName()));
        QVERIFY2(!to->accessibleName().isEmpty(), to->metaObject()->className());
        visited.append(to);
    }
    QVERIFY(visited.contains(child<QWidget>(screen, "mainButton")));
    QVERIFY(visited.contains(wechatIcon));
    QVERIFY(visited.contains(child<QWidget>(screen, "agreementTick")));
    QStringList links;
    for (QWidget *w : std::as_const(visited)) {
        if (auto *link = qobject_cast<TextLink *>(w))
            links << link->text();
    }
    // Lists the links reached, in Tab order: the two agreements and no other, so the resend link
    // of the hidden code step is skipped.
    QCOMPARE(links, (QStringList{text("《用户协议》"), text("《隐私协议》")}));

    // Space on the tick agrees; Enter on the field asks for a code.
    auto *tick = child<QWidget>(screen, "agreementTick");
    tick->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tick, Qt::Key_Space);
    QTRY_VERIFY(screen->cubit()->state().agreeToTerms);
    // Closes the dialog and waits for the screen to be deleted, so that nothing of it is left when
    // the local window goes.
    for (PageDialog *d : window.findChildren<PageDialog *>())
        d->finish(std::nullopt);
    QTRY_VERIFY(!screen);
}

// The agreement card's "取消" after keyboard use shows the kit's ring: a line of its own
// inside the outline, a gap between them, not a thicker outline.
void LoginScreenTest::outlinedButtonShowsTheKitRing()
{
    QWidget window;
    window.resize(200, 80);
    auto *cancel = new PillButton(text("取消"), PillButton::Style::outlined, &window);
    cancel->setGeometry(20, 20, 120, 40);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    cancel->setFocus(Qt::TabFocusReason);
    // Qt sets this attribute on a window when focus moves by keyboard. Setting it by hand gives
    // two pictures of the same focused button, with and without the ring.
    window.setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage ringed = cancel->grab().toImage();
    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage plain = cancel->grab().toImage();
    // Along the middle row from the left edge: ink, then paper, then ink again.
    const auto ink = [](const QImage &image, int x) {
        const QColor c = image.pixelColor(x, image.height() / 2);
        return c.red() < 200 || c.green() < 200;
    };
    QList<bool> row, plainRow;
    for (int x = 0; x < 6; ++x) {
        row << ink(ringed, x);
        plainRow << ink(plain, x);
    }
    const qsizetype gap = row.indexOf(false);
    // ink, paper, ink, ... passes: gap is 1 and the next ink is at 2. An outline that is merely
    // thicker, such as ink, ink and then paper to the end, has no ink after the gap, so indexOf()
    // gives -1 and the check fails.
    QVERIFY2(row.first() && gap > 0 && row.indexOf(true, gap) > gap, qPrintable(QDebug::toString(row)));
    // Without keyboard use there is the outline alone: once the row has turned to paper, no ink
    // follows within the six pixels.
    QCOMPARE(plainRow.indexOf(true, plainRow.indexOf(false)), -1);
}

void LoginScreenTest::agreementLinksOpenTheDesktopPage_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("title");
    QTest::newRow("user") << text("《用户协议》") << text("用户协议");
    QTest::newRow("privacy") << text("《隐私协议》") << text("隐私协议");
}

// On the desktop an agreement opens the desktop's web page (boxed back, title at the left),
// and its back returns to the sign-in as it was.
void LoginScreenTest::agreementLinksOpenTheDesktopPage()
{
    QFETCH(QString, link);
    QFETCH(QString, title);
    QWidget window;
    QPointer<LoginScreen> screen = signInDialogOver(window);
    TextLink *clicked = nullptr;
    for (TextLink *candidate : screen->findChildren<TextLink *>()) {
        if (candidate->text() == link)
            clicked = candidate;
    }
    QVERIFY(clicked);
    QTRY_VERIFY(clicked->isVisible());
    QTest::mouseClick(clicked, Qt::LeftButton);

    ui::CustomDesktopWebViewPage *page = nullptr;
    // The assignment inside the macro is meant: the search is repeated until the page exists, and
    // the pointer from the last try is kept for the lines below.
    QTRY_VERIFY((page = window.findChild<ui::CustomDesktopWebViewPage *>()));
    auto *heading = page->findChild<QLabel *>(QStringLiteral("webPageTitle"));
    QVERIFY(heading);
    QCOMPARE(heading->text(), title);
    QVERIFY(page->backButton());
    QTRY_VERIFY(page->backButton()->isVisible());
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!window.findChild<ui::CustomDesktopWebViewPage *>());
    QVERIFY(screen && screen->isVisible());
    // The sign-in was covered and not rebuilt: the same screen object is still there, at the step
    // it was left.
    QCOMPARE(screen->cubit()->state().loginStep, LoginStep::phoneInput);
    for (PageDialog *d : window.findChildren<PageDialog *>())
        d->finish(std::nullopt);
    QTRY_VERIFY(!screen);
}

void LoginScreenTest::waysBackTakeOneLayerEach_data()
{
    QTest::addColumn<QString>("way");
    // The row's name is its data as well, so the strings compared in the test must match these
    // exactly.
    for (const char *way : {"Escape", "alt+Left", "back button", "back button twice at once"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

// The sign-in as a dialog, its code typed with the tick clear: the agreement card asks. Each
// way back takes one layer: the card first, the sign-in with the next, wherever the keyboard
// went round the card. The back button pressed twice in quick succession (its second press
// comes as a double click) takes both.
void LoginScreenTest::waysBackTakeOneLayerEach()
{
    QFETCH(QString, way);
    QWidget window;
    // Turns Escape, Alt+Left and the mouse's back button into a step back for this window; as a
    // child of the window it is deleted with it.
    new DesktopEscape(&window, nullptr);
    QPointer<LoginScreen> screen = signInDialogOver(window);
    auto *phone = child<QLineEdit>(screen, "phoneField");
    QTRY_VERIFY(phone->hasFocus());
    QTest::keyClicks(phone, QStringLiteral("13912345678"));
    QTest::keyClick(phone, Qt::Key_Return);
    auto *code = child<CodeInputField>(screen, "codeField");
    QTRY_VERIFY(code->hasFocus());
    // Six digits with the tick clear raise the card before anything is sent, so any code will do
    // here.
    QTest::keyClicks(code, QStringLiteral("246810"));
    QWidget *card = child<QWidget>(screen, "agreementDialog");
    QTRY_VERIFY(card->isVisible());
    // Moves the focus away from where the card put it, since a way back must work from any control
    // the user has tabbed to.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

    // Over the barrier, as a user's pointer rests above the box.
    const QPoint above(window.width() / 2, 4);
    if (way == QLatin1String("back button twice at once")) {
        QTest::mouseDClick(window.windowHandle(), Qt::BackButton, {}, above);
        QTRY_VERIFY(!screen);
        return;
    }
    const auto goBack = [&] {
        // Closing a layer can leave no widget with the focus; the key then goes to the window
        // itself.
        QWidget *at = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        if (way == QLatin1String("Escape"))
            QTest::keyClick(at, Qt::Key_Escape);
        else if (way == QLatin1String("alt+Left"))
            QTest::keyClick(at, Qt::Key_Left, Qt::AltModifier);
        else
            QTest::mouseClick(window.windowHandle(), Qt::BackButton, {}, above);
    };
    goBack();
    // The card must be gone, with the sign-in still up, before the next step is taken; otherwise
    // one press that closed both layers would go unnoticed.
    QTRY_VERIFY(!card->isVisible());
    QVERIFY(screen && screen->isVisible());
    goBack();
    QTRY_VERIFY(!screen);
}
