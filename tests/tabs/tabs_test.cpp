// The phone frame: the tab state against the fake service and a real bus, and the
// screen offscreen (pages built once, the badge, the double back press, the poem card).
#include "app/core/config/app_settings.h"
#include "app/core/managers/event_bus.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/soul_repository.h"
#include "app/presentation/poem/daily_poem_widget.h"
#include "app/presentation/tabs/bottom_app_bar_view.h"
#include "app/presentation/tabs/lazy_stack.h"
#include "app/presentation/tabs/main_screen.h"
#include "app/presentation/tabs/tab_cubit.h"
#include "app/routes/system_back.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/snack_bar.h"
#include "fakeservice/fake_service.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace app;
using fakeservice::Request;
using fakeservice::Response;

namespace {

QString unreadPath() { return QStringLiteral("/api/v2/personality/conversation/unread-count"); }
QString todayPath() { return QStringLiteral("/api/v2/soul/daily-poem/today"); }
QString clickPath() { return QStringLiteral("/api/v2/soul/daily-poem/update-click-status"); }

// avatarChangeFetchesThePoemOnce looks for the id 7, and poemCardCoversTheScreenUntilClosed
// expects the false isClicked to have turned true once the card is closed.
QJsonObject unseenPoem(const QString &url = QStringLiteral("/files/p.png"))
{
    return {{QStringLiteral("id"), 7}, {QStringLiteral("poem"), QStringLiteral("远方的路")},
            {QStringLiteral("imageUrl"), url}, {QStringLiteral("isClicked"), false}};
}

// The raw event goes straight into an AppEventPtr, so callers pass a fresh `new` and keep no
// pointer to it.
void post(EventBus &bus, AppEvent *event) { bus.emit(AppEventPtr(event)); }

// A click where the user would press: on whatever the bar shows at that point.
void tapBar(BottomAppBarView *bar, QPoint at)
{
    // childAt() gives null where no visible child lies. QVERIFY then marks the test failed but
    // returns from this helper only, so the calling test goes on to its next line.
    QWidget *target = bar->childAt(at);
    QVERIFY(target);
    // mouseClick() takes a position in the target's own coordinates, so the point given in the
    // bar's is mapped first.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(bar, at));
}

// Four pages that cost nothing: the placeholders with a bare page for the messages tab.
std::vector<LazyStack::Builder> cheapPages()
{
    std::vector<LazyStack::Builder> pages = TabPages::placeholders();
    // Inserting at index 2 moves the later placeholders up by one. placeholders() has to hold at
    // least two entries, or `begin() + 2` would lie past the end.
    pages.insert(pages.begin() + 2, []() -> QWidget * { return new QWidget; });
    return pages;
}

}  // namespace

// One fake service runs for the whole class, while its routes, its request log and the bus are
// renewed for each test and each data row. A test builds its own TabCubit on that bus, changes
// what the service answers or posts an event, then compares the published state with the requests
// logged.
class TabsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_fake = std::make_unique<fakeservice::FakeService>();
        QVERIFY(m_fake->start());
        // The address is known only once the service has started, and it goes into the environment
        // before the settings are reloaded. Holders made later then send their requests to the
        // fake.
        qputenv("MIRELO_SERVICE_URL", m_fake->baseUrl().toString().toUtf8());
        AppSettings::reload();
    }
    void init()
    {
        // Some tests replace a route with a failing or slow one. Clearing the routes and the log
        // here keeps that from the next test and lets its request counts start at zero.
        m_fake->clearRoutes();
        m_fake->clearLog();
        m_count = 5;
        // The handler reads m_count when a request comes in, not when the route is set. A test
        // therefore changes m_count first and then posts the event that makes the holder ask
        // again.
        m_fake->route("GET", unreadPath(), [this](const Request &) { return Response::envelope(m_count); });
        m_fake->route("POST", clickPath(), Response::envelope(QJsonValue::Null));
        m_fake->route("POST", todayPath(), Response::envelope(unseenPoem()));
        // A bus replays its newest event to later subscribers, so a bus shared between tests would
        // hand one test's last event to the next test's holder.
        m_bus = std::make_unique<EventBus>();
    }
    // The holders have only a raw pointer to the bus. They are locals of the test functions and so
    // are gone by the time this runs.
    void cleanup() { m_bus.reset(); }

    void countFollowsTheBus();
    void signInBeforeTheHolderAsksTwice();
    void failedCountKeepsTheLastOne();
    void snackBarLivesInOneState();
    void avatarChangeFetchesThePoemOnce();
    void closedHolderIgnoresTheBus();

    void pagesAreBuiltOnFirstShowAndKept();
    void lazyStackSlots();
    void tapOnTheSelectedTabPublishesNothing();
    void badgeShowsTheCount_data();
    void badgeShowsTheCount();
    void doubleBackExitsWithinTwoSeconds_data();
    void doubleBackExitsWithinTwoSeconds();
    void snackBarStaysUntilTheNextState();
    void poemCardCoversTheScreenUntilClosed();
    void poemCardHoldsTheKeys_data();
    void poemCardHoldsTheKeys();
    void backUnderALayerArmsNothing();

private:
    std::unique_ptr<TabCubit> makeCubit()
    {
        return std::make_unique<TabCubit>(std::make_shared<PersonalityUserAvatarRepositoryImpl>(),
                                          std::make_shared<SoulRepositoryImpl>(), m_bus.get());
    }
    // Counts requests the service has received since init(), whether or not their answers have
    // reached the holder yet. Tests that need the answer wait on the state as well.
    qsizetype unreadRequests() const { return m_fake->requests("GET", unreadPath()).size(); }

    std::unique_ptr<fakeservice::FakeService> m_fake;
    std::unique_ptr<EventBus> m_bus;
    int m_count = 0;
};

void TabsTest::countFollowsTheBus()
{
    auto cubit = makeCubit();
    // Creating the holder is enough to make it ask once; no event has been posted yet.
    QTRY_COMPARE(cubit->state().unreadCount, qint64(5));
    QCOMPARE(unreadRequests(), 1);

    m_count = 8;
    post(*m_bus, new UnreadCountClearedEvent);
    QTRY_COMPARE(cubit->state().unreadCount, qint64(8));
    QCOMPARE(unreadRequests(), 2);

    // Signed out: zero at once, without asking.
    post(*m_bus, new AuthStateChangedEvent(false));
    QTRY_COMPARE(cubit->state().unreadCount, qint64(0));
    // A request sent by mistake would need a moment to arrive, so the count is compared after a
    // pause. Without it the check could pass too early.
    QTest::qWait(50);
    QCOMPARE(unreadRequests(), 2);

    m_count = 120;
    post(*m_bus, new AuthStateChangedEvent(true));
    QTRY_COMPARE(cubit->state().unreadCount, qint64(120));
    // The third request belongs to the sign-in. The sign-out before it added none, so the count
    // goes 1, 2, 2, 3 over the four steps.
    QCOMPARE(unreadRequests(), 3);

    // Events of no interest change nothing.
    QSignalSpy changed(cubit.get(), &StateHolder::changed);
    post(*m_bus, new RefreshMyAvatarsEvent);
    post(*m_bus, new ChatScreenPoppedEvent(QStringLiteral("A1")));
    QTest::qWait(50);
    QCOMPARE(unreadRequests(), 3);
    QCOMPARE(changed.size(), 0);
}

void TabsTest::signInBeforeTheHolderAsksTwice()
{
    post(*m_bus, new AuthStateChangedEvent(true));
    // Lets the event loop run while no holder exists, so what the holder gets afterwards is the
    // bus's replay and not a delivery still waiting.
    QTest::qWait(10);
    auto cubit = makeCubit();
    // One request comes from creating the holder and one from the sign-in replayed to it.
    QTRY_COMPARE(unreadRequests(), 2);
    // The service has counted the second request; its answer may still be on its way.
    QTRY_COMPARE(cubit->state().unreadCount, qint64(5));
}

void TabsTest::failedCountKeepsTheLastOne()
{
    auto cubit = makeCubit();
    QTRY_COMPARE(cubit->state().unreadCount, qint64(5));
    m_fake->route("GET", unreadPath(), Response::envelope(QJsonValue::Null, 500));
    // The spy starts after the first count has settled, so its arrival isn't taken for a change
    // caused by the failure.
    QSignalSpy changed(cubit.get(), &StateHolder::changed);
    post(*m_bus, new UnreadCountClearedEvent);
    // Shows that the holder did ask again. An unchanged 5 alone would also be seen if the event
    // had been ignored.
    QTRY_COMPARE(unreadRequests(), 2);
    QTest::qWait(50);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(cubit->state().unreadCount, qint64(5));
}

void TabsTest::snackBarLivesInOneState()
{
    auto cubit = makeCubit();
    QTRY_COMPARE(cubit->state().unreadCount, qint64(5));
    QSignalSpy changed(cubit.get(), &StateHolder::changed);
    cubit->showSnackBar(SnackBarConfig(QStringLiteral("m"), QString(), [] {}));
    QVERIFY(cubit->state().config);
    // The same texts again are a new request, so the bar shows again.
    cubit->showSnackBar(SnackBarConfig(QStringLiteral("m"), QString(), [] {}));
    // Two calls with equal texts give two signals. The move to tab 3 below makes the third and
    // drops the config, and choosing tab 3 again adds none, so the total stays at 3.
    QCOMPARE(changed.size(), 2);
    cubit->setIndex(3);
    QCOMPARE(cubit->state().index, 3);
    QVERIFY(!cubit->state().config);
    cubit->setIndex(3);
    QCOMPARE(changed.size(), 3);
}

void TabsTest::avatarChangeFetchesThePoemOnce()
{
    auto cubit = makeCubit();
    // An empty avatar code must not lead to a poem request, nor use up the single fetch that the
    // next event needs.
    post(*m_bus, new CurrentAvatarChangedEvent(QString()));
    QTest::qWait(50);
    QCOMPARE(m_fake->requests("POST", todayPath()).size(), 0);

    post(*m_bus, new CurrentAvatarChangedEvent(QStringLiteral("A1")));
    QTRY_VERIFY(cubit->state().hasFetchedTodayPoem);
    QCOMPARE(m_fake->requests("POST", todayPath()).first().json().toObject().value(QStringLiteral("avatarCode")).toString(),
             QStringLiteral("A1"));
    QCOMPARE(cubit->state().dailyPoem->id, 7);
    QVERIFY(cubit->state().showDailyPoem);
    QVERIFY(cubit->state().poemCardVisible());

    // A different avatar doesn't fetch again either: once hasFetchedTodayPoem is set, the count of
    // poem requests stays at 1.
    post(*m_bus, new CurrentAvatarChangedEvent(QStringLiteral("A2")));
    QTest::qWait(50);
    QCOMPARE(m_fake->requests("POST", todayPath()).size(), 1);
}

void TabsTest::closedHolderIgnoresTheBus()
{
    auto cubit = makeCubit();
    QTRY_COMPARE(unreadRequests(), 1);
    // The service has logged the first request, but its answer may be on the way. The pause lets
    // it land before close(), so the test deals with later events only.
    QTest::qWait(20);
    cubit->close();
    post(*m_bus, new UnreadCountClearedEvent);
    post(*m_bus, new CurrentAvatarChangedEvent(QStringLiteral("A1")));
    QTest::qWait(50);
    QCOMPARE(unreadRequests(), 1);
    QCOMPARE(m_fake->requests("POST", todayPath()).size(), 0);
}

void TabsTest::pagesAreBuiltOnFirstShowAndKept()
{
    auto cubit = makeCubit();
    // One counter for each page. The builders hold it by reference, so it is declared before the
    // screen and outlives it.
    std::vector<int> builds(4, 0);
    MainScreenOptions options;
    for (int i = 0; i < 4; ++i) {
        options.pages.push_back([&builds, i]() -> QWidget * {
            ++builds[size_t(i)];
            return new QLabel(QString::number(i));
        });
    }
    MainScreen screen(cubit.get(), std::move(options));
    screen.resize(390, 844);
    screen.show();
    // Only the selected page is built by the time the screen shows; the other three counters stay
    // at zero until their tabs are tapped.
    QCOMPARE(builds, (std::vector<int>{1, 0, 0, 0}));
    QWidget *home = screen.pages()->page(0);

    BottomAppBarView *bar = screen.bottomBar();
    QCOMPARE(bar->geometry(), QRect(0, 844 - 56, 390, 56));
    QCOMPARE(screen.pages()->geometry(), QRect(0, 0, 390, 844 - 56));
    // The whole item area is tappable, not only the icon.
    tapBar(bar, bar->itemRect(2).topLeft() + QPoint(2, 2));
    QCOMPARE(cubit->state().index, 2);
    QCOMPARE(builds, (std::vector<int>{1, 0, 1, 0}));
    QVERIFY(!home->isVisible());
    QVERIFY(screen.pages()->page(2)->isVisible());

    tapBar(bar, bar->itemRect(0).center());
    // Going back to tab 0 raises no counter, and the same pointer as before comes back below:
    // pages are hidden when left, not destroyed.
    QCOMPARE(builds, (std::vector<int>{1, 0, 1, 0}));
    QCOMPARE(screen.pages()->page(0), home);
    QVERIFY(home->isVisible());
    QVERIFY(!screen.pages()->page(2)->isVisible());
    testing_support::grabToPng(&screen, QStringLiteral("tabs_home"));
}

void TabsTest::lazyStackSlots()
{
    int built = 0;
    auto builder = [&built]() -> QWidget * {
        ++built;
        return new QWidget;
    };
    // Index 5 with two builders is allowed and just selects no page; the first build happens when
    // index 1 is chosen.
    LazyStack stack(5, {builder, builder});
    QCOMPARE(built, 0);  // outside the builders: no page
    stack.setIndex(1);
    QCOMPARE(built, 1);
    // A QPointer turns null when its widget is deleted, which lets the check further down see that
    // the old page is really gone as soon as setBuilders() returns.
    QPointer<QWidget> first = stack.page(1);
    stack.setBuilders({builder, builder});
    QCOMPARE(stack.page(1), first.data());  // same count: slots kept
    stack.setBuilders({builder, builder, builder});
    QVERIFY(!first);  // a new count empties every slot, then builds the selected one
    QCOMPARE(built, 2);
    QVERIFY(stack.page(1) && !stack.page(0) && !stack.page(2));
}

void TabsTest::tapOnTheSelectedTabPublishesNothing()
{
    auto cubit = makeCubit();
    // The count's arrival publishes a state. Waiting for it here keeps it from dropping the snack
    // bar or being counted by the spy later on.
    QTRY_COMPARE(cubit->state().unreadCount, qint64(5));
    MainScreenOptions options;
    options.pages = cheapPages();
    MainScreen screen(cubit.get(), std::move(options));
    screen.resize(390, 844);
    screen.show();
    screen.handleBackPress();  // a pending snack bar would be dropped by any publish
    QVERIFY(cubit->state().config);
    QSignalSpy changed(cubit.get(), &StateHolder::changed);
    // Tab 0 has been selected since the start, so this tap asks for nothing new.
    tapBar(screen.bottomBar(), screen.bottomBar()->itemRect(0).center());
    QCOMPARE(changed.size(), 0);
    QVERIFY(cubit->state().config);
}

void TabsTest::badgeShowsTheCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("badge");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("one") << 1 << QStringLiteral("1");
    QTest::newRow("99") << 99 << QStringLiteral("99");
    // The cap begins here: 99 is still written out, while 100 and anything larger in the table
    // read "99+".
    QTest::newRow("100") << 100 << QStringLiteral("99+");
    QTest::newRow("large") << 123456 << QStringLiteral("99+");
}

void TabsTest::badgeShowsTheCount()
{
    QFETCH(int, count);
    QFETCH(QString, badge);
    m_count = count;
    auto cubit = makeCubit();
    MainScreenOptions options;
    options.pages = cheapPages();
    MainScreen screen(cubit.get(), std::move(options));
    screen.resize(390, 844);
    // The count comes from the service after the screen is built, so the badge is waited for.
    QTRY_COMPARE(screen.bottomBar()->itemBadge(2), badge);
    for (int i : {0, 1, 3})
        QCOMPARE(screen.bottomBar()->itemBadge(i), QString());
    if (count == 100)
        testing_support::grabToPng(&screen, QStringLiteral("tabs_badge_99plus"));
}

void TabsTest::doubleBackExitsWithinTwoSeconds_data()
{
    QTest::addColumn<qint64>("gapUs");
    QTest::addColumn<bool>("exits");
    QTest::newRow("at once") << qint64(0) << true;
    // The window includes its end: a gap of 2'000'000 us still exits, and one microsecond more
    // does not.
    QTest::newRow("exactly 2 s") << qint64(2'000'000) << true;
    QTest::newRow("2 s and 1 us") << qint64(2'000'001) << false;
    QTest::newRow("much later") << qint64(60'000'000) << false;
}

void TabsTest::doubleBackExitsWithinTwoSeconds()
{
    QFETCH(qint64, gapUs);
    QFETCH(bool, exits);
    auto cubit = makeCubit();
    // The screen reads this variable as its clock, so time moves only when the test adds to it and
    // the long gaps cost no waiting. It is captured by reference and must outlive the screen.
    qint64 now = 10'000'000;
    int exitsSeen = 0;
    MainScreenOptions options;
    options.pages = cheapPages();
    options.clockUs = [&now] { return now; };
    options.onExit = [&exitsSeen] { ++exitsSeen; };
    MainScreen screen(cubit.get(), std::move(options));
    screen.resize(390, 844);
    screen.show();

    // The first press after opening always refuses, with the hint.
    QVERIFY(!screen.handleBackPress());
    QCOMPARE(exitsSeen, 0);
    QVERIFY(cubit->state().config);
    QCOMPARE(cubit->state().config->message, QStringLiteral("再按一次退出应用"));

    now += gapUs;
    QCOMPARE(screen.handleBackPress(), exits);
    QCOMPARE(exitsSeen, exits ? 1 : 0);
    // With a gap of 2'000'001 the refused press falls at 12'000'001 and the Esc below at
    // 14'000'000. That is 1'999'999 after the refused press, so it exits. Measured from the first
    // press it would be 4'000'000, far too late.
    if (!exits) {
        // A refused press starts a new window from its own time.
        now += 1'999'999;
        QTest::keyClick(&screen, Qt::Key_Escape);
        QCOMPARE(exitsSeen, 1);
    }
}

void TabsTest::snackBarStaysUntilTheNextState()
{
    auto cubit = makeCubit();
    // The count's arrival would take the snack bar away, so it has to be in before the back press.
    QTRY_COMPARE(cubit->state().unreadCount, qint64(5));
    qint64 now = 10'000'000;
    MainScreenOptions options;
    options.pages = cheapPages();
    options.clockUs = [&now] { return now; };
    options.onExit = [] {};
    MainScreen screen(cubit.get(), std::move(options));
    screen.resize(390, 844);
    screen.show();
    const QString hint = QStringLiteral("再按一次退出应用");
    QVERIFY(!screen.handleBackPress());
    ui::SnackBar *bar = ui::SnackBar::of(&screen);
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->text(), hint);
    QVERIFY(bar->actionButton() == nullptr);
    // Floating 20 from either side and 100 above the bottom, under the bottom bar.
    QCOMPARE(bar->geometry().left(), 20);
    // QRect's right() and bottom() name the last pixel inside, one less than left plus width or
    // top plus height: 369 here and 743 below.
    QCOMPARE(bar->geometry().right(), 390 - 20 - 1);
    QCOMPARE(bar->geometry().bottom(), 844 - 100 - 1);
    // Siblings are painted in the order of children(), so an earlier place in the list means lying
    // underneath.
    QVERIFY(screen.children().indexOf(bar) < screen.children().indexOf(screen.bottomBar()));
    testing_support::grabToPng(&screen, QStringLiteral("tabs_snack_bar"));
    // It lasts as long as a second press exits (its promise), and the next state of the holder
    // takes it away sooner.
    QCOMPARE(bar->options().duration.count() * 1000, MainScreen::kExitWindowUs);

    m_count = 9;
    post(*m_bus, new UnreadCountClearedEvent);
    // Seeing 9 proves the new state is out; the bar's removal may follow a little later and is
    // waited for separately. `bar` isn't used again, as its widget may be gone by then.
    QTRY_COMPARE(cubit->state().unreadCount, qint64(9));
    QTRY_VERIFY(!ui::SnackBar::of(&screen));
    // Puts the next press 3 s after the first, outside the window, so it shows the hint again and
    // doesn't exit. This clock stands still afterwards, and the bar's own timeout runs on real
    // time.
    now += 3'000'000;
    QVERIFY(!screen.handleBackPress());
    QVERIFY(ui::SnackBar::of(&screen));
    // With no state after it, it goes by itself, uncovering what lies under it.
    QTRY_VERIFY_WITH_TIMEOUT(!ui::SnackBar::of(&screen), 5000);
}

void TabsTest::poemCardCoversTheScreenUntilClosed()
{
    auto cubit = makeCubit();
    MainScreenOptions options;
    options.pages = cheapPages();
    MainScreen screen(cubit.get(), std::move(options));
    screen.resize(390, 844);
    screen.show();
    QVERIFY(!screen.poemCard());

    // A delay of 150 ms leaves a gap to look into: 50 ms after the click the card must still be
    // there, and it may go only once the answer has come.
    Response slow = Response::envelope(QJsonValue::Null);
    slow.delayMs = 150;
    m_fake->route("POST", clickPath(), slow);
    post(*m_bus, new CurrentAvatarChangedEvent(QStringLiteral("A1")));
    QTRY_VERIFY(screen.poemCard());
    // The card takes the full height, bottom bar included, unlike the pages, which end 56 above
    // the bottom.
    QCOMPARE(screen.poemCard()->geometry(), screen.rect());
    QVERIFY(screen.poemCard()->hasPicture());

    screen.poemCard()->closeButton()->click();
    QTest::qWait(50);
    QVERIFY(screen.poemCard());  // stays until the report has been answered
    QTRY_VERIFY(!screen.poemCard());
    QCOMPARE(m_fake->requests("POST", clickPath()).size(), 1);
    QVERIFY(cubit->state().dailyPoem->isClicked);
}

void TabsTest::poemCardHoldsTheKeys_data()
{
    QTest::addColumn<QString>("press");
    for (const char *press : {"Return", "Space", "Esc", "Alt+Left", "the mouse's back button"})
        QTest::newRow(press) << QString::fromLatin1(press);
}

// The card is the screen's one layer: its "✕" has the keyboard, Tab stays on it with the
// ring, and its press, Esc and the phone's system back close it without the exit hint
// arming beneath; afterwards the back is the tabs' own again.
void TabsTest::poemCardHoldsTheKeys()
{
    QFETCH(QString, press);
    auto cubit = makeCubit();
    int exits = 0;
    MainScreenOptions options;
    options.pages = cheapPages();
    options.onExit = [&exits] { ++exits; };
    QWidget window;
    window.resize(390, 844);
    // The window owns the screen. It is declared after the holder and so destroyed first, taking
    // the screen with it while the holder still lives.
    auto *screen = new MainScreen(cubit.get(), std::move(options), &window);
    screen->resize(window.size());
    new SystemBack(&window, nullptr);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() gives null while no window of the program is active, so the
    // focus checks below depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    post(*m_bus, new CurrentAvatarChangedEvent(QStringLiteral("A1")));
    QTRY_VERIFY(screen->poemCard() && screen->poemCard()->isVisible());
    QAbstractButton *close = screen->poemCard()->closeButton();
    QCOMPARE(QApplication::focusWidget(), close);
    QVERIFY(!close->toolTip().isEmpty() && !close->accessibleName().isEmpty());
    // Each key goes to whatever has focus at that moment, so a step that left the button would
    // show up at once, in either direction.
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(QApplication::focusWidget(), close);
    }
    QVERIFY(ui::showsFocusRing(close));
    // showsFocusRing() tells only what the state should be. Comparing the button's picture before
    // and after the keyboard mark is taken off the window shows that the ring is really painted.
    const QImage ringed = close->grab().toImage();
    window.setAttribute(Qt::WA_KeyboardFocusChange, false);
    QVERIFY(close->grab().toImage() != ringed);

    if (press == QLatin1String("Return"))
        QTest::keyClick(close, Qt::Key_Return);
    else if (press == QLatin1String("Space"))
        QTest::keyClick(close, Qt::Key_Space);
    else if (press == QLatin1String("Esc"))
        QTest::keyClick(close, Qt::Key_Escape);
    else if (press == QLatin1String("Alt+Left"))
        QTest::keyClick(close, Qt::Key_Left, Qt::AltModifier);
    else
        QTest::mouseClick(close, Qt::BackButton);
    QTRY_VERIFY(!screen->poemCard());
    // Whichever way the card was closed, the service gets exactly one report.
    QCOMPARE(m_fake->requests("POST", clickPath()).size(), 1);
    // No hint may have been armed: the press that closed the card must not also count as a back
    // press on the tabs.
    QVERIFY(!cubit->state().config);
    QVERIFY(!ui::SnackBar::of(screen));

    // The first Esc after closing shows the hint and does not exit, which also proves that the
    // closing press had not opened an exit window.
    QTest::keyClick(screen, Qt::Key_Escape);
    QVERIFY(cubit->state().config);
    QCOMPARE(exits, 0);
}

// Esc that a layer over the tabs lets go reaches the screen, and arms nothing there: the
// hint would show under the layer, where nobody sees it.
void TabsTest::backUnderALayerArmsNothing()
{
    auto cubit = makeCubit();
    int exits = 0;
    MainScreenOptions options;
    options.pages = cheapPages();
    options.onExit = [&exits] { ++exits; };
    MainScreen screen(cubit.get(), std::move(options));
    screen.resize(390, 844);
    // Created after the screen's own children, the layer lies on top of them, and it becomes
    // visible together with the screen.
    auto *layer = new QWidget(&screen);
    layer->setGeometry(screen.rect());
    auto *control = new QLabel(QStringLiteral("菜单"), layer);
    // A QLabel takes no focus by default. With this policy the layer has a control to hold the
    // keyboard, and the label still lets Esc pass on to its parents.
    control->setFocusPolicy(Qt::StrongFocus);
    ui::keepFocusWithin(layer);
    screen.show();
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    QCOMPARE(QApplication::focusWidget(), control);
    // Two presses, because a first one that wrongly armed the hint would let the second one exit.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(control, Qt::Key_Escape);
    QVERIFY(!cubit->state().config);
    QCOMPARE(exits, 0);

    // The same key arms the hint once the layer is hidden, so the silence before came from the
    // layer and not from a key that never arrived.
    layer->hide();
    QTest::keyClick(&screen, Qt::Key_Escape);
    QVERIFY(cubit->state().config);
}

// The test class is defined in this source file, so its generated meta-object code has to be
// included below the definition.
QTEST_MAIN(TabsTest)
#include "tabs_test.moc"
