// The phone discovery tab and the search by name against the sample service.
#include "tests/explore/explore_support.h"
#include "tests/explore/explore_tests.h"
#include "tests/support/pointer_drag.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/cache_service.h"
#include "app/data/repositories/cache_code_table_repository.h"
#include "app/presentation/dating/dating_screen.h"
#include "app/presentation/explore/avatar_grid.h"
#include "app/presentation/explore/explore_avatar_card.h"
#include "app/presentation/explore/explore_avatar_view.h"
#include "app/presentation/explore/explore_group_card.h"
#include "app/presentation/explore/explore_screen.h"
#include "app/presentation/explore/explore_search_screen.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace app;
using namespace exploretest;
using fakeservice::Response;

namespace {

// Gives a cubit with its own state on every call, so nothing typed or found in one test carries
// over to the next.
std::unique_ptr<ExploreSearchCubit> newNameSearch()
{
    return std::make_unique<ExploreSearchCubit>(repository<PlatformAvatarRepository>());
}

// An avatar entry as the page answers carry it.
QJsonObject avatarRecord(const QString &code, const QString &name)
{
    QJsonObject o{{"name", name}, {"briefIntroduction", QStringLiteral("简介")}};
    // A null code leaves the key out altogether, while an empty but non-null string would still be
    // written.
    if (!code.isNull())
        o.insert("avatarCode", code);
    return o;
}

// Builds the data part of a page answer. A std::nullopt leaves its key out instead of writing null
// or 0, and `first` shifts the numbering so that a second page does not repeat the codes of the
// first.
QJsonObject pageAnswer(int count, std::optional<int> current, std::optional<int> pages, int first = 0)
{
    QJsonArray records;
    for (int i = 0; i < count; ++i)
        records.append(avatarRecord(QStringLiteral("C%1").arg(first + i), QStringLiteral("名%1").arg(first + i)));
    // The array goes into the object by value, so it has to be filled before this line; records
    // added later would not reach the page.
    QJsonObject page{{"records", records}};
    if (current)
        page.insert("current", *current);
    if (pages)
        page.insert("pages", *pages);
    return page;
}

// Each character as a keystroke would enter it (keyClicks takes Latin-1 only).
void typeInto(QLineEdit *field, const QString &text)
{
    // Every insert() changes the text and so fires textChanged, which a single setText() would do
    // just once.
    for (const QChar c : text)
        field->insert(QString(c));
}

// Sets the sign-in state directly, without a login request, before the screen that receives the
// cubit is built. The owner is passed on as the cubit's parent.
AuthCubit *authOf(bool signedIn, QObject *owner)
{
    auto *cubit = new AuthCubit(owner);
    cubit->emit(signedIn ? AuthState::authenticated(QStringLiteral("t"), std::nullopt) : AuthState::unauthenticated());
    return cubit;
}

}  // namespace

// Qt Test calls this once before the tests of the class. The environment is shared and start()
// returns at once if it is already running; a failure here keeps the tests from running at all.
void ExploreTabTest::initTestCase() { QVERIFY(env().start()); }

// Runs before each test: puts back the routes a test has replaced and empties the log, so that
// request counts below start from zero.
void ExploreTabTest::init() { env().reset(); }

// Runs the event loop for 20 ms after each test, so that queued events and deferred deletions are
// handled before the next init() swaps the routes. Work that takes longer is not waited for.
void ExploreTabTest::cleanup() { QTest::qWait(20); }

// One cubit goes through the whole sequence, so the steps depend on their order: page 1 must be in
// the list before the next page fails, and the failure must come before the retry. Replacing the
// route changes what the same path answers.
void ExploreTabTest::searchStatuses()
{
    auto cubit = newNameSearch();
    // A blank query sends nothing.
    cubit->updateSearchQuery(QStringLiteral("   "));
    // The log is read after the task has ended; before that, zero requests could just mean that
    // none was sent yet. run() gives false if the task does not end in time.
    QVERIFY(run(cubit->searchAvatars(true)));
    QCOMPARE(env().bodies(findPath()).size(), 0);
    QCOMPARE(cubit->state(), ExploreSearchState{});

    // First page: the trimmed name, 20 a page, no domain; the query kept as typed.
    env().fake().route("POST", findPath(), Response::envelope(pageAnswer(20, 1, 3)));
    cubit->updateSearchQuery(QStringLiteral(" 名 "));
    QVERIFY(run(cubit->searchAvatars(true)));
    // QJsonObject keeps its keys sorted, so the text does not depend on the order of insertion,
    // and comparing the whole body also catches any extra key.
    QCOMPARE(compact(env().bodies(findPath()).last()), QStringLiteral(R"({"currentPage":1,"name":"名","pageSize":20})"));
    QCOMPARE(cubit->state().searchQuery, QStringLiteral(" 名 "));
    QCOMPARE(cubit->state().status, ExploreSearchLoadingStatus::success);
    QCOMPARE(cubit->state().searchResults.size(), 20);
    // The answer said page 1 of 3, so there is more to load.
    QVERIFY(cubit->state().hasMore);

    // A failed next page keeps the list and the page number: the next pull asks again.
    env().fake().route("POST", findPath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
    QVERIFY(run(cubit->loadMore()));
    QCOMPARE(cubit->state().status, ExploreSearchLoadingStatus::failure);
    QCOMPARE(cubit->state().errorMessage, std::optional<QString>(QStringLiteral("服务繁忙")));
    QCOMPARE(cubit->state().searchResults.size(), 20);
    // If the number had moved on with the failure, the retry would ask for page 3 and the records
    // of page 2 would be missing from the list.
    QCOMPARE(cubit->state().currentPage, 1);
    // Numbering from 20 gives C20 to C24, which follow the C0 to C19 of the first page; 20 and 5
    // make the 25 rows expected below.
    env().fake().route("POST", findPath(), Response::envelope(pageAnswer(5, std::nullopt, std::nullopt, 20)));
    QVERIFY(run(cubit->loadMore()));
    QCOMPARE(env().bodies(findPath()).last().value("currentPage").toInt(), 2);
    // Without "current" and "pages": the asked page, no page count, no more.
    QCOMPARE(cubit->state().searchResults.size(), 25);
    QCOMPARE(cubit->state().currentPage, 2);
    QCOMPARE(cubit->state().totalPages, 0);
    QVERIFY(!cubit->state().hasMore);
    QCOMPARE(cubit->state().errorMessage, std::nullopt);
    // Counted beforehand, so that a loadMore() with nothing more to load shows as an unchanged
    // log.
    const int asked = int(env().bodies(findPath()).size());
    QVERIFY(run(cubit->loadMore()));
    QCOMPARE(env().bodies(findPath()).size(), asked);

    // Nothing found; then a refused first page without results.
    env().fake().route("POST", findPath(), Response::envelope(pageAnswer(0, 1, 0)));
    // A refresh starts the list anew instead of adding to it, so the 25 rows found earlier do not
    // keep the status from becoming empty.
    QVERIFY(run(cubit->refreshSearch()));
    QCOMPARE(cubit->state().status, ExploreSearchLoadingStatus::empty);
    QVERIFY(cubit->state().isEmpty());
    env().fake().route("POST", findPath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
    QVERIFY(run(cubit->refreshSearch()));
    // The same status as for the failed next page above, but now with no rows behind it.
    QCOMPARE(cubit->state().status, ExploreSearchLoadingStatus::failure);

    // Clearing resets everything.
    cubit->clearSearch();
    QCOMPARE(cubit->state(), ExploreSearchState{});
    // updateQuery keeps the status only for a non-empty query.
    ExploreSearchState failed;
    // A failure with a message tells the two cases apart: the query "a" leaves the failure in
    // place, an empty one takes both status and message away.
    failed.status = ExploreSearchLoadingStatus::failure;
    failed.errorMessage = QStringLiteral("x");
    QCOMPARE(failed.updateQuery(QStringLiteral("a")).status, ExploreSearchLoadingStatus::failure);
    QCOMPARE(failed.updateQuery(QString()).status, ExploreSearchLoadingStatus::initial);
    QCOMPARE(failed.updateQuery(QString()).errorMessage, std::nullopt);
}

// Two searches overlap on one cubit. The delay depends on the name in the request, which fixes the
// order of the answers: the later query is answered first, and the older answer arrives when the
// state already holds another query.
void ExploreTabTest::searchDropsOlderQuery()
{
    // "慢" answers late; by then the field asks for "快", whose answer must stay.
    env().fake().route("POST", findPath(), [](const fakeservice::Request &request) {
        const QString name = request.json().toObject().value("name").toString();
        // The record repeats the name asked for, so the list itself shows whose answer won. Page 1
        // of 2 leaves a next page, which the second half of the test needs.
        Response r = Response::envelope(QJsonObject{{"records", QJsonArray{avatarRecord(name, name)}}, {"current", 1}, {"pages", 2}});
        // Long enough for the quick search to finish first, yet well within the time run() and the
        // QTRY macros wait.
        if (name == QStringLiteral("慢"))
            r.delayMs = 600;
        return r;
    });
    auto cubit = newNameSearch();
    cubit->updateSearchQuery(QStringLiteral("慢"));
    // Shared with the coroutine, which goes on after the task returned by markDone() is dropped;
    // it turns true once the slow search has ended.
    auto slow = std::make_shared<bool>(false);
    markDone(cubit->searchAvatars(true), slow);
    // The first request must have been sent before the query changes, otherwise there would be no
    // older answer to drop.
    QTRY_COMPARE(env().bodies(findPath()).size(), 1);
    cubit->updateSearchQuery(QStringLiteral("快"));
    QVERIFY(run(cubit->searchAvatars(true)));
    // Without this wait the checks below would pass simply because the late answer had not arrived
    // yet.
    QTRY_VERIFY(*slow);
    QCOMPARE(cubit->state().searchResults.size(), 1);
    QCOMPARE(cubit->state().searchResults[0].name, std::optional<QString>(QStringLiteral("快")));
    QCOMPARE(cubit->state().status, ExploreSearchLoadingStatus::success);

    // A late next page of the old query is dropped too.
    cubit->updateSearchQuery(QStringLiteral("慢"));
    // This time the slow search runs to its end, so that its first page is in place and loadMore()
    // has a next page to ask for.
    QVERIFY(run(cubit->searchAvatars(true)));
    auto slowMore = std::make_shared<bool>(false);
    markDone(cubit->loadMore(), slowMore);
    // Four requests by now: slow, quick, slow again, and the slow query's next page, which is
    // still unanswered.
    QTRY_COMPARE(env().bodies(findPath()).size(), 4);
    cubit->updateSearchQuery(QStringLiteral("快"));
    QVERIFY(run(cubit->searchAvatars(true)));
    QTRY_VERIFY(*slowMore);
    // A late page that was still accepted would be added to the list and make two rows.
    QCOMPARE(cubit->state().searchResults.size(), 1);
    QCOMPARE(cubit->state().searchResults[0].name, std::optional<QString>(QStringLiteral("快")));
}

// Drives the real screen through its field, timer and buttons. The screen takes over the cubit,
// and the window is its parent.
void ExploreTabTest::searchScreenTyping()
{
    QWidget window;
    window.resize(390, 700);
    auto *screen = new ExploreSearchScreen(newNameSearch(), authOf(true, &window), &window);
    screen->resize(390, 700);
    QStringList opened;
    // Collects the locations instead of opening them, so that they can be compared as text.
    screen->navigate = [&](const QString &location) { opened << location; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLineEdit *field = screen->searchBox()->field();
    // A widget has the focus only while its window is active, which can come after the window is
    // exposed, hence the wait.
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(screen->body(), ExploreSearchScreen::Body::guide);

    // Spaces only: the guide, no request.
    typeInto(field, QStringLiteral("   "));
    // The pause has to run out before the log is read; any earlier, there would be no request
    // whatever the text.
    QTRY_VERIFY(!screen->debounceTimer()->isActive());
    QCOMPARE(screen->body(), ExploreSearchScreen::Body::guide);
    QCOMPARE(env().bodies(findPath()).size(), 0);

    // Keystrokes within the pause give one request for the final, trimmed text.
    field->clear();
    typeInto(field, QStringLiteral(" 星河1 "));
    QTRY_COMPARE(screen->body(), ExploreSearchScreen::Body::list);
    // Five characters were inserted one by one, but the list appears after a single request.
    QCOMPARE(env().bodies(findPath()).size(), 1);
    QCOMPARE(env().bodies(findPath()).last().value("name").toString(), QStringLiteral("星河1"));
    QVERIFY(screen->searchBox()->clearButton()->isVisible());

    // A row with a code opens its profile, encoded; one without does nothing.
    QList<AvatarDO> rows;
    AvatarDO coded;
    coded.avatarCode = QStringLiteral("A&1");
    AvatarDO bare;
    rows << coded << bare;
    // Replaces the rows found by the search with two known ones, so the taps do not depend on the
    // samples.
    screen->list()->setResults(rows);
    screen->list()->activate(0);
    screen->list()->activate(1);
    // Left unencoded, the & would end the avatarCode value after "A". The single entry also shows
    // that the row without a code opened nothing.
    QCOMPARE(opened, QStringList{QStringLiteral("/profile?avatarCode=A%261")});
    // One row height plus 20 pixels down lies in the second row, the one without a code, so a real
    // click is tried as well as activate().
    const QPoint second(40, ExploreSearchList::rowHeight + 20);
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(opened.size(), 1);

    // The clear button empties the field, keeps the focus and shows the guide.
    screen->searchBox()->clearButton()->click();
    QCOMPARE(field->text(), QString());
    QVERIFY(field->hasFocus());
    QCOMPARE(screen->body(), ExploreSearchScreen::Body::guide);
    // Emptying the field is a text change too, and must not leave a search waiting to start.
    QVERIFY(!screen->debounceTimer()->isActive());
    QCOMPARE(screen->cubit()->state(), ExploreSearchState{});
    QTRY_VERIFY(!screen->searchBox()->clearButton()->isVisible());

    // Nothing found shows the state view's text.
    typeInto(field, QStringLiteral("没有这个名字"));
    QTRY_COMPARE(screen->body(), ExploreSearchScreen::Body::state);
    // The state view can also show an error, so the body alone does not prove that the search
    // simply found nothing.
    QTRY_COMPARE(screen->stateView()->shown(), ui::StateHandlerWidget::Shown::empty);
}

// Checks static helpers on hand-made entities, so no window or request is involved.
void ExploreTabTest::groupCards()
{
    PublicGroupEntity g;
    QCOMPARE(ExploreGroupCard::title(g), QString());
    g.groupName = QStringLiteral("读书会");
    QCOMPARE(ExploreGroupCard::title(g), QStringLiteral("“读书会”"));
    // An empty topic counts as none, so the title falls back to the group name; with neither,
    // there are no quotation marks around nothing.
    g.topic = QString();
    QCOMPARE(ExploreGroupCard::title(g), QStringLiteral("“读书会”"));
    g.topic = QStringLiteral("阅读");
    QCOMPARE(ExploreGroupCard::title(g), QStringLiteral("“阅读”"));
    QCOMPARE(ExploreGroupCard::memberRowWidth(0), 0.0);
    QCOMPARE(ExploreGroupCard::memberRowWidth(2), 2 * 16 + 8.0);
    QCOMPARE(ExploreGroupCard::memberRowWidth(4), 4 * 16 + 8.0);
    // Each member adds 16 and the row adds 8 once, so two give 40 and four give 72. With six, the
    // count stops at four and 20 is added, giving 92.
    QCOMPARE(ExploreGroupCard::memberRowWidth(6), 4 * 16 + 8 + 20.0);

    // The read-only conversation, every value encoded.
    PublicGroupEntity odd;
    // Both ids hold characters with a meaning in a URL: & would start another parameter and # the
    // fragment.
    odd.groupId = QStringLiteral("g&1");
    odd.sessionId = QStringLiteral("s#2");
    QCOMPARE(ExploreGroupTab::groupLocation(odd),
             QStringLiteral("/group/chat?groupId=g%261&sessionId=s%232&enableInput=false"));
    // Missing ids leave their keys in place with empty values.
    QCOMPARE(ExploreGroupTab::groupLocation(PublicGroupEntity{}), QStringLiteral("/group/chat?groupId=&sessionId=&enableInput=false"));
}

// A sideways drag over a category's page moves to the next tab, with the bar and the
// search icon; a drag down the page's list stays on the tab.
void ExploreTabTest::swipingMovesTabs()
{
    QWidget window;
    window.resize(390, 760);
    auto *screen = new ExploreScreen(newExplore(), authOf(true, &window), &window);
    screen->resize(390, 760);
    // Does nothing, so a drag mistaken for a tap would not leave the screen.
    screen->content()->navigate = [](const QString &) {};
    window.show();
    ExploreScreenContent *content = screen->content();
    // The controller exists once the categories are loaded; until then the content has no pages to
    // look at.
    QTRY_VERIFY(content->controller());
    auto *groups = qobject_cast<ExploreGroupTab *>(content->currentPage());
    QVERIFY(groups);
    // The drags should land on the loaded cards, not on what is shown while they load.
    QTRY_VERIFY(groups->showsGrid());
    QVERIFY(!content->page(1));  // made once it comes into view
    const QPoint middle(groups->width() / 2, groups->height() / 2);
    // The innermost widget under the point gets the events, as with a real press, so the drag has
    // to get past the card and the list to move the tabs.
    QWidget *under = groups->childAt(middle);
    QVERIFY(under);
    const QPoint at = under->mapFrom(groups, middle);
    testing_support::dragBy(under, at, QPoint(10, -200));
    // A fixed wait, because nothing is expected to change and there is no condition to wait for.
    QTest::qWait(50);
    QCOMPARE(content->controller()->index(), 0);
    // The 10 pixels sideways in the mostly vertical drag must not shift the page either.
    QCOMPARE(groups->x(), 0);
    // 250 of the window's 390 pixels to the left, more than half a page.
    testing_support::dragBy(under, at, QPoint(-250, 0));
    QTRY_COMPARE(content->controller()->index(), 1);
    // The index can change while the page is still sliding; position and selection are compared
    // once it has come to rest.
    QTRY_VERIFY(!content->controller()->isAnimating());
    QVERIFY(qobject_cast<ExploreFeaturedTab *>(content->currentPage()));
    QCOMPARE(content->currentPage()->x(), 0);
    QCOMPARE(content->tabBar()->selection(1), 1.0);
    QVERIFY(content->searchButton()->isVisible());
}

// Walks through the tabs with one screen, switching the sign-in state on the way, so later steps
// rely on the state that earlier ones leave.
void ExploreTabTest::screenTabs()
{
    QWidget window;
    window.resize(390, 760);
    AuthCubit *auth = authOf(true, &window);
    auto *screen = new ExploreScreen(newExplore(), auth, &window);
    screen->resize(390, 760);
    QStringList opened;
    screen->content()->navigate = [&](const QString &location) { opened << location; };
    window.show();
    ExploreScreenContent *content = screen->content();
    QTRY_VERIFY(content->controller());
    const QList<CodeTableRespVO> categories = screen->cubit()->state().categories;
    // The steps below rely on this order: index 0 is the group tab and index 1 the featured one.
    QCOMPARE(categories.value(0).value, std::optional<QString>(QStringLiteral("featured_group")));
    QCOMPARE(content->controller()->length(), int(categories.size()));

    // The row's end fades while tabs lie beyond it; scrolled to the end, the last tab is clear.
    QScrollBar *row = content->tabBar()->scrollArea()->horizontalScrollBar();
    auto *fade = content->findChild<QWidget *>(QStringLiteral("exploreTabFade"));
    QVERIFY(fade);
    // The scroll range is known after layout. It must be above zero, since with all tabs in view
    // there would be nothing to fade.
    QTRY_VERIFY(row->maximum() > 0);
    QVERIFY(fade->isVisible());
    row->setValue(row->maximum());
    QVERIFY(!fade->isVisible());
    row->setValue(0);
    QVERIFY(fade->isVisible());

    // The group tab first, without the search icon; its cards from the samples.
    auto *groups = qobject_cast<ExploreGroupTab *>(content->currentPage());
    QVERIFY(groups);
    QVERIFY(!content->searchButton()->isVisible());
    QTRY_VERIFY(groups->showsGrid());
    QCOMPARE(groups->grid()->groups().value(0).aiMembers->size(), 6);
    groups->tap(0);
    QCOMPARE(opened.last(), QStringLiteral("/group/chat?groupId=pg-1&sessionId=pg-session-1&enableInput=false"));
    // Signed out, a group asks for the login.
    auth->emit(AuthState::unauthenticated());
    groups->tap(0);
    QCOMPARE(opened.last(), QStringLiteral("/login"));
    // Signed in again because the featured tab is expected to show the follows, which signing out
    // clears.
    auth->emit(AuthState::authenticated(QStringLiteral("t"), std::nullopt));

    // The icon follows the animation: past half-way to the next tab it shows.
    const QList<std::pair<qreal, bool>> positions{{0.0, false}, {0.4, false}, {0.6, true}, {-0.6, false},
                                                  {categories.size() - 0.4, false}};
    // The nearest tab decides: 0.4 still belongs to the group tab, 0.6 to the next one. -0.6 and
    // 0.4 short of the count lie nearer to places with no tab, so the icon stays hidden there.
    for (const auto &[position, shown] : positions)
        QCOMPARE(ExploreScreenContent::searchShownAt(categories, position), shown);
    content->controller()->setAnimationValue(0.6);
    QVERIFY(content->searchButton()->isVisible());
    content->searchButton()->click();
    QCOMPARE(opened.last(), QStringLiteral("/explore/search"));

    // The featured tab: the follows end in "关注更多"; the follows need no login.
    content->controller()->setIndex(1);
    auto *featured = qobject_cast<ExploreFeaturedTab *>(content->currentPage());
    QVERIFY(featured);
    QTRY_VERIFY(featured->showsFavorites());
    // The cards come from a request of their own, so the first one is waited for before it is
    // used.
    QTRY_VERIFY(featured->grid()->cardAt(0));
    const QList<UserAvatarFavoriteVO> follows = screen->cubit()->state().favoriteAvatars;
    // There must be follows to begin with, or their row would vanish below without proving
    // anything about signing out.
    QVERIFY(!follows.isEmpty());
    auth->emit(AuthState::unauthenticated());
    QTRY_VERIFY(!featured->showsFavorites());  // signing out clears the follows

    // Signed out, follow and chat open the login; the card itself opens the profile route.
    featured->grid()->cardAt(0)->followButton()->click();
    featured->grid()->cardAt(0)->chatButton()->click();
    // Two clicks, two entries: each button asks for the login by itself.
    QCOMPARE(opened.mid(opened.size() - 2), (QStringList{QStringLiteral("/login"), QStringLiteral("/login")}));
    QVERIFY(!featured->grid()->cardAt(0)->onTap.has_value());

    // Each other value: dating shows the dating screen, the rest a category view.
    const int dating = int(std::find_if(categories.begin(), categories.end(),
                                        [](const CodeTableRespVO &c) { return c.value == QStringLiteral("dating"); })
                           - categories.begin());
    // If the value is missing, find_if gives the end and the index equals the size; this stops the
    // test before such an index is set.
    QVERIFY(dating < categories.size());
    content->controller()->setIndex(dating);
    QVERIFY(qobject_cast<DatingScreen *>(content->currentPage()));
    // A fixed index, so the sample categories must keep something other than dating in third
    // place.
    content->controller()->setIndex(2);
    QVERIFY(qobject_cast<ExploreAvatarView *>(content->currentPage()));
}

// Uses the sample follows of the signed-in user to check the row's items and where each of them
// leads.
void ExploreTabTest::followRow()
{
    QWidget window;
    window.resize(390, 760);
    auto *screen = new ExploreScreen(newExplore(), authOf(true, &window), &window);
    screen->resize(390, 760);
    QStringList opened;
    screen->content()->navigate = [&](const QString &location) { opened << location; };
    window.show();
    QTRY_VERIFY(screen->content()->controller());
    screen->content()->controller()->setIndex(1);
    auto *featured = qobject_cast<ExploreFeaturedTab *>(screen->content()->currentPage());
    QVERIFY(featured);
    QTRY_VERIFY(featured->showsFavorites());
    const QList<UserAvatarFavoriteVO> follows = screen->cubit()->state().favoriteAvatars;
    QTRY_VERIFY(featured->favoriteRow()->isVisible());
    ExploreFavoriteRow *row = featured->favoriteRow();
    // One item more than there are follows, for the entry at the end that leads to the search.
    QCOMPARE(row->count(), int(follows.size()) + 1);
    QCOMPARE(row->label(row->count() - 1), QStringLiteral("关注更多"));
    // The last item opens the search; a followed avatar its chat, as followed.
    row->tap(row->count() - 1);
    row->tap(0);
    // value() gives an empty string for a missing entry, so a tap that opened nothing fails the
    // comparison instead of reading past the list.
    QCOMPARE(opened.value(0), QStringLiteral("/explore/search"));
    QCOMPARE(opened.value(1), ExploreFeaturedTab::favoriteChatLocation(follows[0]));
    QVERIFY(opened.value(1).startsWith(QStringLiteral("/chat?avatarCode=")));
    QVERIFY(opened.value(1).endsWith(QStringLiteral("&isFavorited=true")));
    UserAvatarDetailResponse popular;
    popular.avatarCode = QStringLiteral("A1");
    popular.name = QStringLiteral("阿 澈");
    // The space becomes %20 and the characters their UTF-8 bytes. The missing picture leaves an
    // empty avatarUrl, and a popular avatar is marked as not followed.
    QCOMPARE(ExploreFeaturedTab::chatLocation(popular),
             QStringLiteral("/chat?avatarCode=A1&avatarName=%E9%98%BF%20%E6%BE%88&avatarUrl=&isFavorited=false"));
}

void ExploreTabTest::failedCategories()
{
    // Neither the service nor the cache gives the categories: no tab bar, no icon.
    env().fake().route("GET", codeTablePath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
    // reset() does not touch the cache, so categories stored by an earlier load could still fill
    // the tabs; they have to go before the screen is built.
    QVERIFY(run(CacheService::remove(CacheCodeTableRepository::homeCategoriesKey)));
    QWidget window;
    window.resize(390, 600);
    auto cubit = newExplore();
    // The screen takes over the cubit below; this plain pointer stays usable for as long as the
    // window and its screen live.
    ExploreCubit *holder = cubit.get();
    auto *screen = new ExploreScreen(std::move(cubit), authOf(true, &window), &window);
    screen->resize(390, 600);
    window.show();
    // Either status ends the wait, since what matters is that loading is over and, as checked
    // next, that no categories came of it.
    QTRY_VERIFY(holder->state().status == HomeLoadingStatus::failure || holder->state().status == HomeLoadingStatus::success);
    QVERIFY(holder->state().categories.isEmpty());
    QVERIFY(!screen->content()->controller());
    QVERIFY(!screen->content()->tabBar());
    QVERIFY(!screen->content()->searchButton()->isVisible());
    QTRY_VERIFY(screen->content()->stateView()->isVisible());
    // Whichever of the two statuses was reached, the user must see the error form and not the
    // empty one.
    QCOMPARE(screen->content()->stateView()->shown(), ui::StateHandlerWidget::Shown::error);
}
