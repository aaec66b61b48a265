/*
 * Tests the frame the pages live in: the login guard, the router with its page stack, the parsing
 * of locations into route arguments, and the service locator with the app's registrations. Guard
 * and argument parsing are checked through data tables, the latter on states that a real router
 * produced. The router tests use either a small table of blank pages or the real one with a login
 * status the test can change. What is process-wide, such as the locator and the factories for web
 * views and scanner, is put back after use, so the tests don't depend on their order.
 */
#include "app/core/auth/auth_cubit.h"
#include "app/core/cubit/state_holder.h"
#include "app/core/managers/event_bus.h"
#include "app/core/network/http_client.h"
#include "app/core/services/audio/native_audio_player_service.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/utils/trace_log.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/billing_repository.h"
#include "app/di/app_module.h"
#include "app/di/injection.h"
#include "app/di/service_locator.h"
#include "app/presentation/mine/mine_cubit.h"
#include "app/presentation/paying/qr_scan_screen.h"
#include "app/presentation/tabs/tab_cubit.h"
#include "app/routes/app_router.h"
#include "app/routes/app_routes.h"
#include "app/routes/placeholder_page.h"
#include "app/routes/route_args.h"
#include "app/routes/route_guard.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/webview/custom_web_view_page.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace app;

// QFETCH passes the status through a QVariant, which needs the type declared; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(app::AuthStatus)

namespace {

// Adds nothing but a type of its own, by which a RouteScope can look the holder up.
class TestHolder : public StateHolder {
    Q_OBJECT
public:
    using StateHolder::StateHolder;
};

// A router over the real table with a fixed login status.
struct TableRouter {
    AuthStatus status = AuthStatus::authenticated;
    // The guard reads status through this on each call, so a test can change the login in mid-run
    // and the next navigation sees it.
    AppRouter router{appRoutes(), [this](const QString &l) { return routeGuard(status, l); },
                     QStringLiteral("/mainPage")};
};

// Sends a location through a one-route router and returns the state its page builder was given, so
// the argument tests run on the router's own parsing and not on a state made by hand. If the
// builder is never called, the result is a default RouteState, and the comparisons in the caller
// fail.
RouteState stateOf(const QString &location, const QVariant &extra = {})
{
    std::optional<RouteState> seen;
    // The route is registered by its path alone: "/chat?avatarCode=A" gives "/chat", and the query
    // is left for the router to parse. The empty function means no redirects.
    AppRouter router({{QUrl(location).path(), [&](const RouteState &s, RouteScope &) -> QWidget * {
                          seen = s;
                          return new QWidget;
                      }}},
                     {}, location);
    router.go(location, extra);
    return seen.value_or(RouteState{});
}

}  // namespace

class AppShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function, even a failed one, so registrations in the global locator
    // don't reach the next test.
    void cleanup() { serviceLocator().reset(); }

    void guard_data();
    void guard();
    void redirectsChainUpToTheLimit();
    void failedNavigationKeepsTheCurrentPage();
    void chatArgs_data();
    void chatArgs();
    void otherRouteArgs();
    void locationsEncodeTheirValues();
    void ownedHoldersCloseWithTheirPage();
    void everyRouteBuilds();
    void locatorKinds();
    void registrationsBuildEagerSingletonsInOrder();
};

void AppShellTest::guard_data()
{
    QTest::addColumn<AuthStatus>("status");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("redirect");  // empty: proceed
    const auto initial = AuthStatus::initial, out = AuthStatus::unauthenticated, in = AuthStatus::authenticated;
    QTest::newRow("initial, private") << initial << "/group/chat?groupId=1" << "/splash";
    QTest::newRow("initial, public") << initial << "/mainPage" << "";
    QTest::newRow("out, private") << out << "/edit_avatar?avatarCode=A" << "/login";
    QTest::newRow("out, chat") << out << "/chat?avatarCode=A" << "";
    // Passes because it begins with "/chat"; "/group/chat" below merely ends that way and is sent
    // to the login.
    QTest::newRow("out, chat search is a prefix match") << out << "/chat/history_search?avatarCode=X" << "";
    QTest::newRow("out, profile") << out << "/profile?avatarCode=X" << "";
    QTest::newRow("out, group chat") << out << "/group/chat" << "/login";
    QTest::newRow("in, login") << in << "/login" << "/mainPage";
    // Only the bare "/login" is redirected for a signed-in user; with a query the location no
    // longer matches and goes through.
    QTest::newRow("in, login with query") << in << "/login?x=1" << "";
    QTest::newRow("in, onboarding") << in << "/onboarding" << "/mainPage";
    QTest::newRow("in, private") << in << "/edit_avatar" << "";
    QTest::newRow("deep link, initial") << initial << "mirelo://open" << "";
    QTest::newRow("deep link, out") << out << "mirelo://open" << "";
}

void AppShellTest::guard()
{
    QFETCH(AuthStatus, status);
    QFETCH(QString, location);
    QFETCH(QString, redirect);
    // No redirect comes back as nullopt, which turns into the empty string the table uses for
    // "proceed".
    QCOMPARE(routeGuard(status, location).value_or(QString()), redirect);
}

// Drives the router through redirect chains of a chosen length. The redirect function reads chain
// by reference, so one router serves both the longest chain allowed and the first one that is too
// long.
void AppShellTest::redirectsChainUpToTheLimit()
{
    // "/r0" -> "/r1" -> ... : a chain of n redirects ends on "/r<n>".
    int chain = 0;
    std::vector<AppRouter::Route> routes;
    // Eleven pages, more than either chain needs, so a refusal comes from the limit and not from a
    // missing route.
    for (int i = 0; i <= 10; ++i)
        routes.push_back({QStringLiteral("/r%1").arg(i), [](const RouteState &, RouteScope &) { return new QWidget; }});
    routes.push_back({QStringLiteral("/a"), [](const RouteState &, RouteScope &) { return new QWidget; }});
    AppRouter router(routes, [&](const QString &l) -> std::optional<QString> {
        // Drops "/r" and reads the number: "/r3" gives 3 and moves on to "/r4" while 3 < chain.
        // For other locations toInt() gives 0, which is why the prefix is tested as well.
        const int i = l.mid(2).toInt();
        if (l.startsWith(QLatin1String("/r")) && i < chain)
            return QStringLiteral("/r%1").arg(i + 1);
        if (l == QLatin1String("/loop1"))
            return QStringLiteral("/loop2");
        if (l == QLatin1String("/loop2"))
            return QStringLiteral("/loop1");
        return std::nullopt;
    }, QStringLiteral("/a"));
    router.start();
    QSignalSpy failures(&router, &AppRouter::routingFailed);

    // With the limit at 5, "/r0" takes five redirects and stops on "/r5", where 5 < 5 no longer
    // holds.
    chain = AppRouter::kRedirectLimit;
    QVERIFY(router.go(QStringLiteral("/r0")));
    QCOMPARE(router.currentLocation(), QStringLiteral("/r5"));

    // One redirect more is refused as a whole: the router doesn't stop part of the way but stays
    // on the page it had.
    chain = AppRouter::kRedirectLimit + 1;
    QVERIFY(!router.go(QStringLiteral("/r0")));
    QCOMPARE(router.currentLocation(), QStringLiteral("/r5"));

    QVERIFY(!router.go(QStringLiteral("/loop1")));
    // One failure for the long chain and one for the loop; the successful navigation before them
    // added none.
    QCOMPARE(failures.size(), 2);
    QCOMPARE(router.currentLocation(), QStringLiteral("/r5"));
}

// Walks one router through failures, a logout and the stack operations. The steps build on each
// other: each check relies on the stack the previous one left.
void AppShellTest::failedNavigationKeepsTheCurrentPage()
{
    TableRouter t;
    t.router.start();
    QCOMPARE(t.router.currentLocation(), QStringLiteral("/mainPage"));
    QVERIFY(t.router.push(QStringLiteral("/settings")));
    // Kept to show by pointer that the failures below neither rebuild nor replace the page.
    QWidget *page = t.router.currentPage();
    QSignalSpy failures(&t.router, &AppRouter::routingFailed);

    QVERIFY(!t.router.push(QStringLiteral("/nowhere")));
    // Trace lines are off unless asked for; asked for, these two are written.
    QVERIFY(!app::lcTrace().isDebugEnabled() && !app::lcTrace().isInfoEnabled() && app::lcTrace().isWarningEnabled());
    QLoggingCategory::setFilterRules(QStringLiteral("mirelo.trace*=true"));
    // Each expected message must really arrive, or the test fails; so these two lines also prove
    // that the trace is written once the filter lets it through.
    QTest::ignoreMessage(QtDebugMsg, "[AppRouter] mirelo:// deeplink ignored in redirect");
    QTest::ignoreMessage(QtDebugMsg, "[AppRouter] Ignored mirelo:// deeplink error");
    QVERIFY(!t.router.go(QStringLiteral("mirelo://open")));
    QLoggingCategory::setFilterRules(QString());
    // The unknown path and the deep link each count as a failure. The stack still holds two pages,
    // "/mainPage" and "/settings".
    QCOMPARE(failures.size(), 2);
    QCOMPARE(t.router.currentPage(), page);
    QCOMPARE(t.router.view()->currentWidget(), page);
    QCOMPARE(t.router.depth(), 2);

    // A logout moves nobody; the next navigation is guarded.
    t.status = AuthStatus::unauthenticated;
    QCOMPARE(t.router.currentLocation(), QStringLiteral("/settings"));
    QVERIFY(t.router.push(QStringLiteral("/edit_avatar?avatarCode=A")));
    // The push is redirected, so the login page, not the one asked for, lies on top of "/settings"
    // and a pop leads back there.
    QCOMPARE(t.router.currentLocation(), QStringLiteral("/login"));

    QVERIFY(t.router.pop());
    QCOMPARE(t.router.currentLocation(), QStringLiteral("/settings"));
    QVERIFY(t.router.replace(QStringLiteral("/feedback")));
    // replace() swaps the top entry, so the depth stays 2 and the next pop reaches the main page.
    QCOMPARE(t.router.depth(), 2);
    QVERIFY(t.router.pop());
    QVERIFY(!t.router.pop());  // the last page stays
    QCOMPARE(t.router.currentLocation(), QStringLiteral("/mainPage"));
}

// Each row changes one parameter against the plain location. The conversation type follows the
// group: 2 with a group id, 1 without one or with an empty one.
void AppShellTest::chatArgs_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("groupId");  // "-": none
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("solo");
    QTest::addColumn<bool>("input");
    QTest::newRow("plain") << "/chat?avatarCode=A" << "-" << 1 << false << true;
    QTest::newRow("empty group") << "/chat?avatarCode=A&groupId=" << "-" << 1 << false << true;
    QTest::newRow("group") << "/chat?avatarCode=A&groupId=G" << "G" << 2 << false << true;
    // Only the exact text "true" turns solo on, and only "false" turns the input off; other
    // spellings keep the default.
    QTest::newRow("solo is exact") << "/chat?avatarCode=A&isSolo=TRUE" << "-" << 1 << false << true;
    QTest::newRow("solo") << "/chat?avatarCode=A&isSolo=true" << "-" << 1 << true << true;
    QTest::newRow("input only off for false") << "/chat?avatarCode=A&enableInput=no" << "-" << 1 << false << true;
    QTest::newRow("input off") << "/chat?avatarCode=A&enableInput=false" << "-" << 1 << false << false;
}

void AppShellTest::chatArgs()
{
    QFETCH(QString, location);
    QFETCH(QString, groupId);
    QFETCH(int, type);
    QFETCH(bool, solo);
    QFETCH(bool, input);
    const ChatRouteArgs args = ChatRouteArgs::from(stateOf(location));
    QCOMPARE(args.avatarCode, QStringLiteral("A"));
    // "-" can't be confused with an empty id: a groupId that was present but empty would give ""
    // here and fail the "empty group" row.
    QCOMPARE(args.groupId.value_or(QStringLiteral("-")), groupId);
    QCOMPARE(args.conversationType, type);
    QCOMPARE(args.isSolo, solo);
    QCOMPARE(args.enableInput, input);
    QVERIFY(!args.sessionId);
}

void AppShellTest::otherRouteArgs()
{
    // The id list is split at the commas and keeps its order.
    auto members = SelectMemberRouteArgs::from(
        stateOf(QStringLiteral("/group/select_member?mode=removeMember&groupId=G&existingMemberIds=a,b,c")));
    QCOMPARE(members.mode, SelectMemberMode::removeMember);
    QCOMPARE(members.groupId, QStringLiteral("G"));
    QCOMPARE(members.existingMemberIds, (QStringList{"a", "b", "c"}));
    // An unknown mode falls back to createGroup, and an empty list parameter has to give no ids at
    // all, not one empty id as a plain split would.
    members = SelectMemberRouteArgs::from(stateOf(QStringLiteral("/group/select_member?mode=other&existingMemberIds=")));
    QCOMPARE(members.mode, SelectMemberMode::createGroup);
    QVERIFY(members.existingMemberIds.isEmpty());
    QVERIFY(!members.groupId);

    // Each number falls back by itself: "abc" gives the default 20 while the valid 3 beside it is
    // kept.
    auto info = GroupEditInfoRouteArgs::from(stateOf(QStringLiteral("/group/edit_info?maxLength=abc&maxLines=3")));
    QCOMPARE(info.maxLength, 20);
    QCOMPARE(info.maxLines, 3);
    QCOMPARE(info.title, QStringLiteral("编辑"));
    QVERIFY(!info.onSave);
    QString saved;
    // A QCoro task starts running when it is called, and this one never suspends, so saved is set
    // by the time info.onSave() returns below and no event loop is needed.
    const EditInfoSave save = [&saved](QString text) -> QCoro::Task<> {
        saved = text;
        co_return;
    };
    // A function can't be written into a URL, so it travels in the extra map under "onSave", while
    // the title comes percent-encoded in the query.
    info = GroupEditInfoRouteArgs::from(stateOf(QStringLiteral("/group/edit_info?title=%E7%BE%A4%E5%90%8D"),
                                               QVariantMap{{QStringLiteral("onSave"), QVariant::fromValue(save)}}));
    QCOMPARE(info.title, QStringLiteral("群名"));
    QVERIFY(info.onSave);
    info.onSave(QStringLiteral("新名字"));
    QCOMPARE(saved, QStringLiteral("新名字"));

    QCOMPARE(WebViewRouteArgs::from(stateOf(QStringLiteral("/custom_webview?url=u"))).title, QStringLiteral("网页"));
    // With true as second argument the avatarCode in the location isn't taken over, though it is
    // given; the name still is.
    const auto voice = EditResourceRouteArgs::from(stateOf(QStringLiteral("/edit_voice_resource?avatarCode=A&name=n")), true);
    QVERIFY(!voice.avatarCode);
    QCOMPARE(voice.name, QStringLiteral("n"));
    QCOMPARE(voice.resourceId, QString());
    const auto group = GroupChatRouteArgs::from(stateOf(QStringLiteral("/group/chat?groupId=G&enableInput=false")));
    QCOMPARE(group.groupId, QStringLiteral("G"));
    QVERIFY(!group.enableInput);
    QVERIFY(!group.conversationId);
    const auto create = CreateAvatarRouteArgs::from(stateOf(QStringLiteral("/create_avatar?redeemCode=R")));
    QVERIFY(!create.code);
    QCOMPARE(create.redeemCode, QStringLiteral("R"));
}

void AppShellTest::locationsEncodeTheirValues()
{
    // Holds the characters that have a meaning in a URL. Put in unescaped, the value would end at
    // "a", groupId=G would become a parameter of its own and the text from "#" on a fragment.
    const QString hostile = QStringLiteral("a&groupId=G#x y+z=中文%");
    const QString location = routeLocation(QStringLiteral("/chat"), {{QStringLiteral("avatarCode"), hostile}});
    const RouteState state = stateOf(location);
    QCOMPARE(state.path, QStringLiteral("/chat"));
    QCOMPARE(state.value(QStringLiteral("avatarCode")), hostile);
    QVERIFY(!state.param(QStringLiteral("groupId")));
    // The whole value came back as one parameter; a second item would mean that part of it had
    // leaked out.
    QCOMPARE(state.query.queryItems().size(), 1);
}

// Compares the two ways a route can give its page a holder: own() hands over its lifetime, share()
// only lends it. Leaving the page must close the first and leave the second open.
void AppShellTest::ownedHoldersCloseWithTheirPage()
{
    auto shared = std::make_shared<TestHolder>();
    // A QPointer turns null when its object is destroyed, which makes the deletion visible without
    // touching freed memory.
    QPointer<TestHolder> owned;
    bool foundInScope = false;
    AppRouter router({{QStringLiteral("/a"), [](const RouteState &, RouteScope &) { return new QWidget; }},
                      {QStringLiteral("/b"),
                       [&](const RouteState &, RouteScope &scope) -> QWidget * {
                           owned = scope.own(new TestHolder);
                           scope.share(shared);
                           // Both holders have the same type, so the lookup has to choose: the
                           // owned one is found even though the other was shared after it.
                           foundInScope = scope.holder<TestHolder>() == owned.data();
                           return new QWidget;
                       }}},
                     {}, QStringLiteral("/a"));
    router.start();
    QVERIFY(router.push(QStringLiteral("/b")));
    QVERIFY(owned && !owned->isClosed());
    QVERIFY(foundInScope);
    QCOMPARE(router.currentScope()->holder<TestHolder>(), owned.data());
    // The spy is an object of its own and keeps its count after the holder is gone.
    QSignalSpy closed(owned.data(), &StateHolder::closed);

    QVERIFY(router.pop());
    QTRY_VERIFY(!owned);  // the page goes on the next turn of the loop, its holders with it
    // Closed once: destroying the holder with its page must not signal a second time.
    QCOMPARE(closed.size(), 1);
    QVERIFY(!shared->isClosed());
    // Only the test's own pointer is left, so the scope has let go of its reference without
    // closing the holder.
    QCOMPARE(shared.use_count(), 1);
}

namespace {

// The web page route, without the web engine.
class NoEngineController : public ui::PlatformWebViewController {
public:
    using PlatformWebViewController::PlatformWebViewController;
    QWidget *pageSurface() const override { return nullptr; }

protected:
    // Reports that no engine was started, which goes with the null surface above and the
    // navigate() that drops its URL.
    bool initializeEngine() override { return false; }
    void navigate(const QUrl &) override {}
};

}  // namespace

void AppShellTest::everyRouteBuilds()
{
    ui::setPlatformWebViewControllerFactory([](QObject *parent) { return new NoEngineController(parent); });
    // The factory is process-wide and a failed QVERIFY returns at once, so a scope guard resets it
    // on every way out.
    auto noEngine = qScopeGuard([] { ui::setPlatformWebViewControllerFactory({}); });
    // No camera: the scanner's route builds without loading the media library.
    QrCodeSource::setCurrent([] { return std::unique_ptr<QrCodeSource>(); });
    auto noCamera = qScopeGuard([] { QrCodeSource::setCurrent({}); });
    const auto routes = appRoutes();
    // Pins the size of the table; a new route means changing this number and the count of distinct
    // paths below.
    QCOMPARE(routes.size(), size_t(48));
    TableRouter t;
    t.router.start();
    QSet<QString> paths;
    for (const auto &route : routes) {
        paths.insert(route.path);
        // Each path is opened without a query, so a builder has to cope with its arguments
        // missing. The path is the failure message, since the loop would otherwise hide which
        // route broke.
        QVERIFY2(t.router.go(route.path), qPrintable(route.path));
        QVERIFY(t.router.currentPage());
    }
    // As many distinct paths as routes, so none is registered twice, which the loop alone wouldn't
    // show.
    QCOMPARE(paths.size(), 48);
    // Signed in, these two send you to the main page.
    QCOMPARE(t.router.go(QStringLiteral("/login")), true);
    QCOMPARE(t.router.currentLocation(), QStringLiteral("/mainPage"));
    // No title is passed, so the navigation bar has to show the default that the argument parsing
    // supplies.
    t.router.go(QStringLiteral("/custom_webview"));
    auto *page = qobject_cast<ui::CustomWebViewPage *>(t.router.currentPage());
    QVERIFY(page);
    QCOMPARE(page->findChild<ui::CustomNavigationBar *>()->title(), QStringLiteral("网页"));
}

// Uses a locator of its own and plain Qt types as keys, so nothing the app registers plays a part.
void AppShellTest::locatorKinds()
{
    ServiceLocator locator;
    int lazyBuilds = 0;
    locator.registerLazySingleton<QString>([&] {
        ++lazyBuilds;
        return std::make_shared<QString>(QStringLiteral("billing"));
    });
    QVERIFY(!locator.isBuilt<QString>());
    QCOMPARE(lazyBuilds, 0);
    // Both calls return the same object, and the builder has run just once, on the first of them.
    QCOMPARE(locator.get<QString>().get(), locator.get<QString>().get());
    QCOMPARE(lazyBuilds, 1);

    locator.registerFactory<QByteArray>([] { return std::make_unique<QByteArray>("f"); });
    const auto first = locator.make<QByteArray>();
    const auto second = locator.make<QByteArray>();
    QVERIFY(first.get() != second.get());
    // get() is for singletons: a type with a factory has to be asked for through make(), which
    // hands a new object to the caller.
    QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, locator.get<QByteArray>());

    locator.registerFactoryParam<QStringList>([](const QString &code) {
        return std::make_unique<QStringList>(QStringList{code});
    });
    QCOMPARE(*locator.make<QStringList>(QStringLiteral("A")), QStringList{"A"});
    // A factory that takes a parameter refuses to be called without one.
    QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, locator.make<QStringList>());

    QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, locator.get<int>());
    // An unknown type and a second registration of the same type both throw; the builder passed
    // here is never run.
    QVERIFY_THROWS_EXCEPTION(ServiceLocatorError, locator.registerFactory<QByteArray>([] { return nullptr; }));
}

// Runs the app's real registrations on the global locator and checks instances, kinds and order.
void AppShellTest::registrationsBuildEagerSingletonsInOrder()
{
    // Finds nothing on reading and reports success on writing without keeping the value, so no
    // stored data can influence what gets built.
    class NullStorage : public KVStorage {
    public:
        QCoro::Task<> init() override { co_return; }
        std::optional<QString> getString(const QString &) const override { return std::nullopt; }
        std::optional<bool> getBool(const QString &) const override { return std::nullopt; }
        std::optional<qint64> getInt(const QString &) const override { return std::nullopt; }
        QCoro::Task<bool> setString(QString, QString) override { co_return true; }
        QCoro::Task<bool> setBool(QString, bool) override { co_return true; }
        QCoro::Task<bool> setInt(QString, qint64) override { co_return true; }
        QCoro::Task<bool> remove(QString) override { co_return true; }
    };
    auto storage = std::make_shared<NullStorage>();
    registerDependencies(storage);
    ServiceLocator &locator = serviceLocator();

    // Compared by pointer: the locator has to hand out the very storage it was given and the
    // process-wide event bus, not new ones.
    QCOMPARE(locator.get<KVStorage>().get(), storage.get());
    QCOMPARE(locator.get<EventBus>().get(), EventBus::instance());
    QCOMPARE(locator.get<DownloadHttpClient>()->options.connectTimeout, std::chrono::milliseconds(10000));
    QCOMPARE(locator.get<DownloadHttpClient>()->options.receiveTimeout, std::chrono::milliseconds(10000));
    const std::vector<std::type_index> eager{typeid(KVStorage), typeid(EventBus), typeid(DownloadHttpClient),
                                             typeid(SpeechService), typeid(AuthCubit), typeid(AudioPlayService),
                                             typeid(VoicePlayerService), typeid(TabCubit), typeid(MineCubit)};
    // Keeps only the types listed above, in the order they were registered. Other registrations
    // may stand between them; a missing or swapped one makes the vectors differ.
    std::vector<std::type_index> seen;
    for (const auto &type : locator.registrationOrder()) {
        if (std::find(eager.begin(), eager.end(), type) != eager.end())
            seen.push_back(type);
    }
    QVERIFY(seen == eager);
    QCOMPARE(locator.kindOf<AuthCubit>(), RegistrationKind::eagerSingleton);
    QVERIFY(!locator.get<VoicePlayerService>()->isReady());  // its player opens on first use

    // Each repository has its own client and its own token.
    const auto a = locator.make<AiChatRepository>();
    const auto b = locator.make<AiChatRepository>();
    QVERIFY(a && b && a.get() != b.get());
    QVERIFY(a->httpClient() != b->httpClient());
    // dispose() cancels the repository's own token; with a common token, b would be cancelled
    // along with a.
    a->dispose();
    QVERIFY(a->cancelToken().isCancelled());
    QVERIFY(!b->cancelToken().isCancelled());

    // The billing repository is shared, and made only when first asked for.
    QVERIFY(!locator.isBuilt<BillingRepository>());
    QCOMPARE(locator.get<BillingRepository>().get(), locator.get<BillingRepository>().get());
}

// The pages are widgets, so the test needs the full application object that this macro creates.
QTEST_MAIN(AppShellTest)
#include "appshell_test.moc"
