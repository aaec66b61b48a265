/*
 * Drives the main page as a user would, with the loopback service answering its requests. A test
 * builds a Frame, which holds the window, event bus, auth state and page, then clicks or emits
 * events and checks the pane key, the rows and the requests that were logged. Replies arrive
 * through the event loop, so their effects are awaited with the QTRY macros, while plain QCOMPARE
 * marks what must be true at once. The neighbour hooks and the record of built chat pages are
 * shared by the tests and set afresh in init. Routes the start-up requests need must be set before
 * the Frame is built.
 */
#include "app/core/network/http_client.h"
#include "app/data/repositories/billing_repository.h"
#include "app/di/service_locator.h"
#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/managers/event_bus.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/conversation_hover_actions.h"
#include "app/presentation/frame/empty_avatar_dialog.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/frame/setting_page.h"
#include "app/presentation/frame/version_update_dialog.h"
#include "app/routes/placeholder_page.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "tests/frame/frame_support.h"
#include "tests/frame/frame_tests.h"
#include "tests/support/focus_walk.h"
#include "tests/support/storage_support.h"
#include "tests/webviews/fake_web_view.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace app;
using fakeservice::Response;
using frametest::api;
using frametest::page;
using frametest::pagePath;
using frametest::row;

namespace {

// The chat pages built, with what they were given.
struct Built {
    // One entry for each call of the chatPage hook: the size tells how often a chat page was
    // built, and last() holds the arguments of the newest one.
    QList<ChatPaneArgs> chats;
    int avatarPages = 0;
};

// A whole main page in a window of its own, built for one test. The auth state is set before the
// page exists, so the page starts in that state instead of seeing a change to it.
struct Frame {
    explicit Frame(AuthStatus status)
    {
        // AuthStatus::initial takes neither branch: nothing is emitted and the cubit keeps the
        // state it was made with. signInAndOutReloadAndClear needs that start.
        if (status == AuthStatus::authenticated)
            signIn();
        else if (status == AuthStatus::unauthenticated)
            auth.emit(AuthState::unauthenticated());
        window.resize(1200, 800);
        // Set before the page is made and taken back in the destructor, because the window lives
        // no longer than the Frame.
        PlatformUtils::setRootWidget(&window);
        conversations = new ConversationCubit(std::make_shared<PersonalityUserAvatarRepositoryImpl>(), &bus);
        page = new MainPage(conversations, new MainPageCubit(std::make_shared<DeviceRepository>()), &auth, &window);
        // No layout is set on the window here, so the page is given its size by hand. The rows
        // need real geometry for the clicks to land.
        page->resize(window.size());
        window.show();
    }
    // The body of a destructor runs before the members are destroyed, so the root pointer is
    // cleared while the window still exists.
    ~Frame() { PlatformUtils::setRootWidget(nullptr); }

    // Also called in the middle of tests to sign in again on the same page.
    // signInAndOutReloadAndClear expects this nickname in the user widget.
    void signIn()
    {
        UserInfo user;
        user.nickname = QStringLiteral("小镜");
        auth.emit(AuthState::authenticated(QStringLiteral("token"), user));
    }

    // Clicks the middle of the row's rectangle, which is in viewport coordinates. The row must
    // exist and be on screen, so tests wait for rows() before they call this.
    void click(int row)
    {
        ui::ConversationListView *list = page->conversationBar()->listView();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }

    // Searches all the window's descendants and gives null when no dialog is there. Tests close
    // one dialog before they open the next, so that the result is not an earlier one.
    PageDialog *dialog() const { return window.findChild<PageDialog *>(); }
    int rows() const { return page->conversationBar()->model()->rowCount(); }

    // Members are destroyed in reverse order: the window, and the page as its child, go before
    // auth and bus, to which the page and the conversation cubit were given pointers. Keep these
    // two above the window.
    EventBus bus;
    AuthCubit auth;
    QWidget window;
    ConversationCubit *conversations = nullptr;
    MainPage *page = nullptr;
};

// Ends the dialogs with no answer. findChildren returns a list of its own, so a dialog that goes
// away during the loop does not disturb it. The short wait runs the event loop, which lets
// deferred deletions happen; signedOutOpensLoginDialog checks right afterwards that no dialog is
// left.
void closeDialogs(QWidget &window)
{
    for (PageDialog *d : window.findChildren<PageDialog *>())
        d->finish(std::nullopt);
    QTest::qWait(10);
}

}  // namespace

// At file scope because the hooks set in init capture nothing and write here directly. init
// empties it before each test, but a test that builds several Frames keeps counting across them.
static Built built;

void MainPageTest::initTestCase()
{
    // The order matters: the service must run before its address can be put into the environment,
    // and the settings are reloaded after the variable has been set.
    m_fake = std::make_unique<fakeservice::FakeService>();
    QVERIFY(m_fake->start());
    qputenv("MIRELO_SERVICE_URL", m_fake->baseUrl().toString().toUtf8());
    AppSettings::reload();
    // Static, so that the directory lasts until the program ends. A plain local would delete it on
    // return, while the tests still use the storage in it.
    static QTemporaryDir dir;
    testing_support::useFreshStorage(dir.path());
}

void MainPageTest::init()
{
    // Routes and log both start empty, so request counts in a test begin at zero and a route
    // replaced by an earlier test does not carry over.
    m_fake->clearRoutes();
    m_fake->clearLog();
    // The usual list: three rows with the ids 1, 2 and 3, newest first, the third of conversation
    // type 2. Tests that need other rows replace this route.
    m_fake->route("POST", pagePath(),
                  page({row(1, "A1", "300"), row(2, "A2", "200"), row(3, "A3", "100", false, 2)}));
    // Tests that look for a dialog rely on 100 opening no version dialog. newerVersionOpensDialog
    // answers with 101 instead, which does open one.
    m_fake->route("GET", api("/pc-version/latest"),
                  Response::envelope(QJsonObject{{QStringLiteral("versionValue"), 100}}));
    built = {};
    FrameNeighbours n = FrameNeighbours::placeholders();
    // Records the arguments, then gives a plain label as the chat page. A test can so check what
    // the pane was built with without a real chat.
    n.chatPage = [](const ChatPaneArgs &args) -> QWidget * {
        built.chats.append(args);
        return new QLabel(args.avatarCode);
    };
    // The count rises when the hook is called, whether or not the task is awaited. The inner
    // lambda is the coroutine; it captures nothing, so nothing dangles once the temporary lambda
    // is gone.
    n.showAvatarPageDialog = []() -> QCoro::Task<> {
        ++built.avatarPages;
        return []() -> QCoro::Task<> { co_return; }();
    };
    FrameNeighbours::current() = n;
}

// Done here and not at the end of the tests, because a failed QCOMPARE returns from its test at
// once, whereas cleanup still runs.
void MainPageTest::cleanup() { FrameNeighbours::current() = FrameNeighbours::placeholders(); }

void MainPageTest::startsLoadingAndSwitchesContent()
{
    Frame f(AuthStatus::authenticated);
    // The rows appear once the reply has been read, so this wait also makes sure that the list
    // request is in the log before it is counted.
    QTRY_COMPARE(f.rows(), 3);
    QCOMPARE(m_fake->count("POST", pagePath()), 1);
    QTRY_COMPARE(m_fake->count("GET", api("/pc-version/latest")), 1);
    QCOMPARE(m_fake->lastRequest("GET", api("/pc-version/latest"))->query.queryItemValue(QStringLiteral("platform")),
             QStringLiteral("win"));
    QCOMPARE(f.page->paneKey(), QStringLiteral("empty"));

    // Index 1 is the second row, with id 2 and code A2, so the key becomes chat_2. The checks that
    // follow do not wait: selection and pane must change within the click.
    f.click(1);
    QCOMPARE(f.page->paneKey(), QStringLiteral("chat_2"));
    QCOMPARE(built.chats.size(), 1);
    const ChatPaneArgs args = built.chats.last();
    QCOMPARE(args.avatarCode, QStringLiteral("A2"));
    QCOMPARE(args.conversationId, std::optional<qint64>(2));
    QVERIFY(!args.isSolo && args.enableInput);

    // The world takes the pane but leaves the row selected, which is the starting point for the
    // click after it.
    QTest::mouseClick(static_cast<QPushButton *>(f.page->worldButton()), Qt::LeftButton);
    QCOMPARE(f.page->paneKey(), QStringLiteral("world"));
    // Selecting the row already selected brings the chat back, as a fresh page.
    f.click(1);
    QCOMPARE(f.page->paneKey(), QStringLiteral("chat_2"));
    QCOMPARE(built.chats.size(), 2);

    // The chat page's back action (after deleting from inside it) empties the pane.
    built.chats.last().onBack();
    QCOMPARE(f.page->paneKey(), QStringLiteral("empty"));
    QCOMPARE(f.page->mainPageCubit()->state().contentType, MainPageContentType::empty);
}

void MainPageTest::chatKeyChangeRebuildsPane()
{
    Frame f(AuthStatus::authenticated);
    QTRY_COMPARE(f.rows(), 3);
    f.click(0);
    // Kept to compare pointers later: the same widget means that the page, with whatever state it
    // holds, was not built again.
    QWidget *first = f.page->paneWidget();
    QCOMPARE(f.page->paneKey(), QStringLiteral("chat_1"));

    // Other changes of the list keep the page and its state.
    f.conversations->setSearchKeyword(QStringLiteral("A"));
    // Runs the reload to its end, so the pointer check after it sees the pane with the new list
    // already in place.
    QVERIFY(frametest::finish(f.conversations->refreshConversations()));
    QCOMPARE(f.page->paneWidget(), first);
    // An event-bus request for the conversation already selected changes nothing.
    auto same = std::make_shared<UserAvatarConversationResponse>();
    // The request carries just the avatar code. It has to be matched to the row with that code, id
    // 1, for the key to stay chat_1.
    same->avatarCode = QStringLiteral("A1");
    f.bus.emit(std::make_shared<SwitchToConversationEvent>(same));
    // That nothing happens cannot be polled for, so the event loop gets a fixed time in which a
    // wrong rebuild would show.
    QTest::qWait(20);
    QCOMPARE(f.page->paneWidget(), first);
    QCOMPARE(built.chats.size(), 1);

    // Another avatar's row: a new key, a new page.
    auto other = std::make_shared<UserAvatarConversationResponse>();
    other->avatarCode = QStringLiteral("A3");
    f.bus.emit(std::make_shared<SwitchToConversationEvent>(other));
    QTRY_COMPARE(f.page->paneKey(), QStringLiteral("chat_3"));
    QVERIFY(f.page->paneWidget() != first);
    QCOMPARE(built.chats.size(), 2);
    // The type comes from the third row of the list, as the event itself gave only the code A3.
    QCOMPARE(built.chats.last().conversationType, std::optional<qint64>(2));

    // A selected row that has gone leaves the placeholder while the content stays chat.
    f.conversations->clearConversations();
    QCOMPARE(f.page->paneKey(), QStringLiteral("empty"));
    QCOMPARE(f.page->mainPageCubit()->state().contentType, MainPageContentType::chat);

    // An avatar with no row: shown from the temporary conversation, also from the world.
    QTest::mouseClick(static_cast<QPushButton *>(f.page->worldButton()), Qt::LeftButton);
    QCOMPARE(f.page->paneKey(), QStringLiteral("world"));
    auto fresh = std::make_shared<UserAvatarConversationResponse>();
    // With neither an id nor a session, the key falls back to the code, which gives chat_NEW.
    fresh->avatarCode = QStringLiteral("NEW");
    f.bus.emit(std::make_shared<SwitchToConversationEvent>(fresh));
    QTRY_COMPARE(f.page->paneKey(), QStringLiteral("chat_NEW"));
}

// A history hit opens its session in the pane every time, also when its row is the one
// selected: the page there may show another session by now (a new chat, an older session).
void MainPageTest::historyHitOpensItsSession()
{
    // Gives the first row a known session. A hit on s-latest then belongs to the row and keeps its
    // key chat_1, while a hit on s-older differs from it and is keyed by the session,
    // chat_s-older.
    QJsonObject withSession = row(1, "A1", "300");
    withSession.insert(QStringLiteral("lastSessionId"), QStringLiteral("s-latest"));
    m_fake->route("POST", pagePath(), page({withSession, row(2, "A2", "200")}));
    Frame f(AuthStatus::authenticated);
    QTRY_COMPARE(f.rows(), 2);
    f.click(0);
    QCOMPARE(f.page->paneKey(), QStringLiteral("chat_1"));
    // Each hit comes twice, so the second one asks for what the pane already shows. The key
    // changes just at the third hit; for the other three, the build count and the widget pointer
    // are what prove a new page.
    const struct {
        const char *session;
        const char *key;
    } hits[] = {{"s-latest", "chat_1"}, {"s-latest", "chat_1"}, {"s-older", "chat_s-older"}, {"s-older", "chat_s-older"}};
    for (const auto &hit : hits) {
        QWidget *before = f.page->paneWidget();
        // Taken anew for each hit, since the count goes on growing through the loop. Exactly one
        // page more is expected, not merely a different one.
        const qsizetype builtBefore = built.chats.size();
        auto asked = std::make_shared<UserAvatarConversationResponse>();
        asked->conversationType = 1;
        asked->avatarCode = QStringLiteral("A1");
        asked->lastSessionId = QString::fromLatin1(hit.session);
        f.bus.emit(std::make_shared<SwitchToConversationEvent>(asked));
        QTRY_COMPARE(built.chats.size(), builtBefore + 1);
        QCOMPARE(built.chats.last().sessionId, std::optional<QString>(QString::fromLatin1(hit.session)));
        QCOMPARE(f.page->paneKey(), QString::fromLatin1(hit.key));
        QVERIFY(f.page->paneWidget() != before);
    }
}

// Takes the leading field away row by row to show the order of choice: id, then session, then
// code, then the word new. With id 5, session s and code c all present, the id wins and the key is
// chat_5.
void MainPageTest::chatKeys_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("key");
    QTest::newRow("id") << QJsonObject{{"id", 5}, {"lastSessionId", "s"}, {"avatarCode", "c"}} << "chat_5";
    QTest::newRow("session") << QJsonObject{{"lastSessionId", "s"}, {"avatarCode", "c"}} << "chat_s";
    QTest::newRow("code") << QJsonObject{{"avatarCode", "c"}} << "chat_c";
    QTest::newRow("nothing") << QJsonObject{} << "chat_new";
}

void MainPageTest::chatKeys()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, key);
    // chatKey is static, so no Frame is needed. The record goes through fromJson, so a field
    // missing from the JSON is tested as the parser leaves it.
    QCOMPARE(MainPage::chatKey(UserAvatarConversationResponse::fromJson(record)), key);
}

void MainPageTest::hoverShowsRowActions()
{
    // One pinned and one unpinned row, so that the label of the first button can be seen to follow
    // the row under the pointer.
    m_fake->route("POST", pagePath(), page({row(1, "A1", "300", true), row(2, "A2", "200")}));
    m_fake->route("POST", api("/personality/user-avatar/conversation/pin"), Response::envelope(true));
    Frame f(AuthStatus::authenticated);
    QTRY_COMPARE(f.rows(), 2);
    ui::ConversationListView *list = f.page->conversationBar()->listView();
    ConversationHoverActions *actions = f.page->hoverActions();
    QVERIFY(!actions->isVisible());

    // Moves the pointer without pressing, so the selection must stay empty to the end of the test.
    const auto hover = [&](int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseMove(list->viewport(), r.center());
    };
    hover(0);
    QTRY_VERIFY(actions->isVisible());
    QCOMPARE(actions->row(), 0);
    QCOMPARE(actions->buttons().size(), 2);
    QCOMPARE(actions->buttons().at(0)->text(), QStringLiteral("取消置顶"));
    // The two rectangles are compared without mapping, so the strip's position has to be in the
    // coordinates of the list's viewport.
    QVERIFY(list->visualRect(list->model()->index(0, 0)).contains(actions->geometry()));

    hover(1);
    QTRY_COMPARE(actions->row(), 1);
    QCOMPARE(actions->buttons().at(0)->text(), QStringLiteral("置顶"));
    // The strip now belongs to row 1, so the request must name A2 and ask for pinned, the opposite
    // of the row's present state.
    QTest::mouseClick(actions->buttons().at(0), Qt::LeftButton);
    QTRY_COMPARE(m_fake->count("POST", api("/personality/user-avatar/conversation/pin")), 1);
    const QJsonObject body = m_fake->lastRequest("POST", api("/personality/user-avatar/conversation/pin"))->json().toObject();
    QCOMPARE(body.value(QStringLiteral("avatarCode")).toString(), QStringLiteral("A2"));
    QCOMPARE(body.value(QStringLiteral("isPinned")).toBool(), true);
    // A2 is still looked for at index 1: A1 is pinned as well and has the later time, 300 against
    // 200. A row without a pinned value counts as not pinned.
    QTRY_VERIFY(f.conversations->state().conversations.at(1).isPinned.value_or(false));
    // The pin did not select the row.
    QVERIFY(!f.conversations->state().selectedConversationId);
}

// Dark ink (text) in a column range of one line of the picture.
static bool inkBetween(const QImage &image, int y0, int y1, int x0, int x1)
{
    // Both ranges leave out their end and are cut to the picture, so coordinates outside it are
    // skipped instead of read. An empty range finds no ink.
    for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) {
            if (qGray(image.pixel(x, y)) < 150)
                return true;
        }
    }
    return false;
}

void MainPageTest::hoverStripFitsItsRow()
{
    // Long enough to run under the strip if it were not cut short, which is what the picture
    // checks below look for.
    const QString longName = QStringLiteral("一个名字非常非常非常长的分身朋友在这里");
    m_fake->route("POST", pagePath(),
                  page({row(1, "A1", "300", true, 1, longName), row(2, "A2", "200", false, 1, longName)}));
    Frame f(AuthStatus::authenticated);
    QTRY_COMPARE(f.rows(), 2);
    ui::ConversationListView *list = f.page->conversationBar()->listView();
    ConversationHoverActions *strip = f.page->hoverActions();
    const auto rowRect = [&](int r) { return list->visualRect(list->model()->index(r, 0)); };

    // Pinned, unpinned and pinned again: each time the strip is sized for its own row.
    for (const int r : {0, 1, 0}) {
        QTest::mouseMove(list->viewport(), QPoint(100, rowRect(r).center().y()));
        QTRY_VERIFY(strip->isVisible() && strip->row() == r);
        QTRY_COMPARE(strip->buttons().size(), 2);
        const QRect row = rowRect(r);
        // The strip must sit flush with the right and top edges of the row, whatever width its
        // labels need.
        QCOMPARE(strip->geometry().right(), row.right());
        QCOMPARE(strip->geometry().top(), row.top());
        const QPushButton *first = strip->buttons().at(0);
        const QPushButton *second = strip->buttons().at(1);
        QCOMPARE(first->text(), r == 0 ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
        QCOMPARE(first->x(), 0);  // no part of the strip left of its buttons
        // right() is the last column inside a rectangle, so less-than means no overlap: a button
        // 40 wide at x 0 ends at 39, and the next may start at 40.
        QVERIFY2(first->geometry().right() < second->x(),
                 qPrintable(QStringLiteral("%1..%2 and %3").arg(first->x()).arg(first->geometry().right()).arg(second->x())));
        QVERIFY(strip->rect().contains(second->geometry()));
        // The width must hold the whole label. The pinned label is twice as long as the other, so
        // a width kept from the previous row would show here.
        QVERIFY(first->width() >= first->fontMetrics().horizontalAdvance(first->text()));

        // The name ends before the strip: no ink in the gap left of it, ink further left.
        // Through the page, which paints the side bar's background under the list.
        const QImage picture = f.page->grab(QRect(list->viewport()->mapTo(f.page, QPoint()), list->viewport()->size()))
                                   .toImage()
                                   .convertToFormat(QImage::Format_RGB32);
        // The picture is in device pixels, the widgets in logical ones, so positions are scaled.
        // With a ratio of 2, a strip at x 150 starts at column 300 and the gap checked runs from
        // 288 up to 300. The picture begins at the viewport's corner, so no offset is added.
        const qreal dpr = picture.devicePixelRatio();
        const int left = int(strip->x() * dpr);
        const int top = int(row.top() * dpr), bottom = int((row.top() + 34) * dpr);
        // Finding ink first proves that a name was drawn at all; without it, a blank row would
        // pass the gap check. The two pixels between the ranges may hold ink or not.
        QVERIFY(inkBetween(picture, top, bottom, int(90 * dpr), left - int(8 * dpr)));
        QVERIFY(!inkBetween(picture, top, bottom, left - int(6 * dpr), left));
    }

    // A press beside the buttons opens the row; nothing is pinned or deleted.
    const QPoint beside(strip->buttons().at(0)->geometry().center().x(), 4);
    QTest::mouseClick(strip, Qt::LeftButton, {}, beside);
    QTRY_COMPARE(f.conversations->state().selectedConversationId, std::optional<qint64>(1));
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() - 3, strip->height() / 2));
    // Gives a wrongly sent request time to reach the service before the counts of zero are read.
    QTest::qWait(50);
    QCOMPARE(m_fake->count("POST", api("/personality/user-avatar/conversation/pin")), 0);
    QCOMPARE(m_fake->count("POST", api("/personality/conversation/delete")), 0);
    QCOMPARE(f.rows(), 2);
}

// No control of the frame or its settings dialog that Tab reaches is without a name; the
// icon-only ones tell it on hover too.
void MainPageTest::everyStopHasAName()
{
    Frame f(AuthStatus::authenticated);
    QTRY_COMPARE(f.rows(), 3);
    QStringList unnamed = testing_support::unnamedTabStops(&f.window);
    // The names are joined into the failure message, so a failing run tells which controls lack
    // one.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    for (QWidget *icon : {f.page->userWidget()->moreButton(), f.page->userWidget()->avatarButton(),
                          static_cast<QWidget *>(f.page->searchBar()->addButton())})
        QVERIFY2(!icon->toolTip().isEmpty(), qPrintable(icon->accessibleName()));

    QTest::mouseClick(f.page->userWidget()->moreButton(), Qt::LeftButton);
    QTRY_VERIFY(f.window.findChild<SettingPage *>());
    auto *settings = f.window.findChild<SettingPage *>();
    QTRY_VERIFY(settings->isVisible());
    unnamed = testing_support::unnamedTabStops(settings);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    // The search covers the whole window, not just the settings page. The flag is needed because
    // the loop would pass without a single check if no visible close button matched.
    bool closeFound = false;
    for (QAbstractButton *b : f.window.findChildren<QAbstractButton *>()) {
        if (b->isVisible() && b->accessibleName() == QStringLiteral("关闭") && b->text().isEmpty()) {
            closeFound = true;
            QVERIFY(!b->toolTip().isEmpty());
        }
    }
    QVERIFY(closeFound);
    closeDialogs(f.window);
}

void MainPageTest::signedOutOpensLoginDialog()
{
    Frame f(AuthStatus::unauthenticated);
    // Checked without a wait: the page was built signed out and has to show it from the start.
    QVERIFY(f.page->conversationBar()->showsLoggedOut());
    QCOMPARE(f.page->userWidget()->displayedName(), QStringLiteral("未登录"));

    // The add button, the picture and the name all open the login screen.
    for (QWidget *control : {f.page->searchBar()->addButton(), f.page->userWidget()->avatarButton(),
                             f.page->userWidget()->nameButton()}) {
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        QTRY_VERIFY(f.dialog());
        QCOMPARE(f.dialog()->box()->size(), QSize(824, 560));
        // The title is checked just when a placeholder stands in for the login page. With another
        // page the cast gives null and the size alone is compared.
        if (auto *placeholder = qobject_cast<PlaceholderPage *>(f.dialog()->page()))
            QCOMPARE(placeholder->title(), QStringLiteral("登录"));
        closeDialogs(f.window);
        QVERIFY(!f.dialog());
    }

    // The more icon opens the settings also when signed out: help and terms only.
    QTest::mouseClick(f.page->userWidget()->moreButton(), Qt::LeftButton);
    QTRY_VERIFY(f.window.findChild<SettingPage *>());
    auto *settings = f.window.findChild<SettingPage *>();
    // Two entries here against eight in settingsSidebarByLoginState, which opens the same page
    // signed in.
    QCOMPARE(settings->entryButtons().size(), 2);
    QVERIFY(!settings->logoutButton());
    QCOMPARE(settings->sidebar()->state().selectedItem, SettingMenuItem::help);
    closeDialogs(f.window);
}

void MainPageTest::signInAndOutReloadAndClear()
{
    Frame f(AuthStatus::initial);
    // The first frame asks for the list once.
    QTRY_COMPARE(m_fake->count("POST", pagePath()), 1);
    // From the initial state to signed out: nothing.
    f.auth.emit(AuthState::unauthenticated());
    // A fixed wait, as the count is expected to stay at 1 and a polling check would succeed at
    // once.
    QTest::qWait(50);
    QCOMPARE(m_fake->count("POST", pagePath()), 1);
    QVERIFY(f.page->conversationBar()->showsLoggedOut());

    f.signIn();
    // The second request comes from the change to signed in, and the rows prove that its reply was
    // used.
    QTRY_COMPARE(m_fake->count("POST", pagePath()), 2);
    QTRY_COMPARE(f.rows(), 3);
    QCOMPARE(f.page->userWidget()->displayedName(), QStringLiteral("小镜"));
    // Selects a row so that the sign-out below has a selection and a chat pane to clear, not just
    // the list.
    f.click(0);

    // Searching stops paging.
    QVERIFY(!f.page->conversationBar()->showsLoggedOut());
    f.page->searchBar()->field()->setText(QStringLiteral("A2"));
    QCOMPARE(f.conversations->state().searchKeyword, QStringLiteral("A2"));
    // Filtered at once from the rows already loaded, with no wait for the service.
    QCOMPARE(f.rows(), 1);

    f.auth.emit(AuthState::unauthenticated());
    // Rows, selection and pane must be gone as soon as the signed-out state is emitted, hence no
    // waits. The request count is expected to stay at 2, so neither the search nor the sign-out
    // asks for the list.
    QVERIFY(f.conversations->state().conversations.isEmpty());
    QVERIFY(!f.conversations->state().selectedConversationId);
    QCOMPARE(f.page->paneKey(), QStringLiteral("empty"));
    QCOMPARE(m_fake->count("POST", pagePath()), 2);
}

// A chat opened from a history hit or from a world card goes with the account that opened
// it, and the next account starts on the empty pane.
void MainPageTest::signOutClosesChatsOpenedFromElsewhere()
{
    struct Case {
        const char *name;
        const char *code;
        std::optional<QString> session;
        const char *key;
    };
    // A2 has a row, but its session s-hit is not the row's, so the key comes from the session. NEW
    // has no row and no session, so the key comes from the code. Both are held as a temporary
    // conversation, which clearing the rows alone would not remove.
    const Case cases[] = {{"history hit", "A2", QStringLiteral("s-hit"), "chat_s-hit"},
                          {"world card", "NEW", std::nullopt, "chat_NEW"}};
    for (const Case &c : cases) {
        Frame f(AuthStatus::authenticated);
        QTRY_COMPARE(f.rows(), 3);
        auto wanted = std::make_shared<UserAvatarConversationResponse>();
        wanted->avatarCode = QString::fromLatin1(c.code);
        wanted->lastSessionId = c.session;
        f.bus.emit(std::make_shared<SwitchToConversationEvent>(wanted));
        QTRY_COMPARE(f.page->paneKey(), QString::fromLatin1(c.key));
        // Read after the chat has opened and not assumed to be 1, because built is not emptied
        // between the two cases.
        const qsizetype builtBefore = built.chats.size();

        f.auth.emit(AuthState::unauthenticated());
        QVERIFY2(!f.conversations->state().selectedTempConversation, c.name);
        QCOMPARE(f.page->paneKey(), QStringLiteral("empty"));

        // Another nickname and another token make this a different account from the one signIn
        // uses.
        UserInfo other;
        other.nickname = QStringLiteral("另一位");
        other.phone = QStringLiteral("13900000000");
        f.auth.emit(AuthState::authenticated(QStringLiteral("token-2"), other));
        // Waits for the new account's list, so the pane is checked after the reload, when an old
        // selection could have come back.
        QTRY_COMPARE(f.rows(), 3);
        QCOMPARE(f.page->paneKey(), QStringLiteral("empty"));
        QCOMPARE(built.chats.size(), builtBefore);
    }
}

void MainPageTest::groupCreationSelectsNewGroup()
{
    Frame f(AuthStatus::authenticated);
    QTRY_COMPARE(f.rows(), 3);
    QJsonObject group = row(12, "G", "50", false, 2);
    group.insert(QStringLiteral("groupId"), QStringLiteral("G12"));
    // Set after the first three rows have loaded, so the refresh in the loop brings the new list:
    // A1 with id 1 and the group with id 12.
    m_fake->route("POST", pagePath(), page({row(1, "A1", "300"), group}));

    // What the picker answers and the conversation id that must then be selected; no value means
    // that nothing may be selected.
    struct Case {
        QVariant answer;
        std::optional<qint64> selected;
    };
    // A group id that is listed, one that is not (the first row), and a closed picker.
    for (const Case &c : {Case{QStringLiteral("G12"), 12}, Case{QStringLiteral("G99"), 1}, Case{QVariant(), std::nullopt}}) {
        // Clears what the case before it selected. Without this, id 1 from the G99 case would
        // still be selected when the closed picker is tested.
        f.conversations->cleanAll();
        QVERIFY(frametest::finish(f.conversations->refreshConversations()));
        // Read after the refresh, so that the refresh is not taken for the request the picker
        // causes.
        const int requests = m_fake->count("POST", pagePath());
        QTest::mouseClick(f.page->searchBar()->addButton(), Qt::LeftButton);
        QTRY_VERIFY(f.dialog());
        QCOMPARE(f.dialog()->box()->size(), QSize(400, 560));
        // Closes the dialog with the answer, as a choice in the picker would. An invalid QVariant
        // stands for closing it without one.
        PageDialog::pop(f.dialog()->page(), c.answer);
        if (c.selected) {
            // G12 is found by its group id and gives id 12 and the key chat_12. G99 is not in the
            // list, so the first row, id 1, is taken. Either way the list is asked for once more.
            QTRY_COMPARE(f.conversations->state().selectedConversationId, c.selected);
            QCOMPARE(m_fake->count("POST", pagePath()), requests + 1);
            QCOMPARE(f.page->paneKey(), QStringLiteral("chat_%1").arg(*c.selected));
        } else {
            QTest::qWait(50);
            QVERIFY(!f.conversations->state().selectedConversationId);
            QCOMPARE(m_fake->count("POST", pagePath()), requests);
        }
    }
}

void MainPageTest::newerVersionOpensDialog()
{
    // Must come before the Frame, as the page asks for the version when it starts. The forced
    // update is what makes the dialog refuse to be dismissed.
    m_fake->route("GET", api("/pc-version/latest"),
                  Response::envelope(QJsonObject{{QStringLiteral("versionValue"), 101},
                                                 {QStringLiteral("version"), QStringLiteral("1.2.0")},
                                                 {QStringLiteral("forceUpdate"), true}}));
    Frame f(AuthStatus::authenticated);
    QTRY_VERIFY(f.window.findChild<VersionUpdateDialog *>());
    QVERIFY(!f.dialog()->isDismissible());
    QCOMPARE(f.dialog()->box()->size(), QSize(391, 380));
    QCOMPARE(f.window.findChildren<VersionUpdateDialog *>().size(), 1);

    // The picture: an empty list of avatars invites to create one, a list opens the avatar page.
    closeDialogs(f.window);
    m_fake->route("GET", api("/personality/user-avatar/list"), Response::envelope(QJsonArray{}));
    QTest::mouseClick(f.page->userWidget()->avatarButton(), Qt::LeftButton);
    QTRY_VERIFY(f.window.findChild<EmptyAvatarDialog *>());
    // The counter belongs to the avatar page hook; zero shows that the invitation came in place of
    // that page and not along with it.
    QCOMPARE(built.avatarPages, 0);
    closeDialogs(f.window);
}

void MainPageTest::settingsSidebarByLoginState()
{
    Frame f(AuthStatus::authenticated);
    QTest::mouseClick(f.page->userWidget()->moreButton(), Qt::LeftButton);
    QTRY_VERIFY(f.window.findChild<SettingPage *>());
    auto *settings = f.window.findChild<SettingPage *>();
    QCOMPARE(f.dialog()->box()->size(), QSize(824, 560));
    QCOMPARE(settings->entryButtons().size(), 8);
    QVERIFY(settings->logoutButton());
    QCOMPARE(settings->sidebar()->state().selectedItem, SettingMenuItem::profile);

    // Selecting the item that is already selected must not announce a change, so the spy has to
    // stay empty.
    QSignalSpy changed(settings->sidebar(), &StateHolder::changed);
    settings->sidebar()->selectMenuItem(SettingMenuItem::profile);
    QCOMPARE(changed.size(), 0);
    // Turns on the debug messages that the two ignoreMessage calls wait for. Qt Test fails a test
    // when a message announced that way does not arrive.
    QLoggingCategory::setFilterRules(QStringLiteral("mirelo.trace.debug=true"));
    {
        // In force before the help entry is clicked, so the page gets a fake view that records
        // what it was asked to load. The list must hold the help address once and nothing else.
        FakeWebViewScope fakes;
        QTest::ignoreMessage(QtDebugMsg, "选中菜单项变化: SettingMenuItem.help");
        QTest::mouseClick(settings->entryButtons().at(6), Qt::LeftButton);
        QCOMPARE(settings->sidebar()->state().selectedItem, SettingMenuItem::help);
        QVERIFY(qobject_cast<ui::CustomDesktopWebViewPage *>(settings->content()));
        QVERIFY(SettingPage::helpUrl().endsWith(QStringLiteral("/docs")));
        QCOMPARE(fakes.last()->loaded, QStringList{SettingPage::helpUrl()});
    }

    // Signed out while open: the entries follow at once, the selection stays.
    if (!serviceLocator().isRegistered<BillingRepository>())
        serviceLocator().registerLazySingleton<BillingRepository>([]() -> std::shared_ptr<BillingRepository> {
            return std::make_shared<BillingRepositoryImpl>(std::make_shared<HttpClient>(QStringLiteral("http://127.0.0.1:9")));
        });
    QTest::ignoreMessage(QtDebugMsg, "选中菜单项变化: SettingMenuItem.orders");
    settings->sidebar()->selectMenuItem(SettingMenuItem::orders);
    // Restores the default rules once the second message has been seen, so the rest of the run is
    // not left with trace output on.
    QLoggingCategory::setFilterRules(QString());
    // Orders is no longer among the two entries left, yet it must stay the selected item: signing
    // out changes the entries and not the selection.
    f.auth.emit(AuthState::unauthenticated());
    QCOMPARE(settings->entryButtons().size(), 2);
    QVERIFY(!settings->logoutButton());
    QCOMPARE(settings->sidebar()->state().selectedItem, SettingMenuItem::orders);
    closeDialogs(f.window);

    // Logout: the confirmation, then the settings close once the logout is done.
    f.signIn();
    QTest::mouseClick(f.page->userWidget()->moreButton(), Qt::LeftButton);
    QTRY_VERIFY(f.window.findChild<SettingPage *>());
    // Fetched again, because the earlier page went away with its dialog and the old pointer must
    // not be used.
    settings = f.window.findChild<SettingPage *>();
    QTest::mouseClick(settings->logoutButton(), Qt::LeftButton);
    // The confirm button is found by its object name, as it belongs to a separate dialog and not
    // to the settings page.
    QTRY_VERIFY(f.window.findChild<QPushButton *>(QStringLiteral("confirmOk")));
    QTest::mouseClick(f.window.findChild<QPushButton *>(QStringLiteral("confirmOk")), Qt::LeftButton);
    // The logout ends some time after the click, so the auth state is awaited first and the
    // closing of the settings after it.
    QTRY_COMPARE(f.auth.state().status, AuthStatus::unauthenticated);
    QTRY_VERIFY(!f.window.findChild<SettingPage *>());
    QVERIFY(f.page->conversationBar()->showsLoggedOut());
}
