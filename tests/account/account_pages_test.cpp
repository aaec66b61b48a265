/*
 * Drives the account pages of the app, in their phone and desktop forms, against a fake service
 * and checks what the user sees, what the service receives and what the login state holds. All
 * tests share one environment: it is started once, reset before each test, and supplies the
 * window, the signed-in AuthCubit, the recorded requests and the toasts. A typical test builds a
 * page on that window, clicks or types, polls with the QTRY macros until the asynchronous work has
 * finished, then compares. The phone screens need a root router, which the Phone helper installs
 * for as long as it lives. The last two tests replace the shared login state with an AuthCubit of
 * their own, registered in the service locator, to replay an app start over kept data.
 */
#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/services/device/image_picker_backend.h"
#include "app/core/services/token_service.h"
#include "app/core/services/user_service.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/utils/text_limit.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/account/account_entries.h"
#include "app/presentation/account/account_screens.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/account/feedback_views.h"
#include "app/presentation/account/profile_views.h"
#include "app/presentation/account/setting_screen.h"
#include "app/presentation/account/terms_page.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/login/change_phone_screen.h"
#include "app/routes/app_router.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "fakeservice/samples/account.h"
#include "tests/account/account_support.h"
#include "tests/account/account_tests.h"
#include "tests/support/test_support.h"
#include "tests/webviews/fake_web_view.h"

#include <QApplication>
#include <QAction>
#include <QContextMenuEvent>
#include <QTimer>
#include <QMenu>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTest>

#include <cstdlib>

using namespace app;
using namespace app::account;
using fakeservice::Response;
using accounttest::kCancel;
using accounttest::kSubmit;
using accounttest::kUpdateProfile;
using accounttest::run;
using accounttest::text;
using accounttest::value;
namespace samples = fakeservice::samples::account;

namespace {

// Looks the button up by object name anywhere below root and gives null while no confirmation is
// open. Callers therefore poll with QTRY_VERIFY before they click, because the dialog need not
// exist yet when the click that asks for it returns.
QPushButton *confirmButton(QWidget *root, bool ok = true)
{
    return root->findChild<QPushButton *>(ok ? QStringLiteral("confirmOk") : QStringLiteral("confirmCancel"));
}

// A router over a home page with the account screens, as the phone layout opens them.
struct Phone {
    // Owned here. The pages and currentPage() pointers that tests take from it are good only while
    // the Phone lives.
    std::unique_ptr<AppRouter> router;
    // Starts at /home, so the depth is 1 until something is pushed. The screens that need the
    // login state capture auth, which must outlive the router. Each opening of an account screen
    // gets a SettingCubit of its own.
    explicit Phone(AuthCubit *auth, QWidget *window)
    {
        router = std::make_unique<AppRouter>(
            std::vector<AppRouter::Route>{
                {QStringLiteral("/home"), [](const RouteState &, RouteScope &) { return new QLabel(QStringLiteral("home")); }},
                {QStringLiteral("/feedback"), [](const RouteState &, RouteScope &) { return new QLabel(QStringLiteral("feedback")); }},
                {QStringLiteral("/account-setting"),
                 [auth](const RouteState &, RouteScope &) -> QWidget * { return new AccountSettingScreen(new SettingCubit(auth), auth); }},
                {QStringLiteral("/account-cancel"),
                 [auth](const RouteState &, RouteScope &) -> QWidget * { return new AccountCancelScreen(new SettingCubit(auth), auth); }},
                {QStringLiteral("/change-phone"),
                 [](const RouteState &state, RouteScope &) -> QWidget * { return new ChangePhoneScreen(state.extra.toString()); }}},
            AppRouter::Guard{}, QStringLiteral("/home"));
        // The root is set before the start. SettingScreen is handed no router, yet its entries
        // move this one, so a test must create its Phone before it clicks anything that navigates.
        AppRouter::setRoot(router.get());
        router->start();
        router->view()->setParent(window);
        router->view()->resize(375, 560);
        router->view()->show();
        PlatformUtils::setRootWidget(window);
    }
    // The body runs before the members are destroyed, so the global root is cleared while the
    // router still exists and is not left pointing at a dead one.
    ~Phone() { AppRouter::setRoot(nullptr); }
    // Gives null when the current page is of another type, so checking the result also checks
    // which screen is on top.
    template <typename T>
    T *top() const { return qobject_cast<T *>(router->currentPage()); }
};

// A picker that hands out one file, as if the user chose it.
class OneFilePicker : public ImagePickerBackend {
public:
    explicit OneFilePicker(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    // Returns a copy of the member, so the same picker can answer more than one pick.
    QCoro::Task<std::optional<QByteArray>> pickImageContents() override { co_return m_bytes; }
    QCoro::Task<QStringList> pickMultiImage(int, int, int) override { co_return QStringList{}; }
    QCoro::Task<std::optional<QString>> takePhoto(int, std::optional<int>, std::optional<int>) override
    {
        co_return std::nullopt;
    }

private:
    QByteArray m_bytes;
};

}  // namespace

AccountPagesTest::AccountPagesTest() = default;
AccountPagesTest::~AccountPagesTest() = default;

// Runs once, before the first test. If the environment does not start, QVERIFY fails here and Qt
// Test skips the test functions.
void AccountPagesTest::initTestCase()
{
    m_env = std::make_unique<accounttest::Environment>();
    QVERIFY(m_env->start());
}

// Runs before every test function and every data row. Tests that loop over the desktop and phone
// forms call reset() again themselves, so that request counts and the login start fresh in each
// pass.
void AccountPagesTest::init()
{
    m_env->reset();
    PlatformUtils::setRootWidget(m_env->window());
}

// Lets go of the root widget first, so nothing global still refers to the environment's window
// while it finishes.
void AccountPagesTest::cleanup()
{
    PlatformUtils::setRootWidget(nullptr);
    m_env->finish();
}

// Checks the phone's settings list: the number of entries, navigation from an entry, and the
// sign-out from the confirmation to the state without buttons.
void AccountPagesTest::settingScreen()
{
    Phone phone(&m_env->auth(), m_env->window());
    auto *screen = new SettingScreen(new SettingCubit(&m_env->auth()), &m_env->auth(), m_env->window());
    screen->resize(375, 720);
    screen->show();
    QCOMPARE(screen->entries().size(), 9);
    QVERIFY(screen->logoutButton() && screen->cancelButton());

    // An entry opens its route; the version entry does nothing.
    QTest::mouseClick(screen->entries().at(3), Qt::LeftButton);
    QCOMPARE(phone.router->currentLocation(), QStringLiteral("/feedback"));
    // Back to /home, so that the depth of 1 expected after the next click shows that the last
    // entry pushed nothing.
    phone.router->pop();
    QTest::mouseClick(screen->entries().last(), Qt::LeftButton);
    QCOMPARE(phone.router->depth(), 1);

    // Sign-out: the confirmation, the spinner, then no buttons.
    QTest::mouseClick(screen->logoutButton(), Qt::LeftButton);
    QTRY_VERIFY(confirmButton(m_env->window()));
    QCOMPARE(m_env->window()->findChild<QLabel *>(QStringLiteral("confirmMessage"))->text(), text("确定要退出登录吗？"));
    QTest::mouseClick(confirmButton(m_env->window()), Qt::LeftButton);
    // The spinner is there only while the sign-out runs. It has to be polled for before the final
    // status is, or the test could pass without its ever having been shown.
    QTRY_VERIFY(screen->showsSpinner());
    QTRY_COMPARE(m_env->auth().state().status, AuthStatus::unauthenticated);
    QTRY_VERIFY(!screen->showsSpinner());
    QTRY_VERIFY(!screen->logoutButton());
    QCOMPARE(screen->entries().size(), 9);  // built once, not again on sign-out
    testing_support::grabToPng(screen, QStringLiteral("account_setting_screen_signed_out"));
    // Deleted by hand although the window is its parent, so that it goes while phone and the login
    // state it was built on are still there.
    delete screen;
}

// Walks the cancellation of an account twice over the same two screens, refused and then accepted,
// and ends with a settings screen built while signed out.
void AccountPagesTest::accountScreensCancelAndClose()
{
    Phone phone(&m_env->auth(), m_env->window());
    phone.router->push(QStringLiteral("/account-setting"));
    auto *settings = phone.top<AccountSettingScreen>();
    QVERIFY(settings);
    // This screen shows the whole number, whereas AccountPage masks it.
    QCOMPARE(settings->phoneText(), QString::fromLatin1(samples::kPhone));
    QVERIFY(settings->logoutButton()->isEnabled());

    QTest::mouseClick(settings->cancelButton(), Qt::LeftButton);
    auto *cancel = phone.top<AccountCancelScreen>();
    QVERIFY(cancel);
    // The sentence keeps the first three and the last three digits, unlike the 138****5678 on the
    // desktop pages, which keeps the last four.
    QCOMPARE(cancel->boundText(), text("将138****678所绑定的账号注销"));

    // Refused: the message, still signed in, both screens stay.
    samples::refuseCancellation(m_env->fake(), text("暂不能注销"));
    QTest::mouseClick(cancel->nextButton(), Qt::LeftButton);
    QTRY_VERIFY(confirmButton(m_env->window()));
    QTest::mouseClick(confirmButton(m_env->window()), Qt::LeftButton);
    QTRY_COMPARE(m_env->toasts(), QStringList{text("error: 暂不能注销")});
    // Home, account settings and cancellation make 3: the refusal popped nothing.
    QCOMPARE(phone.router->depth(), 3);

    // Accepted: signed out, "账户已注销", and both screens close themselves.
    samples::refuseCancellation(m_env->fake(), QString());
    QTest::mouseClick(cancel->nextButton(), Qt::LeftButton);
    QTRY_VERIFY(confirmButton(m_env->window()));
    QTest::mouseClick(confirmButton(m_env->window()), Qt::LeftButton);
    QTRY_COMPARE(m_env->auth().state().status, AuthStatus::unauthenticated);
    // Polled separately from the status, since the screens close in answer to the login state
    // changing and the router may get there later. Depth 1 means both are gone and only home
    // remains. The pointers settings and cancel must not be used after this.
    QTRY_COMPARE(phone.router->depth(), 1);
    QCOMPARE(m_env->toasts().last(), text("success: 账户已注销"));
    // Both the refused and the accepted attempt reached the service, one request each.
    QCOMPARE(m_env->fake().count("GET", kCancel), 2);

    // Opened while signed out: "未登录", both buttons inert.
    auto *signedOut = new AccountSettingScreen(new SettingCubit(&m_env->auth()), &m_env->auth(), m_env->window());
    QCOMPARE(signedOut->phoneText(), text("未登录"));
    QVERIFY(!signedOut->logoutButton()->isEnabled());
    QVERIFY(!signedOut->cancelButton()->isEnabled());
    delete signedOut;
}

// Follows a changed number from ChangePhoneScreen back to the login record and to the row on the
// screen below it.
void AccountPagesTest::accountSettingPhoneChange()
{
    Phone phone(&m_env->auth(), m_env->window());
    phone.router->push(QStringLiteral("/account-setting"));
    auto *settings = phone.top<AccountSettingScreen>();
    QTest::mouseClick(settings->phoneRow(), Qt::LeftButton);
    auto *change = phone.top<ChangePhoneScreen>();
    QVERIFY(change);
    // The number travels as the route's extra value, which the /change-phone route turns back into
    // a string.
    QCOMPARE(change->phone(), QString::fromLatin1(samples::kPhone));

    // The change screen's number reaches the login record and the row.
    Q_EMIT change->phoneChanged(QStringLiteral("13900000000"));
    // The signal was emitted directly, in place of filling in the form, and while the settings
    // screen was still covered. The row must be right afterwards without the screen being opened
    // again.
    phone.router->pop();
    QTRY_COMPARE(m_env->auth().state().userInfo->phone, QStringLiteral("13900000000"));
    QCOMPARE(settings->phoneText(), QStringLiteral("13900000000"));
}

// The desktop counterpart of the phone tests above: changing the number happens in a dialog, and
// cancelling the account happens in the page itself, without a router.
void AccountPagesTest::accountPage()
{
    auto *page = new AccountPage(&m_env->auth(), {}, m_env->window());
    page->resize(668, 560);
    page->show();
    QCOMPARE(page->phoneText(), QStringLiteral("138****5678"));

    // The desktop change: the dialog with the current number; its result goes into the record.
    QTest::mouseClick(page->phoneRow(), Qt::LeftButton);
    QTRY_VERIFY(m_env->window()->findChild<ChangePhoneScreen *>());
    auto *change = m_env->window()->findChild<ChangePhoneScreen *>();
    QCOMPARE(change->phone(), QString::fromLatin1(samples::kPhone));
    // Closes the dialog with a result, as a completed change would. The new number also ends in
    // 5678, so it is the 139 at the front of the masked text that proves the row was updated.
    PageDialog::pop(change, QStringLiteral("13912345678"));
    QTRY_COMPARE(page->phoneText(), QStringLiteral("139****5678"));

    // "申请注销" through the confirmation and the page's holder.
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(confirmButton(m_env->window()));
    QTest::mouseClick(confirmButton(m_env->window(), false), Qt::LeftButton);
    // A request that should not happen cannot be polled for, so the test gives a wrongly started
    // one 20 ms to show up before it counts zero.
    QTest::qWait(20);
    QCOMPARE(m_env->fake().count("GET", kCancel), 0);
    QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(confirmButton(m_env->window()));
    QTest::mouseClick(confirmButton(m_env->window()), Qt::LeftButton);
    QTRY_COMPARE(m_env->auth().state().status, AuthStatus::unauthenticated);
    QCOMPARE(page->phoneText(), text("未登录"));
    QCOMPARE(m_env->toasts().last(), text("success: 账户已注销"));
    delete page;
}

// Runs the same edit through both profile forms: load, rename, pick a picture, save, and see the
// saved record arrive in the login state.
void AccountPagesTest::profileViewsSaveIntoLogin()
{
    for (const bool desktop : {true, false}) {
        m_env->reset();
        // Installed before the view picks anything. It stands in for the system's file dialog,
        // which a test could not answer.
        ImagePickerBackend::setCurrent(std::make_shared<OneFilePicker>(QByteArray("picture bytes")));
        ProfileViewBase *view = desktop ? static_cast<ProfileViewBase *>(new ProfilePage(nullptr, &m_env->auth(), m_env->window()))
                                        : new ProfileEditScreen(nullptr, &m_env->auth(), m_env->window());
        view->resize(desktop ? 668 : 375, desktop ? 560 : 720);
        view->show();
        // The view loads the record asynchronously. The name field and the save button mean
        // nothing until it has arrived.
        QTRY_VERIFY(view->cubit()->state().userInfo.has_value());
        QCOMPARE(view->nicknameField()->text(), text("小镜"));
        AccountButton *save = desktop ? static_cast<ProfilePage *>(view)->saveButton() : static_cast<ProfileEditScreen *>(view)->saveButton();
        QVERIFY(!save->isVisible());

        // Emptying the field puts the loaded name back; typing the same name shows no save.
        view->nicknameField()->clear();
        QCOMPARE(view->nicknameField()->text(), text("小镜"));
        QVERIFY(!save->isVisible());
        QTest::keyClicks(view->nicknameField(), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        // The loaded name takes 2 of the 20 places, so of the 26 letters typed only the first 18,
        // a to r, go in. The size in UTF-16 units equals the count of characters here because no
        // character needs a pair.
        QCOMPARE(view->nicknameField()->text().size(), 20);
        QVERIFY(save->isVisible());
        if (desktop)
            QCOMPARE(static_cast<ProfilePage *>(view)->phoneText(), QStringLiteral("138****5678"));
        else
            QCOMPARE(static_cast<ProfileEditScreen *>(view)->displayName(), view->nicknameField()->text());

        // A picked picture, then the save: the record read again goes into the login state.
        view->pickAvatar();
        // pickAvatar() returns before the picture is ready. The state holds a path to it rather
        // than the bytes the picker gave, so the path's arrival marks the end of the pick.
        QTRY_VERIFY(view->cubit()->state().localAvatarPath.has_value());
        testing_support::grabToPng(view, desktop ? QStringLiteral("account_profile_page_changed")
                                                 : QStringLiteral("account_profile_screen_changed"));
        QTest::mouseClick(save, Qt::LeftButton);
        // Both conditions are needed: isSubmitting is also false before the save has begun, but
        // hasChanges() turns false only once the edits have been taken over.
        QTRY_VERIFY(!view->cubit()->state().isSubmitting && !view->cubit()->state().hasChanges());
        QCOMPARE(m_env->fake().count("POST", kUpdateProfile), 1);
        // Polled on its own, because the login state may receive the record after the page's own
        // state has settled.
        QTRY_COMPARE(m_env->auth().state().userInfo->nickname, view->nicknameField()->text());
        QVERIFY(m_env->auth().state().userInfo->avatar->endsWith(QStringLiteral(".jpg")));
        QVERIFY(!save->isVisible());
        delete view;
        // Takes the fake picker out again, so that later tests do not pick its picture.
        ImagePickerBackend::setCurrent(nullptr);
    }
}

// A paste past the nickname's 20 characters is cut between characters, and the name that
// goes to the service never holds half a pair.
void AccountPagesTest::nicknamePasteKeepsWholeCharacters()
{
    // One character for the user but two UTF-16 units, a surrogate pair. A cut that counted units
    // could fall between them.
    const QString grin = QStringLiteral("😀");
    const QString ideographs19 = QString(19, QChar(0x4E2D));
    // With 19 ideographs in front there is one place left. In the first row the emoji takes it,
    // giving 20 characters in 21 units. In the second an ideograph takes it and the emoji is
    // dropped whole. In the third the first emoji fits and the second does not.
    const struct {
        QString pasted;
        QString kept;
    } rows[] = {{ideographs19 + grin, ideographs19 + grin},
                {ideographs19 + QChar(0x6587) + grin, ideographs19 + QChar(0x6587)},
                {ideographs19 + grin + grin, ideographs19 + grin}};
    for (const auto &row : rows) {
        m_env->reset();
        auto *view = new ProfilePage(nullptr, &m_env->auth(), m_env->window());
        view->resize(668, 560);
        view->show();
        QTRY_VERIFY(view->cubit()->state().userInfo.has_value());
        QLineEdit *field = view->nicknameField();
        // insert() replaces the selection, so selecting everything first makes the pasted text the
        // whole name, and the loaded name uses up none of the limit.
        field->selectAll();
        field->insert(row.pasted);  // what a paste does
        QCOMPARE(field->text(), row.kept);
        // The holder must have the cut text as well, since the save is made from the holder's
        // state and not from the field.
        QCOMPARE(view->cubit()->state().editedNickname, std::optional<QString>(row.kept));
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->cubit()->state().isSubmitting && !view->cubit()->state().hasChanges());
        const QByteArray body = m_env->fake().lastRequest("POST", kUpdateProfile)->body;
        QVERIFY2(!body.contains("\\ud8") && !body.contains("\\ud9") && !body.contains("\\uda") && !body.contains("\\udb"), body.constData());
        QCOMPARE(m_env->fake().lastRequest("POST", kUpdateProfile)->json().toObject().value(QStringLiteral("nickname")).toString(), row.kept);
        delete view;
    }

    // A half pair that reached the holder some other way is dropped before it is sent.
    m_env->reset();
    auto *view = new ProfilePage(nullptr, &m_env->auth(), m_env->window());
    QTRY_VERIFY(view->cubit()->state().userInfo.has_value());
    // Goes past the field and its limit, straight to the holder. 0xD83D is the first half of a
    // pair with no second half after it.
    view->cubit()->updateEditedNickname(QStringLiteral("小镜") + QChar(0xD83D));
    // Runs the coroutine to its end, so the request has been recorded by the time it is read on
    // the next line.
    run(view->cubit()->updateProfile());
    QCOMPARE(m_env->fake().lastRequest("POST", kUpdateProfile)->json().toObject().value(QStringLiteral("nickname")).toString(),
             QStringLiteral("小镜"));
    delete view;
}

// A field at its limit refuses what does not fit and keeps what it held, wherever the
// cursor is; a paste keeps as much of its start as fits, up to a whole character. Limits
// in characters count a character of many code points (a flood of combining marks) as
// several, so what a field holds stays bounded. No listener hears a longer text.
void AccountPagesTest::limitedFieldsKeepWhatTheyHeld_data()
{
    // Each row gives the text and cursor a field starts with, one way of entering input, and the
    // text and cursor expected afterwards. The cursors count UTF-16 units, as Qt does, even where
    // the limit counts characters.
    QTest::addColumn<bool>("units");  // a text edit held to UTF-16 units; else a line and a text edit in characters
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    // "keys", "ime" (a committed input method text), "ime-N" (one that replaces the N characters
    // before the cursor, as a correction does) or "paste"
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("keptCursor");
    const QString full = QStringLiteral("ABCDEFGHIJKLMNOPQRST");  // 20, the limit of every row
    const QString grin = QStringLiteral("😀");
    // A thumb with a skin tone: two code points and four units, but one character.
    const QString thumb = QStringLiteral("👍🏽");
    const QString ideographs19 = QString(19, QChar(0x4E2D));
    const QString acute(QChar(0x0301));
    // Gives the letter e with that many accents, which is marks + 1 code points. The return type
    // is spelled out, as are the QString(...) conversions in the rows, because with Qt's string
    // builder turned on a + yields an unfinished expression, and a column accepts only its own
    // type.
    const auto marked = [&](int marks) -> QString { return QStringLiteral("e") + acute.repeated(marks); };
    // The plain case: no room, so neither the text nor the cursor moves.
    QTest::newRow("typed at the end of a full field") << false << full << 20 << "keys" << "x" << full << 20;
    QTest::newRow("typed in the middle of a full field") << false << full << 5 << "keys" << "xy" << full << 5;
    // 18 characters leave room for 2, so "xy" goes in, "z" is dropped, and the cursor stands after
    // what went in.
    QTest::newRow("pasted at the start") << false << full.left(18) << 0 << "paste" << "xyz"
                                         << QString(QStringLiteral("xy") + full.left(18)) << 2;
    // 16 characters leave room for 4, which the four emoji fill, and the "x" behind them is cut.
    // They take 2 + 4 + 2 + 2 = 10 units, which moves the cursor from 3 to 13.
    QTest::newRow("pasted into the middle, whole characters") << false << full.left(16) << 3 << "paste"
                                                              << QString(grin + thumb + grin + grin + QStringLiteral("x"))
                                                              << QString(full.left(3) + grin + thumb + grin + grin + full.mid(3, 13))
                                                              << 13;
    // The 20th character takes two units, so the cursor ends at 19 + 2 = 21.
    QTest::newRow("an emoji takes the last place") << false << ideographs19 << 19 << "ime" << grin
                                                   << QString(ideographs19 + grin) << 21;
    QTest::newRow("an emoji beyond the limit") << false << QString(ideographs19 + grin) << 10 << "ime" << thumb
                                               << QString(ideographs19 + grin) << 10;
    // The accent combines with the T before it, so the count stays at 20 characters while the text
    // grows to 21 units. A full field accepts it.
    QTest::newRow("a mark joins the letter before it") << false << full << 20 << "ime" << acute << QString(full + acute) << 21;
    // The letter and its 31 marks are 32 code points, the most that still count as one character.
    // The cursor moves by all 32, from 19 to 51.
    QTest::newRow("a letter with 31 marks is one character") << false << full.left(19) << 19 << "paste" << marked(31)
                                                             << QString(full.left(19) + marked(31)) << 51;
    // One more mark makes 33 code points, which count as two characters with only one place left.
    // The cluster is not split to make it fit, so nothing goes in.
    QTest::newRow("a letter with 32 marks is two") << false << full.left(19) << 19 << "paste" << marked(32) << full.left(19) << 19;
    // The cluster counts for far more than the 18 places left and is refused whole. The "c" after
    // it would fit, but a paste keeps only its start and does not skip ahead to a later piece.
    QTest::newRow("a flood of marks") << false << QStringLiteral("ab") << 2 << "paste"
                                      << QString(marked(20000) + QStringLiteral("c")) << QStringLiteral("ab") << 2;
    QTest::newRow("units: typed in the middle of a full field") << true << full << 5 << "keys" << "x" << full << 5;
    // 17 units leave 3: the "x" takes one and the first emoji two, so the second emoji is cut.
    QTest::newRow("units: a paste cut at a whole character") << true << full.left(17) << 17 << "paste"
                                                             << QString(QStringLiteral("x") + grin + grin)
                                                             << QString(full.left(17) + QStringLiteral("x") + grin) << 20;
    // The same input as the mark that joins a letter above, with the opposite result: counted in
    // units the accent needs a place of its own, and there is none.
    QTest::newRow("units: a mark is a unit") << true << full << 20 << "ime" << acute << full << 20;
    // The two replaced characters give their places back before the new ones are counted. Measured
    // against the full field alone, the correction would be refused.
    QTest::newRow("a correction in a full field") << false << full << 20 << "ime-2" << "中文"
                                                  << QString(full.left(18) + QStringLiteral("中文")) << 20;
    // 18 characters stay after the replacement, so two of the three new ones fit.
    QTest::newRow("a longer correction is cut") << false << full << 20 << "ime-2" << "中文字"
                                                << QString(full.left(18) + QStringLiteral("中文")) << 20;
    // The E before the cursor is replaced by "xy". Only one place was freed, so the "x" goes in
    // and the rest of the field stays as it was.
    QTest::newRow("a correction in the middle") << false << full << 5 << "ime-1" << "xy"
                                                << QString(full.left(4) + QStringLiteral("x") + full.mid(5)) << 5;
    QTest::newRow("units: a correction in a full field") << true << full << 20 << "ime-2" << "中文"
                                                         << QString(full.left(18) + QStringLiteral("中文")) << 20;
}

// Runs a row on a limited field and gives an unlimited twin only the part that should fit. The two
// must then agree in text and in every step of undo and redo, so the limit cannot be told from a
// user who entered just that much.
void AccountPagesTest::limitedFieldsKeepWhatTheyHeld()
{
    QFETCH(bool, units);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, kept);
    QFETCH(int, keptCursor);
    // "ime-2" gives 2. Every other way of entering text, plain "ime" included, gives 0.
    const int replaced = how.startsWith(QLatin1String("ime-")) ? how.mid(4).toInt() : 0;
    constexpr int kLimit = 20;
    // For a limit in characters the code points are bounded too, since a count of characters alone
    // would not say how much a field can hold.
    const auto within = [&](const QString &t) {
        return units ? t.size() <= kLimit : limitLength(t) <= kLimit && t.toUcs4().size() <= kLimit * kCodePointsPerCharacter;
    };
    QWidget window;
    window.resize(400, 200);
    auto *line = new QLineEdit(&window);
    auto *block = new QPlainTextEdit(&window);
    block->move(0, 40);
    // Unlimited twins given only what fits: undo and redo must step as they do there.
    auto *lineTwin = new QLineEdit(&window);
    auto *blockTwin = new QPlainTextEdit(&window);
    window.show();
    const auto textOf = [](QWidget *w) {
        auto *l = qobject_cast<QLineEdit *>(w);
        return l ? l->text() : static_cast<QPlainTextEdit *>(w)->toPlainText();
    };
    // The field's text comes as an edit of the user's, so there is one to undo.
    const auto start = [&](QWidget *w) {
        if (auto *l = qobject_cast<QLineEdit *>(w)) {
            // insert() and insertPlainText() are used because setText() and setPlainText() clear
            // the undo history, and the checks at the end need this first edit to be there to
            // undo.
            l->insert(text);
            l->home(false);  // moving the cursor ends the edit
            l->end(false);
            l->setCursorPosition(cursor);
        } else {
            auto *b = static_cast<QPlainTextEdit *>(w);
            b->insertPlainText(text);
            QTextCursor c = b->textCursor();
            c.setPosition(cursor);
            b->setTextCursor(c);
        }
    };
    const auto give = [&](QWidget *w, const QString &what) {
        w->setFocus();
        // Only the twin can get an empty text, when the row expects a refusal. It must then
        // receive no event at all, so that its history holds nothing but the starting edit.
        if (what.isEmpty())
            return;
        if (how == QLatin1String("keys")) {
            QTest::keyClicks(w, what);
        } else if (how.startsWith(QLatin1String("ime"))) {
            QInputMethodEvent commit;
            // The start of the replaced part is relative to the cursor, so -2 with a length of 2
            // means the two characters before it. With 0 and 0 it is a plain commit.
            commit.setCommitString(what, -replaced, replaced);
            QApplication::sendEvent(w, &commit);
        } else {
            QGuiApplication::clipboard()->setText(what);
            QTest::keySequence(w, QKeySequence::Paste);
        }
    };
    // Cuts the accepted part out of the expected text. For the longer correction the cursor is 20
    // and 2 characters are replaced, so it is kept.mid(18, 20 - 20 + 2), the two new characters.
    // For the paste at the start it is kept.mid(0, 20 - 18), "xy".
    const QString fits = kept == text ? QString() : kept.mid(cursor - replaced, kept.size() - text.size() + replaced);
    QList<QWidget *> fields{block};
    if (!units)
        fields.prepend(line);
    for (QWidget *field : fields) {
        QStringList heard;
        QWidget *twin = field == line ? static_cast<QWidget *>(lineTwin) : blockTwin;
        if (field == line) {
            // The limit is set before the starting text goes in, and the listener is connected
            // after it. What is heard is therefore only what the row's input caused.
            limitVisibleLength(line, kLimit);
            start(line);
            connect(line, &QLineEdit::textChanged, &window, [&](const QString &t) { heard.append(t); });
        } else {
            if (units)
                limitUnits(block, kLimit);
            else
                limitVisibleLength(block, kLimit);
            start(block);
            connect(block, &QPlainTextEdit::textChanged, &window, [&] { heard.append(block->toPlainText()); });
        }
        start(twin);
        give(field, input);
        give(twin, fits);
        const QString now = textOf(field);
        const int at = field == line ? line->cursorPosition() : block->textCursor().position();
        const QString where = QLatin1String(field == line ? "line: " : "text edit: ");
        QVERIFY2(now == kept, qPrintable(where + now.left(40)));
        QVERIFY2(at == keptCursor, qPrintable(where + QString::number(at)));
        // Checks the test itself: if the part worked out for the twin were wrong, the comparison
        // of the undo steps below would mean nothing.
        QCOMPARE(textOf(twin), kept);
        // A field that let the long text in and trimmed it afterwards would end up correct but
        // would have announced the long text on the way. This catches that.
        for (const QString &t : std::as_const(heard))
            QVERIFY2(within(t), qPrintable(QString::number(t.size())));
        // The listener holds a reference to heard, which ends with this pass of the loop, and the
        // undo steps below are not meant to be recorded.
        field->disconnect(&window);

        // Nothing refused leaves a trace in the history: undo takes back what went in (or,
        // when nothing did, the edit before), and redo brings it again.
        for (const QKeySequence::StandardKey step : {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Undo}) {
            QTest::keySequence(field, step);
            QTest::keySequence(twin, step);
            // Compared after each step, so a refused input that left an empty or extra entry in
            // the history shows at the first undo.
            QVERIFY2(textOf(field) == textOf(twin), qPrintable(where + textOf(field).left(40) + " / " + textOf(twin).left(40)));
        }
        // Agreeing with the twin would also hold if undo did nothing in either field. This makes
        // sure that the last undo really changed the text.
        QVERIFY(textOf(field) != kept);
    }
}

// The example users meet: "ab" typed, "wxyz" pasted from the context menu into a field of 5.
void AccountPagesTest::limitedFieldUndoesACutPaste()
{
    // Unlike the table above, this goes through the real context menu, whose Paste action reaches
    // the field without a key press.
    QWidget window;
    auto *line = new QLineEdit(&window);
    window.show();
    limitVisibleLength(line, 5);
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("ab"));
    QGuiApplication::clipboard()->setText(QStringLiteral("wxyz"));
    QStringList heard;
    connect(line, &QLineEdit::textChanged, &window, [&](const QString &t) { heard.append(t); });
    bool pasted = false;
    // Looks for the menu every 10 ms from the event loop. It is started before the menu is asked
    // for, so it works whether opening the menu blocks or returns at once.
    auto *pick = new QTimer(&window);
    connect(pick, &QTimer::timeout, &window, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The action is recognised by its shortcut, which Qt puts after a tab in the menu text, so
        // the label's language does not matter.
        const QString keys = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
        QAction *paste = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().endsWith(QLatin1Char('\t') + keys))
                paste = action;
        }
        // Stays false when the action is missing or disabled, and the QTRY_VERIFY(pasted) below
        // then fails instead of the handler crashing.
        pasted = paste && paste->isEnabled();
        if (pasted)
            paste->trigger();
        // Closed and stopped whatever was found, so an open popup does not hold up the rest of the
        // test and the paste is not triggered twice.
        menu->close();
        pick->stop();
    });
    pick->start(10);
    QContextMenuEvent ask(QContextMenuEvent::Mouse, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(line, &ask);
    QTRY_VERIFY(pasted);
    QTRY_COMPARE(line->text(), QStringLiteral("abwxy"));
    // "ab" leaves 3 places, so "wxy" goes in. Exactly one change is announced: "abwxyz" is not
    // heard first and corrected after.
    QCOMPARE(heard, QStringList{QStringLiteral("abwxy")});
    // One undo takes back the whole cut paste, and only that: the typed "ab" remains as an edit of
    // its own.
    QTest::keySequence(line, QKeySequence::Undo);
    QCOMPARE(line->text(), QStringLiteral("ab"));
    QTest::keySequence(line, QKeySequence::Redo);
    QCOMPARE(line->text(), QStringLiteral("abwxy"));
    // What the program sets or inserts is cut in place, at once.
    line->setText(QStringLiteral("123456"));
    // Compared without polling, because the cut must be done by the time setText() returns.
    QCOMPARE(line->text(), QStringLiteral("12345"));
    line->setText(QStringLiteral("123"));
    line->insert(QStringLiteral("456"));
    QCOMPARE(line->text(), QStringLiteral("12345"));
}

// Takes the feedback form through its layout, its limits, the order of the Tab key, a refused
// submission and an accepted one, in the desktop and the phone form.
void AccountPagesTest::feedbackForm()
{
    for (const bool desktop : {true, false}) {
        m_env->reset();
        FeedbackView *view = desktop ? static_cast<FeedbackView *>(new FeedbackPage(nullptr, m_env->window()))
                                     : new FeedbackScreen(nullptr, m_env->window());
        view->resize(desktop ? 668 : 375, desktop ? 560 : 720);
        view->show();
        QCOMPARE(view->counterText(), QStringLiteral("0/500"));
        QCOMPARE(view->findChild<QLabel *>(QStringLiteral("contactPhone"))->text(),
                 text("电话：") + (desktop ? AppSettings::current().desktopSupportPhone : AppSettings::current().supportPhone));
        if (desktop) {
            // 343 wide, centred in the form.
            QWidget *submit = view->submitButton();
            // The distance from the button's middle to its parent's middle, in the parent's
            // coordinates. Halving whole pixels can be off by one, which is why 1 is allowed
            // below.
            const auto centreOffset = [submit] {
                return submit->mapTo(submit->parentWidget(), QPoint(submit->width() / 2, 0)).x() - submit->parentWidget()->width() / 2;
            };
            QTRY_VERIFY(submit->width() == 343 && std::abs(centreOffset()) <= 1);
            // A pane too narrow for the form: it narrows; the button and the counter end
            // inside the panel (24 and 48 from the page's sides).
            view->resize(420, 560);
            const auto rightEdge = [view](QWidget *w) { return w->mapTo(view, QPoint(w->width(), 0)).x(); };
            QWidget *counter = view->findChild<QWidget *>(QStringLiteral("counter"));
            // Polled because the layout follows the resize later. Once the button is in place the
            // same layout pass has placed the counter, which is therefore checked directly.
            QTRY_VERIFY(rightEdge(view->submitButton()) <= view->width() - 48);
            QVERIFY(rightEdge(counter) <= view->width() - 48);
            view->resize(668, 560);
        }

        // The field takes 500 units at most; the counter follows.
        view->descriptionField()->setPlainText(QString(520, QLatin1Char('x')));
        QCOMPARE(view->descriptionField()->toPlainText().size(), 500);
        QCOMPARE(view->counterText(), QStringLiteral("500/500"));
        view->descriptionField()->setPlainText(text("闪退了"));
        QCOMPARE(view->cubit()->state().description, text("闪退了"));

        // Five pictures hide the add tile; a removal brings it back.
        for (int i = 0; i < 5; ++i)
            run(view->cubit()->addImage(m_env->picture(QStringLiteral("p%1.png").arg(i))));
        QCOMPARE(view->thumbnailCount(), 5);
        // With five pictures the tile is absent, not just hidden: addTile() gives null.
        QVERIFY(!view->addTile());
        QTest::mouseClick(view->removeButtons().at(2), Qt::LeftButton);
        QCOMPARE(view->thumbnailCount(), 4);
        QVERIFY(view->addTile());
        // Tab follows the screen from the field: the pictures' remove dots, the add tile, then "提交".
        QList<QWidget *> stops;
        // The focus chain is a ring, so the walk ends at the submit button. The cap of 20 stops
        // keeps a wrong order from collecting widgets without end.
        for (QWidget *w = view->descriptionField()->nextInFocusChain(); w != view->submitButton() && stops.size() < 20;
             w = w->nextInFocusChain()) {
            // Keeps only the widgets where Tab would really stop. One with a focus proxy passes
            // the focus on to another widget and is not a stop itself.
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy())
                stops << w;
        }
        QList<QWidget *> onScreen(view->removeButtons().cbegin(), view->removeButtons().cend());
        onScreen << view->addTile();
        // Four remove dots and then the add tile, in exactly this order. An extra stop fails as
        // well as a missing one.
        QCOMPARE(stops, onScreen);

        // Refused by the service: the text and the pictures stay.
        m_env->fake().route("POST", kSubmit, Response::envelope(QJsonValue::Null, 500, text("服务繁忙")));
        QTest::mouseClick(view->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(m_env->toasts().contains(text("error: 服务繁忙")));
        // The button coming back marks the end of the refused attempt. Without this wait the
        // second click could land on a disabled button and be lost.
        QTRY_VERIFY(view->submitButton()->isEnabled());
        QCOMPARE(view->descriptionField()->toPlainText(), text("闪退了"));
        QCOMPARE(view->thumbnailCount(), 4);
        testing_support::grabToPng(view, desktop ? QStringLiteral("account_feedback_page") : QStringLiteral("account_feedback_screen"));

        // Accepted: empty again.
        m_env->restoreRoutes();
        QTest::mouseClick(view->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(m_env->toasts().contains(text("success: 提交成功")));
        // Compared directly after the toast, so the form has to be empty by the time success is
        // shown.
        QCOMPARE(view->descriptionField()->toPlainText(), QString());
        QCOMPARE(view->counterText(), QStringLiteral("0/500"));
        QCOMPARE(view->thumbnailCount(), 0);
        delete view;
    }
}

// Opens one document from the list of terms and goes back, with a fake web view that records the
// addresses it is asked to load.
void AccountPagesTest::termsPage()
{
    // Must be in place before a page creates a web view, or the page would get a real one.
    FakeWebViewScope fakes;
    auto *page = new TermsPage(m_env->window());
    page->resize(668, 560);
    page->show();
    QCOMPARE(page->rows().size(), 3);
    // An empty address means that the list itself is showing. The same comparison further down
    // recognises the return to it.
    QCOMPARE(page->shownUrl(), QString());

    QTest::mouseClick(page->rows().at(1), Qt::LeftButton);
    QCOMPARE(page->shownUrl(), AppSettings::current().webHost + QStringLiteral("/static-page/privacy-policy"));
    auto *document = qobject_cast<ui::CustomDesktopWebViewPage *>(page->documentPage());
    QVERIFY(document);
    // The whole list is compared, so loading the document twice would fail too.
    QCOMPARE(fakes.last()->loaded, QStringList{page->shownUrl()});
    // Read through the property system, so the test need not know the title's widget class.
    QCOMPARE(document->findChild<QWidget *>(QStringLiteral("webPageTitle"))->property("text").toString(), text("隐私协议"));

    // Back returns to the list, not to another page.
    QTest::mouseClick(document->backButton(), Qt::LeftButton);
    QTRY_COMPARE(page->shownUrl(), QString());
    // The document page must be gone and not merely covered, so the next document starts with a
    // fresh one. The pointer document is no longer usable after this.
    QTRY_VERIFY(!page->documentPage());
    QVERIFY(page->rows().first()->isVisible());
    delete page;
}

// Steps through the sidebar of the desktop settings dialog and checks which page each item shows
// and who owns the holder that the pages share.
void AccountPagesTest::settingsDialogPages()
{
    FakeWebViewScope fakes;
    auto *settings = new SettingPage(&m_env->auth(), m_env->window());
    settings->resize(SettingPage::kWidth, SettingPage::kHeight);
    settings->show();
    QVERIFY(qobject_cast<ProfilePage *>(settings->content()));
    settings->sidebar()->selectMenuItem(SettingMenuItem::account);
    auto *account = qobject_cast<AccountPage *>(settings->content());
    QVERIFY(account);
    // The dialog's one holder, made when the page first asked.
    QCOMPARE(account->settingPageCubit(), settings->pageCubit());
    settings->sidebar()->selectMenuItem(SettingMenuItem::feedback);
    QVERIFY(qobject_cast<FeedbackPage *>(settings->content()));
    settings->sidebar()->selectMenuItem(SettingMenuItem::terms);
    QVERIFY(qobject_cast<TermsPage *>(settings->content()));
    settings->sidebar()->selectMenuItem(SettingMenuItem::help);
    auto *help = qobject_cast<ui::CustomDesktopWebViewPage *>(settings->content());
    QVERIFY(help);
    QCOMPARE(fakes.last()->loaded, QStringList{SettingPage::helpUrl()});
    // A QPointer turns null when its object is destroyed, so the last check shows that deleting
    // the dialog also deletes its holder.
    QPointer<SettingPageCubit> holder = settings->pageCubit();
    delete settings;
    QVERIFY(!holder);
}

// The credential store keeps one account's login and the data folder another account's
// record (two data folders, or one restored from a backup): the footer, 个人资料, 账号管理
// and the phone's 账号设置 show the login's account, and the other never reaches the login
// state; the next start shows the login's account at once.
void AccountPagesTest::keptLoginShowsItsOwnAccount()
{
    // First the login's own record is saved the regular way. Then the stored record alone is
    // overwritten with the other account's, which leaves the two stores disagreeing.
    run(UserService::saveUserInfo(*m_env->auth().state().userInfo));
    const UserInfo other{.userId = QStringLiteral("2002"), .nickname = QStringLiteral("别人"), .phone = QStringLiteral("13912345678")};
    const std::shared_ptr<KVStorage> storage = value(StorageFactory::create());
    QVERIFY(value(storage->setString(StorageKeys::userInfo, QString::fromUtf8(other.toJsonText()))));
    // Resetting the factory between the write and the new AuthCubit stands for a new start of the
    // app over the same data.
    StorageFactory::reset();

    // The app's login state: the settings dialog's pages take it from the locator.
    AuthCubit auth;
    // The locator wants a shared_ptr, but auth lives on the stack, so the deleter does nothing.
    // The guard below is declared after auth and so runs before auth is destroyed, also when a
    // failed check returns early.
    serviceLocator().registerSingleton<AuthCubit>(std::shared_ptr<AuthCubit>(&auth, [](AuthCubit *) {}));
    const auto unregister = qScopeGuard([] { serviceLocator().reset(); });
    QList<std::optional<UserInfo>> records;
    // Collects every record that is published. The final state alone would not show that the other
    // account had appeared for a moment.
    connect(&auth, &StateHolder::changed, &auth, [&] { records << auth.state().userInfo; });
    run(auth.checkLoginStatus());
    QCOMPARE(auth.state().status, AuthStatus::authenticated);

    MainPageUserWidget footer(&auth, {}, {}, {}, m_env->window());
    FakeWebViewScope fakes;
    auto *settings = new SettingPage(&auth, m_env->window());
    settings->resize(SettingPage::kWidth, SettingPage::kHeight);
    settings->show();
    auto *profile = qobject_cast<ProfilePage *>(settings->content());
    QVERIFY(profile);
    Phone phone(&auth, m_env->window());
    phone.router->push(QStringLiteral("/account-setting"));
    auto *accountSetting = phone.top<AccountSettingScreen>();
    QVERIFY(accountSetting);

    QTRY_COMPARE(footer.displayedName(), text("小镜"));
    QTRY_COMPARE(profile->phoneText(), QStringLiteral("138****5678"));
    settings->sidebar()->selectMenuItem(SettingMenuItem::account);
    auto *account = qobject_cast<AccountPage *>(settings->content());
    QVERIFY(account);
    QCOMPARE(account->phoneText(), QStringLiteral("138****5678"));
    QCOMPARE(accountSetting->phoneText(), QString::fromLatin1(samples::kPhone));
    // An empty record is allowed, as before the right one is known. Only the other account's id is
    // forbidden.
    for (const std::optional<UserInfo> &record : std::as_const(records))
        QVERIFY(!record || record->userId != other.userId);
    delete settings;

    StorageFactory::reset();
    // The requests made so far. The next start must not add one, which shows that the corrected
    // record was kept and is not fetched again.
    const int asked = m_env->fake().count("GET", QStringLiteral("/api/v2/auth/user/get-user-info"));
    AuthCubit next;
    run(next.checkLoginStatus());
    QVERIFY(next.state().userInfo);
    QCOMPARE(next.state().userInfo->phone, QString::fromLatin1(samples::kPhone));
    // Gives a request that should not happen time to arrive before the count is compared.
    QTest::qWait(30);
    QCOMPARE(m_env->fake().count("GET", QStringLiteral("/api/v2/auth/user/get-user-info")), asked);
    next.close();
    auth.close();
}

// Signed out of the sample service's account and in with another number, as the README
// walks it, with the first account's record still kept: the second account shows (its name,
// its masked phone beside 申请注销, its id), never the first's.
void AccountPagesTest::secondNumberShowsItsOwnAccount()
{
    // A copy, because the logout on the next line takes the record out of the login state.
    const UserInfo first = *m_env->auth().state().userInfo;
    run(m_env->auth().logout());
    const QString second = QStringLiteral("13912345678");
    AuthUserRepository repo;
    auto login = nettest::run(repo.login(second, QString::fromLatin1(samples::kSmsCode)));
    QVERIFY(login.value && login.value->isSuccess());
    const LoginResponse session = login.value->data();
    // The sample service uses the number itself as the account's id. The check of the id near the
    // end relies on this.
    QCOMPARE(session.userId, std::optional<qint64>(13912345678LL));
    run(TokenService::saveToken(*session.accessToken, session.expiresTime->toLongLong(), std::nullopt, session.refreshToken));
    // Saved with no nickname, so the name shown later cannot have come from this record. The
    // stored record is then replaced by the first account's, as if it had been left behind.
    run(UserService::saveUserInfo(UserInfo{.userId = QString::number(*session.userId), .phone = second}));
    const std::shared_ptr<KVStorage> storage = value(StorageFactory::create());
    QVERIFY(value(storage->setString(StorageKeys::userInfo, QString::fromUtf8(first.toJsonText()))));
    StorageFactory::reset();

    AuthCubit auth;
    serviceLocator().registerSingleton<AuthCubit>(std::shared_ptr<AuthCubit>(&auth, [](AuthCubit *) {}));
    const auto unregister = qScopeGuard([] { serviceLocator().reset(); });
    QList<std::optional<UserInfo>> records;
    connect(&auth, &StateHolder::changed, &auth, [&] { records << auth.state().userInfo; });
    run(auth.checkLoginStatus());
    QCOMPARE(auth.state().status, AuthStatus::authenticated);
    MainPageUserWidget footer(&auth, {}, {}, {}, m_env->window());
    FakeWebViewScope fakes;
    auto *settings = new SettingPage(&auth, m_env->window());
    settings->resize(SettingPage::kWidth, SettingPage::kHeight);
    settings->show();
    settings->sidebar()->selectMenuItem(SettingMenuItem::account);
    auto *account = qobject_cast<AccountPage *>(settings->content());
    QVERIFY(account);

    // The sample name for this number ends in its last four digits. The first account's number
    // ends in 5678 too, so it is the 139 of the masked phone that tells the two apart on the
    // account page.
    QTRY_COMPARE(footer.displayedName(), text("用户5678"));
    QTRY_COMPARE(account->phoneText(), QStringLiteral("139****5678"));
    QCOMPARE(auth.state().userInfo->userId, std::optional<QString>(second));
    // Stricter than the check in the test before: neither the id nor the phone of the first
    // account may appear, which also rules out a record mixed from both.
    for (const std::optional<UserInfo> &record : std::as_const(records))
        QVERIFY(!record || (record->userId != first.userId && record->phone != first.phone));
    // The dialog's pages use auth, so they go before it is closed.
    delete settings;
    auth.close();
}
