// The sphere's maths and its hover, drag and tap; the radar's values; the dating screen's
// three layouts and sign-out; the form's save control and wheels; the match screen
// while matching, matched and confirming.
#include "tests/dating/dating_support.h"
#include "tests/dating/dating_tests.h"

#include "app/core/auth/auth_cubit.h"
#include "app/presentation/dating/dating_information_screen.h"
#include "app/presentation/dating/dating_match_screen.h"
#include "app/presentation/dating/dating_screen.h"
#include "app/presentation/dating/dating_widgets.h"
#include "app/presentation/dating/radar_widget.h"
#include "app/presentation/dating/universe_widget.h"
#include "app/ui/kit/custom_scroll_tag_widget.h"
#include "app/ui/kit/navigation.h"
#include "tests/support/focus_walk.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include <cmath>
#include <numbers>

using namespace app;
using namespace datingtest;

namespace {

// A missing id stays missing, which is how the tests reach the position-as-id fallback. The code
// is "C" plus the name, so plaza(42, "a") carries the code "Ca".
PlazaProfileVO plaza(std::optional<qint64> id, const QString &name)
{
    PlazaProfileVO p;
    p.userId = id;
    p.avatarName = name;
    p.avatarCode = QStringLiteral("C") + name;
    return p;
}

// Ids start at 100, so an id can't be mistaken for a list position: plazaOf(3) gives 100, 101 and
// 102, whereas a node that fell back to its position would carry 0, 1 or 2.
QList<PlazaProfileVO> plazaOf(int n)
{
    QList<PlazaProfileVO> out;
    for (int i = 0; i < n; ++i)
        out.append(plaza(100 + i, QStringLiteral("分身%1").arg(i)));
    return out;
}

// Delivers the event straight to the widget and returns once it is handled, so a test can check
// the result on its next line without waiting.
void sendMouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    // Follows Qt's convention for held buttons: a release no longer lists the button that went up,
    // and a move lists whatever is still held. A move with NoButton is therefore a hover, while a
    // move with the default left button is a drag. For a move, button() itself is NoButton in both
    // cases.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || (type == QEvent::MouseMove && button == Qt::NoButton)
                                         ? Qt::NoButton
                                         : Qt::MouseButtons(button);
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// Asks whether the widget would show if its window did, so the window need not be on screen. A
// hidden parent makes the answer false, and so does a null pointer.
bool visibleIn(QWidget *w) { return w && w->isVisibleTo(w->window()); }

// The dating screen over the sample service, once its complete first avatar shows.
std::unique_ptr<DatingScreen> sampleScreen(Fixture &f, std::shared_ptr<AuthCubit> auth)
{
    auto *cubit = new DatingCubit(f.sampleRepo<PersonalityUserAvatarRepository>(), f.sampleRepo<DatingRepository>());
    auto screen = std::make_unique<DatingScreen>(f.window.get(), cubit, std::move(auth));
    screen->resize(420, 760);
    screen->show();
    // A time-out only warns, because QVERIFY returns without a value and can't be used in a
    // function that returns one. The screen is handed back either way, and the caller's own checks
    // then fail.
    if (!QTest::qWaitFor([&] { return visibleIn(screen->content()->matchButton()); }))
        qWarning("the complete avatar did not show");
    return screen;
}

}  // namespace

// Only the address is kept, so the fixture must outlive this object and the defaulted destructor
// has nothing to release.
DatingViewsTest::DatingViewsTest() : m_fixture(&sharedFixture()) {}
DatingViewsTest::~DatingViewsTest() = default;

// A fixture that an earlier test class already started is reused as it is; it is started here only
// when this class is the first to need it.
void DatingViewsTest::initTestCase() { QVERIFY(m_fixture->started || m_fixture->start()); }
void DatingViewsTest::init() { m_fixture->open(); }
void DatingViewsTest::cleanup() { m_fixture->close(); }

void DatingViewsTest::universePositions()
{
    const QList<universe::Node> one = universe::processData(plazaOf(1));
    QCOMPARE(one.size(), 1);
    QCOMPARE(one[0].phi, 0.0);  // the pole: the divisor is 1, not 0
    const QList<universe::Node> two = universe::processData(plazaOf(2));
    // The first and last positions land on opposite poles: with two profiles, index 0 gets phi 0
    // and index 1 gets phi pi.
    QCOMPARE(two[0].phi, 0.0);
    QCOMPARE(two[1].phi, std::numbers::pi);
    // Each step in the list turns by the golden angle, (3 - √5)·π, about 2.4 radians or 137.5°.
    // Successive bubbles therefore don't line up along one meridian.
    QVERIFY(qFuzzyCompare(two[1].theta, (3 - std::sqrt(5.0)) * std::numbers::pi));
    QVERIFY(universe::processData({}).isEmpty());

    // Unturned, the pole projects straight above the centre at full scale.
    const universe::Point3 top = universe::project(0, 0, 100, QPointF(200, 150), 0, 0);
    // With no rotation the pole has depth 0, so the scale is exactly 1. It keeps the centre's x of
    // 200, and its y is the centre's 150 plus the radius of 100.
    QCOMPARE(top.x, 200.0);
    QCOMPARE(top.y, 250.0);
    QCOMPARE(top.scale, 1.0);
    // Turned a quarter about the horizontal axis, the pole faces away: smaller, nearer the centre.
    const universe::Point3 turned = universe::project(0, 0, 100, QPointF(200, 150), std::numbers::pi / 2, 0);
    // The quarter turn moves the whole radius into depth: z is 100 and the scale is 600 / (600 +
    // 100), about 0.857. The tolerance absorbs the rounding of sine and cosine at pi / 2.
    QVERIFY(std::abs(turned.z - 100) < 1e-9);
    QVERIFY(std::abs(turned.scale - 600.0 / 700) < 1e-9);
}

void DatingViewsTest::universeSizesColoursIds()
{
    // The size depends on the position alone, so a bubble keeps its size from one build of the
    // list to the next. The three fixed values would show a change of formula that still stays
    // within the range checked below.
    QVERIFY(std::abs(universe::nodeSize(0) - 4.562) < 0.001);
    QVERIFY(std::abs(universe::nodeSize(1) - 7.939) < 0.001);
    QVERIFY(std::abs(universe::nodeSize(2) - 4.239) < 0.001);
    for (int i = 0; i < 50; ++i)
        QVERIFY(universe::nodeSize(i) >= 4 && universe::nodeSize(i) < 10);
    QCOMPARE(universe::nodeColor(0), QColor::fromRgba(0xFF6366F1));
    QCOMPARE(universe::nodeColor(8), QColor::fromRgba(0xFF94A3B8));
    // The palette has nine colours and then starts again, so position 9 takes the colour of
    // position 0.
    QCOMPARE(universe::nodeColor(9), universe::nodeColor(0));

    // Three cases in one list: an id and a name, a name without an id, and neither. The last one
    // must still get a name to draw.
    QList<PlazaProfileVO> profiles{plaza(42, "a"), plaza(std::nullopt, "b"), plaza(std::nullopt, "c")};
    profiles[2].avatarName.reset();
    const QList<universe::Node> nodes = universe::processData(profiles);
    QCOMPARE(nodes[0].id, 42);
    QCOMPARE(nodes[1].id, 1);  // the list position stands in
    QCOMPARE(nodes[2].id, 2);
    QCOMPARE(nodes[2].name, QStringLiteral("分身"));
}

void DatingViewsTest::universeLabels()
{
    QCOMPARE(universe::label(QStringLiteral("Wanderer")), QStringLiteral("Wande"));
    QCOMPARE(universe::label(QStringLiteral("星河入梦的旅行摄影师")), QStringLiteral("星河入梦的"));
    QCOMPARE(universe::label(QStringLiteral("晚风")), QStringLiteral("晚风"));
    // Each of these characters takes two UTF-16 units, so cutting by QString length would split a
    // pair. Five characters are kept here, which is ten units.
    const QString emoji = QString::fromUtf8("😀😀😀😀😀😀");
    QCOMPARE(universe::label(emoji), QString::fromUtf8("😀😀😀😀😀"));
    // An empty name gives the first character of the fallback name "分身", so a bubble has a letter
    // to draw.
    QCOMPARE(universe::initial(QString()), QStringLiteral("分"));
    QCOMPARE(universe::initial(emoji), QString::fromUtf8("😀"));
    QCOMPARE(universe::initial(QStringLiteral("Luna")), QStringLiteral("L"));
    // The limit itself does not count: 0.4 hides the label and 0.41 shows it. With the first
    // argument true, the label shows even at 0.3, below the limit.
    QVERIFY(!universe::labelShown(false, 0.4));
    QVERIFY(universe::labelShown(false, 0.41));
    QVERIFY(universe::labelShown(true, 0.3));
}

// Equal and near-equal depths: a strict order by depth, then list position.
void DatingViewsTest::depthSortIsStrict()
{
    QList<universe::ProjectedNode> nodes;
    // The values around 5 differ by less than 1, so a comparison that cut the difference to an
    // integer would take 4.6, 5.0 and 5.4 as equal. Position 4, at -3, is the smallest of all and
    // must come out first.
    const double depths[] = {5.0, 5.0, 4.6, 5.4, -3.0, 5.0};
    for (int i = 0; i < 6; ++i) {
        universe::ProjectedNode n;
        n.index = i;
        n.z = depths[i];
        nodes.append(n);
    }
    // Many equal depths (a truncated difference would call all of these equal).
    for (int i = 6; i < 200; ++i) {
        // The 194 nodes added here share seven depths between 0 and 0.006, so most neighbours in
        // the sorted list are ties that only the list position can settle.
        universe::ProjectedNode n;
        n.index = i;
        n.z = 0.001 * (i % 7);
        nodes.append(n);
    }
    universe::sortByDepth(nodes);
    QCOMPARE(nodes[0].index, 4);
    for (qsizetype i = 1; i < nodes.size(); ++i) {
        const auto &a = nodes[i - 1];
        const auto &b = nodes[i];
        // The exact comparison of doubles is sound here, because equal depths come from the same
        // literal or the same product and so have the same bits.
        QVERIFY(a.z < b.z || (a.z == b.z && a.index < b.index));
    }
    QList<int> fives;
    for (const auto &n : nodes) {
        if (n.z == 5.0)
            fives.append(n.index);
    }
    // The three nodes at depth 5.0 were added as 0, 1 and 5 and must keep that order among
    // themselves. Without a fixed order for ties, bubbles at one depth could swap places between
    // frames.
    QCOMPARE(fives, (QList<int>{0, 1, 5}));
}

// Hover enlarges and names a bubble; a drag turns the sphere and pauses the turning until
// 2 s after release; a tap hands the profile over.
void DatingViewsTest::universeHoverDragTap()
{
    // Both sources of time are in the test's hands: the clock moves only by advance() and frames
    // happen only by tick(). Otherwise the sphere would turn between reading a bubble's position
    // and pointing at it.
    auto clock = std::make_shared<ManualMonotonicClock>();
    CustomUniverseWidget view;
    view.setClock(clock);
    view.setFrameTimerEnabled(false);
    view.resize(407, 320);
    view.setProfiles(plazaOf(12));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.isAnimating());

    // The nearest bubble in front (depth below R / 2) under the pointer.
    const double r = 0.45 * 320;
    universe::ProjectedNode target;
    bool found = false;
    for (const universe::ProjectedNode &n : view.projectedNodes()) {
        // R is 0.45 of the shorter side, 144 px, so a bubble qualifies with a depth below 72. The
        // 20 px margin keeps the pointer well inside the 407 by 320 view. The last bubble that
        // qualifies is the one used.
        if (n.z < 0.5 * r && n.x > 20 && n.x < 387 && n.y > 20 && n.y < 300) {
            target = n;
            found = true;
        }
    }
    QVERIFY(found);
    sendMouse(&view, QEvent::MouseMove, QPointF(target.x, target.y), Qt::NoButton);
    QCOMPARE(view.hoveredNodeId(), target.id);
    const QImage hovered = view.grab().toImage();
    QVERIFY(!hovered.isNull());
    // Qt sends Leave when the pointer goes out of a widget. Without handling it, the last bubble
    // would stay enlarged.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    QVERIFY(!view.hoveredNodeId());

    QSignalSpy taps(&view, &CustomUniverseWidget::profileTapped);
    // Press and release at one point make a tap. The tick further down still turns the sphere
    // although the clock has not moved, so a tap must not start the 2 s pause.
    sendMouse(&view, QEvent::MouseButtonPress, QPointF(target.x, target.y));
    sendMouse(&view, QEvent::MouseButtonRelease, QPointF(target.x, target.y));
    QCOMPARE(taps.count(), 1);
    QCOMPARE(taps.at(0).at(0).value<PlazaProfileVO>().userId, target.id);

    // Turning by frames.
    view.setRotation(0, 0);
    view.tick();
    QCOMPARE(view.rotationY(), universe::kAutoTurnY);
    QCOMPARE(view.rotationX(), universe::kAutoTurnX);

    // The angles are reset so that the drag can be checked by itself: 100 px across changes
    // rotationY and 40 px down changes rotationX, each multiplied by kDragFactor.
    view.setRotation(0, 0);
    sendMouse(&view, QEvent::MouseButtonPress, QPointF(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 140), view.mapToGlobal(QPointF(200, 140)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    QVERIFY(view.isDragging());
    QVERIFY(std::abs(view.rotationY() - 100 * universe::kDragFactor) < 1e-9);
    QVERIFY(std::abs(view.rotationX() - 40 * universe::kDragFactor) < 1e-9);
    // isDragging() stays true after this release, since it covers the pause as well as the held
    // button. The tick that follows leaves rotationY at 0.5, which is 100 px times a factor of
    // 0.005.
    sendMouse(&view, QEvent::MouseButtonRelease, QPointF(200, 140));
    QCOMPARE(taps.count(), 1);  // a drag is no tap
    view.tick();
    QVERIFY(std::abs(view.rotationY() - 0.5) < 1e-9);  // still paused
    // 1999 ms after the release the pause still holds, and at exactly 2000 ms it is over. The next
    // tick adds one automatic step of 0.003 to 0.5, giving 0.503.
    clock->advance(1999);
    QVERIFY(view.isDragging());
    clock->advance(1);
    QVERIFY(!view.isDragging());
    view.tick();
    QVERIFY(std::abs(view.rotationY() - 0.503) < 1e-9);

    // A new list is processed; the rotation stays.
    view.setProfiles(plazaOf(3));
    // The 12 old bubbles are replaced by three, yet the angle carries over, so a reload doesn't
    // make the sphere jump.
    QCOMPARE(view.nodes().size(), 3);
    QVERIFY(std::abs(view.rotationY() - 0.503) < 1e-9);
}

void DatingViewsTest::universeEmpty()
{
    CustomUniverseWidget view;
    view.setFrameTimerEnabled(false);
    view.resize(407, 320);
    // A list that is absent, not merely empty, must be taken as no bubbles. The drag then leaves
    // the angle at 0 and starts no pause, and painting still gives a picture.
    view.setProfiles(std::nullopt);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    sendMouse(&view, QEvent::MouseButtonPress, QPointF(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 200), view.mapToGlobal(QPointF(200, 200)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    sendMouse(&view, QEvent::MouseButtonRelease, QPointF(200, 200));
    QCOMPARE(view.rotationY(), 0.0);
    QVERIFY(!view.isDragging());
    QVERIFY(view.nodes().isEmpty());
    QVERIFY(!view.grab().isNull());
}

void DatingViewsTest::radarValues()
{
    // The scan runs from 0 towards 1 in 2500 ms and then jumps back to 0: half-way, at 1250 ms, it
    // is 0.5.
    QCOMPARE(radar::scanValue(0), 0.0);
    QCOMPARE(radar::scanValue(1250), 0.5);
    QCOMPARE(radar::scanValue(2500), 0.0);
    // The pulse rises for 1500 ms and falls for 1500 ms, so 0.5 comes up twice in a round, at 750
    // ms and at 2250 ms.
    QCOMPARE(radar::pulseValue(750), 0.5);
    QCOMPARE(radar::pulseValue(1500), 1.0);
    QCOMPARE(radar::pulseValue(2250), 0.5);
    QCOMPARE(radar::pulseValue(3000), 0.0);
    // Four random numbers between 0 and 1 become a dot. At 0.5 the radius is 120 + 0.5·100 = 170,
    // the size 4 + 0.5·4 = 6 and the speed 8 + 0.5·4 = 10, the middles of the ranges checked
    // below.
    const radar::Dot d = radar::dotFrom(0.5, 0.5, 0.5, 0.5);
    QCOMPARE(d.radius, 170.0);
    QCOMPARE(d.size, 6.0);
    QCOMPARE(d.speed, 10.0);
    QCOMPARE(d.phase, 1.0);

    auto clock = std::make_shared<ManualMonotonicClock>();
    CustomRadarWidget radarView(nullptr, clock, 3);
    QCOMPARE(radarView.dots().size(), 12);
    for (const radar::Dot &dot : radarView.dots())
        QVERIFY(dot.radius >= 120 && dot.radius < 220 && dot.size >= 4 && dot.size < 8 && dot.speed >= 8 && dot.speed < 12);
    radarView.resize(420, 700);
    // The animation follows visibility: it is off before the first show and off again after hide,
    // so a hidden radar causes no repaints.
    QVERIFY(!radarView.isAnimating());
    radarView.show();
    QVERIFY(radarView.isAnimating());
    radarView.hide();
    QVERIFY(!radarView.isAnimating());
}

// No avatars: only "立即创建"; an incomplete avatar: "去完善"; a complete one: the two match
// buttons; each with its hint.
void DatingViewsTest::datingScreenLayouts()
{
    Fixture &f = *m_fixture;
    auto auth = std::make_shared<AuthCubit>();
    auth->emit(AuthState::authenticated(QStringLiteral("t"), std::nullopt));

    f.script.route("GET", scriptPath("/personality/user-avatar/list"), Response::envelope(QJsonArray{}));
    {
        auto *cubit = new DatingCubit(f.scriptRepo<PersonalityUserAvatarRepositoryImpl>(), f.scriptRepo<DatingRepositoryImpl>());
        // The screen lives on the stack although it has a parent. The block ends it before the
        // window goes, and it then removes itself from the parent, so it is not deleted twice.
        DatingScreen screen(f.window.get(), cubit, auth);
        screen.resize(420, 760);
        screen.show();
        QTRY_COMPARE(cubit->state().status, DatingStatus::success);
        DatingScreenContent *c = screen.content();
        QVERIFY(visibleIn(c->createButton()));
        QVERIFY(!visibleIn(c->completeButton()) && !visibleIn(c->matchButton()) && !visibleIn(c->avatarSelection()));
        QCOMPARE(c->hint()->text(), QStringLiteral("接下来，创建你的分身，遇见更多有趣的灵魂"));
        // The count sits between tags in rich text, so ">0<" matches the number 0 alone and not a
        // 0 inside a larger number.
        QVERIFY(c->recommendation()->text().contains(QStringLiteral(">0<")));
        QCOMPARE(c->createButton()->width(), 343);
        c->createButton()->click();
        QCOMPARE(f.router->currentLocation(), QStringLiteral("/create_empty_avatar"));
    }

    const std::unique_ptr<DatingScreen> shown = sampleScreen(f, auth);
    DatingScreen &screen = *shown;
    DatingScreenContent *c = screen.content();
    QVERIFY(visibleIn(c->filterButton()) && visibleIn(c->avatarSelection()));
    QVERIFY(!visibleIn(c->createButton()) && !visibleIn(c->completeButton()));
    QCOMPARE(c->hint()->text(), QStringLiteral("放宽筛选范围，遇见更多有趣的灵魂"));
    QVERIFY(c->recommendation()->text().contains(QStringLiteral("1,286")));
    QCOMPARE(c->filterButton()->width(), c->matchButton()->width());
    // sampleScreen waits only for the match button, so the sphere's profiles may still be on their
    // way and have to be waited for here.
    QTRY_COMPARE(c->universe()->nodes().size(), 24);
    // The column sits 50 px above the foot.
    QCOMPARE(c->matchButton()->mapTo(c, QPoint(0, c->matchButton()->height())).y(), c->height() - 50);
    // A short window scrolls instead: the column stays under the sphere's band and the
    // buttons keep their place above the foot.
    screen.resize(360, 520);
    // The content grows taller than the 520 px window. The layout settles through the event loop,
    // hence the waits before positions are read.
    QTRY_VERIFY(c->height() > 520);
    QTRY_COMPARE(c->column()->y(), DatingScreenContent::kBandHeight);
    QCOMPARE(c->matchButton()->mapTo(c, QPoint(0, c->matchButton()->height())).y(), c->height() - 50);
    screen.resize(420, 760);
    QTRY_COMPARE(c->height(), 760);
    testing_support::grabToPng(&screen, QStringLiteral("dating_screen_complete"));
    QCOMPARE(testing_support::unnamedTabStops(&screen), QStringList());

    QCOMPARE(c->avatarButtons().size(), 2);
    QVERIFY(!c->avatarButtons().at(0)->parentWidget()->autoFillBackground());  // the page shows through the row
    // The width tells which avatar is chosen: 40 px for the chosen one, 26 px for the other.
    QCOMPARE(c->avatarButtons().at(0)->width(), 40);  // 36 and its ring
    QCOMPARE(c->avatarButtons().at(1)->width(), 26);
    c->avatarButtons().at(1)->click();
    QTRY_VERIFY(visibleIn(c->completeButton()));
    QVERIFY(!visibleIn(c->matchButton()));
    QCOMPARE(c->hint()->text(), QStringLiteral("接下来，完善你的资料，为你匹配优质灵魂"));
    QCOMPARE(c->avatarButtons().at(1)->width(), 40);
    // Chosen from the keyboard, the row is made anew with the keyboard on the chosen avatar.
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    // The second avatar is chosen at this point, so going to 0 and then 1 changes the choice both
    // times. avatarButtons() is asked again on each line because the row is rebuilt after a
    // choice, and a pointer kept from before could be to a deleted button.
    for (const int i : {0, 1}) {
        QTRY_VERIFY(c->avatarButtons().at(i)->isVisible());
        c->avatarButtons().at(i)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c->avatarButtons().at(i), Qt::Key_Space);
        QTRY_COMPARE(c->avatarButtons().at(i)->width(), 40);
        QCOMPARE(QApplication::focusWidget(), c->avatarButtons().at(i));
    }

    // A plaza profile opens its chat, the values percent-encoded.
    PlazaProfileVO profile;
    // The & in the code would start a new parameter if it went in as it is, so it has to arrive as
    // %26. The profile has no picture address, and its parameter is still there with an empty
    // value.
    profile.avatarCode = QStringLiteral("AV&1");
    profile.avatarName = QStringLiteral("晚 风");
    Q_EMIT c->universe()->profileTapped(profile);
    QCOMPARE(f.router->currentLocation(), dating_screen::plazaChatLocation(profile));
    QVERIFY(f.router->currentLocation().startsWith(QStringLiteral("/chat?avatarCode=AV%261&avatarName=")));
    QVERIFY(f.router->currentLocation().endsWith(QStringLiteral("&avatarUrl=")));
}

void DatingViewsTest::datingScreenSignOut()
{
    Fixture &f = *m_fixture;
    auto auth = std::make_shared<AuthCubit>();
    auth->emit(AuthState::authenticated(QStringLiteral("t"), std::nullopt));
    const std::unique_ptr<DatingScreen> screen = sampleScreen(f, auth);
    DatingCubit *cubit = screen->cubit();
    DatingScreenContent *c = screen->content();
    QTRY_COMPARE(c->universe()->nodes().size(), 24);

    auth->emit(AuthState::unauthenticated());
    // Read without waiting: the sign-out must clear the holder before emit returns, so no old
    // avatar remains on screen for even one turn of the event loop.
    QCOMPARE(cubit->state(), DatingState{});
    QVERIFY(visibleIn(c->createButton()));
    QVERIFY(!visibleIn(c->avatarSelection()));
    QVERIFY(c->universe()->nodes().isEmpty());

    // Counted before signing in again, because the first load is already in the log. Exactly one
    // more request must follow, which also rules out a double load.
    const int loads = f.samples.count("GET", QStringLiteral("/api/v2/personality/user-avatar/list"));
    auth->emit(AuthState::authenticated(QStringLiteral("t2"), std::nullopt));
    QTRY_VERIFY(visibleIn(c->matchButton()));
    QCOMPARE(f.samples.count("GET", QStringLiteral("/api/v2/personality/user-avatar/list")), loads + 1);
}

// "保存" shows only while something differs; the wheels open at the form's values; a save
// blocked by missing rows marks them and warns.
void DatingViewsTest::formSaveControlAndPickers()
{
    Fixture &f = *m_fixture;
    {
        DatingInformationScreen screen(QStringLiteral("AV1001"), nullptr, f.window.get());
        screen.resize(420, 760);
        screen.show();
        QTRY_COMPARE(screen.cubit()->state().status, DatingInformationStatus::success);
        QVERIFY(!visibleIn(screen.saveButton()));
        screen.genderChips().at(0)->click();
        QVERIFY(visibleIn(screen.saveButton()));
        // The loaded gender is the second chip, so going back to it makes the form equal to what
        // was loaded. The save control goes by that comparison and not by whether anything was
        // touched.
        screen.genderChips().at(1)->click();
        QVERIFY(!visibleIn(screen.saveButton()));
        QCOMPARE(screen.birthdayButton()->text(), QStringLiteral("1996-05-08"));
        QCOMPARE(testing_support::unnamedTabStops(&screen), QStringList());
        // Tab runs down the form.
        screen.genderChips().at(0)->setFocus(Qt::TabFocusReason);
        QStringList walk;
        // The name is read before Tab is pressed, so the walk begins with the first chip. Nine
        // steps reach the minimum age only if the introduction field lets Tab move on instead of
        // typing it into the text.
        for (int i = 0; i < 9; ++i) {
            walk << testing_support::accessibleNameOf(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(walk, (QStringList{"男", "女", "其他", "1996-05-08", "分享你的兴趣爱好、经历、性格特点等，让 TA 更了解你～", "男", "女",
                                    "不限", "26岁"}));
        QCOMPARE(screen.minimumAgeButton()->text(), QStringLiteral("26岁"));

        // Typing and deleting back hides the control again.
        screen.selfIntroductionField()->setFocus();
        QTest::keyClick(screen.selfIntroductionField(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(screen.selfIntroductionField(), QStringLiteral("x"));
        QVERIFY(visibleIn(screen.saveButton()));
        QTest::keyClick(screen.selfIntroductionField(), Qt::Key_Backspace);
        QVERIFY(!visibleIn(screen.saveButton()));

        PickerSheet *sheet = screen.openBirthdayPicker();
        auto *years = sheet->findChild<WheelPicker *>(QStringLiteral("yearWheel"));
        auto *months = sheet->findChild<WheelPicker *>(QStringLiteral("monthWheel"));
        auto *days = sheet->findChild<WheelPicker *>(QStringLiteral("dayWheel"));
        QCOMPARE(years->items().value(years->currentIndex()), QStringLiteral("1996年"));
        // Wheel positions count from 0: index 4 is May and index 7 is the 8th, which matches
        // 1996-05-08.
        QCOMPARE(months->currentIndex(), 4);
        QCOMPARE(days->currentIndex(), 7);
        QCOMPARE(years->items().first(), QStringLiteral("1900年"));
        QCOMPARE(years->items().last(), QString::number(QDate::currentDate().year()) + QStringLiteral("年"));
        // Each picker opens with the keyboard on its (first) wheel, ringed.
        QCOMPARE(QApplication::focusWidget(), years);
        QVERIFY(testing_support::showsItsRingNow(years));
        // One step down turns the 8th into the 9th. Return is pressed on the day wheel, not on a
        // button, and still confirms the whole date.
        QTest::keyClick(days, Qt::Key_Down);
        QTest::keyClick(days, Qt::Key_Return);  // confirms
        QCOMPARE(screen.cubit()->state().currentRequest->profile.birthday, QStringLiteral("1996-05-09"));
        QVERIFY(visibleIn(screen.saveButton()));

        PickerSheet *ages = screen.openAgePicker(false);
        auto *wheel = ages->findChild<WheelPicker *>(QStringLiteral("ageWheel"));
        // The maximum wheel begins at the chosen minimum of 26, so a range that runs backwards
        // can't be picked.
        QCOMPARE(wheel->items().first(), QStringLiteral("26岁"));
        QCOMPARE(wheel->items().last(), QStringLiteral("99岁"));
        QCOMPARE(wheel->items().value(wheel->currentIndex()), QStringLiteral("35岁"));
        QCOMPARE(QApplication::focusWidget(), wheel);
        QVERIFY(testing_support::showsItsRingNow(wheel));
        // The wheel moves to 36, but Escape throws that away and the request keeps 35. The same
        // step confirmed with Return, further down, does store 36.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(screen.cubit()->state().currentRequest->preference.targetAgeMax, 35);
        // Down turns the wheel the keyboard is on, and Return confirms the age it shows.
        ages = screen.openAgePicker(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(screen.cubit()->state().currentRequest->preference.targetAgeMax, 36);
    }

    DatingInformationScreen screen(QStringLiteral("AV2004"), nullptr, f.window.get());
    screen.resize(420, 760);
    screen.show();
    QTRY_COMPARE(screen.cubit()->state().status, DatingInformationStatus::success);
    QCOMPARE(screen.birthdayButton()->text(), QStringLiteral("请选择生日"));
    QCOMPARE(screen.maximumAgeButton()->text(), QStringLiteral("请选择"));
    // Without a birthday the wheel opens at today; confirming sets today.
    screen.openBirthdayPicker()->confirm();
    // Confirming counts as a choice even when no wheel was turned, so the date the wheel opened at
    // goes into the request.
    QCOMPARE(screen.cubit()->state().currentRequest->profile.birthday, dating_form::birthdayText(QDate::currentDate()));
    PickerSheet *minimum = screen.openAgePicker(true);
    QCOMPARE(minimum->findChild<WheelPicker *>()->items().value(minimum->findChild<WheelPicker *>()->currentIndex()),
             QStringLiteral("20岁"));
    minimum->confirm();
    QCOMPARE(screen.minimumAgeButton()->text(), QStringLiteral("20岁"));
    testing_support::run(screen.saveTapped());
    QVERIFY(visibleIn(screen.requiredMark(QStringLiteral("gender"))));
    QVERIFY(!visibleIn(screen.requiredMark(QStringLiteral("birthday"))));
    // The range keeps its mark although the minimum is now 20, since the maximum is still missing.
    // The birthday was filled in above and has no mark.
    QVERIFY(visibleIn(screen.requiredMark(QStringLiteral("targetAgeRange"))));
    QTRY_VERIFY(f.toasts().contains(QStringLiteral("warning: 请完善必填项")));
    testing_support::grabToPng(&screen, QStringLiteral("dating_form_marks"));
    // After a blocked save, a mark goes as soon as its own row is filled. The other missing rows
    // keep theirs.
    screen.genderChips().at(2)->click();
    QVERIFY(!visibleIn(screen.requiredMark(QStringLiteral("gender"))));
    QVERIFY(visibleIn(screen.requiredMark(QStringLiteral("targetGender"))));
}

// The radar covers the content while matching; a match shows its score, the partner and
// "立即聊天", which opens the group chat with its values encoded.
void DatingViewsTest::matchScreenStates()
{
    Fixture &f = *m_fixture;
    // Shared ownership, because the handler is kept by the scripted service and its copy must stay
    // valid for as long as the route does.
    auto matches = std::make_shared<int>(0);
    f.script.route("POST", scriptPath("/im/dating/plaza/match/quick"), [matches](const Request &) {
        Response r = Response::envelope(QJsonObject{{"userId", 7}, {"avatarCode", "P7"}, {"displayName", "小红"}, {"matchScore", 87}});
        // Only the first match is delayed, by 300 ms, which leaves time to check the screen while
        // it is matching. Later matches are answered without delay.
        r.delayMs = ++*matches == 1 ? 300 : 0;
        return r;
    });
    f.script.route("GET", scriptPath("/im/dating/profile/full/detail"),
                   Response::envelope(QJsonObject{{"profile", QJsonObject{{"hobbies", QJsonArray{"摄影", "徒步", "烘焙"}}}}}));
    f.script.route("POST", scriptPath("/im/dating/plaza/match/group-chat/confirm"),
                   Response::envelope(QJsonObject{{"groupId", "g&1"}, {"conversationId", 9001}}));
    f.script.route("POST", QStringLiteral("/api/v2/1/ai/session/group-session-history"),
                   Response::envelope(QJsonArray{QJsonObject{{"id", "s 1"}}}));
    auto *cubit = new DatingMatchCubit(f.scriptRepo<DatingRepositoryImpl>(), f.scriptRepo<GroupChatRepositoryImpl>());
    DatingMatchScreen screen(QStringLiteral("AV1"), QString(), QStringLiteral("小明"), cubit, f.window.get());
    screen.resize(420, 760);
    screen.show();
    QVERIFY(visibleIn(screen.radar()));
    QCOMPARE(screen.radar()->geometry().size(), screen.size());
    QVERIFY(screen.navigationBar()->geometry().top() == 0);
    QCOMPARE(screen.matchText()->text(), QStringLiteral("红娘暂时没有为您匹配到灵魂伴侣"));
    QVERIFY(!visibleIn(screen.chatButton()));
    // No new match can be started while one is being looked for. The button comes back once the
    // radar has gone.
    QVERIFY(!screen.changeButton()->isEnabledTo(&screen));
    QTRY_VERIFY(!visibleIn(screen.radar()));
    QVERIFY(screen.changeButton()->isEnabledTo(&screen));
    QVERIFY(screen.matchText()->text().contains(QStringLiteral("87%")));
    QVERIFY(visibleIn(screen.chatButton()));
    QTRY_VERIFY(screen.tagRow(0) != nullptr);
    QCOMPARE(screen.tagRow(0)->tagAt(0).isEmpty(), false);
    QVERIFY(screen.tagRow(1) != nullptr);
    testing_support::grabToPng(&screen, QStringLiteral("dating_match_matched"));
    QCOMPARE(testing_support::unnamedTabStops(&screen), QStringList());

    // The busy state is checked straight after the call, before any reply can have come in. While
    // it lasts the change button is disabled too, and both are released once the chat opens.
    screen.chatTapped();
    QVERIFY(screen.chatButton()->isBusy());
    QVERIFY(!screen.changeButton()->isEnabled());
    QTRY_VERIFY(f.router->currentLocation().startsWith(QStringLiteral("/group/chat")));
    // Three replies meet in this address: the group and conversation ids from the confirmation and
    // the session id from the history. "g&1" becomes g%261 and "s 1" becomes s%201.
    QCOMPARE(f.router->currentLocation(), QStringLiteral("/group/chat?groupId=g%261&sessionId=s%201&conversationId=9001"));
    QVERIFY(!screen.chatButton()->isBusy());
    QVERIFY(screen.changeButton()->isEnabled());

    // Another match: the old partner and tags go while it is looked for.
    screen.changeButton()->click();
    // Safe to check although this match has no delay: the reply needs the event loop, which does
    // not run between the click and these two lines.
    QCOMPARE(screen.matchText()->text(), QStringLiteral("红娘暂时没有为您匹配到灵魂伴侣"));
    QVERIFY(screen.tagRow(0) == nullptr);
    QTRY_VERIFY(visibleIn(screen.chatButton()));
}

// Against the sample service: a match is found and "立即聊天" opens the two avatars' group
// chat, whose session shows at the second look.
void DatingViewsTest::matchOpensGroupChatAgainstSamples()
{
    Fixture &f = *m_fixture;
    auto *cubit = new DatingMatchCubit(f.sampleRepo<DatingRepository>(), f.sampleRepo<GroupChatRepository>());
    DatingMatchScreen screen(QStringLiteral("AV1001"), QString(), QStringLiteral("小镜的分身"), cubit, f.window.get());
    screen.resize(420, 760);
    screen.show();
    QTRY_VERIFY(visibleIn(screen.chatButton()));
    QTRY_VERIFY(cubit->state().matchTags1.has_value());
    QVERIFY(!visibleIn(screen.radar()));
    // Read before the click, since the partner's name is needed to work out the group name
    // expected in the confirmation.
    const QString partner = cubit->state().matchDetail->displayName.value_or(QString());
    screen.chatButton()->click();
    QTRY_VERIFY(f.router->currentLocation().startsWith(QStringLiteral("/group/chat?groupId=dating-group-")));
    const QString sessions = QStringLiteral("/api/v2/1/ai/session/group-session-history");
    // Two requests mean that the first look found no session and the second did, after which no
    // further look was made.
    QCOMPARE(f.samples.count("POST", sessions), 2);
    const QJsonObject confirm =
        f.samples.lastRequest("POST", QStringLiteral("/api/v2/im/dating/plaza/match/group-chat/confirm"))->json().toObject();
    // The group name is this avatar's name, then the partner's. The outer QString turns the joined
    // pieces into a plain string, which QCOMPARE needs to find matching types.
    QCOMPARE(confirm["groupName"].toString(), QString(QStringLiteral("小镜的分身和") + partner + QStringLiteral("的相亲群")));
    const QUrlQuery query(QUrl(f.router->currentLocation()).query());
    QVERIFY(!query.queryItemValue(QStringLiteral("sessionId")).isEmpty());
    QVERIFY(!query.queryItemValue(QStringLiteral("conversationId")).isEmpty());
}
