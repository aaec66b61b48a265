// The profile, management, charge-mode and decoration screens offscreen.
#include "tests/profile/profile_support.h"
#include "tests/profile/profile_tests.h"

#include "app/core/managers/event_bus.h"
#include "app/core/managers/follow_sync_manager.h"
#include "app/core/services/media/video_view.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/presentation/avatar_management/avatar_decoration_cubit.h"
#include "app/presentation/avatar_management/avatar_decoration_screen.h"
#include "app/presentation/avatar_management/avatar_management_screen.h"
#include "app/presentation/avatar_management/charge_mode_cubit.h"
#include "app/presentation/avatar_management/charge_mode_screen.h"
#include "app/presentation/avatar_management/video_card.h"
#include "app/presentation/chat/reward/reward_cubit.h"
#include "app/presentation/login/login_screen.h"
#include "app/presentation/profile/profile_cubit.h"
#include "app/presentation/profile/profile_screen.h"
#include "app/presentation/profile/profile_widgets.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/state_handler_widget.h"
#include "tests/support/toast_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

#include <cmath>

using namespace app;
using namespace profiletest;
using app::profile::ProfileCubit;
using app::profile::ProfileStatus;

namespace {

// The root that pages open over; their dialogs are its direct children. It is created and
// destroyed with the test class, because a widget must not outlive the application object.
std::unique_ptr<QWidget> g_window;
// Set with the window and cleared before it goes. Tests read the shown toasts through it.
ToastOverlayHost *g_toasts = nullptr;

// Hidden dialogs are left out, because a finished one can remain a child for a while before it is
// deleted. Tests wait on this number to see a page open or close.
int openDialogs()
{
    int n = 0;
    for (PageDialog *d : g_window->findChildren<PageDialog *>(QString(), Qt::FindDirectChildrenOnly))
        n += d->isVisible() ? 1 : 0;
    return n;
}

// Children come in stacking order, so the last visible one is on top. Returns null when none is
// open; a caller that goes straight to its page must first know that one is there.
PageDialog *topDialog()
{
    PageDialog *top = nullptr;
    for (PageDialog *d : g_window->findChildren<PageDialog *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (d->isVisible())
            top = d;
    }
    return top;
}

// Uses the shared signed-in user unless a test brings its own. The screen comes back while its
// record is still loading, so callers wait for the status, and the pointer is good only until the
// dialog closes and deletes its page.
ProfileScreen *showProfile(const QString &code, bool fromChat, std::shared_ptr<AuthCubit> auth = {})
{
    profile::ProfileHolders holders;
    holders.auth = auth ? auth : signedIn();
    auto *screen = new ProfileScreen(code, fromChat, std::move(holders));
    PlatformUtils::showPage(screen, ProfileScreen::kDialogWidth, ProfileScreen::kDialogHeight);
    return screen;
}

// The contrast ratio of two opaque colours, as accessibility guidelines define it.
double contrast(const QColor &a, const QColor &b)
{
    // Each channel is made linear before weighting, as stored colour values are not proportional
    // to light. The weights add up to 1, so white gives 1 and black 0.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    // Larger over smaller makes the order of the colours irrelevant. Black and white give 1.05 /
    // 0.05 = 21, equal colours give 1, and the added 0.05 keeps black from dividing by zero.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

}  // namespace

// Prepares once what the tests share: a signed-in user with avatars and an id, the window, its
// toast layer and the root setting. Ownership checks need the first part, and showPage needs the
// last.
void ProfileScreensTest::initTestCase()
{
    QVERIFY(Env::get().ready);
    // The sample user's avatars arrive after the sign-in.
    QTRY_VERIFY(signedIn()->state().avatars.has_value());
    // The sample sign-in stores no user record: the creator test reads the user's id.
    UserInfo user;
    // The creator checks compare this id with the one in an avatar's record, so it has to match
    // the creator of AV1001 in the sample data.
    user.userId = QStringLiteral("1001");
    signedIn()->emit(signedIn()->state().copyWith(std::nullopt, std::nullopt, user));
    g_window = std::make_unique<QWidget>();
    g_toasts = testing_support::addToastHost(g_window.get(), QSize(800, 800));
    PlatformUtils::setRootWidget(g_window.get());
    g_window->show();
}

// The window goes before the application does.
void ProfileScreensTest::cleanupTestCase()
{
    // The root setting goes first, so that it does not point at a deleted window.
    PlatformUtils::setRootWidget(nullptr);
    g_toasts = nullptr;
    g_window.reset();
}

void ProfileScreensTest::init() { Env::get().reset(); }

// Closes what a test left open, also after a failed check, since the next test counts dialogs from
// zero. The start limit is shared by the cards, so the short one from the video test is put back
// too.
void ProfileScreensTest::cleanup()
{
    for (PageDialog *d : g_window->findChildren<PageDialog *>(QString(), Qt::FindDirectChildrenOnly))
        d->finish(std::nullopt);
    // Closing may take a few turns of the event loop, so the count is waited for.
    QTRY_COMPARE(openDialogs(), 0);
    VideoCard::setStartLimit(std::chrono::milliseconds(0));
}

// The own avatar offers "编辑", which opens management; another avatar the follow button,
// which follows; "对话" from a chat only closes the page.
void ProfileScreensTest::profileButtons()
{
    ProfileScreen *own = showProfile(QStringLiteral("AV1001"), true);
    QTRY_COMPARE(own->profileCubit()->state().status, ProfileStatus::loaded);
    // Depends on the user's avatars, which is why the set-up waits for them.
    QVERIFY(own->isOwnAvatar());
    QCOMPARE(own->leftButton()->text(), QStringLiteral("编辑"));
    own->leftButton()->click();
    // Management opens over the profile page without replacing it, which makes two dialogs.
    QTRY_COMPARE(openDialogs(), 2);
    auto *management = qobject_cast<AvatarManagementScreen *>(topDialog()->page());
    QVERIFY(management);
    QTRY_VERIFY(management->entryLabels().contains(QStringLiteral("分身装扮")));
    topDialog()->finish(std::nullopt);
    QTRY_COMPARE(openDialogs(), 1);
    // The page was opened with fromChat set, so the chat is already beneath it and no other page
    // may open.
    own->chatButton()->click();
    QTRY_COMPARE(openDialogs(), 0);

    ProfileScreen *other = showProfile(QStringLiteral("AV2001"), false);
    QTRY_COMPARE(other->profileCubit()->state().status, ProfileStatus::loaded);
    QCOMPARE(other->leftButton()->text(), QStringLiteral("关注"));
    other->leftButton()->click();
    // Checked right after the click, before the service can answer: the button shows the new value
    // at once. The wait for loaded then lets the request finish before it is counted.
    QCOMPARE(other->leftButton()->text(), QStringLiteral("已关注"));
    QTRY_COMPARE(other->profileCubit()->state().status, ProfileStatus::loaded);
    QCOMPARE(service().count("POST", api("/platform/avatar/favorite/add")), 1);

    // The menu opens over the page and its tip entry opens the tipping popup.
    other->profileCubit()->toggleMenu();
    QVERIFY(other->menu()->isVisible());
    QAbstractButton *tip = nullptr;
    // The entries are looked up by their text, so renaming this one means changing the test too.
    for (QAbstractButton *b : other->menu()->findChildren<QAbstractButton *>()) {
        if (b->text() == QStringLiteral("打赏分身"))
            tip = b;
    }
    QVERIFY(tip);
    tip->click();
    // One tap must do both: close the menu and open the popup. Otherwise the menu would stay over
    // it.
    QVERIFY(!other->profileCubit()->state().showMenu);
    QVERIFY(other->rewardCubit()->state().showReward);
    other->rewardCubit()->setReward(false);
}

// The name and counts read on the pale default backdrop; on a picture they stay white.
void ProfileScreensTest::headerTextReadsOnEveryBackdrop()
{
    ProfileScreen *page = showProfile(QStringLiteral("AV2001"), false);
    QTRY_COMPARE(page->profileCubit()->state().status, ProfileStatus::loaded);
    profile::ProfileState s = page->profileCubit()->state();
    // Without a picture the page falls back to its pale default backdrop, the case where white
    // text would be lost.
    s.avatar->avatarUrl = std::nullopt;
    s.avatar->gender = std::nullopt;  // nothing beside the name but the backdrop
    s.avatar->name = QStringLiteral("小镜");
    // Puts the state in directly, so no special record has to be served and loaded for it.
    page->profileCubit()->emit(s);
    auto *name = page->findChild<QLabel *>(QStringLiteral("profileName"));
    auto *counts = page->findChild<QLabel *>(QStringLiteral("profileCounts"));
    const QImage shot = page->grab().toImage();
    // Samples 8 pixels to the right of the label at half its height, where no letter can be hit
    // and the backdrop shows.
    const QPoint beside = name->mapTo(page, QPoint(name->width() + 8, name->height() / 2));
    // The grabbed image is in device pixels, the point in logical ones. At a ratio of 2, the point
    // (100, 40) is pixel (200, 80).
    const QColor ground = shot.pixelColor((QPointF(beside) * shot.devicePixelRatio()).toPoint());
    const double ratio = contrast(name->palette().color(QPalette::WindowText), ground);
    // 4.5 is the contrast that accessibility guidelines ask for in text of normal size. The
    // failure message names both colours and the ratio.
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3").arg(name->palette().color(QPalette::WindowText).name(), ground.name()).arg(ratio)));
    // The counts carry their colour inside the label's text, so it is looked for there instead of
    // in the palette.
    QVERIFY(!counts->text().contains(QStringLiteral("255,255,255")));

    // Having an address is enough to switch to white. The checks follow at once, without waiting
    // for a picture to load.
    s.avatar->avatarUrl = QStringLiteral("http://127.0.0.1:1/picture.png");
    page->profileCubit()->emit(s);
    QCOMPARE(name->palette().color(QPalette::WindowText), QColor(Qt::white));
    QVERIFY(counts->text().contains(QStringLiteral("255,255,255")));
}

// A follow needs a login, so the click opens the login page. No request may go out, and the shown
// value must stay false, as there would be no answer to roll it back.
void ProfileScreensTest::signedOutFollowOpensLogin()
{
    // A separate holder, because signing out the shared one would spoil the tests that follow.
    auto signedOut = std::make_shared<AuthCubit>();
    signedOut->emit(AuthState::unauthenticated());
    ProfileScreen *page = showProfile(QStringLiteral("AV2001"), false, signedOut);
    QTRY_COMPARE(page->profileCubit()->state().status, ProfileStatus::loaded);
    QCOMPARE(page->leftButton()->text(), QStringLiteral("关注"));
    page->leftButton()->click();
    // There may be no dialog or another page on top while waiting, so the null check comes before
    // the cast.
    QTRY_VERIFY(topDialog() && qobject_cast<LoginScreen *>(topDialog()->page()));
    QCOMPARE(service().count("POST", api("/platform/avatar/favorite/add")), 0);
    QCOMPARE(page->profileCubit()->state().isFavorited, std::optional<bool>(false));
}

// A public avatar of the world page shows its record and follows; a record that cannot be
// loaded says why and offers to try again.
void ProfileScreensTest::worldAvatarProfileLoadsOrSaysWhy()
{
    ProfileScreen *page = showProfile(QStringLiteral("PUB002"), false);
    QTRY_COMPARE(page->profileCubit()->state().status, ProfileStatus::loaded);
    QVERIFY(!page->profileCubit()->state().avatar->name.value_or(QString()).isEmpty());
    QVERIFY(!page->failureView()->isVisible());
    page->leftButton()->click();
    // Waits for the text, the status and the request in turn, so the follow is over before the
    // event below changes the same record.
    QTRY_COMPARE(page->leftButton()->text(), QStringLiteral("已关注"));
    QTRY_COMPARE(page->profileCubit()->state().status, ProfileStatus::loaded);
    QTRY_COMPARE(service().count("POST", api("/platform/avatar/favorite/add")), 1);
    // A saved edit of the avatar shows at once; another avatar's leaves it as it is.
    const QString name = *page->profileCubit()->state().avatar->name;
    // The event fills in just the introduction. The name is not set in it, so it must stay as
    // loaded.
    EventBus::instance()->emit(std::make_shared<AvatarInfoSavedEvent>(
        QStringLiteral("PUB002"), AvatarInfoSavedEvent::Values{.briefIntroduction = QStringLiteral("新的介绍")}));
    // Sent for an avatar that is not on this page; its name must not end up in the record shown
    // here.
    EventBus::instance()->emit(std::make_shared<AvatarInfoSavedEvent>(
        QStringLiteral("PUB009"), AvatarInfoSavedEvent::Values{.name = QStringLiteral("别人")}));
    QTRY_COMPARE(page->profileCubit()->state().avatar->briefIntroduction, std::optional<QString>(QStringLiteral("新的介绍")));
    QCOMPARE(*page->profileCubit()->state().avatar->name, name);

    service().route("GET", detailPath("PUB003"), Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
    ProfileScreen *failed = showProfile(QStringLiteral("PUB003"), false);
    QTRY_VERIFY(failed->failureView()->isVisible());
    QCOMPARE(failed->failureView()->shown(), ui::StateHandlerWidget::Shown::error);
    QVERIFY(failed->failureView()->retryVisible());
    // Removes the scripted failure, so that the retry gets the sample record.
    Env::get().reset();
    // The view can hold buttons that are hidden in its present state, so just the visible ones are
    // clicked.
    for (QPushButton *retry : failed->failureView()->findChildren<QPushButton *>()) {
        if (retry->isVisible())
            retry->click();
    }
    QTRY_COMPARE(failed->profileCubit()->state().status, ProfileStatus::loaded);
    QVERIFY(!failed->failureView()->isVisible());
}

// The management screen opened over the profile page takes the follow sync while it is
// open; closing it gives the page its follows back.
void ProfileScreensTest::managementClosingKeepsProfileSynced()
{
    ProfileScreen *page = showProfile(QStringLiteral("AV1001"), false);
    QTRY_COMPARE(page->profileCubit()->state().status, ProfileStatus::loaded);
    page->leftButton()->click();
    QTRY_COMPARE(openDialogs(), 2);
    // Becomes null when the page is really deleted. Finishing the dialog only starts that, and the
    // event below must not be sent while the closed screen's holder could still take it.
    const QPointer<QWidget> management = topDialog()->page();
    topDialog()->finish(std::nullopt);
    QTRY_VERIFY(!management);
    FollowSyncManager::instance()->publishEvent(FollowEvent(QStringLiteral("AV1001"), true, QStringLiteral("chat_page")));
    // The page's own status stayed loaded throughout, so the follow flag is what shows that the
    // event reached it.
    QTRY_COMPARE(page->profileCubit()->state().isFavorited, std::optional<bool>(true));
}

// Another creator's avatar lists only "开启新聊天"; the user's own all three, in order. Only
// a shareable avatar offers sharing.
void ProfileScreensTest::managementEntriesByCreator()
{
    auto *mine = new AvatarManagementScreen(QStringLiteral("AV1001"), false);
    PlatformUtils::showPage(mine, 400, 700);
    // Waits for the full list, since the creator's entries depend on the loaded record.
    QTRY_COMPARE(mine->entryLabels(), (QStringList{"开启新聊天", "编辑分身", "分身装扮"}));
    QVERIFY(mine->isCreator());
    QVERIFY(mine->findChild<QWidget *>(QStringLiteral("shareButton")));

    // The record is made non-public, which takes the share button away. The creator has no part in
    // that.
    service().route("GET", detailPath("AV2001"), detailAnswer("AV2001", {{"isPublic", 0}}));
    auto *other = new AvatarManagementScreen(QStringLiteral("AV2001"), false);
    PlatformUtils::showPage(other, 400, 700);
    QTRY_COMPARE(other->entryLabels(), QStringList{"开启新聊天"});
    QVERIFY(!other->findChild<QWidget *>(QStringLiteral("shareButton")));

    // A failure shows its message with "重试" and in a snack bar; the retry loads again.
    service().route("GET", detailPath("AV2002"), Response::envelope(QJsonValue::Null, 500, "分身已下线"));
    auto *failed = new AvatarManagementScreen(QStringLiteral("AV2002"), false);
    PlatformUtils::showPage(failed, 400, 700);
    QTRY_VERIFY(failed->findChild<QWidget *>(QStringLiteral("retryButton")));
    QTRY_VERIFY2(testing_support::snackBarTexts().contains(QStringLiteral("分身已下线")),
                 qPrintable(testing_support::snackBarTexts().join(QStringLiteral(" | "))));
    // The failing route has to go before the click, or the retry would fail in the same way.
    Env::get().reset();
    static_cast<QAbstractButton *>(failed->findChild<QWidget *>(QStringLiteral("retryButton")))->click();
    QTRY_COMPARE(failed->entryLabels(), QStringList{"开启新聊天"});
}

// Opened while the login's record is still on its way, the hub offers the creator's entries
// once the record names the avatar's creator.
void ProfileScreensTest::managementEntriesOnceTheRecordArrives()
{
    const std::shared_ptr<AuthCubit> signedInAuth = signedIn();
    // A login whose record the test hands over when it likes, as the start-up's restore does.
    auto auth = std::make_shared<AuthCubit>();
    // Signed in with a token but no user record, so there is no id to compare with the avatar's
    // creator yet.
    auth->emit(AuthState::authenticated(signedInAuth->state().token.value_or(QString()), std::nullopt));
    auto cubit = std::make_unique<ProfileCubit>(
        profile::locatorRepository<PlatformAvatarRepository, PlatformAvatarRepositoryImpl>(),
        profile::locatorRepository<PersonalityUserAvatarRepository, PersonalityUserAvatarRepositoryImpl>());
    // Kept because the holder moves into the screen below, while the test still has to start the
    // load through it.
    ProfileCubit *profile = cubit.get();
    auto *hub = new AvatarManagementScreen(QStringLiteral("AV1001"), false, std::move(cubit), auth);
    profile->loadAvatarDetail(QStringLiteral("AV1001"));
    PlatformUtils::showPage(hub, 400, 700);
    // The record has loaded and the user is unknown, so the hub has to treat the user as a
    // stranger for now.
    QTRY_COMPARE(hub->entryLabels(), QStringList{"开启新聊天"});
    // Hands over the user's id. The hub must rebuild its entries on this change alone, as the
    // avatar is not loaded again here.
    auth->emit(signedInAuth->state());
    QTRY_COMPARE(hub->entryLabels(), (QStringList{"开启新聊天", "编辑分身", "分身装扮"}));
    topDialog()->finish(std::nullopt);
}

// Opened by the route, a new chat is pushed with the avatar's values, each whole, and no
// session.
void ProfileScreensTest::newChatFromRoute()
{
    // The values contain the characters that separate parts of a query. Put into the route
    // unescaped, the name would be cut at "&" and the picture's address would lose its second
    // parameter.
    service().route("GET", detailPath("AV2003"),
                    detailAnswer("AV2003", {{"name", "周&医生 ?a=b"}, {"avatarUrl", "https://files.example.invalid/a.png?x=1&y=2"}}));
    // Filled when the chat route is built, so it stays empty if the tap goes elsewhere. The
    // route's builder refers to it, so it is declared before the router and outlives it.
    std::optional<RouteState> chat;
    AppRouter router({{QStringLiteral("/mainPage"), [](const RouteState &, RouteScope &) -> QWidget * { return new QWidget; }},
                      {QStringLiteral("/avatar_management"),
                       [](const RouteState &s, RouteScope &) -> QWidget * {
                           return new AvatarManagementScreen(s.value(QStringLiteral("avatarCode")), false);
                       }},
                      {QStringLiteral("/chat"),
                       [&chat](const RouteState &s, RouteScope &) -> QWidget * {
                           chat = s;
                           return new QWidget;
                       }}},
                     [](const QString &) { return std::optional<QString>(); }, QStringLiteral("/mainPage"));
    // The screen finds the router through this shared setting. It is cleared after the tap,
    // because the router is local to the test.
    AppRouter::setRoot(&router);
    router.start();
    QVERIFY(router.push(QStringLiteral("/avatar_management?avatarCode=AV2003")));
    auto *screen = qobject_cast<AvatarManagementScreen *>(router.currentPage());
    QVERIFY(screen);
    // A new chat takes its name and picture from the record, so the entry can be tapped only once
    // the list is there.
    QTRY_VERIFY(!screen->entryLabels().isEmpty());
    QVERIFY(screen->tapEntry(QStringLiteral("开启新聊天")));
    AppRouter::setRoot(nullptr);
    QVERIFY(chat);
    QCOMPARE(chat->value(QStringLiteral("avatarName")), QStringLiteral("周&医生 ?a=b"));
    QCOMPARE(chat->value(QStringLiteral("avatarUrl")), QStringLiteral("https://files.example.invalid/a.png?x=1&y=2"));
    QCOMPARE(chat->value(QStringLiteral("avatarCode")), QStringLiteral("AV2003"));
    // Route values travel as text, so the flags are compared as strings.
    QCOMPARE(chat->value(QStringLiteral("isFavorited")), QStringLiteral("false"));
    QCOMPARE(chat->value(QStringLiteral("isSolo")), QStringLiteral("true"));
    // Not passed at all, which differs from an empty value: this chat has no session to go on
    // with.
    QVERIFY(!chat->param(QStringLiteral("sessionId")));
    // The main page, management and the chat: the chat is pushed on top, so going back leads to
    // management.
    QCOMPARE(router.depth(), 3);
}

// Opened from the profile page of a chat, a new chat goes two steps back: to the chat.
void ProfileScreensTest::newChatFromChat()
{
    // A plain page at the bottom takes the place of whatever was open before, and shows if one
    // dialog too many is closed.
    auto *underneath = new QLabel(QStringLiteral("another dialog"));
    PlatformUtils::showPage(underneath, 300, 300);
    ProfileScreen *page = showProfile(QStringLiteral("AV1001"), true);
    QTRY_COMPARE(page->profileCubit()->state().status, ProfileStatus::loaded);
    page->leftButton()->click();
    // The label, the profile page and management, from bottom to top.
    QTRY_COMPARE(openDialogs(), 3);
    auto *management = qobject_cast<AvatarManagementScreen *>(topDialog()->page());
    QTRY_VERIFY(!management->entryLabels().isEmpty());
    QVERIFY(management->tapEntry(QStringLiteral("开启新聊天")));
    // Closes exactly two of the three, management and the profile page. Comparing the page below
    // shows that the right ones went.
    QTRY_COMPARE(openDialogs(), 1);
    QCOMPARE(topDialog()->page(), underneath);
}

// The same mistake made twice must be reported twice. That works because the status goes back to
// initial after each error, so the second one is a change again and reaches the screen.
void ProfileScreensTest::chargeModeSameEntryTwiceToastsTwice()
{
    auto *screen = new ChargeModeScreen(QStringLiteral("AV1001"));
    PlatformUtils::showPage(screen, 400, 700);
    QTRY_COMPARE(screen->cubit()->state().status, ChargeModeStatus::success);
    // The points field belongs to the paid mode, so it stays hidden until that mode is tapped.
    QVERIFY(!screen->pointsField()->isVisible());
    screen->tapMode(1);
    QVERIFY(screen->pointsField()->isVisible());
    // The loaded points fill the field once.
    QCOMPARE(screen->pointsField()->text(), QStringLiteral("0"));
    screen->pointsField()->clear();
    // The field takes digits only: of "12ab" it keeps "12", and the state follows with 12.
    QTest::keyClicks(screen->pointsField(), QStringLiteral("12ab"));
    QCOMPARE(screen->pointsField()->text(), QStringLiteral("12"));
    QCOMPARE(screen->cubit()->state().pointsPerQuestion, std::optional<qint64>(12));
    screen->pointsField()->selectAll();
    QTest::keyClick(screen->pointsField(), Qt::Key_Backspace);
    // An emptied field means no value, not 0. That is why the message asks for an entry instead of
    // naming the range.
    QVERIFY(!screen->cubit()->state().pointsPerQuestion);
    // The toast layer is shared between the tests, so the new messages are counted from here on.
    const int before = int(testing_support::toastMessages(g_toasts).size());
    // Two clicks with no wait between them, so the second comes while the first toast is still
    // new.
    static_cast<QAbstractButton *>(screen->saveButton())->click();
    static_cast<QAbstractButton *>(screen->saveButton())->click();
    QTRY_COMPARE(int(testing_support::toastMessages(g_toasts).size()), before + 2);
    QCOMPARE(testing_support::toastMessages(g_toasts).mid(before), (QStringList{"请输入积分数量", "请输入积分数量"}));

    // A good entry saves, says so and closes the screen.
    QTest::keyClicks(screen->pointsField(), QStringLiteral("30"));
    static_cast<QAbstractButton *>(screen->saveButton())->click();
    // The screen closes itself after the save; the test does not finish the dialog.
    QTRY_COMPARE(openDialogs(), 0);
    QVERIFY(testing_support::toastMessages(g_toasts).contains(QStringLiteral("设置成功")));
    QCOMPARE(bodyOf(service().lastRequest("POST", api("/personality/user-avatar/set-charge"))).value("pointsPerQuestion").toInt(), 30);
}

// The limit holds for pasted and typed text, and the counter, the field and the state must agree
// on the length.
void ProfileScreensTest::decorationDetailStopsAt200()
{
    auto *screen = new AvatarDecorationScreen(QStringLiteral("AV2001"));
    PlatformUtils::showPage(screen, 400, 700);
    QTRY_VERIFY(!screen->cubit()->state().isLoading);
    QVERIFY(screen->saveButton()->isVisible());
    screen->detailField()->setFocus();
    screen->detailField()->clear();
    QCOMPARE(screen->detailCounter()->text(), QStringLiteral("0/200"));
    screen->detailField()->insertPlainText(QStringLiteral("简介"));
    QCOMPARE(screen->detailCounter()->text(), QStringLiteral("2/200"));
    // 2 characters and 197 more make 199, one short of the limit.
    screen->detailField()->insertPlainText(QString(197, QLatin1Char('a')));
    QCOMPARE(screen->detailCounter()->text(), QStringLiteral("199/200"));
    // Of the three keys "x" takes the last place, while "y" and "z" find the field full. Ending in
    // "x" shows that the late keys were dropped and did not push out older text.
    QTest::keyClicks(screen->detailField(), QStringLiteral("xyz"));
    QCOMPARE(screen->detailField()->toPlainText().size(), 200);
    QCOMPARE(screen->cubit()->state().detail.size(), 200);
    QCOMPARE(screen->detailCounter()->text(), QStringLiteral("200/200"));
    QVERIFY(screen->cubit()->state().detail.endsWith(QLatin1Char('x')));
}

// Messages show once as a toast and are cleared; the question sheet adds trimmed
// text and ignores blanks; the poster sheet removes the poster.
void ProfileScreensTest::decorationMessagesAndSheets()
{
    // Gives the record a poster, since without one there would be nothing for the poster sheet to
    // remove.
    service().route("GET", detailPath("AV2001"),
                    detailAnswer("AV2001", {{"posterImage", "https://files.example.invalid/poster.png"}, {"detail", "你好"}}));
    auto *screen = new AvatarDecorationScreen(QStringLiteral("AV2001"));
    PlatformUtils::showPage(screen, 400, 700);
    QTRY_VERIFY(!screen->cubit()->state().isLoading);
    QCOMPARE(screen->detailField()->toPlainText(), QStringLiteral("你好"));

    screen->openQuestionSheet();
    QVERIFY(screen->questionField());
    // Spaces alone count as blank. Return then neither adds a question nor closes the sheet, so
    // the user can go on typing.
    QTest::keyClicks(screen->questionField(), QStringLiteral("   "));
    QTest::keyClick(screen->questionField(), Qt::Key_Return);
    QVERIFY(screen->openSheet());
    screen->questionField()->setText(QStringLiteral("  你是怎么诞生的？  "));
    QTest::keyClick(screen->questionField(), Qt::Key_Return);
    QTRY_VERIFY(!screen->openSheet());
    // The record brings no questions, so the list began with one empty entry, and the trimmed
    // question comes second.
    QCOMPARE(screen->cubit()->state().suggestQuestions, (QStringList{QString(), QStringLiteral("你是怎么诞生的？")}));

    screen->openPosterSheet();
    QPushButton *remove = nullptr;
    for (QPushButton *b : screen->openSheet()->findChildren<QPushButton *>()) {
        // Found by its text among the buttons of the open sheet.
        if (b->text() == QStringLiteral("删除"))
            remove = b;
    }
    QVERIFY(remove);
    remove->click();
    QTRY_VERIFY(!screen->openSheet());
    QCOMPARE(screen->cubit()->state().posterImage, QString());
    // With the poster gone, its place must offer an upload again. The screen may redraw later,
    // hence the wait.
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("posterUpload")));

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(testing_support::snackBarTexts().contains(QStringLiteral("保存成功")));
    // The message is cleared once it has been shown, or a later change of the state could show it
    // again.
    QTRY_VERIFY(!screen->cubit()->state().successMessage);
    // The removal is sent as an empty address, which makes the service drop the stored poster.
    QCOMPARE(bodyOf(service().lastRequest("POST", api("/personality/user-avatar/edit-diy"))).value("posterImage").toString(), QString());
}

// A video address that never answers fails after the start limit and offers "点击播放".
void ProfileScreensTest::stalledVideoFailsAfterLimit()
{
    // Must be set before the card is made. A short limit keeps the wait for the failure brief.
    VideoCard::setStartLimit(std::chrono::milliseconds(300));
    // From here on, views are made by this function, so the outcome does not depend on a media
    // backend.
    VideoView::setMaker([](QWidget *parent) -> VideoView * {
        // A view that never settles: the limit decides.
        class Silent : public VideoView {
        public:
            using VideoView::VideoView;
            // Does nothing and reports nothing, neither a start nor an error, so the card is left
            // waiting.
            void open(const QUrl &) override {}
            void play() override {}
            void pause() override {}
            bool isPlaying() const override { return false; }
            bool isMuted() const override { return true; }
            bool isLooping() const override { return true; }
            qint64 positionMs() const override { return 0; }
        };
        // Created with the parent it is given, which deletes it along with the card.
        return new Silent(parent);
    });
    VideoCard card(service().baseUrl().toString() + QStringLiteral("/fake/media/stall.mp4"));
    QCOMPARE(card.phase(), VideoCard::Phase::starting);
    // While the video is starting there is nothing to play or pause, so the tap is turned down.
    QVERIFY(!card.tap());
    // The view stays silent, so the limit alone can bring this phase about.
    QTRY_COMPARE(card.phase(), VideoCard::Phase::failed);
    // The maker is shared by the whole process, so it is taken out again for views made later.
    VideoView::setMaker({});
}
