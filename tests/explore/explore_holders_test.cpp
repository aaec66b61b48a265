// The discovery holders over the loopback service: the explore lists and their load
// outcomes, a category tab, the avatar search, and follow flags kept in step between them.
#include "tests/explore/explore_support.h"
#include "tests/explore/explore_tests.h"

#include "app/core/auth/account_scope.h"
#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/data/repositories/cache_code_table_repository.h"

#include <QDateTime>
#include <QJsonArray>

#include <functional>

using namespace app;
using namespace exploretest;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// The value "cached" is not among the categories the service sends, so finding it in a list proves
// that the list came from the cache.
CodeTableRespVO cachedCategory()
{
    CodeTableRespVO cached;
    cached.value = QStringLiteral("cached");
    cached.name = QStringLiteral("缓存分类");
    return cached;
}

// A named coroutine keeps the list in its own frame, so it stays alive until the awaited write has
// finished.
QCoro::Task<> writeCachedCategories()
{
    const QList<CodeTableRespVO> list{cachedCategory()};
    co_await CacheCodeTableRepository::cacheHomeCategories(list);
}

// Writes the cache as it would have been `daysAgo` days ago (the session's token keeps
// the real clock).
bool cacheCategories(int daysAgo)
{
    // The cast comes before the multiplication so that it is done in 64 bits. Two days are
    // 172800000 ms and would fit an int, but 25 days, 2160000000 ms, would not.
    const qint64 then = QDateTime::currentMSecsSinceEpoch() - qint64(daysAgo) * 86400 * 1000;
    Clock::setSource([then] { return then; });
    const bool written = run(writeCachedCategories());
    // Back to the real clock before anything reads the cache; otherwise the entry would seem just
    // written and never count as expired.
    Clock::setSource({});
    return written;
}

// A category without a value becomes an empty string, so the result keeps the length and order of
// the input.
QStringList valuesOf(const QList<CodeTableRespVO> &categories)
{
    QStringList out;
    for (const CodeTableRespVO &c : categories)
        out << c.value.value_or(QString());
    return out;
}

}  // namespace

void ExploreHoldersTest::initTestCase() { QVERIFY(env().start()); }

// QtTest runs this before each test function and each data row, so routes and request counts set
// by one do not reach the next.
void ExploreHoldersTest::init() { env().reset(); }

// QtTest calls this after a failed check as well, so a test that returns early cannot leave a
// shifted clock behind.
void ExploreHoldersTest::cleanup()
{
    QTest::qWait(20);  // started-and-not-awaited work ends inside its test
    Clock::setSource({});
}

// Each row pairs a sign-in state, a code table answer and a cache age with the status, category
// values and message they should lead to.
void ExploreHoldersTest::loadOutcomes_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("codeTable");  // ok, empty, fail
    QTest::addColumn<QString>("cache");      // none, fresh, expired
    QTest::addColumn<HomeLoadingStatus>("status");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("message");

    const QStringList service{"featured_group", "featured", "life", "education", "travel", "health", "dating"};
    // The two leading entries do not come from the code table: they are there even when it is
    // empty, and they precede cached categories too.
    const QStringList fixed{"featured_group", "featured"};
    const QStringList cached{"featured_group", "featured", "cached"};
    QTest::newRow("ok, signed in") << true << "ok" << "none" << HomeLoadingStatus::success << service << QString();
    QTest::newRow("ok, signed out") << false << "ok" << "none" << HomeLoadingStatus::success << service << QString();
    QTest::newRow("empty table") << true << "empty" << "none" << HomeLoadingStatus::success << fixed << QString();
    QTest::newRow("failed, fresh cache") << true << "fail" << "fresh" << HomeLoadingStatus::success << cached << QString();
    // An expired cache is not a fallback. The load fails with the service's message, and not even
    // the two fixed categories are shown.
    QTest::newRow("failed, expired cache") << true << "fail" << "expired" << HomeLoadingStatus::failure << QStringList()
                                           << QStringLiteral("服务忙");
    QTest::newRow("failed signed out, expired cache") << false << "fail" << "expired" << HomeLoadingStatus::failure
                                                      << QStringList() << QStringLiteral("服务忙");
}

void ExploreHoldersTest::loadOutcomes()
{
    QFETCH(bool, signedIn);
    QFETCH(QString, codeTable);
    QFETCH(QString, cache);
    QFETCH(HomeLoadingStatus, status);
    QFETCH(QStringList, values);
    QFETCH(QString, message);

    // The cache has to be filled before the holder loads. "fresh" is written as of now, "expired"
    // as of two days ago.
    if (cache != QLatin1String("none"))
        QVERIFY(cacheCategories(cache == QLatin1String("expired") ? 2 : 0));
    auto &fake = env().fake();
    // "ok" sets no route and so uses the fake service's standard answer.
    if (codeTable == QLatin1String("empty"))
        fake.route("GET", codeTablePath(), Response::envelope(QJsonArray{}));
    if (codeTable == QLatin1String("fail"))
        fake.route("GET", codeTablePath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务忙")));

    auto explore = newExplore();
    QList<HomeLoadingStatus> seen;
    // Collects the status at every change, because the loading state is over by the time run()
    // returns.
    connect(explore.get(), &StateHolder::changed, explore.get(), [&] { seen << explore->state().status; });
    QVERIFY(run(explore->loadInitialData(signedIn)));
    const ExploreState &s = explore->state();
    QCOMPARE(seen.value(0), HomeLoadingStatus::loading);
    QCOMPARE(s.status, status);
    QCOMPARE(valuesOf(s.categories), values);
    QCOMPARE(s.errorMessage.value_or(QString()), message);
    // A guest's load must not ask for favourites at all. A signed-in load asks once, even when the
    // categories then fail.
    QCOMPARE(fake.count("GET", favoritesPath()), signedIn ? 1 : 0);
    // On failure the favourites stay out of the state although they were requested.
    if (signedIn && status == HomeLoadingStatus::success)
        QCOMPARE(s.favoriteAvatars.size(), 1);
    else
        QVERIFY(s.favoriteAvatars.isEmpty());
    if (!values.isEmpty()) {
        // Index 1 is the fixed "featured" entry, whose name is set even when the service sends no
        // categories.
        QCOMPARE(s.categories.value(1).name.value_or(QString()), QStringLiteral("精选分身"));
        // The popular and group lists that loaded show with cached categories too.
        QCOMPARE(s.popularAvatars.size(), 20);
        QCOMPARE(s.publicGroups.size(), 10);
        QVERIFY(s.popularHasMore);
    }
    // A later change of any kind clears the message.
    explore->clearAuthData();
    // clearAuthData() has nothing to do with the message; it merely serves as some other change of
    // state.
    QVERIFY(!explore->state().errorMessage);
}

// Follows the page number through successful, doubled, failed and last pages. It moves on only
// when a page has arrived.
void ExploreHoldersTest::popularPaging()
{
    auto explore = newExplore();
    QVERIFY(run(explore->loadInitialData(true)));
    QVERIFY(run(explore->loadMorePopularAvatars()));
    // Page 2 is appended to page 1: 20 + 20 entries.
    QCOMPARE(explore->state().popularAvatars.size(), 40);
    QCOMPARE(explore->state().popularCurrentPage, 2);
    QCOMPARE(env().bodies(popularPath()).last().value("currentPage").toInt(), 2);

    // A second load-more while one runs is ignored.
    explore->loadMorePopularAvatars();
    // Neither call is awaited. The first runs as far as its request and marks the state as
    // loading, which makes this one return without asking.
    explore->loadMorePopularAvatars();
    QTRY_VERIFY(!explore->state().isPopularLoadingMore);
    // One request each for pages 1, 2 and 3; without the guard there would be a fourth.
    QCOMPARE(env().fake().count("POST", popularPath()), 3);

    // A failed page keeps the page number; the next pull asks for the same page.
    env().fake().route("POST", popularPath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("忙")));
    QVERIFY(run(explore->loadMorePopularAvatars()));
    // The state stays at page 3 although page 4 was the one requested, so the next pull computes 4
    // again.
    QCOMPARE(explore->state().popularCurrentPage, 3);
    QCOMPARE(env().bodies(popularPath()).last().value("currentPage").toInt(), 4);

    // A page without "current" or "pages" has nothing after it; then nothing is asked.
    env().fake().route("POST", popularPath(), Response::envelope(QJsonObject{{"records", QJsonArray{}}}));
    // The keyword is trimmed before it is stored and sent, unlike the category tab's name filter,
    // which goes out as typed.
    QVERIFY(run(explore->searchPopularAvatars(QStringLiteral("  星河 "))));
    QCOMPARE(explore->popularKeyword(), QStringLiteral("星河"));
    QCOMPARE(env().bodies(popularPath()).last().value("name").toString(), QStringLiteral("星河"));
    QVERIFY(!explore->state().popularHasMore);
    // Counted after the search, so that an unchanged number shows the call below returned without
    // a request.
    const int before = env().fake().count("POST", popularPath());
    QVERIFY(run(explore->loadMorePopularAvatars()));
    QCOMPARE(env().fake().count("POST", popularPath()), before);
}

// A follow is shown at once and taken back when the service refuses it.
void ExploreHoldersTest::refusedFollowRollsBack()
{
    auto explore = newExplore();
    QVERIFY(run(explore->loadInitialData(true)));
    // A copy, since the state's list is replaced while the toggle runs.
    const UserAvatarDetailResponse first = explore->state().popularAvatars.first();
    QVERIFY(!first.isFavorited.value_or(false));
    env().fake().route("POST", addPath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("失败")));
    int published = 0;
    connect(FollowSyncManager::instance(), &FollowSyncManager::followEvent, explore.get(), [&] { ++published; });
    QList<bool> flags;
    connect(explore.get(), &StateHolder::changed, explore.get(),
            [&] { flags << explore->state().popularAvatars.first().isFavorited.value_or(false); });
    QVERIFY(run(explore->toggleFavorite(first)));
    // Exactly two changes: the heart is set before the answer, then cleared by the refusal.
    QCOMPARE(flags, (QList<bool>{true, false}));
    // Gives a wrongly published event time to arrive. Other pages must hear only of follows the
    // service accepted.
    QTest::qWait(20);
    QCOMPARE(published, 0);
    // The refusal shows only as the heart going back; the state carries no message for it.
    QVERIFY(!explore->state().errorMessage);

    // No code: nothing changes and nothing is sent.
    UserAvatarDetailResponse noCode = first;
    // The avatar code is what identifies the avatar to the service, so without one the toggle ends
    // before any change or request.
    noCode.avatarCode.reset();
    const int sent = env().fake().count("POST", addPath());
    QVERIFY(run(explore->toggleFavorite(noCode)));
    QCOMPARE(env().fake().count("POST", addPath()), sent);
}

// A follow event published by another page sets the flag of the matching avatar alone and makes
// the holder read the favourites again.
void ExploreHoldersTest::followFromAnotherPage()
{
    auto explore = newExplore();
    QVERIFY(run(explore->loadInitialData(true)));
    // The rows before the event, kept as a copy to compare with afterwards.
    const QList<UserAvatarDetailResponse> listed = explore->state().popularAvatars;
    const QString code = listed.at(3).avatarCode.value();
    const int favoriteReads = env().fake().count("GET", favoritesPath());
    // The source names a category tab, so the explore page takes the event as someone else's and
    // applies it.
    FollowSyncManager::instance()->publishEvent(FollowEvent(code, true, QStringLiteral("explore_avatar_life")));
    QTRY_VERIFY(explore->state().popularAvatars.at(3).isFavorited.value_or(false));
    // Whole rows are compared, so a change to a neighbour's other fields would be noticed as well.
    for (int i = 0; i < listed.size(); ++i) {
        if (i != 3)
            QCOMPARE(explore->state().popularAvatars.at(i), listed.at(i));
    }
    // Exactly one more read: the favourites list comes from the service and is not patched locally
    // from the event.
    QTRY_COMPARE(env().fake().count("GET", favoritesPath()), favoriteReads + 1);
    // An avatar not listed changes no entry but still refreshes the favourites.
    const ExploreState before = explore->state();
    FollowSyncManager::instance()->publishEvent(FollowEvent(QStringLiteral("NOPE"), true, QStringLiteral("profile")));
    // Plus two because the base number was taken before the first event.
    QTRY_COMPARE(env().fake().count("GET", favoritesPath()), favoriteReads + 2);
    QCOMPARE(explore->state().popularAvatars, before.popularAvatars);
}

void ExploreHoldersTest::signOutClearsWithoutRequest()
{
    auto explore = newExplore();
    QVERIFY(run(explore->loadInitialData(true)));
    QVERIFY(run(explore->toggleFavorite(explore->state().popularAvatars.first())));
    // One favourite from the service plus the one just followed.
    QCOMPARE(explore->state().favoriteAvatars.size(), 2);
    // With an empty log, the check after sign-out covers requests to any path, not just the lists
    // known here.
    env().fake().clearLog();
    // Sign-out is handled from memory: favourites are emptied and hearts cleared without asking
    // the service.
    explore->onAuthSessionChanged(false);
    QTest::qWait(50);
    QVERIFY(env().fake().requests().isEmpty());
    QVERIFY(explore->state().favoriteAvatars.isEmpty());
    for (const UserAvatarDetailResponse &a : explore->state().popularAvatars)
        QVERIFY(!a.isFavorited.value_or(false));
    // Signing in again asks for both lists at once.
    explore->onAuthSessionChanged(true);
    // Two again, since the fake service still holds the follow made before the sign-out.
    QTRY_COMPARE(explore->state().favoriteAvatars.size(), 2);
    // The log was cleared above, so this one request is the sign-in's reload of the popular list.
    QTRY_COMPARE(env().fake().count("POST", popularPath()), 1);
}

// Checks what a category tab sends and the key it registers under for follow events, which is
// "explore_avatar_" followed by the category.
void ExploreHoldersTest::categoryRequests()
{
    auto life = newCategory();
    life->setCategoryType(QStringLiteral("life"));
    QVERIFY(FollowSyncManager::instance()->isRegistered(QStringLiteral("explore_avatar_life")));
    QVERIFY(run(life->loadContent(QStringLiteral("life"))));
    // Comparing the whole body also catches extra fields. An empty name is sent here, whereas the
    // avatar search leaves the field out.
    QCOMPARE(compact(env().bodies(findPath()).last()), QStringLiteral(R"({"currentPage":1,"domain":"life","name":"","pageSize":20})"));
    QCOMPARE(life->state().items.size(), 20);
    QVERIFY(life->state().hasMore);

    // The name is sent untrimmed and kept for later pages.
    QVERIFY(run(life->search(QStringLiteral(" 星河 "))));
    // The spaces must survive. Trimming them here would change what later pages ask for.
    QCOMPARE(env().bodies(findPath()).last().value("name").toString(), QStringLiteral(" 星河 "));

    // The same category keeps the state; another starts afresh and moves the key.
    life->setCategoryType(QStringLiteral("life"));
    // Setting the type again may happen at any time, so it must not throw away the user's filter.
    QCOMPARE(life->state().searchName, QStringLiteral(" 星河 "));
    life->setCategoryType(QStringLiteral("travel"));
    QVERIFY(life->state().items.isEmpty());
    QVERIFY(life->state().searchName.isEmpty());
    // The old key has to go with the old category, or follow events would still be routed to a tab
    // that no longer shows it.
    QVERIFY(!FollowSyncManager::instance()->isRegistered(QStringLiteral("explore_avatar_life")));

    // No category: "marketing", and never registered.
    auto none = newCategory();
    QVERIFY(run(none->loadContent(QString())));
    QCOMPARE(env().bodies(findPath()).last().value("domain").toString(), QStringLiteral("marketing"));
    // An empty category would give the bare prefix as key, shared by every tab without a category;
    // no such key may exist.
    QVERIFY(!FollowSyncManager::instance()->isRegistered(QStringLiteral("explore_avatar_")));

    // A failed first page keeps the items with its message; a page without paging has nothing after it.
    env().fake().route("POST", findPath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("分类服务忙")));
    // The category was set to "travel" before, so this load does not reset the state.
    QVERIFY(run(life->loadContent(QStringLiteral("travel"))));
    QCOMPARE(life->state().error.value_or(QString()), QStringLiteral("分类服务忙"));
    // One record and neither "current" nor "pages": the page counts as number 1 and as the last.
    env().fake().route("POST", findPath(), Response::envelope(QJsonObject{{"records", QJsonArray{QJsonObject{{"id", "1"}}}}}));
    QVERIFY(run(life->loadContent(QStringLiteral("travel"))));
    QCOMPARE(life->state().items.size(), 1);
    QCOMPARE(life->state().currentPage, 1);
    QVERIFY(!life->state().hasMore);
    // A later successful load leaves the earlier message in place, so a message in the state does
    // not mean that the last load failed.
    QCOMPARE(life->state().error.value_or(QString()), QStringLiteral("分类服务忙"));
}

// First and next pages share one list, so a next page is only fetched when no first page is under
// way and the service has more.
void ExploreHoldersTest::categoryLoadMoreGuard()
{
    auto tab = newCategory();
    tab->setCategoryType(QStringLiteral("health"));
    QVERIFY(run(tab->loadContent(QStringLiteral("health"))));
    // Base for the counts below; it already includes the first load.
    const int afterFirst = env().fake().count("POST", findPath());
    // While a first page loads, a next page is refused.
    tab->loadContent(QStringLiteral("health"));
    // Holds straight after the unawaited call, because the coroutine runs up to its first wait
    // before returning.
    QVERIFY(tab->state().isLoading);
    QVERIFY(run(tab->loadMore()));
    QTRY_VERIFY(!tab->state().isLoading);
    // Only the reload was sent. The refused next page finished without a request.
    QCOMPARE(env().fake().count("POST", findPath()), afterFirst + 1);
    // Pages 2 and 3, then no more.
    QVERIFY(run(tab->loadMore()));
    QVERIFY(run(tab->loadMore()));
    // Two full pages of 20 and a last one of 11.
    QCOMPARE(tab->state().items.size(), 51);
    QVERIFY(!tab->state().hasMore);
    QVERIFY(run(tab->loadMore()));
    // The reload, page 2 and page 3 make three; the call after the last page adds none.
    QCOMPARE(env().fake().count("POST", findPath()), afterFirst + 3);
    // A failed next page is silent and keeps the page.
    tab->emit(tab->state().copyWith({.hasMore = true}));
    env().fake().route("POST", findPath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("忙")));
    QVERIFY(run(tab->loadMore()));
    // Still page 3, so a further try would ask for page 4 again, and the loading flag is released
    // to allow it.
    QCOMPARE(tab->state().currentPage, 3);
    QVERIFY(!tab->state().isLoadingMore);
}

// The bus hands its last sign-in event to a holder that subscribes later, so a tab opened after
// sign-in still learns of it.
void ExploreHoldersTest::replayedAuthEvent()
{
    // A bus of its own keeps the events from other holders. It is declared before the tabs and so
    // outlives them.
    EventBus bus;
    bus.emit(std::make_shared<AuthStateChangedEvent>(true));
    QTest::qWait(10);
    auto tab = newCategory(&bus);
    // The category is set before the event loop runs again. The replay then finds it; a holder
    // without one would ignore the sign-in.
    tab->setCategoryType(QStringLiteral("travel"));
    // The replayed sign-in reloads page 1 with the name filter.
    QTRY_COMPARE(env().fake().count("POST", findPath()), 1);
    QTRY_COMPARE(tab->state().items.size(), 20);
    QCOMPARE(env().bodies(findPath()).last().value("domain").toString(), QStringLiteral("travel"));

    // Marks the first row as followed, so that the sign-out has a heart to clear.
    tab->emit(tab->state().copyWith({.items = explore::withFollowFlag(tab->state().items, tab->state().items[0].avatarCode.value(), true)}));
    env().fake().clearLog();
    bus.emit(std::make_shared<AuthStateChangedEvent>(false));
    QTRY_VERIFY(!tab->state().items[0].isFavorited.value_or(false));
    QTest::qWait(20);
    // The hearts are cleared in memory; the tab does not reload here because no page was under
    // way.
    QCOMPARE(env().fake().requests().size(), 0);

    // A holder without category does nothing on a sign-in.
    tab->close();
    auto bare = newCategory(&bus);
    // The earlier tab had to be closed first: it would answer this sign-in with a request of its
    // own and spoil the count.
    bus.emit(std::make_shared<AuthStateChangedEvent>(true));
    QTest::qWait(50);
    QCOMPARE(env().fake().count("POST", findPath()), 0);
    bare->close();
}

// When two searches overlap, the last one started wins, whichever answer comes in last.
void ExploreHoldersTest::staleAnswersDropped()
{
    // A search for "慢" answers late; the later search's answer stands.
    env().fake().route("POST", findPath(), [](const Request &request) {
        // The avatar carries the searched name, so the row shown tells which search it came from.
        const QString name = request.json().toObject().value("name").toString();
        QJsonObject avatar{{"id", name}, {"avatarCode", name}, {"name", name}};
        Response r = Response::envelope(QJsonObject{{"current", 1}, {"pages", 1}, {"records", QJsonArray{avatar}}});
        // The first search answers after 400 ms and the second at once, so the older answer
        // arrives last.
        r.delayMs = name == QStringLiteral("慢") ? 400 : 0;
        return r;
    });
    auto tab = newCategory();
    tab->setCategoryType(QStringLiteral("life"));
    // Not awaited, so that the next search starts while this one is open.
    tab->search(QStringLiteral("慢"));
    QVERIFY(run(tab->search(QStringLiteral("快"))));
    // Longer than the 400 ms delay: the late answer has come in by now and had its chance to
    // overwrite the list.
    QTest::qWait(600);
    QCOMPARE(tab->state().items.value(0).name.value_or(QString()), QStringLiteral("快"));
    // The dropped answer must not leave the tab marked as loading either.
    QVERIFY(!tab->state().isLoading);

    auto search = newSearch();
    search->updateSearchQuery(QStringLiteral("慢"));
    // The query is read when the search starts, so changing it on the next line does not alter
    // this request.
    search->searchAvatars(true);
    search->updateSearchQuery(QStringLiteral("快"));
    QVERIFY(run(search->searchAvatars(true)));
    QTest::qWait(600);
    QCOMPARE(search->state().searchResults.value(0).name.value_or(QString()), QStringLiteral("快"));
    QCOMPARE(search->state().status, ExploreAvatarSearchLoadingStatus::success);
}

// Signed out while a discovery page is on its way: that page, with the old account's
// follow hearts, is not shown; a tab asks its first page again for the guest.
void ExploreHoldersTest::signOutDropsPagesOnTheirWay()
{
    // Shared with the route handler, which the fake service keeps; a reference to a local of this
    // function could dangle there.
    auto hearts = std::make_shared<bool>(false);  // the service's answer for the signed-in account
    const auto page = [hearts](const Request &request) {
        const qint64 current = request.json().toObject().value("currentPage").toInteger(1);
        QJsonArray records;
        for (int i = 0; i < 2; ++i) {
            // The code names page and row, for example P2-0, so rows of different pages never
            // collide.
            const QString code = QStringLiteral("P%1-%2").arg(current).arg(i);
            records.append(QJsonObject{{"id", code}, {"avatarCode", code}, {"name", code}, {"isFavorited", *hearts}});
        }
        Response r = Response::envelope(QJsonObject{{"current", current}, {"pages", 3}, {"records", records}});
        // Only the signed-in account's pages are slow. The 300 ms leave room to sign out while one
        // is on its way, and the guest's pages come at once.
        r.delayMs = *hearts ? 300 : 0;
        return r;
    };
    env().fake().route("POST", popularPath(), page);
    env().fake().route("POST", findPath(), page);
    EventBus bus;
    auto explore = newExplore();
    auto tab = newCategory(&bus);
    tab->setCategoryType(QStringLiteral("life"));
    const auto heartsOf = [](const auto &rows) {
        QList<bool> out;
        for (const auto &row : rows)
            out << row.isFavorited.value_or(false);
        return out;
    };
    const auto popular = [&] { return heartsOf(explore->state().popularAvatars); };
    const auto tabRows = [&] { return heartsOf(tab->state().items); };
    // The cases run in order on the same two holders, so each one's prepare step brings its list
    // back to a known first page where that is needed.
    const struct {
        const char *name;
        QString path;
        std::function<bool()> prepare;  // the list as the guest would see it, page 1
        std::function<void()> start;    // the signed-in account's page
        std::function<void()> signOut;  // as its screen learns of it
        std::function<QList<bool>()> rows;
        std::function<bool()> settled;
    } cases[] = {
        {"popular page 1", popularPath(), [&] { return run(explore->loadInitialData(true)); },
         [&] { explore->refreshPopularAvatars(); }, [&] { explore->onAuthSessionChanged(false); }, popular,
         [] { return true; }},
        {"popular page 2", popularPath(), [&] { return run(explore->refreshPopularAvatars()); },
         [&] { explore->loadMorePopularAvatars(); }, [&] { explore->onAuthSessionChanged(false); }, popular,
         [&] { return !explore->state().isPopularLoadingMore; }},
        {"tab page 1", findPath(), [] { return true; }, [&] { tab->loadContent(QStringLiteral("life")); },
         [&] { bus.emit(std::make_shared<AuthStateChangedEvent>(false)); }, tabRows,
         [&] { return !tab->state().isLoading && tab->state().items.size() == 2; }},
        {"tab page 2", findPath(), [&] { return run(tab->loadContent(QStringLiteral("life"))); }, [&] { tab->loadMore(); },
         [&] { bus.emit(std::make_shared<AuthStateChangedEvent>(false)); }, tabRows,
         [&] { return !tab->state().isLoadingMore; }},
    };
    for (const auto &c : cases) {
        *hearts = false;
        // Loaded with hearts off, so any heart found later can only come from the page that should
        // have been dropped.
        QVERIFY2(c.prepare(), c.name);
        *hearts = true;
        const int asked = env().fake().count("POST", c.path);
        c.start();
        // The request must have reached the service before hearts is switched off, since the
        // answer is built from its value at that moment. Otherwise the late page would carry no
        // hearts and prove nothing.
        QTRY_COMPARE(env().fake().count("POST", c.path), asked + 1);
        *hearts = false;
        // The account scope moves on before the holder hears of the sign-out, so a page the tab
        // then asks for belongs to the guest and is not dropped with the old one.
        AccountScope::moveOn();
        c.signOut();
        // Outlasts the 300 ms delay, so the old account's page has arrived when the rows are
        // checked.
        QTest::qWait(400);
        QTRY_VERIFY2(c.settled(), c.name);
        // An empty list contains no heart, so without this the next check would pass for nothing.
        QVERIFY2(!c.rows().isEmpty(), c.name);
        QVERIFY2(!c.rows().contains(true), c.name);
        QCOMPARE(c.rows().size(), 2);  // a dropped page 2 is not appended
    }
    tab->close();
}

void ExploreHoldersTest::searchRequests()
{
    auto search = newSearch();
    QVERIFY(run(search->loadDomainList()));
    // The five categories of the service without the two fixed entries that the explore page puts
    // in front.
    QCOMPARE(search->state().domainList.size(), 5);  // "dating" included
    QVERIFY(run(search->searchAvatars(true)));
    // With no name and no domain chosen, both fields are left out of the body altogether.
    QCOMPARE(compact(env().bodies(findPath()).last()), QStringLiteral(R"({"currentPage":1,"pageSize":20})"));
    QVERIFY(search->state().hasMore);
    QCOMPARE(search->state().totalPages, 13);

    // Spaces only send no name; a name is sent trimmed.
    search->updateSearchQuery(QStringLiteral("   "));
    QVERIFY(run(search->searchAvatars(true)));
    QVERIFY(!env().bodies(findPath()).last().contains("name"));
    search->updateSearchQuery(QStringLiteral(" 青柠 "));
    QVERIFY(run(search->searchAvatars(true)));
    QCOMPARE(env().bodies(findPath()).last().value("name").toString(), QStringLiteral("青柠"));

    // A domain chip searches page 1 with it and the name; "全部" without it.
    search->selectDomain(QStringLiteral("education"));
    // Choosing a domain starts the search without handing back anything to await here, hence the
    // polling.
    QTRY_COMPARE(env().bodies(findPath()).last().value("domain").toString(), QStringLiteral("education"));
    // Waits for the answer too, so the next choice does not overlap with this search.
    QTRY_COMPARE(search->state().status, ExploreAvatarSearchLoadingStatus::success);
    QCOMPARE(env().bodies(findPath()).last().value("name").toString(), QStringLiteral("青柠"));
    const int count = env().fake().count("POST", findPath());
    // No value stands for the "全部" chip; the field is then absent, not empty.
    search->selectDomain(std::nullopt);
    QTRY_COMPARE(env().fake().count("POST", findPath()), count + 1);
    QVERIFY(!env().bodies(findPath()).last().contains("domain"));
    QTRY_COMPARE(search->state().status, ExploreAvatarSearchLoadingStatus::success);

    // Nothing found: empty.
    search->updateSearchQuery(QStringLiteral("没有这个名字"));
    QVERIFY(run(search->searchAvatars(true)));
    QCOMPARE(search->state().status, ExploreAvatarSearchLoadingStatus::empty);
    QVERIFY(search->state().isEmpty());
    QVERIFY(!search->state().hasMore);
    QVERIFY(run(search->loadMore()));
    // The last request is still the search for page 1, so loadMore() sent nothing after an empty
    // result.
    QCOMPARE(env().bodies(findPath()).last().value("currentPage").toInt(), 1);

    // A failure keeps the results with its message; a later page appends.
    search->updateSearchQuery(QString());
    QVERIFY(run(search->searchAvatars(true)));
    QVERIFY(run(search->loadMore()));
    QCOMPARE(search->state().searchResults.size(), 40);
    QCOMPARE(search->state().currentPage, 2);
    env().fake().route("POST", findPath(), Response::envelope(QJsonValue::Null, 500, QStringLiteral("搜索服务忙")));
    QVERIFY(run(search->loadMore()));
    // Unlike a category tab, where a failed next page stays silent, the search reports it while
    // keeping its 40 rows.
    QCOMPARE(search->state().status, ExploreAvatarSearchLoadingStatus::failure);
    QCOMPARE(search->state().error.value_or(QString()), QStringLiteral("搜索服务忙"));
    QCOMPARE(search->state().searchResults.size(), 40);
}

// One follow travels through three holders: the page where it happens tells the service and
// publishes an event, and the other two set their flag from that event.
void ExploreHoldersTest::followSyncAcrossPages()
{
    auto explore = newExplore();
    auto tab = newCategory();
    auto search = newSearch();
    tab->setCategoryType(QStringLiteral("life"));
    QVERIFY(run(explore->loadInitialData(true)));
    QVERIFY(run(tab->loadContent(QStringLiteral("life"))));
    QVERIFY(run(search->searchAvatars(true)));
    // The first life avatar is the first of every list.
    const AvatarDO avatar = tab->state().items.first();
    const QString code = avatar.avatarCode.value();
    QCOMPARE(search->state().searchResults.first().avatarCode.value(), code);
    QCOMPARE(explore->state().popularAvatars.first().avatarCode.value(), code);

    // Notes the source of every published event, which shows who published and how often.
    QList<QString> sources;
    connect(FollowSyncManager::instance(), &FollowSyncManager::followEvent, tab.get(),
            [&](const FollowEvent &e) { sources << e.sourceScreen; });
    int tabStates = 0;
    connect(tab.get(), &StateHolder::changed, tab.get(), [&] { ++tabStates; });
    // Pointer and avatar are parameters, so they live in the coroutine frame; captures would
    // depend on the lambda object staying alive.
    QVERIFY(run([](ExploreAvatarCubit *t, AvatarDO a) -> QCoro::Task<> { co_await t->toggleFavorite(a); }(tab.get(), avatar)));
    QCOMPARE(tabStates, 1);  // its own change only
    QTRY_VERIFY(search->state().searchResults.first().isFavorited.value_or(false));
    QTRY_VERIFY(explore->state().popularAvatars.first().isFavorited.value_or(false));
    // One event in all. The pages that received it must not publish it again, or they would keep
    // triggering each other.
    QCOMPARE(sources, QList<QString>{QStringLiteral("explore_avatar_life")});
    QTest::qWait(20);
    QCOMPARE(tabStates, 1);  // never called back with its own event

    // The search's unfollow reaches the tab.
    QVERIFY(run(search->toggleFavorite(search->state().searchResults.first())));
    // The row was followed a moment ago, so this toggle is an unfollow and the tab's flag goes
    // from true to false.
    QTRY_VERIFY(!tab->state().items.first().isFavorited.value_or(false));
    QCOMPARE(sources.last(), QStringLiteral("explore_avatar_search"));
}

// Two pages may hold the same key, for example while one replaces the other. Closing a page may
// remove only its own registration.
void ExploreHoldersTest::olderPageClosingKeepsNewer()
{
    const QString key = QStringLiteral("explore_avatar_travel");
    auto older = newCategory();
    older->setCategoryType(QStringLiteral("travel"));
    auto newer = newCategory();
    // Registering under the same key again makes the newer tab the one that is registered.
    newer->setCategoryType(QStringLiteral("travel"));
    QVERIFY(run(newer->loadContent(QStringLiteral("travel"))));
    older->close();
    QVERIFY(FollowSyncManager::instance()->isRegistered(key));
    // The newer tab still hears other pages.
    const QString code = newer->state().items.first().avatarCode.value();
    // A registered key alone is not enough: the event has to arrive at the newer tab and change
    // its row.
    FollowSyncManager::instance()->publishEvent(FollowEvent(code, true, QStringLiteral("explore_popular")));
    QTRY_VERIFY(newer->state().items.first().isFavorited.value_or(false));
    newer->close();
    // Closing the holder that owns the registration does remove the key.
    QVERIFY(!FollowSyncManager::instance()->isRegistered(key));

    // Two explore pages: closing the older leaves the newer registered.
    auto first = newExplore();
    auto second = newExplore();
    first->close();
    QVERIFY(FollowSyncManager::instance()->isRegistered(ExploreCubit::pageKey));
    second->close();
    QVERIFY(!FollowSyncManager::instance()->isRegistered(ExploreCubit::pageKey));
}
