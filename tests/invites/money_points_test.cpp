// The points page and its holder, and the phone's invite screen, against the loopback
// service.
#include "tests/invites/invites_support.h"
#include "tests/invites/money_tests.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/data/repositories/point_repository.h"
#include "app/presentation/invites/invite_cubit.h"
#include "app/presentation/money/invite_screen.h"
#include "app/presentation/money/money_widgets.h"
#include "app/presentation/money/points_detail_screen.h"
#include "app/presentation/invites/withdraw_cubit.h"
#include "app/presentation/money/withdraw_screen.h"
#include "app/routes/app_routes.h"
#include "app/routes/placeholder_page.h"
#include "app/ui/kit/state_handler_widget.h"
#include "tests/support/focus_walk.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

using namespace app;
using namespace app::money;
using invitestest::env;
using invitestest::Environment;
using invitestest::run;

namespace {

// The caller owns the holder. It asks through env()'s signed-in client, whatever an AuthCubit made
// by authIn() says.
PointsDetailCubit *pointsCubit() { return new PointsDetailCubit(std::make_shared<PointRepositoryImpl>(env().client())); }

// The transaction pages asked for, by "pageNo".
QStringList pagesAsked()
{
    // Read from the service's log rather than the holder's state, so a request that a guard should
    // have held back shows up here. Repeated pages stay in the list, in the log's order.
    QStringList pages;
    for (const fakeservice::Request &r : env().fake().requests("GET", Environment::api("/points/transactions")))
        pages.append(r.query.queryItemValue(QStringLiteral("pageNo")));
    return pages;
}

int pointsRequests()
{
    int n = 0;
    // Balance and transactions both have "/points/" in their path, so one full load counts as 2.
    for (const fakeservice::Request &r : env().fake().requests())
        n += r.path.contains(QStringLiteral("/points/")) ? 1 : 0;
    return n;
}

std::shared_ptr<AuthCubit> authIn(bool signedIn)
{
    auto auth = std::make_shared<AuthCubit>();
    UserInfo me;
    me.userId = QStringLiteral("1001");
    // Emits the state directly instead of logging in, so no request reaches the log that the tests
    // count.
    auth->emit(signedIn ? AuthState::authenticated(QStringLiteral("t"), me) : AuthState::unauthenticated());
    return auth;
}

// A null argument leaves its key out of the object altogether, which is how the tests get users
// with missing fields.
QJsonObject invitedUser(const char *avatar, const char *phone, std::optional<qint64> createdMs)
{
    QJsonObject user{{QStringLiteral("userId"), 3001}};
    if (avatar)
        user.insert(QStringLiteral("createdAvatarName"), QString::fromUtf8(avatar));
    if (phone)
        user.insert(QStringLiteral("userPhone"), QString::fromUtf8(phone));
    if (createdMs)
        user.insert(QStringLiteral("createdTime"), *createdMs);
    return user;
}

QStringList rowTexts(QWidget *card, const char *name)
{
    QStringList texts;
    // A label gives its text, another kind of widget its accessible name. A row without a widget
    // of that name adds nothing, while one whose text is empty adds an empty string, so the result
    // can be shorter than the number of rows.
    for (QWidget *row : card->findChildren<QWidget *>(QStringLiteral("invitedRow"))) {
        if (auto *label = row->findChild<QLabel *>(QString::fromLatin1(name)))
            texts.append(label->text());
        else if (QWidget *other = row->findChild<QWidget *>(QString::fromLatin1(name)))
            texts.append(other->accessibleName());
    }
    return texts;
}

}  // namespace

void PointsAndInviteTest::initTestCase()
{
    QVERIFY(env().start());
    // Screens built by the routes talk to the loopback service.
    qputenv("MIRELO_SERVICE_URL", env().fake().baseUrl().toString().toUtf8());
    // Has to come after start() and qputenv: the service's address is known only once it runs, and
    // the reload is what brings it into the settings.
    AppSettings::reload();
}

void PointsAndInviteTest::init() { env().reset(); }

void PointsAndInviteTest::cleanup() { env().finish(); }

void PointsAndInviteTest::pointsPagingGuards()
{
    std::unique_ptr<PointsDetailCubit> cubit(pointsCubit());
    run(cubit->loadMoreRecords());  // nothing loaded: no page to follow
    QCOMPARE(pagesAsked(), QStringList{});
    // Dropping the returned task does not stop its work. Both calls are made before the event loop
    // turns, so the second surely meets the first still under way.
    cubit->loadInitialData();
    cubit->loadInitialData();  // a second first load while one runs does nothing
    QTRY_VERIFY(!cubit->state().isInitialLoading);
    // One entry for two calls: had the second load gone out, the list would read "1", "1".
    QCOMPARE(pagesAsked(), QStringList{QStringLiteral("1")});
    QCOMPARE(cubit->state().records.size(), 20);
    QCOMPARE(cubit->state().totalPages, 3);
    QCOMPARE(cubit->state().balance->remainingPoints, std::optional<qint64>(300));
    run(cubit->loadMoreRecords());
    // With two of three pages in, one pull asks for page 3 and a second while it runs nothing.
    cubit->loadMoreRecords();
    // Again no event loop turn lies between the two calls, so no answer can arrive and end the
    // first one early.
    cubit->loadMoreRecords();
    QTRY_VERIFY(!cubit->state().isLoadingMore);
    QCOMPARE(pagesAsked(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The seeded transactions fill two pages of 20 and a last one of 5: 20 + 20 + 5 = 45.
    QCOMPARE(cubit->state().records.size(), 45);
    run(cubit->loadMoreRecords());  // the last page is in
    QCOMPARE(pagesAsked().size(), 3);

    // A failed first page keeps the balance and says why; a failed balance alone is silent.
    env().answer("GET", "/points/balance", QJsonValue(), 500, QStringLiteral("余额暂不可用"));
    // Only the balance is refused here. The 300 from the first load stays and the error is unset,
    // as the transactions still arrive.
    run(cubit->refreshData());
    QCOMPARE(cubit->state().balance->remainingPoints, std::optional<qint64>(300));
    QCOMPARE(cubit->state().error, std::nullopt);
    env().answer("GET", "/points/transactions", QJsonValue(), 500, QStringLiteral("服务繁忙"));
    run(cubit->refreshData());
    QCOMPARE(cubit->state().error, std::optional<QString>(QStringLiteral("服务繁忙")));
    QVERIFY(cubit->state().records.isEmpty());
    // Having no rows is not enough to count as empty: after a failure the holder must not pass for
    // an account without transactions.
    QVERIFY(!cubit->state().isEmpty());
}

void PointsAndInviteTest::pointsSignedOutAsksNothing()
{
    std::shared_ptr<AuthCubit> auth = authIn(false);
    int made = 0;
    // The factory counts its calls, so the test can tell a holder that was never made from one
    // that was made and stayed quiet.
    auto *screen = new PointsDetailScreen(auth.get(), [&made] {
        ++made;
        return pointsCubit();
    }, env().window());
    screen->resize(375, 760);
    screen->show();
    // Leaves time for an unwanted request to reach the service; checking at once would pass even
    // if one had been sent.
    QTest::qWait(50);
    QVERIFY(screen->showsSignedOut());
    QCOMPARE(made, 0);
    QCOMPARE(pointsRequests(), 0);
    QVERIFY(!screen->findChild<ui::UnauthenticatedView *>()->loginButton());
    // Signing in builds the content, which loads.
    UserInfo me;
    auth->emit(AuthState::authenticated(QStringLiteral("t"), me));
    QVERIFY(!screen->showsSignedOut());
    // Checked without waiting, so the content must be built while the new state is being emitted.
    // Its requests, which need the event loop, are waited for below.
    QCOMPARE(made, 1);
    QTRY_VERIFY(pointsRequests() >= 2);
    // The screen was given a bare pointer to auth and a factory that refers to a local, so it has
    // to go before both.
    delete screen;
}

void PointsAndInviteTest::pointsScreenRows()
{
    std::shared_ptr<AuthCubit> auth = authIn(true);
    auto *screen = new PointsDetailScreen(auth.get(), [] { return pointsCubit(); }, env().window());
    screen->resize(375, 760);
    screen->show();
    PointsDetailContent *content = screen->content();
    QVERIFY(content);
    QTRY_COMPARE(content->list()->rowCount(), 20);
    // The label holds rich text; the angle brackets pin the whole number between two tags, so 1300
    // or 3000 would not match.
    QVERIFY(content->balanceLabel()->text().contains(QStringLiteral(">300<")));
    QVERIFY(!content->showsEnd());
    // Further pages are asked for through the holder, not by scrolling, so the row counts do not
    // depend on the list's height. They go 20, 40, 45, and the end mark shows only at 45.
    run(content->cubit()->loadMoreRecords());
    QTRY_COMPARE(content->list()->rowCount(), 40);
    QVERIFY(!content->showsEnd());
    run(content->cubit()->loadMoreRecords());
    QTRY_COMPARE(content->list()->rowCount(), 45);
    QVERIFY(content->showsEnd());
    QCOMPARE(testing_support::unnamedTabStops(screen), QStringList{});
    // Each screen is deleted before the routes change, so that the next one starts with a new
    // holder and meets only the new answers.
    delete screen;

    // Without any records: the state view's empty text.
    env().answer("GET", "/points/transactions", QJsonObject{{QStringLiteral("records"), QJsonArray{}}, {QStringLiteral("pages"), 0}});
    screen = new PointsDetailScreen(auth.get(), [] { return pointsCubit(); }, env().window());
    screen->show();
    // The balance still loads at this point, so a balance record alone must not keep the empty
    // text away.
    QTRY_COMPARE(screen->content()->stateView()->shown(), ui::StateHandlerWidget::Shown::empty);
    delete screen;

    // A failed first page: its message with "重试" for the signed-in user.
    env().answer("GET", "/points/transactions", QJsonValue(), 500, QStringLiteral("服务繁忙"));
    screen = new PointsDetailScreen(auth.get(), [] { return pointsCubit(); }, env().window());
    screen->show();
    QTRY_COMPARE(screen->content()->stateView()->shown(), ui::StateHandlerWidget::Shown::error);
    QVERIFY(screen->content()->stateView()->retryVisible());
    delete screen;

    // No balance record, while it comes and when it is refused: the balance line reads 0,
    // above the state view's progress, then its failure.
    env().answer("GET", "/points/balance", QJsonValue(), 500, QStringLiteral("余额暂不可用"));
    // The transactions route still answers 500 from the block above, so both halves of this load
    // are refused.
    screen = new PointsDetailScreen(auth.get(), [] { return pointsCubit(); }, env().window());
    screen->resize(375, 760);
    screen->show();
    QLabel *balance = screen->content()->balanceLabel();
    // Read before the event loop turns, so no answer can have come yet and the loading state is
    // certain.
    QCOMPARE(screen->content()->stateView()->shown(), ui::StateHandlerWidget::Shown::loading);
    QVERIFY(balance->isVisibleTo(screen));
    QVERIFY(balance->text().contains(QStringLiteral("我的积分：")) && balance->text().contains(QStringLiteral(">0<")));
    QTRY_COMPARE(screen->content()->stateView()->shown(), ui::StateHandlerWidget::Shown::error);
    QVERIFY(balance->isVisibleTo(screen));
    QVERIFY(balance->text().contains(QStringLiteral(">0<")));
    // Both points are mapped to the screen's coordinates, since the widgets may have different
    // parents. The balance line's lower edge must not lie below the upper edge of the state view.
    QVERIFY(balance->mapTo(screen, QPoint(0, balance->height())).y() <= screen->content()->stateView()->mapTo(screen, QPoint()).y());
    delete screen;
}

void PointsAndInviteTest::pointsPullDownKeepsBalance()
{
    std::unique_ptr<PointsDetailCubit> cubit(pointsCubit());
    run(cubit->loadInitialData());
    const std::optional<UserPointsBalanceResponse> balance = cubit->state().balance;
    QVERIFY(balance);
    QList<PointsDetailState> seen;
    // Connected after the first load has ended, so the first state kept is the first one of the
    // refresh. Each entry is a copy, which lets the steps in between be checked afterwards.
    QObject::connect(cubit.get(), &StateHolder::changed, [&] { seen.append(cubit->state()); });
    run(cubit->refreshData());
    // At least three states are expected: the list cleared, the first load running, and the
    // result.
    QVERIFY(seen.size() >= 3);
    QVERIFY(seen.at(0).records.isEmpty());
    // Page 0 stands for no page loaded; the balance is already compared in this cleared state
    // because a refresh must not blank it even for a moment.
    QCOMPARE(seen.at(0).currentPage, 0);
    QCOMPARE(seen.at(0).balance, balance);
    QVERIFY(seen.at(1).isInitialLoading);
    QCOMPARE(seen.at(1).balance, balance);
    // 20 rows and not 40: the refresh replaces the first page instead of adding to it.
    QCOMPARE(cubit->state().records.size(), 20);
}

void PointsAndInviteTest::pointsLateFurtherPagesAreDropped()
{
    // Replaces the seeded 45 transactions with 3 full pages whose ids tell their page, as
    // pagesShown() needs. It must come before delayPage(), which wraps the route it finds.
    env().pages("GET", "/points/transactions", 3, 20, invitestest::pageRow);
    // The 300 ms keep page 3 on its way while checkLatePages() runs a refresh or changes the
    // account scope.
    env().delayPage("GET", "/points/transactions", 3, 300);
    std::unique_ptr<PointsDetailCubit> cubit(pointsCubit());
    // The balance comes with page 1 and goes with the list at a sign-out.
    invitestest::checkLatePages({.refresh = [&] { return cubit->refreshData(); },
                                 .more = [&] { return cubit->loadMoreRecords(); },
                                 .pages = [&] { return invitestest::pagesShown(cubit->state().records); },
                                 .currentPage = [&] { return cubit->state().currentPage; },
                                 .loading = [&] { return cubit->state().isLoadingMore || cubit->state().isInitialLoading; },
                                 .blank = [&] { return cubit->state() == PointsDetailState{}; }});
}

void PointsAndInviteTest::inviteMissingTexts()
{
    // The avatar has no name, its first user has a phone and a time but no name, and its second
    // has a name only, so each fallback text is met once.
    const QJsonObject avatar{{QStringLiteral("avatarCode"), QStringLiteral("AV9")},
                             {QStringLiteral("inviteCode"), QStringLiteral("INV9")},
                             {QStringLiteral("invitedUserCount"), 3},
                             {QStringLiteral("inviteDetails"),
                              QJsonArray{invitedUser(nullptr, "138****0001", 1764640800000LL), invitedUser("小青", nullptr, std::nullopt)}}};
    // The opposite case: a named avatar that nobody was invited by, which must still get a card.
    const QJsonObject empty{{QStringLiteral("avatarName"), QStringLiteral("空分身")}, {QStringLiteral("inviteDetails"), QJsonArray{}}};
    const QJsonObject info{{QStringLiteral("avatarInviteList"), QJsonArray{avatar, empty}},
                           {QStringLiteral("avatarInviteCodes"), QJsonArray{avatar, empty}}};
    // Both routes give the same object, which carries the list under both keys, so the cards do
    // not depend on which answer fills which part.
    env().answer("GET", "/auth/user/config/invitation-code", info);
    env().answer("GET", "/auth/user/config/invites", info);
    auto *cubit = env().inviteCubit();
    auto *screen = new InviteScreen(cubit, env().window());
    cubit->setParent(screen);  // the route's scope owns it in the app
    screen->resize(375, 760);
    screen->show();
    // Holds because the event loop has not turned since the screen was made, so neither answer is
    // in.
    QCOMPARE(screen->shown(), InviteScreen::Shown::loading);
    QTRY_COMPARE(screen->cards().size(), 2);
    QCOMPARE(screen->shown(), InviteScreen::Shown::list);
    QWidget *first = screen->cards().first();
    QCOMPARE(first->findChild<QWidget *>(QStringLiteral("inviteAvatarName"))->accessibleName(), QStringLiteral("未知分身"));
    QCOMPARE(rowTexts(first, "invitedName"), (QStringList{QStringLiteral("匿名分身诞生了"), QStringLiteral("小青诞生了")}));
    // The second user has no phone, yet the row keeps its phone widget with an empty text, so the
    // list still has two entries.
    QCOMPARE(rowTexts(first, "invitedPhone"), (QStringList{QStringLiteral("138****0001"), QString()}));
    QCOMPARE(rowTexts(first, "invitedTime").last(), QString());
    QVERIFY(!rowTexts(first, "invitedTime").first().isEmpty());
    QCOMPARE(rowTexts(screen->cards().last(), "invitedName"), QStringList{});
    QVERIFY(!screen->emptyView()->isVisibleTo(screen));
    QVERIFY(!screen->errorBlock()->isVisibleTo(screen));
    QCOMPARE(testing_support::unnamedTabStops(screen), QStringList{});
    delete screen;
}

void PointsAndInviteTest::inviteFailedFirstLoad()
{
    env().answer("GET", "/auth/user/config/invitation-code", QJsonValue(), 500, QStringLiteral("服务繁忙"));
    env().answer("GET", "/auth/user/config/invites", QJsonValue(), 500, QStringLiteral("服务繁忙"));
    auto *cubit = env().inviteCubit();
    auto *screen = new InviteScreen(cubit, env().window());
    cubit->setParent(screen);  // the route's scope owns it in the app
    screen->resize(375, 760);
    screen->show();
    QTRY_VERIFY(screen->errorBlock()->isVisibleTo(screen));
    QVERIFY(screen->errorText()->text().startsWith(QStringLiteral("加载数据失败: ")));
    // The failure block does not take the place of the empty view: after a failed first load both
    // are visible, and shown() reports the list state.
    QVERIFY(screen->emptyView()->isVisibleTo(screen));
    QCOMPARE(screen->shown(), InviteScreen::Shown::list);
    QVERIFY(screen->cards().isEmpty());
    // "重试" is the pull-down's refresh: it asks again.
    env().fake().clearLog();
    // The log was cleared just before the click; otherwise the requests of the first load would
    // satisfy the wait below without a new one.
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(!env().fake().requests().isEmpty());
    delete screen;
}

void PointsAndInviteTest::routesBuildScreens()
{
    std::vector<AppRouter::Route> routes = appRoutes();
    const auto build = [&routes](const QString &path, RouteScope &scope) -> QWidget * {
        for (const AppRouter::Route &route : routes) {
            // The path must match exactly. An unknown one gives null, which the casts below turn
            // into a failed check instead of a crash.
            if (route.path == path)
                return route.build(RouteState{}, scope);
        }
        return nullptr;
    };
    // Each route gets its own scope, which keeps the holder it makes. Declared before the widgets,
    // the scopes are destroyed after them, so a screen does not outlive its holder.
    RouteScope withdrawScope, inviteScope, pointsScope;
    std::unique_ptr<QWidget> withdraw(build(QStringLiteral("/withdraw"), withdrawScope));
    std::unique_ptr<QWidget> invite(build(QStringLiteral("/invite"), inviteScope));
    std::unique_ptr<QWidget> points(build(QStringLiteral("/setting/points-detail"), pointsScope));
    QVERIFY(qobject_cast<WithdrawScreen *>(withdraw.get()));
    QVERIFY(withdrawScope.holder<WithdrawCubit>());
    QVERIFY(qobject_cast<InviteScreen *>(invite.get()));
    QVERIFY(inviteScope.holder<InviteCubit>());
    // Must come before the static_cast below: QVERIFY leaves the test when the page is missing or
    // of another class.
    QVERIFY(qobject_cast<PointsDetailScreen *>(points.get()));
    // Without a login the points page asks nothing.
    QVERIFY(static_cast<PointsDetailScreen *>(points.get())->showsSignedOut());
}
