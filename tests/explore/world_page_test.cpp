// The desktop world page and the avatar search screen offscreen, over the loopback
// service: grid columns and margins, the search dispatch, the chat button's event, the
// signed-out side bar, and the search field's pause.
#include "tests/explore/explore_support.h"
#include "tests/explore/explore_tests.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/explore/avatar_world_page.h"
#include "app/presentation/explore/desktop_follow_sidebar.h"
#include "app/presentation/explore/explore_avatar_card.h"
#include "app/presentation/explore/explore_avatar_search_screen.h"
#include "app/presentation/explore/explore_avatar_view.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/frame/main_page.h"
#include "app/ui/kit/filter_menu_widget.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/state_handler_widget.h"
#include "tests/support/focus_walk.h"
#include "tests/support/test_support.h"
#include "tests/support/toast_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

using namespace app;
using namespace exploretest;

namespace {

struct WorldFixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ToastOverlayHost *host = nullptr;
    AvatarWorldPage *page = nullptr;
    int logins = 0;
    int searches = 0;

    explicit WorldFixture(AuthCubit *auth, QSize size = {1010, 760})
    {
        host = testing_support::addToastHost(window.get(), size);
        PlatformUtils::setRootWidget(host);
        AvatarWorldHolders holders;
        holders.auth = auth;
        holders.showLogin = [this] { ++logins; };
        holders.showSearch = [this] { ++searches; };
        page = new AvatarWorldPage(holders, host);
        page->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
    }
    ~WorldFixture()
    {
        window.reset();
        PlatformUtils::setRootWidget(nullptr);
    }
    bool tabsShown() const { return page->tabBar()->count() > 0; }
};

AuthCubit *signedInAuth() { return serviceLocator().get<AuthCubit>().get(); }

}  // namespace

void WorldPageTest::initTestCase() { QVERIFY(env().start()); }

void WorldPageTest::init() { env().reset(); }

void WorldPageTest::cleanup() { QTest::qWait(20); }

void WorldPageTest::gridLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<qreal>("side");
    QTest::addColumn<qreal>("cardWidth");
    QTest::newRow("600") << 600 << 3 << 24.0 << (600 - 48 - 32) / 3.0;
    QTest::newRow("749") << 749 << 3 << 24.0 << (749 - 48 - 32) / 3.0;
    QTest::newRow("750") << 750 << 4 << 24.0 << (750 - 48 - 48) / 4.0;
    QTest::newRow("1100") << 1100 << 5 << 24.0 << (1100 - 48 - 64) / 5.0;
    QTest::newRow("1400") << 1400 << 5 << 68.0 << 240.0;
}

void WorldPageTest::gridLayout()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(qreal, side);
    QFETCH(qreal, cardWidth);
    const AvatarGridLayout layout = AvatarWorldPage::gridLayout(width);
    QCOMPARE(layout.columns, columns);
    QCOMPARE(layout.left, side);
    QCOMPARE(layout.right, side);
    QCOMPARE(layout.top, 20.0);
    QCOMPARE(layout.bottom, 24.0);
    QCOMPARE(layout.spacing, 16.0);
    QVERIFY(qAbs(layout.cellWidth(width) - cardWidth) < 0.01);
    QVERIFY(qAbs(layout.cellHeight(width) - cardWidth / 0.61) < 0.01);
    // The last column ends at the right margin.
    const QRectF last = layout.cellRect(columns - 1, width);
    QVERIFY(qAbs(last.right() - (width - side)) < 0.01);

    // On the page: a tab of that width lays its cards out so.
    if (width == 600)
        return;
    WorldFixture f(signedInAuth(), {width + DesktopFollowSidebar::sidebarWidth, 800});
    QTRY_VERIFY(f.page->grid(0) && f.page->grid(0)->cardAt(0));
    AvatarGridView *grid = f.page->grid(0);
    QTRY_COMPARE(grid->viewport()->width(), width);
    QCOMPARE(grid->currentLayout().columns, columns);
    QCOMPARE(grid->cardAt(0)->geometry().left(), int(side));
    QVERIFY(qAbs(grid->cardAt(0)->width() - cardWidth) <= 1);
    QVERIFY(grid->activeCards() < 20 || width >= 1100);
}

void WorldPageTest::narrowPaneScrollsSideways()
{
    WorldFixture f(signedInAuth(), {600, 700});
    QTRY_VERIFY(f.tabsShown());
    QCOMPARE(f.page->widget()->width(), AvatarWorldPage::minimumPageWidth);
    QVERIFY(f.page->horizontalScrollBar()->maximum() > 0);
    // The tab is the page less the side bar: three columns.
    QTRY_VERIFY(f.page->grid(0) && f.page->grid(0)->cardAt(0));
    QCOMPARE(f.page->grid(0)->currentLayout().columns, 3);
    testing_support::grabToPng(f.window.get(), QStringLiteral("explore_world_600"));
}

void WorldPageTest::tabsAndSearchDispatch()
{
    WorldFixture f(signedInAuth());
    QTRY_VERIFY(f.tabsShown());
    // "featured" first, then the domains without "dating"; no group tab.
    QCOMPARE(f.page->tabBar()->count(), 5);
    QCOMPARE(f.page->tabBar()->tab(0)->text(), QStringLiteral("精选分身"));
    QCOMPARE(f.page->tabBar()->tab(1)->text(), QStringLiteral("生活"));
    QTRY_VERIFY(f.page->grid(0) && f.page->grid(0)->count() == 20);

    QLineEdit *field = f.page->searchBox()->field();
    env().fake().clearLog();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QVERIFY(f.page->searchPending());
    QCOMPARE(env().fake().count("POST", popularPath()), 0);
    QVERIFY(f.page->searchBox()->clearButton()->isVisible());
    QTRY_COMPARE(env().fake().count("POST", popularPath()), 1);
    QCOMPARE(env().bodies(popularPath()).last().value("name").toString(), QStringLiteral("abc"));

    // The search key runs at once and cancels the pending pause.
    QTest::keyClicks(field, QStringLiteral("d"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!f.page->searchPending());
    QTRY_COMPARE(env().fake().count("POST", popularPath()), 2);
    QTest::qWait(AvatarWorldPage::searchDelayMs + 100);
    QCOMPARE(env().fake().count("POST", popularPath()), 2);

    // A completed switch to a category tab searches it with the field's text.
    f.page->tabBar()->tab(2)->click();
    QVERIFY(f.page->categoryCubit(2));
    QTRY_VERIFY(!env().bodies(findPath()).isEmpty());
    QTRY_COMPARE(env().bodies(findPath()).last().value("name").toString(), QStringLiteral("abcd"));
    QCOMPARE(env().bodies(findPath()).last().value("domain").toString(), QStringLiteral("education"));
    // A tab never shown has no holder and is not searched.
    QVERIFY(!f.page->categoryCubit(3));

    // The clear icon empties the field and searches at once.
    const int before = env().fake().count("POST", findPath());
    f.page->searchBox()->clearButton()->click();
    QVERIFY(field->text().isEmpty());
    // The tab's own search may still land after `before` was taken: look for the cleared one.
    const auto clearedSearchSent = [before] {
        const QList<QJsonObject> bodies = env().bodies(findPath());
        return std::any_of(bodies.cbegin() + before, bodies.cend(),
                           [](const QJsonObject &body) { return body.value("name").toString().isEmpty(); });
    };
    QTRY_VERIFY(clearedSearchSent());
    QTRY_VERIFY(!f.page->searchBox()->clearButton()->isVisible());

    // Scrolling near the end of a category loads its next page; the loading cell is last.
    QTRY_COMPARE(f.page->categoryCubit(2)->state().items.size(), 20);
    AvatarGridView *grid = f.page->grid(2);
    QTRY_VERIFY(grid);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QTRY_COMPARE(f.page->categoryCubit(2)->state().items.size(), 40);
    QVERIFY(f.page->categoryCubit(2)->state().hasMore);
    // Forty cards with a page loading: the loading cell comes last.
    ExploreAvatarCubit *cubit = f.page->categoryCubit(2);
    cubit->emit(cubit->state().copyWith({.isLoadingMore = true}));
    QVERIFY(grid->hasLoadingCell());
    QCOMPARE(grid->count(), 40);
    QTRY_VERIFY(grid->loadingCell() && grid->loadingCell()->isVisible());
    const QRectF last = grid->currentLayout().cellRect(40, grid->viewport()->width());
    QVERIFY(last.translated(0, -grid->verticalScrollBar()->value()).contains(QRectF(grid->loadingCell()->geometry()).center()));
}

void WorldPageTest::chatButtonEvent()
{
    WorldFixture f(signedInAuth());
    QTRY_VERIFY(f.page->grid(0) && f.page->grid(0)->cardAt(0));
    std::shared_ptr<const UserAvatarConversationResponse> sent;
    EventBus::Subscription sub = EventBus::instance()->on<SwitchToConversationEvent>(
        f.window.get(), [&](const SwitchToConversationEvent &e) { sent = e.conversation; });
    QTest::qWait(20);  // past the replay of the latest event
    sent.reset();
    // An avatar without a name (every thirteenth sample).
    const QList<UserAvatarDetailResponse> &popular = f.page->exploreCubit()->state().popularAvatars;
    int unnamed = -1;
    for (int i = 0; i < popular.size() && unnamed < 0; ++i) {
        if (!popular[i].name)
            unnamed = i;
    }
    QVERIFY(unnamed >= 0);
    AvatarGridView *grid = f.page->grid(0);
    QRectF cell = grid->currentLayout().cellRect(unnamed, grid->viewport()->width());
    grid->verticalScrollBar()->setValue(int(cell.top()));
    QTRY_VERIFY(grid->cardAt(unnamed));
    grid->cardAt(unnamed)->chatButton()->click();
    QTRY_VERIFY(sent);
    QCOMPARE(sent->conversationType, 1);
    QCOMPARE(sent->avatarCode, popular[unnamed].avatarCode);
    QCOMPARE(sent->avatarName, QString());
    QCOMPARE(sent->avatarUrl, popular[unnamed].avatarUrl.value_or(QString()));
    QCOMPARE(sent->isFavorited, false);
    QVERIFY(!sent->id && !sent->groupId && !sent->lastMessage);

    // Following through the card updates the side bar.
    QCOMPARE(f.page->sidebar()->list()->avatars().size(), 1);
    grid->cardAt(unnamed)->followButton()->click();
    QTRY_COMPARE(f.page->sidebar()->list()->avatars().size(), 2);
    QTRY_VERIFY(grid->cardAt(unnamed)->data().followed);

    // A tap on the card opens the profile as a 400 x 700 dialog.
    grid->cardAt(unnamed)->activate();
    QTRY_VERIFY(f.host->findChild<PageDialog *>());
    PageDialog *dialog = f.host->findChild<PageDialog *>();
    QTRY_COMPARE(dialog->page()->size(), QSize(400, 700));
}

void WorldPageTest::signedOutSidebarAndLogin()
{
    AuthCubit signedOut;
    WorldFixture f(&signedOut);
    QTRY_VERIFY(f.page->grid(0) && f.page->grid(0)->cardAt(0));
    QCOMPARE(f.page->sidebar()->messageText(), QStringLiteral("登录后查看关注"));
    QVERIFY(f.page->sidebar()->followMoreButton()->isHidden());
    QCOMPARE(env().fake().count("GET", favoritesPath()), 0);
    ExploreAvatarCard *card = f.page->grid(0)->cardAt(0);
    card->followButton()->click();
    card->chatButton()->click();
    QCOMPARE(f.logins, 2);
    QCOMPARE(env().fake().count("POST", addPath()), 0);
    // The profile still opens.
    card->activate();
    QTRY_VERIFY(f.host->findChild<PageDialog *>());
    testing_support::grabToPng(f.window.get(), QStringLiteral("explore_world_signed_out"));

    // Signed in with no favourites: "暂无关注" and "关注更多", which opens the search.
    AuthCubit *auth = signedInAuth();
    WorldFixture g(auth);
    env().fake().route("GET", favoritesPath(), fakeservice::Response::envelope(QJsonArray{}));
    QTRY_VERIFY(g.tabsShown());
    QTRY_COMPARE(g.page->sidebar()->messageText(), QStringLiteral("暂无关注"));
    QVERIFY(!g.page->sidebar()->followMoreButton()->isHidden());
    g.page->sidebar()->followMoreButton()->click();
    QCOMPARE(g.searches, 1);
}

void WorldPageTest::searchScreenSubmitBeforeTimer()
{
    auto window = std::make_unique<QWidget>();
    ToastOverlayHost *host = testing_support::addToastHost(window.get(), {824, 560});
    auto *screen = new ExploreAvatarSearchScreen(nullptr, signedInAuth(), host);
    screen->setGeometry(0, 0, 824, 560);
    window->show();
    QTRY_VERIFY(screen->showsGrid());
    QCOMPARE(compact(env().bodies(findPath()).first()), QStringLiteral(R"({"currentPage":1,"pageSize":20})"));
    QTRY_VERIFY(screen->filter()->isVisible());
    QCOMPARE(screen->filter()->chipRects().size(), 6);  // "全部" and five domains, "dating" included
    QCOMPARE(screen->grid()->currentLayout().columns, 4);

    QLineEdit *field = screen->searchBox()->field();
    field->setText(QStringLiteral("星河"));
    Q_EMIT field->textEdited(field->text());
    QVERIFY(screen->debouncePending());
    // The search key searches the stored (empty) query at once and leaves the pause running.
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(screen->debouncePending());
    QTRY_VERIFY(env().fake().count("POST", findPath()) >= 2);
    QVERIFY(!env().bodies(findPath()).at(1).contains("name"));
    QTRY_VERIFY(env().fake().count("POST", findPath()) >= 3);
    QCOMPARE(env().bodies(findPath()).at(2).value("name").toString(), QStringLiteral("星河"));
    QTRY_VERIFY(screen->searchBox()->clearButton()->isVisible());

    // Cards have no chat button; a tap does nothing.
    QTRY_VERIFY(screen->grid()->cardAt(0));
    ExploreAvatarCard *card = screen->grid()->cardAt(0);
    QVERIFY(card->chatButton()->isHidden());
    card->activate();
    QTest::qWait(20);
    QVERIFY(!host->findChild<PageDialog *>());
    testing_support::grabToPng(window.get(), QStringLiteral("explore_search_screen"));

    // Nothing found: "未找到相关分身".
    field->setText(QStringLiteral("没有这个名字"));
    Q_EMIT field->textEdited(field->text());
    QTRY_VERIFY(!screen->showsGrid());
    QTRY_COMPARE(screen->stateView()->shown(), ui::StateHandlerWidget::Shown::empty);
    // The clear icon empties, searches at once and refocuses.
    screen->searchBox()->clearButton()->click();
    QVERIFY(field->text().isEmpty());
    QTRY_VERIFY(screen->showsGrid());
    window.reset();
}

void WorldPageTest::cardVariants()
{
    // Gender marks and the default picture.
    QCOMPARE(ExploreAvatarCard::genderIcon(QStringLiteral("0")), QStringLiteral("assets/images/explore/icon_porce_male.png"));
    QCOMPARE(ExploreAvatarCard::genderIcon(QStringLiteral("1")), QStringLiteral("assets/images/explore/icon_porce_female.png"));
    QCOMPARE(ExploreAvatarCard::genderIcon(QStringLiteral("2")), QStringLiteral("assets/images/explore/icon_porce_other.png"));
    QCOMPARE(ExploreAvatarCard::genderIcon(std::nullopt), QStringLiteral("assets/images/explore/icon_porce_other.png"));
    QCOMPARE(cardTags(QStringLiteral(",温柔,,耐心,博学")), (QStringList{QStringLiteral("温柔"), QStringLiteral("耐心")}));
    QCOMPARE(cardTags(std::nullopt), QStringList());
    // The profile location encodes the code; no code, no location.
    QCOMPARE(ExploreAvatarCard::profileLocation(QStringLiteral("A&B")), QStringLiteral("/profile?avatarCode=A%26B"));
    QVERIFY(ExploreAvatarCard::profileLocation(QString()).isEmpty());

    ExploreAvatarCard card;
    card.resize(200, 330);
    ExploreAvatarCardData data;
    data.avatarCode = QStringLiteral("PUB001");
    data.imageUrl = QStringLiteral("http://127.0.0.1:1/missing.png");
    data.showChatButton = false;
    card.setData(data);
    card.show();
    // Without the chat button the follow circle stands at the right end.
    QCOMPARE(card.followButton()->geometry().right(), card.width() - 12 - 1);
    QVERIFY(card.chatButton()->isHidden());
    // A picture that cannot be loaded leaves the default one.
    QTest::qWait(200);
    QVERIFY(card.showsDefaultImage());
    QCOMPARE(card.followButton()->accessibleName(), QStringLiteral("关注"));
}

// A scroll step copies the cards that stay in view and paints only what comes into it.
void WorldPageTest::scrollStepPaintsOnlyWhatComesIntoView()
{
    WorldFixture f(signedInAuth());
    QTRY_VERIFY(f.page->grid(0) && f.page->grid(0)->count() == 20);
    AvatarGridView *grid = f.page->grid(0);
    QScrollBar *bar = grid->verticalScrollBar();
    QVERIFY(bar->maximum() >= 120);
    struct Painted : QObject {
        QSet<QObject *> cards;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                cards.insert(watched);
            return false;
        }
    } painted;
    const QList<ExploreAvatarCard *> cards = grid->viewport()->findChildren<ExploreAvatarCard *>(Qt::FindDirectChildrenOnly);
    for (ExploreAvatarCard *card : cards)
        card->installEventFilter(&painted);
    // Every picture is in: none lands during the step.
    QTRY_VERIFY(std::all_of(cards.begin(), cards.end(), [](ExploreAvatarCard *card) {
        return !card->isVisible() || !card->data().imageUrl || !card->showsDefaultImage();
    }));
    QTRY_COMPARE(ExploreAvatarCard::facesInFlight(), 0);
    QTest::qWait(50);
    painted.cards.clear();

    bar->setValue(120);
    QCoreApplication::processEvents();
    const QRect view = grid->viewport()->rect();
    const QRect cameIn(0, view.height() - 120, view.width(), 120);
    int stayed = 0;
    for (ExploreAvatarCard *card : cards) {
        if (!card->isVisible() || !view.intersects(card->geometry()) || card->geometry().intersects(cameIn))
            continue;
        ++stayed;
        QVERIFY(!painted.cards.contains(card));
    }
    QVERIFY(stayed > 0);
    // The new cards are painted.
    QVERIFY(!painted.cards.isEmpty());
}

namespace {

// What `card` shows above its buttons, and what the face of `data` with `picture` looks
// like there over the same background.
struct FaceCompare {
    QImage shown;
    QImage expected;
};

FaceCompare compareFace(ExploreAvatarCard &card, const ExploreAvatarCardData &data, const QImage &picture)
{
    const qreal dpr = card.devicePixelRatioF();
    // Below the rounded corners at the top, above the buttons.
    const QRect band(0, int(ExploreAvatarCard::radius), card.width(), card.height() - int(ExploreAvatarCard::radius) - 12 - 34);
    QImage expected(card.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(dpr);
    expected.fill(card.palette().color(QPalette::Window));
    {
        QPainter p(&expected);
        p.drawImage(0, 0, ExploreAvatarCard::renderFace(data, picture, card.size(), dpr));
    }
    const QImage shown = card.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect pixels(band.topLeft() * dpr, band.size() * dpr);
    return {shown.copy(pixels), expected.copy(pixels)};
}

}  // namespace

// Faces are painted on a worker: one that lands after its card was given another avatar
// shows on no card but the one it belongs to.
void WorldPageTest::cardFaceLandsOnlyOnItsCard()
{
    const QString base = env().fake().baseUrl().toString();
    ExploreAvatarCardData first;
    first.avatarCode = QStringLiteral("PUB001");
    first.imageUrl = base + QStringLiteral("/files/portraits/PUB001.svg");
    first.name = QStringLiteral("甲一");
    first.gender = QStringLiteral("0");
    first.tags = {QStringLiteral("温柔"), QStringLiteral("耐心")};
    first.briefIntroduction = QStringLiteral("一个会讲故事的旅伴，陪你走过每一座城市的清晨与黄昏。");
    ExploreAvatarCardData second;
    second.avatarCode = QStringLiteral("PUB002");
    second.name = QStringLiteral("乙二");
    second.gender = QStringLiteral("1");
    second.briefIntroduction = QStringLiteral("耐心解答学习中的难题。");
    ui::ImageLoader::instance().clearMemory();

    QWidget window;
    window.resize(240, 360);
    auto *card = new ExploreAvatarCard(&window);
    card->setGeometry(10, 10, 200, 330);
    card->setData(first);
    window.show();
    // Shown at once with the default picture and no texts until its face comes.
    QVERIFY(card->facePending());
    QVERIFY(ExploreAvatarCard::facesInFlight() > 0);
    // Reused for another avatar out of view, as the grid keeps its spare cards, before the
    // first one's face and picture land; both land while it is hidden.
    card->hide();
    card->setData(second);
    QTRY_COMPARE(ExploreAvatarCard::facesInFlight(), 0);
    QTest::qWait(300);
    card->show();
    // Until its own face comes it shows the bare default picture, never the first one's.
    QVERIFY(card->facePending());
    FaceCompare face = compareFace(*card, first, QImage());
    QVERIFY(face.shown != face.expected);
    QTRY_VERIFY(!card->facePending());
    QVERIFY(card->showsDefaultImage());
    face = compareFace(*card, second, QImage());
    QCOMPARE(face.shown, face.expected);
    QVERIFY(compareFace(*card, first, QImage()).expected != face.expected);

    // Back to the first avatar: its picture (decoded by now) and texts.
    card->setData(first);
    QTRY_VERIFY(!card->showsDefaultImage() && !card->facePending());
    const QSize pixels = card->size() * card->devicePixelRatioF();
    const std::optional<QImage> picture = ui::ImageLoader::instance().cached(*first.imageUrl, pixels, ui::ImageFit::cover);
    QVERIFY(picture);
    face = compareFace(*card, first, *picture);
    QCOMPARE(face.shown, face.expected);
}

// Closing the page while pictures and faces are on their way touches none of its cards.
void WorldPageTest::pageClosedWithFacesInFlight()
{
    ui::ImageLoader::instance().clearMemory();
    bool sawFacesInFlight = false;
    for (int round = 0; round < 3; ++round) {
        // A width of its own each time: faces met before would come from the cache.
        auto f = std::make_unique<WorldFixture>(signedInAuth(), QSize(1013 + 17 * round, 760));
        QElapsedTimer waited;
        waited.start();
        while (!(f->page->grid(0) && f->page->grid(0)->activeCards() > 0) && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QVERIFY(f->page->grid(0) && f->page->grid(0)->activeCards() > 0);
        sawFacesInFlight = sawFacesInFlight || ExploreAvatarCard::facesInFlight() > 0;
        f.reset();
    }
    QVERIFY(sawFacesInFlight);
    QTRY_COMPARE(ExploreAvatarCard::facesInFlight(), 0);
    // The pictures asked for land after their cards are gone.
    QTest::qWait(300);
}

void WorldPageTest::everyStopHasAName()
{
    WorldFixture f(signedInAuth());
    QTRY_VERIFY(f.page->grid(0) && f.page->grid(0)->cardAt(0));
    QTRY_VERIFY(!f.page->sidebar()->list()->avatars().isEmpty());
    QCOMPARE(testing_support::unnamedTabStops(f.window.get()), QStringList());
    // Tab goes from the search field over the tabs to the cards, then their buttons, in
    // reading order.
    f.page->searchBox()->field()->setFocus();
    QList<QWidget *> visited;
    for (int i = 0; i < 14; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QVERIFY(visited.contains(f.page->tabBar()->tab(1)));
    ExploreAvatarCard *first = f.page->grid(0)->cardAt(0);
    const qsizetype card = visited.indexOf(first);
    QCOMPARE(card, visited.indexOf(f.page->tabBar()->tab(4)) + 1);
    QVERIFY(visited.indexOf(first->followButton()) > card);
    QCOMPARE(visited.indexOf(first->chatButton()), visited.indexOf(first->followButton()) + 1);

    auto window = std::make_unique<QWidget>();
    ToastOverlayHost *host = testing_support::addToastHost(window.get(), {824, 560});
    auto *screen = new ExploreAvatarSearchScreen(nullptr, signedInAuth(), host);
    screen->setGeometry(0, 0, 824, 560);
    window->show();
    QTRY_VERIFY(screen->showsGrid());
    QCOMPARE(testing_support::unnamedTabStops(window.get()), QStringList());
}

void WorldPageTest::phoneCategoryView()
{
    AuthCubit signedOut;
    auto window = std::make_unique<QWidget>();
    window->resize(390, 760);
    auto tab = newCategory();
    tab->setCategoryType(QStringLiteral("travel"));
    auto *view = new ExploreAvatarView(tab.get(), QStringLiteral("travel"), QStringLiteral("旅行"), &signedOut, window.get());
    view->resize(390, 760);
    QStringList opened;
    view->navigate = [&](const QString &location) { opened << location; };
    window->show();
    // Page 1 after the first frame, two columns.
    QTRY_VERIFY(view->showsGrid());
    QCOMPARE(env().bodies(findPath()).last().value("domain").toString(), QStringLiteral("travel"));
    QCOMPARE(view->grid()->currentLayout().columns, 2);
    QTRY_VERIFY(view->grid()->cardAt(0));
    // Signed out, follow and chat open the login.
    view->grid()->cardAt(0)->followButton()->click();
    view->grid()->cardAt(0)->chatButton()->click();
    QCOMPARE(opened, (QStringList{QStringLiteral("/login"), QStringLiteral("/login")}));

    // The chat location carries every value percent-encoded.
    AvatarDO avatar;
    avatar.avatarCode = QStringLiteral("A&1");
    avatar.name = QStringLiteral("阿 澈");
    avatar.greeting = QStringLiteral("你好=hi");
    avatar.isFavorited = true;
    QCOMPARE(ExploreAvatarView::chatLocation(avatar),
             QStringLiteral("/chat?avatarCode=A%261&avatarName=%E9%98%BF%20%E6%BE%88&avatarUrl=&avatarGreeting=%E4%BD%A0%E5%A5%BD%3Dhi&isFavorited=true"));

    // Nothing in the category: the state view with "暂无旅行分身".
    env().fake().route("POST", findPath(), fakeservice::Response::envelope(QJsonObject{{"records", QJsonArray{}}}));
    QVERIFY(run(tab->refreshData(QStringLiteral("travel"))));
    QVERIFY(!view->showsGrid());
    QCOMPARE(view->stateView()->shown(), ui::StateHandlerWidget::Shown::empty);
    window.reset();
}

void WorldPageTest::mainWindowShowsWorld()
{
    // The main window's "分身世界" is this page, and its chat button opens the conversation pane.
    // The bus replays its latest event to the window's holders: make it the sign-in again,
    // not an earlier test's switch to a chat.
    EventBus::instance()->emit(std::make_shared<AuthStateChangedEvent>(true));
    QTest::qWait(20);
    auto window = std::make_unique<QWidget>();
    ToastOverlayHost *host = testing_support::addToastHost(window.get(), {1280, 800});
    PlatformUtils::setRootWidget(host);
    auto *main = qobject_cast<MainPage *>(buildRoutePage(QStringLiteral("/mainPage")));
    QVERIFY(main);
    main->setParent(host);
    main->setGeometry(0, 0, 1280, 800);
    window->show();
    QTest::mouseClick(static_cast<QAbstractButton *>(main->worldButton()), Qt::LeftButton);
    QPointer<AvatarWorldPage> world = qobject_cast<AvatarWorldPage *>(main->paneWidget());
    QVERIFY(world);
    QTRY_VERIFY(world->grid(0) && world->grid(0)->cardAt(1));
    world->grid(0)->cardAt(1)->chatButton()->click();
    QTRY_VERIFY(!world);
    QTRY_COMPARE(main->paneKey().startsWith(QStringLiteral("chat")), true);
    window.reset();
    PlatformUtils::setRootWidget(nullptr);
}
