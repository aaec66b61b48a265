/*
 * Runs the client's session code over HTTP against a local fake service and checks both what the
 * client keeps and what the service received. A typical test signs in, makes the service refuse
 * the issued tokens or replaces a route, sends requests, then compares answers, request counts,
 * stored tokens and the published login state. The service locator, storage factory, event bus and
 * token refresher are shared by the whole process, so init() and cleanup() separate the tests. Two
 * orders matter throughout: a cubit is registered before requests that may end its login, and the
 * request log is cleared before requests are counted from zero.
 */
#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/managers/event_bus.h"
#include "app/core/network/auth_interceptor.h"
#include "app/core/network/http_client.h"
#include "app/core/services/cache_service.h"
#include "app/core/services/jpush_service.h"
#include "app/core/services/payment_service.h"
#include "app/core/services/token_service.h"
#include "app/core/services/user_service.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"
#include "app/core/storage/storage_paths.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/cache_auth_user_repository.h"
#include "app/data/repositories/device_repository.h"
#include "app/data/repositories/payment_repository.h"
#include "app/di/injection.h"
#include "app/di/service_locator.h"
#include "app/my_app.h"
#include "fakeservice/samples/account.h"
#include "tests/network/net_support.h"
#include "tests/session/session_tests.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace app;
using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;
namespace account = fakeservice::samples::account;
using nettest::run;

namespace {

// Gives a task without a value a result, so that its end can be collected like that of other
// tasks. An exception from the inner task passes through co_await and no true is returned.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// Runs a task without a value to its end.
nettest::Outcome<bool> run(QCoro::Task<> task)
{
    return nettest::run(finished(std::move(task)));
}
using nettest::run;

// Returns a reference to the pointer itself, so init() can put a fresh store in its place while
// restartStorage() hands the current one to the factory again. It is null until the first init().
std::shared_ptr<MemorySecretStore> &secrets()
{
    static std::shared_ptr<MemorySecretStore> store;
    return store;
}

// The app-wide AuthCubit the interceptor finds: the caller's, which the locator
// must not delete; none at all for nullptr.
void useAuthCubit(AuthCubit *cubit)
{
    // The old registration goes first, which lets one test switch to a second cubit or to none.
    serviceLocator().reset();
    // The deleter does nothing because the cubits registered here belong to the tests, mostly as
    // stack variables. An ordinary shared pointer would try to delete such an object when the
    // locator lets go of it.
    if (cubit)
        serviceLocator().registerSingleton<AuthCubit>(std::shared_ptr<AuthCubit>(cubit, [](AuthCubit *) {}));
}

// A new storage over the same folder and the same credential store: what the
// next start of the program sees.
void restartStorage()
{
    // The credential store and the data folder are what carries over. The factory and the cache
    // service are both reset, so that what is read next comes from a newly created storage and not
    // from objects of the previous start.
    StorageFactory::setSecretStore(secrets());
    StorageFactory::reset();
    CacheService::reset();
}

// Signs in through the service and stores the session as the sign-in screen does.
LoginResponse signIn(FakeService &fake)
{
    // The steps follow the sign-in screen: the SMS code is requested first, then sent back with
    // the phone number.
    AuthUserRepository repo;
    auto sent = run(repo.sendSmsCode(QString::fromLatin1(account::kPhone)));
    // QVERIFY leaves its function with a bare return, which does not compile in a function that
    // returns a session. qFatal ends the program instead, so no test continues with a
    // half-finished sign-in.
    if (!sent.value || !sent.value->isSuccess())
        qFatal("send-sms failed");
    auto login = run(repo.login(QString::fromLatin1(account::kPhone), QString::fromLatin1(account::kSmsCode)));
    if (!login.value || !login.value->isSuccess())
        qFatal("login failed");
    const LoginResponse session = login.value->data();
    // The expiry arrives as text and is saved as a number, in milliseconds since the epoch. The
    // access token and the expiry are dereferenced unchecked, so the login route in use must
    // supply both.
    run(TokenService::saveToken(*session.accessToken, session.expiresTime->toLongLong(), std::nullopt, session.refreshToken));
    Q_UNUSED(fake);
    return session;
}

// Flattens two levels of "nothing": a read that ended without a value and a storage that holds no
// token both come back as nullopt.
std::optional<QString> storedToken()
{
    auto r = run(TokenService::getToken());
    return r.value ? *r.value : std::nullopt;
}

// The collected events hold isLoggedIn, so a false entry stands for one logout.
int logouts(const QList<bool> &events)
{
    return int(std::count(events.begin(), events.end(), false));
}

}  // namespace

SessionTest::SessionTest() = default;
// Destroying the unique_ptr members needs the complete types of the fake service and the temporary
// folder, which are known here.
SessionTest::~SessionTest() = default;

// Runs once for all tests, and the order counts: the service has to be listening before its
// address is known, and the address must be in the environment before the settings are reloaded.
// The interceptor is installed a single time and stays for the whole run.
void SessionTest::initTestCase()
{
    m_fake = std::make_unique<FakeService>();
    QVERIFY(m_fake->start());
    qputenv("MIRELO_SERVICE_URL", m_fake->baseUrl().toString().toUtf8());
    AppSettings::reload();
    AuthInterceptor::install();
}

void SessionTest::init()
{
    // Tests replace routes and shorten token lifetimes, so both are set back before each test. Two
    // hours is far above the five-minute limit under which a login check refreshes, so a plain
    // sign-in causes no refresh by itself.
    m_fake->clearRoutes();
    m_fake->clearLog();
    account::registerAccountSamples(*m_fake);
    account::setTokenLifetime(*m_fake, 2 * 60 * 60 * 1000);
    // An echo route behind the login: each caller can tell its own answer.
    m_fake->route("GET", QStringLiteral("/api/v2/test/echo"), [fake = m_fake.get()](const Request &request) {
        // Refusal is a code inside the answer's body, which is the form of 401 that starts a
        // refresh.
        if (!account::isAuthorized(*fake, request))
            return Response::envelope(QJsonValue::Null, 401, QStringLiteral("登录已过期"));
        // A request without "n" gets 0 back, since an empty text converts to 0. Callers that do
        // not care about the number can leave it out.
        return Response::envelope(QJsonObject{{QStringLiteral("n"), request.query.queryItemValue(QStringLiteral("n")).toInt()}});
    });
    // Assigning the new folder deletes the previous test's one. The storage is restarted last
    // because it must pick up both the new folder and the new, empty credential store.
    m_dir = std::make_unique<QTemporaryDir>();
    StoragePaths::setDataDir(m_dir->path());
    secrets() = std::make_shared<MemorySecretStore>();
    restartStorage();
}

void SessionTest::cleanup()
{
    QTest::qWait(20);  // let started-and-not-awaited work end inside this test
    useAuthCubit(nullptr);
}

// Nothing here calls checkLoginStatus(): creating the root view has to start it. The dependencies
// are registered before the view exists, because the view takes its cubit from the locator.
void SessionTest::rootViewStartsTheLoginCheck()
{
    serviceLocator().reset();
    registerDependencies(run(StorageFactory::create()).value.value());
    signIn(*m_fake);
    run(UserService::saveUserInfo(UserInfo{QStringLiteral("1001"), QStringLiteral("u")}));
    // A QPointer becomes null when its object is destroyed. It can therefore show that the cubit
    // survives the end of the view's block and goes away with the locator's reset.
    QPointer<AuthCubit> cubit;
    {
        MyApp root;
        cubit = root.authCubit();
        QVERIFY(cubit);
        QCOMPARE(serviceLocator().get<AuthCubit>().get(), cubit.data());
        // The check runs asynchronously after construction, so the status is polled while the
        // event loop turns.
        QTRY_COMPARE(cubit->state().status, AuthStatus::authenticated);
        QCOMPARE(cubit->state().userInfo->username, QStringLiteral("u"));
    }
    QVERIFY(cubit);  // the login state outlives the view: the locator holds it
    serviceLocator().reset();
    QVERIFY(!cubit);
}

// Fifty requests meet the same refused token at once. They must share one refresh, and each must
// then be repeated with the new token and get its own answer.
void SessionTest::concurrentRequestsShareOneRefresh()
{
    AuthCubit cubit;
    useAuthCubit(&cubit);
    const LoginResponse session = signIn(*m_fake);
    account::expireAccessTokens(*m_fake);  // valid on the device, refused by the service
    // Drops the sign-in's requests, so the counts below cover only the fifty callers and their
    // refresh.
    m_fake->clearLog();

    constexpr int count = 50;
    HttpClient client;
    std::vector<std::shared_ptr<nettest::Outcome<HttpResponse>>> outcomes;
    // No request waits for the one before it. The index goes out as "n" and has to come back in
    // the matching answer, so an answer handed to the wrong caller would be noticed.
    for (int i = 0; i < count; ++i) {
        auto out = std::make_shared<nettest::Outcome<HttpResponse>>();
        nettest::collect(client.get(QStringLiteral("/test/echo"), {.queryParameters = {{QStringLiteral("n"), i}}}), out);
        outcomes.push_back(out);
    }
    // Waiting here also turns the event loop, without which no answer would arrive.
    QVERIFY(QTest::qWaitFor([&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto &o) { return o->done; }); }));

    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")), 1);
    const QString newToken = storedToken().value_or(QString());
    QVERIFY(!newToken.isEmpty());
    QVERIFY(newToken != *session.accessToken);
    for (int i = 0; i < count; ++i) {
        QVERIFY2(outcomes[i]->value, qPrintable(outcomes[i]->appError().message()));
        QCOMPARE(outcomes[i]->value->data.toObject().value(QStringLiteral("code")).toInt(), 0);
        QCOMPARE(outcomes[i]->value->data.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("n")).toInt(), i);
    }
    // Each request went out twice: refused with the old token, then answered with the new one.
    const QList<Request> echoes = m_fake->requests("GET", QStringLiteral("/api/v2/test/echo"));
    // Fifty callers give 100 entries: 50 refusals and 50 repeats.
    QCOMPARE(echoes.size(), 2 * count);
    // The callers' requests may interleave in the log, so they are grouped by "n". Within one
    // group the order is fixed: the old token first, then the new one.
    QHash<int, QList<QByteArray>> byCaller;
    for (const Request &r : echoes)
        byCaller[r.query.queryItemValue(QStringLiteral("n")).toInt()] << r.header("authorization");
    for (int i = 0; i < count; ++i)
        QCOMPARE(byCaller.value(i), (QList<QByteArray>{"Bearer " + session.accessToken->toUtf8(), "Bearer " + newToken.toUtf8()}));
    // This test never ran a login check, so the cubit is still in its first state. A logout would
    // have moved it to unauthenticated.
    QCOMPARE(cubit.state().status, AuthStatus::initial);  // nobody was logged out
}

void SessionTest::failedRefreshEndsLoginOnce_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("refreshCalls");
    // "revoked" is not compared by name: whatever is neither "none" nor "empty" gets the 401
    // answer from the refresh route.
    QTest::newRow("refresh answered with 401") << "revoked" << 1;
    // Without a refresh token there is nothing to send, so the login must end without a call to
    // the refresh route.
    QTest::newRow("no refresh token stored") << "none" << 0;
    QTest::newRow("refresh answer without a token") << "empty" << 1;
}

// Whichever way the refresh fails, the stored session is cleared and one logout is announced,
// however many requests were refused. The request that ran the refresh gets the service's 401;
// those that waited for it are cancelled.
void SessionTest::failedRefreshEndsLoginOnce()
{
    QFETCH(QString, failure);
    QFETCH(int, refreshCalls);

    AuthCubit cubit;
    useAuthCubit(&cubit);
    const LoginResponse session = signIn(*m_fake);
    // With a stored record of the login's own user, the check does not ask the service for it. The
    // request for the user record that is awaited below is then the test's own.
    run(UserService::saveUserInfo(UserInfo{QStringLiteral("1001")}));
    run(cubit.checkLoginStatus());
    QCOMPARE(cubit.state().status, AuthStatus::authenticated);
    QTRY_VERIFY(cubit.state().avatars.has_value());  // nothing else in flight
    account::expireAccessTokens(*m_fake);

    // Saves the same access token again without a refresh token. The expiry lies an hour ahead, so
    // on the device the token still looks valid and the refusal has to come from the service.
    if (failure == QLatin1String("none")) {
        run(TokenService::clearTokens());
        run(TokenService::saveToken(*session.accessToken, QDateTime::currentMSecsSinceEpoch() + 3600000));
    }
    // A slow refresh, so that the other answers meet it while it runs.
    m_fake->route("POST", QStringLiteral("/api/v2/auth/user/refresh-token"), [failure](const Request &) {
        // The "empty" answer is a success by its code and even brings a refresh token, but its
        // access token is blank. The client has to treat that as a failed refresh.
        Response r = failure == QLatin1String("empty")
            ? Response::envelope(QJsonObject{{QStringLiteral("accessToken"), QString()}, {QStringLiteral("refreshToken"), QStringLiteral("r2")}})
            : Response::envelope(QJsonValue::Null, 401, QStringLiteral("刷新令牌无效"));
        r.delayMs = 300;
        return r;
    });
    m_fake->clearLog();

    QList<bool> events;
    auto sub = EventBus::instance()->on<AuthStateChangedEvent>(nullptr, [&](const AuthStateChangedEvent &e) { events << e.isLoggedIn; });
    // A new subscriber is handed the latest event once more. The short wait lets it arrive before
    // the list is cleared; otherwise an event from before the failure could end up in the count.
    QTest::qWait(10);
    events.clear();  // the replayed latest event

    // The first answer runs the refresh; the two others wait for it.
    AuthUserRepository repo;
    auto first = std::make_shared<nettest::Outcome<Result<UserDO>>>();
    nettest::collect(repo.getUserInfo(), first);
    // First the service must have received the request, then 30 ms are left for its refusal to
    // reach the client and start the refresh. As the refresh answer takes 300 ms, the next two
    // requests fall into that time.
    QVERIFY(QTest::qWaitFor([&] { return m_fake->count("GET", QStringLiteral("/api/v2/auth/user/get-user-info")) == 1; }));
    QTest::qWait(30);
    HttpClient client;
    auto second = std::make_shared<nettest::Outcome<HttpResponse>>();
    auto third = std::make_shared<nettest::Outcome<HttpResponse>>();
    nettest::collect(client.get(QStringLiteral("/test/echo")), second);
    nettest::collect(client.get(QStringLiteral("/test/echo")), third);
    QVERIFY(QTest::qWaitFor([&] { return first->done && second->done && third->done; }));

    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")), refreshCalls);
    QVERIFY(first->value && first->value->isFailure());
    QCOMPARE(first->value->error().code, 401);  // the service's own answer
    QCOMPARE(first->value->error().message, QStringLiteral("登录已过期"));
    // In the "none" case no refresh runs, so there is nothing the two later requests could have
    // waited for. Their results are then left unchecked.
    if (refreshCalls) {
        for (const auto &waiting : {second, third}) {
            QVERIFY(!waiting->value);
            QCOMPARE(waiting->appError().kind(), AppException::Kind::Cancel);
            QCOMPARE(waiting->appError().message(), QStringLiteral("请求已取消"));
        }
    }
    // Clearing the login goes on after the callers have their answers, so the state is polled. The
    // storage checks come after it for the same reason.
    QTRY_COMPARE(cubit.state().status, AuthStatus::unauthenticated);
    QVERIFY(!storedToken());
    QVERIFY(!run(TokenService::getRefreshToken()).value->has_value());
    QVERIFY(!run(UserService::getUserInfo()).value->has_value());
    // Leaves time for a second logout to show up; counting at once could miss it.
    QTest::qWait(30);
    QCOMPARE(logouts(events), 1);

    // Signed out now: a later 401 passes through without another logout or refresh.
    const int refreshes = m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token"));
    auto later = run(client.get(QStringLiteral("/test/echo")));
    // A body code of 401 is still a delivered answer at this level, so the client returns it as a
    // value and not as an error.
    QCOMPARE(later.value->data.toObject().value(QStringLiteral("code")).toInt(), 401);
    QTest::qWait(30);
    QCOMPARE(logouts(events), 1);
    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")), refreshes);
}

// A refresh that worked must not be undone by what happens afterwards: the repeated request fails
// with HTTP 500, and that alone is no reason to end the login.
void SessionTest::failedRetryKeepsTheRefreshedLogin()
{
    AuthCubit cubit;
    useAuthCubit(&cubit);
    const LoginResponse session = signIn(*m_fake);
    run(cubit.checkLoginStatus());
    QTRY_VERIFY(cubit.state().avatars.has_value());
    account::expireAccessTokens(*m_fake);
    // Refused with the old token; with the new one the service fails on its own.
    m_fake->route("GET", QStringLiteral("/api/v2/test/flaky"), [fake = m_fake.get()](const Request &request) {
        // The answer depends on the token, so one route can serve both attempts: a refusal first,
        // then the failure of the repeat.
        if (!account::isAuthorized(*fake, request))
            return Response::envelope(QJsonValue::Null, 401, QStringLiteral("登录已过期"));
        return Response::json(QJsonObject{}, 500);
    });
    HttpClient client;
    auto out = run(client.get(QStringLiteral("/test/flaky")));
    // The caller sees the error of the repeat, not the 401 of the first attempt.
    QCOMPARE(out.appError().statusCode(), 500);
    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")), 1);
    QTest::qWait(20);
    // The refresh worked: the new session stays and works.
    QCOMPARE(cubit.state().status, AuthStatus::authenticated);
    const QString token = storedToken().value_or(QString());
    QVERIFY(!token.isEmpty() && token != *session.accessToken);
    // A further request with the stored token is accepted. That shows the new token is usable and
    // not merely different from the old one.
    QCOMPARE(run(client.get(QStringLiteral("/test/echo"))).value->data.toObject().value(QStringLiteral("code")).toInt(), 0);
}

// Goes through the kinds of 401 that must not start a refresh. The public path comes last because
// it ends the login, which the cases before it still need.
void SessionTest::answersThatNeverRefresh()
{
    AuthCubit cubit;
    useAuthCubit(&cubit);
    const LoginResponse session = signIn(*m_fake);
    run(cubit.checkLoginStatus());
    const QByteArray bearer = "Bearer " + session.accessToken->toUtf8();
    HttpClient client;

    // HTTP status 401: a transport error, no refresh, the login stays.
    m_fake->route("GET", QStringLiteral("/api/v2/test/status401"), Response::json(QJsonObject{}, 401));
    // An HTTP status of 401 comes back as an error of kind Api, whereas the code 401 in a body
    // arrives as a value. Only the second form speaks about the session.
    auto status = run(client.get(QStringLiteral("/test/status401")));
    QCOMPARE(status.appError().kind(), AppException::Kind::Api);
    QCOMPARE(status.appError().statusCode(), 401);
    QCOMPARE(storedToken(), session.accessToken);

    // Another host's body 401: passed on unchanged, and it never saw the token.
    FakeService other;
    QVERIFY(other.start());
    other.route("GET", QStringLiteral("/files/x"), Response::envelope(QJsonValue::Null, 401, QStringLiteral("foreign")));
    auto foreign = run(client.get(other.baseUrl().toString() + QStringLiteral("/files/x")));
    QVERIFY(foreign.value);
    // The message "foreign" proves that the other host's own body came through, not a replacement
    // made on the way.
    QCOMPARE(foreign.value->data.toObject().value(QStringLiteral("msg")).toString(), QStringLiteral("foreign"));
    QVERIFY(other.lastRequest("GET", QStringLiteral("/files/x"))->header("authorization").isEmpty());
    QCOMPARE(storedToken(), session.accessToken);

    // A full URL under the service's own base does carry the token.
    auto full = run(client.get(m_fake->baseUrl().toString() + QStringLiteral("/api/v2/test/echo")));
    QCOMPARE(m_fake->lastRequest("GET", QStringLiteral("/api/v2/test/echo"))->header("authorization"), bearer);
    QCOMPARE(full.value->data.toObject().value(QStringLiteral("code")).toInt(), 0);
    // The log has not been cleared since init(), so this zero covers the whole test up to here.
    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")), 0);
    QCOMPARE(cubit.state().status, AuthStatus::authenticated);

    // A public path answered with the body code 401: no token sent, no refresh,
    // the answer reaches the caller unchanged and the login is cleared.
    m_fake->route("POST", QStringLiteral("/api/v2/auth/user/login"), Response::envelope(QJsonValue::Null, 401, QStringLiteral("请重新登录")));
    AuthUserRepository repo;
    auto login = run(repo.login(QStringLiteral("1"), QStringLiteral("2")));
    QCOMPARE(login.value->error().code, 401);
    QCOMPARE(login.value->error().message, QStringLiteral("请重新登录"));
    QVERIFY(m_fake->lastRequest("POST", QStringLiteral("/api/v2/auth/user/login"))->header("authorization").isEmpty());
    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")), 0);
    // The login is cleared beside the answer, not before it, hence the polling.
    QTRY_COMPARE(cubit.state().status, AuthStatus::unauthenticated);
    QVERIFY(!storedToken());
}

// Follows one redirect inside the service and one to another host. What counts is where a request
// ends up: the first target gets the token, while the second must neither see it nor affect the
// login with its own 401.
void SessionTest::redirectsKeepTheTokenHome()
{
    AuthCubit cubit;
    useAuthCubit(&cubit);
    const LoginResponse session = signIn(*m_fake);
    run(cubit.checkLoginStatus());
    // The avatar list is the check's last visible result. Waiting for it keeps the check's
    // requests from mixing with those of the test.
    QTRY_VERIFY(cubit.state().avatars.has_value());
    const QByteArray bearer = "Bearer " + session.accessToken->toUtf8();
    HttpClient client;

    FakeService other;
    QVERIFY(other.start());
    other.route("GET", QStringLiteral("/landing"), Response::envelope(QJsonValue::Null, 401, QStringLiteral("foreign")));
    auto redirect = [](const QByteArray &location) {
        Response r;
        r.status = 302;
        r.header("Location", location);
        return r;
    };
    // The first location is a path on the same host, the second a full address on the other one.
    m_fake->route("GET", QStringLiteral("/api/v2/test/home"), redirect("/api/v2/test/echo?n=7"));
    m_fake->route("GET", QStringLiteral("/api/v2/test/away"), redirect(other.baseUrl().toEncoded() + "/landing"));

    // Within the service the token goes along.
    auto home = run(client.get(QStringLiteral("/test/home")));
    QVERIFY(home.value);
    // The 7 appears only in the redirect's query, so getting it back shows that the echo route
    // answered and that the query was kept.
    QCOMPARE(home.value->data.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("n")).toInt(), 7);
    QCOMPARE(m_fake->lastRequest("GET", QStringLiteral("/api/v2/test/echo"))->header("authorization"), bearer);

    // Another host never sees it, and its body 401 is not the service's: no refresh, login kept.
    auto away = run(client.get(QStringLiteral("/test/away")));
    QVERIFY(away.value);
    QCOMPARE(away.value->data.toObject().value(QStringLiteral("msg")).toString(), QStringLiteral("foreign"));
    QCOMPARE(other.count("GET", QStringLiteral("/landing")), 1);
    QVERIFY(other.lastRequest("GET", QStringLiteral("/landing"))->header("authorization").isEmpty());
    QTest::qWait(30);
    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")), 0);
    // One request in total means the foreign 401 was not answered with a repeat either.
    QCOMPARE(other.requests().size(), 1);
    QCOMPARE(storedToken(), session.accessToken);
    QCOMPARE(cubit.state().status, AuthStatus::authenticated);
}

// A request that is repeated after a refresh may hang. Another refused request must still get its
// answer meanwhile, so the refresh may not count as running until that repeat ends.
void SessionTest::hangingRetryHoldsNoLaterAnswer()
{
    AuthCubit cubit;
    useAuthCubit(&cubit);
    const LoginResponse session = signIn(*m_fake);
    run(cubit.checkLoginStatus());
    QTRY_VERIFY(cubit.state().avatars.has_value());
    account::expireAccessTokens(*m_fake);
    // Refused with the old token; with the new one it never answers.
    m_fake->route("GET", QStringLiteral("/api/v2/test/hang"), [fake = m_fake.get()](const Request &request) {
        if (!account::isAuthorized(*fake, request))
            return Response::envelope(QJsonValue::Null, 401, QStringLiteral("登录已过期"));
        Response stalled;
        stalled.stall = true;
        return stalled;
    });
    // Refused late, while the first request's retry hangs.
    m_fake->route("GET", QStringLiteral("/api/v2/test/late"), [fake = m_fake.get()](const Request &request) {
        if (account::isAuthorized(*fake, request))
            return Response::envelope(QJsonObject{{QStringLiteral("late"), true}});
        Response r = Response::envelope(QJsonValue::Null, 401, QStringLiteral("登录已过期"));
        // The first route refuses at once, so its refresh is normally done and its repeat already
        // hanging when this refusal arrives after 500 ms. That is well inside the 1500 ms the
        // hanging request has before it times out.
        r.delayMs = 500;
        return r;
    });

    HttpClient client;
    auto hanging = std::make_shared<nettest::Outcome<HttpResponse>>();
    auto late = std::make_shared<nettest::Outcome<HttpResponse>>();
    nettest::collect(client.get(QStringLiteral("/test/hang"), {.options = {.receiveTimeout = std::chrono::milliseconds(1500)}}), hanging);
    nettest::collect(client.get(QStringLiteral("/test/late")), late);

    QVERIFY(QTest::qWaitFor([&] { return late->done; }));
    QVERIFY2(late->value, qPrintable(late->appError().message()));
    // The "late" flag is sent only to an authorized request, so this answer belongs to the repeat
    // with the new token.
    QCOMPARE(late->value->data.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("late")), QJsonValue(true));
    // The hanging retry keeps the client's time-out and ends on its own.
    QVERIFY(QTest::qWaitFor([&] { return hanging->done; }));
    QVERIFY(!hanging->value);
    QCOMPARE(hanging->appError().kind(), AppException::Kind::Network);
    // The late refusal was for the old token. Since a newer one is already stored, it has to be
    // used for the repeat without a second refresh.
    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")), 1);
    QVERIFY(storedToken() != session.accessToken);
    QCOMPARE(cubit.state().status, AuthStatus::authenticated);
}

// A refused sign-in also carries the body code 401. With nobody signed in there is no login to
// end, so stored values stay and no logout is announced.
void SessionTest::signedOutPublic401KeepsState()
{
    AuthCubit cubit;
    useAuthCubit(&cubit);
    run(cubit.checkLoginStatus());
    QCOMPARE(cubit.state().status, AuthStatus::unauthenticated);
    auto storage = run(StorageFactory::create()).value->get();
    // A logout removes the selected avatar, so this value serves as a marker: if it is still there
    // at the end, no clearing has run.
    run(storage->setString(StorageKeys::selectedAvatarId, QStringLiteral("A1")));
    QList<bool> events;
    auto sub = EventBus::instance()->on<AuthStateChangedEvent>(nullptr, [&](const AuthStateChangedEvent &e) { events << e.isLoggedIn; });
    QTest::qWait(10);
    events.clear();  // the replayed latest event

    // A refused sign-in while signed out: the answer reaches the caller and nothing is cleared.
    m_fake->route("POST", QStringLiteral("/api/v2/auth/user/login"), Response::envelope(QJsonValue::Null, 401, QStringLiteral("验证码错误")));
    AuthUserRepository repo;
    auto login = run(repo.login(QStringLiteral("1"), QStringLiteral("2")));
    QCOMPARE(login.value->error().code, 401);
    QCOMPARE(login.value->error().message, QStringLiteral("验证码错误"));
    QTest::qWait(30);
    QCOMPARE(storage->getString(StorageKeys::selectedAvatarId), std::optional<QString>(QStringLiteral("A1")));
    QCOMPARE(logouts(events), 0);
    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")), 0);
}

// Signs in with one cubit, then builds a second one over the same folder and credentials, as a
// program start would. The tokens live three minutes, which is below the five-minute limit, so the
// second check has to refresh before it publishes the login.
void SessionTest::loginSurvivesRestartAndRefreshesNearExpiry()
{
    // Tokens that expire three minutes after they are issued.
    account::setTokenLifetime(*m_fake, 3 * 60 * 1000);
    QString firstToken;
    {
        AuthCubit cubit;
        useAuthCubit(&cubit);
        run(cubit.checkLoginStatus());
        QCOMPARE(cubit.state().status, AuthStatus::unauthenticated);

        const LoginResponse session = signIn(*m_fake);
        firstToken = *session.accessToken;
        AuthUserRepository repo;
        auto user = run(repo.getUserInfo());
        QVERIFY(user.value && user.value->isSuccess());
        const UserDO &u = user.value->data();
        // The fields are filled by position: id, username, nickname, picture, email, phone. The id
        // is a number in the service's record and a text here.
        const UserInfo info{QString::number(*u.userId), u.username, u.nickname, u.avatar, u.email, u.phone};
        run(UserService::saveUserInfo(info));
        run(cubit.login(firstToken, info));
        QCOMPARE(cubit.state().status, AuthStatus::authenticated);
        QCOMPARE(cubit.state().userInfo->displayName(), QStringLiteral("小镜"));
        QTRY_VERIFY(cubit.state().avatars.has_value());
        QCOMPARE(cubit.state().avatars->first().avatarCode, QStringLiteral("AV1001"));
        // Takes the cubit out of the locator before the end of the block destroys it.
        useAuthCubit(nullptr);
    }
    // The token sits in the credential store, which a restart hands on.
    QVERIFY(secrets()->secrets().contains(QStringLiteral("auth_token")));

    restartStorage();
    m_fake->clearLog();
    AuthCubit cubit;
    useAuthCubit(&cubit);
    run(cubit.checkLoginStatus());
    QCOMPARE(cubit.state().status, AuthStatus::authenticated);
    QCOMPARE(cubit.state().userInfo->phone, QString::fromLatin1(account::kPhone));
    // Fewer than five minutes left: refreshed once before the state was published.
    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")), 1);
    const QString refreshed = storedToken().value_or(QString());
    QVERIFY(!refreshed.isEmpty() && refreshed != firstToken);
    // The published state must hold the new token; the old one would be out of date from the
    // start.
    QCOMPARE(cubit.state().token, refreshed);
    // A new token lives three minutes, so moments later between two and three remain and whole
    // minutes read as 2. A missing value counts as 0 and fails.
    QVERIFY(run(TokenService::getTokenRemainingMinutes()).value->value_or(0) >= 2);

    // The refreshed session works.
    AuthUserRepository repo;
    auto stats = run(repo.getUserStatistics());
    QVERIFY(stats.value->isSuccess());
    QCOMPARE(m_fake->lastRequest("GET", QStringLiteral("/api/v2/user/info/statistics"))->header("authorization"),
             "Bearer " + refreshed.toUtf8());
}

// "own" means the sample service's user 1001, "other" an invented user 2002. The last two rows
// leave out the step that notes whose record belongs to the login, so even the login's own record
// may not be shown before the service has confirmed it.
void SessionTest::aKeptRecordShowsOnlyForItsLogin_data()
{
    QTest::addColumn<QString>("kept");  // whose record the data folder holds
    QTest::addColumn<bool>("named");    // the login's sign-in named its record's user
    QTest::addColumn<bool>("answered"); // the service gives the user record
    QTest::newRow("the login's own") << "own" << true << true;
    QTest::newRow("another account's") << "other" << true << true;
    QTest::newRow("another account's, the service refusing") << "other" << true << false;
    QTest::newRow("the login's own, kept before records were named") << "own" << false << true;
    QTest::newRow("another account's, kept before records were named") << "other" << false << true;
}

// A login kept in the credential store beside a data folder's user record (another data
// folder, one restored from a backup, an install from before records were named): only
// the login's own record shows, at once; else the service's record for the login is shown
// and kept, and nothing of the other account meanwhile.
void SessionTest::aKeptRecordShowsOnlyForItsLogin()
{
    QFETCH(QString, kept);
    QFETCH(bool, named);
    QFETCH(bool, answered);
    const QString userInfoPath = QStringLiteral("/api/v2/auth/user/get-user-info");
    // The sample service's user, as its record reads.
    const UserInfo own{QStringLiteral("1001"), QStringLiteral("user1001"), QStringLiteral("小镜"), std::nullopt,
                       std::nullopt, QString::fromLatin1(account::kPhone)};
    const UserInfo other{QStringLiteral("2002"), QStringLiteral("user2002"), QStringLiteral("别人"), std::nullopt,
                         std::nullopt, QStringLiteral("13912345678")};
    signIn(*m_fake);
    if (named)
        run(UserService::saveUserInfo(own));
    const UserInfo &record = kept == QLatin1String("own") ? own : other;
    auto storage = run(StorageFactory::create()).value->get();
    // Written straight to the storage key and not through UserService, so the note made by
    // saveUserInfo() still names the login's own user while the record beside it can be another's.
    QVERIFY(*run(storage->setString(StorageKeys::userInfo, QString::fromUtf8(record.toJsonText()))).value);
    if (!answered)
        m_fake->route("GET", userInfoPath, Response::envelope(QJsonValue::Null, 500, QStringLiteral("维护中")));

    restartStorage();
    m_fake->clearLog();
    AuthCubit cubit;
    useAuthCubit(&cubit);
    QList<std::optional<UserInfo>> shown;
    // Keeps what each change published. Looking at the final state alone would miss another
    // account's record shown for a moment.
    connect(&cubit, &StateHolder::changed, &cubit, [&] { shown << cubit.state().userInfo; });
    run(cubit.checkLoginStatus());
    QCOMPARE(cubit.state().status, AuthStatus::authenticated);
    // For example, "own" without the note gives false: the first state shows no record, although
    // the right one lies in the folder.
    const bool atOnce = kept == QLatin1String("own") && named;
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.first(), atOnce ? std::optional(own) : std::nullopt);
    QTRY_VERIFY(cubit.state().avatars.has_value());
    if (atOnce) {
        // Proving that no request was made takes a moment of waiting, since a late one would
        // otherwise go unseen.
        QTest::qWait(30);
        QCOMPARE(m_fake->count("GET", userInfoPath), 0);
    } else {
        QTRY_COMPARE(m_fake->count("GET", userInfoPath), 1);
        if (answered)
            QTRY_COMPARE(cubit.state().userInfo, std::optional(own));
        QTest::qWait(30);
        // If the service refuses, the login stays valid but its record stays empty. The kept
        // record of the other account is no substitute.
        QCOMPARE(cubit.state().userInfo, answered ? std::optional(own) : std::nullopt);
    }
    QVERIFY(!shown.contains(std::optional(other)));
    // After a refusal no record of the login's own was stored, so the check of the next start does
    // not apply.
    if (!answered)
        return;

    // The next start shows the login's record at once.
    restartStorage();
    m_fake->clearLog();
    AuthCubit next;
    useAuthCubit(&next);
    run(next.checkLoginStatus());
    QCOMPARE(next.state().userInfo, std::optional(own));
    QTRY_VERIFY(next.state().avatars.has_value());
    // No request this time: the fetched record was stored together with the note of whose it is,
    // so the second start trusts it at once.
    QCOMPARE(m_fake->count("GET", userInfoPath), 0);
}

// Takes one cubit through signed out, signed in, updated, logged out and signed in again. The
// steps build on each other: the stored values and the request log carry over from one to the
// next.
void SessionTest::authCubitOperations()
{
    AuthCubit cubit;
    useAuthCubit(&cubit);

    // Signed out: the user-record updates change and store nothing.
    run(cubit.checkLoginStatus());
    run(cubit.updatePhone(QStringLiteral("13900000000")));
    run(cubit.updateUserInfo(UserInfo{QStringLiteral("1")}));
    QVERIFY(!run(UserService::getUserInfo()).value->has_value());
    QVERIFY(!run(cubit.getAvatars()).value->has_value());

    // An empty stored token is no login.
    run(TokenService::saveToken(QString(), QDateTime::currentMSecsSinceEpoch() + 3600000));
    run(cubit.checkLoginStatus());
    QCOMPARE(cubit.state().status, AuthStatus::unauthenticated);

    signIn(*m_fake);
    // The nickname is empty and the username unset on purpose, which leaves the phone number as
    // the source of the display name checked below.
    const UserInfo info{QStringLiteral("1001"), std::nullopt, QString(), std::nullopt, std::nullopt, QStringLiteral("13800138000")};
    run(UserService::saveUserInfo(info));
    auto storage = run(StorageFactory::create()).value->get();
    // These two settings differ at logout: the agreement to the policy has to survive it, the
    // selected avatar has to go.
    run(storage->setBool(StorageKeys::privacyPolicyAgreed, true));
    run(storage->setString(StorageKeys::selectedAvatarId, QStringLiteral("AV1")));
    run(cubit.checkLoginStatus());
    QCOMPARE(cubit.state().status, AuthStatus::authenticated);
    QTRY_VERIFY(cubit.state().avatars.has_value());
    const int lists = m_fake->count("GET", QStringLiteral("/api/v2/personality/user-avatar/list"));
    QCOMPARE(run(cubit.getAvatars()).value->value().size(), 1);
    QCOMPARE(m_fake->count("GET", QStringLiteral("/api/v2/personality/user-avatar/list")), lists);  // kept, not asked again

    run(cubit.updatePhone(QStringLiteral("13900000000")));
    QCOMPARE(cubit.state().userInfo->phone, QStringLiteral("13900000000"));
    QCOMPARE(run(UserService::getUserInfo()).value->value().phone, QStringLiteral("13900000000"));
    // With no usable name the last four digits of the phone are shown, so 13900000000 gives "0000"
    // before the fixed ending. The old number would have given "8000".
    QCOMPARE(cubit.state().userInfo->displayName(), QStringLiteral("0000用户"));

    QList<bool> events;
    auto sub = EventBus::instance()->on<AuthStateChangedEvent>(nullptr, [&](const AuthStateChangedEvent &e) { events << e.isLoggedIn; });
    QTest::qWait(10);
    events.clear();
    run(cubit.logout());
    QCOMPARE(cubit.state(), AuthState::unauthenticated());
    QVERIFY(!storedToken());
    QVERIFY(!storage->getString(StorageKeys::selectedAvatarId));
    QCOMPARE(storage->getBool(StorageKeys::privacyPolicyAgreed), std::optional<bool>(true));
    // Comparing the whole list checks two things: a logout is announced, and nothing else is.
    QTRY_COMPARE(events, QList<bool>{false});

    // A logout while the avatars load: the late list does not land in the signed-out state.
    signIn(*m_fake);
    m_fake->route("GET", QStringLiteral("/api/v2/personality/user-avatar/list"), [](const Request &) {
        Response r = Response::envelope(QJsonArray{QJsonObject{{QStringLiteral("avatarCode"), QStringLiteral("LATE")}}});
        r.delayMs = 200;
        return r;
    });
    // The log still holds earlier list requests, so the wait below compares with this number
    // instead of zero.
    const int before = m_fake->count("GET", QStringLiteral("/api/v2/personality/user-avatar/list"));
    run(cubit.checkLoginStatus());
    QCOMPARE(cubit.state().status, AuthStatus::authenticated);
    // The logout must come after the request has reached the service and before its answer, which
    // takes 200 ms.
    QVERIFY(QTest::qWaitFor([&] { return m_fake->count("GET", QStringLiteral("/api/v2/personality/user-avatar/list")) > before; }));
    run(cubit.logout());
    // Waits well past the 200 ms delay, so the late list has arrived and had its chance to change
    // the state.
    QTest::qWait(400);
    QCOMPARE(cubit.state(), AuthState::unauthenticated());
}

// Checks how the repository turns answers into results: -1 for data that cannot be used, the
// service's own code for its refusals, and the record otherwise.
void SessionTest::accountRepository()
{
    signIn(*m_fake);
    AuthUserRepository repo;

    // An empty session object: refused by login, an all-empty record elsewhere.
    m_fake->route("POST", QStringLiteral("/api/v2/auth/user/login"), Response::envelope(QJsonObject{}));
    auto empty = run(repo.login(QStringLiteral("1"), QStringLiteral("2")));
    QCOMPARE(empty.value->error().code, -1);
    QCOMPARE(empty.value->error().message, QStringLiteral("数据解析失败: 服务器返回数据为空"));
    // This sign-in posts to the same path, so it meets the same empty object. It accepts it as a
    // record with nothing set, where login() refuses it.
    auto huawei = run(repo.huaweiLogin(QStringLiteral("code")));
    QVERIFY(huawei.value->isSuccess());
    QCOMPARE(huawei.value->data(), LoginResponse{});
    QCOMPARE(m_fake->lastRequest("POST", QStringLiteral("/api/v2/auth/user/login"))->json().toObject(),
             (QJsonObject{{QStringLiteral("code"), QStringLiteral("code")}}));

    // A wrong SMS code is the service's failure.
    m_fake->clearRoutes();
    // Clearing removes the sample routes as well as the replaced one, so the samples are
    // registered again to get the real login check back.
    account::registerAccountSamples(*m_fake);
    auto wrong = run(repo.login(QString::fromLatin1(account::kPhone), QStringLiteral("000000")));
    QCOMPARE(wrong.value->error().code, 1002);

    // The user record: missing or mistyped "user" fails and caches nothing.
    m_fake->route("GET", QStringLiteral("/api/v2/auth/user/get-user-info"), Response::envelope(QJsonObject{}));
    auto noUser = run(repo.getUserInfo());
    QCOMPARE(noUser.value->error().message, QStringLiteral("数据解析失败: 服务器返回数据为空"));
    m_fake->route("GET", QStringLiteral("/api/v2/auth/user/get-user-info"),
                  Response::envelope(QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("userId"), QStringLiteral("7")}}}}));
    auto badUser = run(repo.getUserInfo());
    QCOMPARE(badUser.value->error().code, -1);
    QVERIFY(badUser.value->error().message.startsWith(QStringLiteral("数据解析失败: ")));
    // A served record is cached beside the answer, not before it. The wait gives a wrong write
    // time to happen before the cache is found empty.
    QTest::qWait(20);
    QCOMPARE(run(CacheAuthUserRepository::getUserInfo()).value->error().code, 404);

    // Profile, picture and phone.
    auto profile = run(repo.updateUserProfile(UpdateUserProfileRequest{}));
    QVERIFY(profile.value->isSuccess());
    QCOMPARE(m_fake->lastRequest("POST", QStringLiteral("/api/v2/auth/user/update-profile"))->json().toObject(), QJsonObject{});
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("me.png"));
    QFile file(picture);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("png");
    // Closing writes out the buffered bytes, so the upload finds the complete file. The content is
    // no real picture; only the file name is checked in the returned address.
    file.close();
    auto uploaded = run(repo.uploadAvatar(picture));
    QVERIFY(uploaded.value->isSuccess());
    QVERIFY(uploaded.value->data().endsWith(QStringLiteral("/files/me.png")));
    auto phone = run(repo.updatePhone(UpdatePhoneRequest{QString::fromLatin1(account::kSmsCode), QStringLiteral("13900000000"),
                                                         QString::fromLatin1(account::kSmsCode)}));
    QVERIFY(phone.value->isSuccess());
    auto invites = run(repo.getInvitesInfo());
    QCOMPARE(invites.value->data().avatarInviteList->first().totalInvitedUsers, std::optional<qint64>(2));
    auto summary = run(repo.getCommissionSummary());
    QCOMPARE(summary.value->data().availableAmount, std::optional<double>(4745.5));
}

// Follows a record from the service into the cache and back. Code 404 stands for an entry that is
// not there or has expired, 500 for one that is there but cannot be read.
void SessionTest::cachedAccount()
{
    // Nothing stored: expired before it is missing.
    QCOMPARE(run(CacheAuthUserRepository::getUserInfo()).value->error(), (ErrorData{404, QStringLiteral("缓存已过期"), {}}));

    // The served record lands in the cache and reads back whole.
    signIn(*m_fake);
    AuthUserRepository repo;
    auto served = run(repo.getUserInfo());
    QVERIFY(served.value->isSuccess());
    auto served2 = run(repo.getUserStatistics());
    QVERIFY(served2.value->isSuccess());
    // The cache is filled in the background, so the test polls for the statistics, which were
    // requested last, before it reads both entries.
    QTRY_VERIFY(run(CacheAuthUserRepository::getUserStatistics()).value->isSuccess());
    auto cached = run(CacheAuthUserRepository::getUserInfo());
    QVERIFY(cached.value->isSuccess());
    QCOMPARE(cached.value->data(), served.value->data());
    QCOMPARE(run(CacheAuthUserRepository::getUserStatistics()).value->data(), served2.value->data());

    // An entry that no longer reads as the record.
    run(CacheService::setJson(CacheAuthUserRepository::userInfoKey, QJsonObject{{QStringLiteral("userId"), QStringLiteral("x")}}));
    // The entry just written has a text as its user id, which the record's strict reading refuses.
    auto broken = run(CacheAuthUserRepository::getUserInfo());
    QCOMPARE(broken.value->error().code, 500);
    QVERIFY(broken.value->error().message.startsWith(QStringLiteral("缓存数据解析失败: ")));

    run(CacheAuthUserRepository::clearUserCache());
    QCOMPARE(run(CacheAuthUserRepository::getUserStatistics()).value->error().message, QStringLiteral("缓存已过期"));
}

// Walks through the smaller repositories in one signed-in session. Replaced routes stay in force
// until the test ends, so the order of the steps matters.
void SessionTest::deviceSuggestionAndPayment()
{
    signIn(*m_fake);

    // Feedback: only the envelope code 0 is a success.
    SuggestionRepository suggestions;
    auto ok = run(suggestions.submitSuggestion(QStringLiteral("好用"), {QStringLiteral("http://x/1.png")}));
    QVERIFY(ok.value->isSuccess());
    QCOMPARE(m_fake->lastRequest("POST", QStringLiteral("/api/v2/suggestion/submit"))->json().toObject().value(QStringLiteral("imageUrls")).toArray().size(), 1);
    // A text of two spaces counts as empty.
    auto refused = run(suggestions.submitSuggestion(QStringLiteral("  "), {}));
    QCOMPARE(refused.value->error(), (ErrorData{400, QStringLiteral("反馈内容不能为空"), {}}));
    m_fake->route("POST", QStringLiteral("/api/v2/suggestion/submit"), Response::json(QJsonObject{}, 404));
    auto missing = run(suggestions.submitSuggestion(QStringLiteral("x"), {}));
    QCOMPARE(missing.value->error(), (ErrorData{404, QStringLiteral("请求的资源不存在"), {}}));

    // Version check.
    DeviceRepository devices;
    auto version = run(devices.getLatestVersion(QStringLiteral("win")));
    QCOMPARE(version.value->data().platform, QStringLiteral("win"));
    m_fake->route("GET", QStringLiteral("/api/v2/pc-version/latest"), Response::envelope(QJsonValue::Null));
    // The envelope reports success but has no data, which the repository turns into a failure of
    // its own with code -1.
    QCOMPARE(run(devices.getLatestVersion(QStringLiteral("win"))).value->error(), (ErrorData{-1, QStringLiteral("缺失data数据"), {}}));

    // Push registration: nothing without a registration id; with one, registered and remembered.
    run(JPushService::instance()->registerDevice());
    QCOMPARE(m_fake->count("POST", QStringLiteral("/api/v2/push/device/register")), 0);
    JPushService::instance()->setRegistrationIdSource([] { return std::optional<QString>(QStringLiteral("rid-1")); });
    run(JPushService::instance()->registerDevice());
    // The service object is a singleton, so the source would stay set for later tests. It is
    // removed before the comparisons, since a failing one leaves the function at once.
    JPushService::instance()->setRegistrationIdSource({});
    QCOMPARE(m_fake->lastRequest("POST", QStringLiteral("/api/v2/push/device/register"))->json().toObject(),
             (QJsonObject{{QStringLiteral("registrationId"), QStringLiteral("rid-1")}, {QStringLiteral("deviceType"), 0}}));
    QCOMPARE(run(StorageFactory::create()).value->get()->getBool(StorageKeys::pushDeviceRegistered), std::optional<bool>(true));

    // Payment verification.
    auto repository = std::make_shared<PaymentRepository>();
    auto payments = PaymentServiceFactory::create(repository);
    QCOMPARE(run(payments->verifyPayment(QStringLiteral("PO1"))).value, std::optional<bool>(true));
    // The star matches whatever order number follows. A failure code together with an unset paid
    // flag must read as not paid.
    m_fake->route("GET", QStringLiteral("/api/v2/payment/charge/*"), Response::envelope(QJsonObject{{QStringLiteral("paid"), QJsonValue::Null}}, 7));
    QCOMPARE(run(payments->verifyPayment(QStringLiteral("PO1"))).value, std::optional<bool>(false));
    m_fake->route("GET", QStringLiteral("/api/v2/payment/charge/*"), Response::envelope(QJsonValue::Null));
    auto charge = run(repository->getPaymentStatus(QStringLiteral("PO1")));
    QCOMPARE(charge.value->error().code, 500);
    // The payment service answers with a plain yes or no: the repository's failure with code 500
    // becomes false and does not reach the caller as an error.
    QCOMPARE(run(payments->verifyPayment(QStringLiteral("PO1"))).value, std::optional<bool>(false));
    // An order number cannot walk to another endpoint.
    run(repository->getPaymentStatus(QStringLiteral("../../auth/user/cancel")));
    // Joined to the charge path unescaped, the two steps up would lead from payment/charge/ to
    // auth/user/cancel. The count is taken at that address.
    QCOMPARE(m_fake->count("GET", QStringLiteral("/api/v2/auth/user/cancel")), 0);

    auto prepay = run(repository->desktopPrepayRenewal(DesktopPrepayRenewalRequest{QStringLiteral("AV1")}));
    QCOMPARE(prepay.value->data().orderType, 2);
    auto codes = run(repository->getAvailableRedemptionCodes(RedemptionCodeQueryDTO{1}));
    QCOMPARE(codes.value->data().records->first().code, QStringLiteral("RDM2026"));
    auto creation = run(repository->getCreationStatus(QStringLiteral("PO1")));
    QVERIFY(creation.value->data().isCreated);
}

// Deletes a cubit and a repository while their requests are under way. The work they started has
// to finish without them, and the shared refresher must be idle again afterwards.
void SessionTest::holdersDeletedMidRequest()
{
    // A login near its expiry and a slow refresh: the check waits on the network.
    account::setTokenLifetime(*m_fake, 60 * 1000);
    signIn(*m_fake);
    m_fake->route("POST", QStringLiteral("/api/v2/auth/user/refresh-token"), [](const Request &) {
        // The refresh fails, but only after 200 ms, which leaves time to delete the cubit while
        // its check is still waiting.
        Response r = Response::envelope(QJsonValue::Null, 500, QStringLiteral("busy"));
        r.delayMs = 200;
        return r;
    });
    // Created with new so that the test can choose the moment of deletion; the locator's pointer
    // does not own it.
    auto *cubit = new AuthCubit;
    useAuthCubit(cubit);
    cubit->checkLoginStatus();
    QVERIFY(QTest::qWaitFor([&] { return m_fake->count("POST", QStringLiteral("/api/v2/auth/user/refresh-token")) == 1; }));
    delete cubit;  // gone while its check waits for the refresh
    // The refresher outlives the cubit. If it stayed busy, later requests would wait for a refresh
    // that never ends.
    QTRY_VERIFY(!TokenRefresher::instance()->isBusy());

    // A repository dropped while a request that needs a refresh is in flight.
    account::expireAccessTokens(*m_fake);
    {
        auto repo = std::make_shared<AuthUserRepository>();
        // The task starts running when it is called, so the request is already under way when the
        // repository is disposed of and its last reference dropped. The task must still end, with
        // a failure of code -1.
        auto task = repo->getUserInfo();
        repo->dispose();
        repo.reset();
        auto out = run(std::move(task));
        QCOMPARE(out.value->error().code, -1);
    }
    // Longer than the 200 ms the refresh route takes, so a refresh started by the dropped request
    // is over by now.
    QTest::qWait(300);
    QVERIFY(!TokenRefresher::instance()->isBusy());
}
