/*
 * Runs the data repositories against a fake HTTP service and checks both directions of a call: the
 * request that goes out and the Result that comes back. The table-driven tests pair one call or
 * one prepared answer with its expected outcome, while the longer ones swap the route between
 * calls on the same repository, so their steps depend on their order. init() lays down the shared
 * starting state: no routes, an empty log, a new data directory, reset storage and cache, and a
 * clock fixed at kNow. run() drives a coroutine and yields an optional value, empty if the task
 * did not end; work nobody awaits is caught with QTRY macros or short waits. The last test uses
 * stateful sample handlers instead, so it logs in first and follows each change through to a later
 * read.
 */
#include "app/core/services/cache_service.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/core/utils/clock.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/billing_repository.h"
#include "app/data/repositories/dating_repository.h"
#include "app/data/repositories/inspire_tool_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/data/repositories/public_group_repository.h"
#include "app/data/repositories/soul_repository.h"
#include "app/data/repositories/withdraw_repository.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/discovery.h"
#include "fakeservice/samples/wallet.h"
#include "tests/network/net_support.h"
#include "tests/service_areas/service_areas_tests.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace app;
using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;
using nettest::run;

namespace {

// Milliseconds, the same unit as kDay, so that the cache test can build an entry's age by plain
// subtraction.
constexpr qint64 kNow = 1'760'000'000'000;
// 24 * 60 * 60 * 1000.
constexpr qint64 kDay = 86'400'000;

// Gives a task without a result a value to report: true is reached only once the inner task has
// ended, so an empty outcome from run() means it did not.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// For void tasks that must end before the next step, such as cache writes. QVERIFY returns from
// this helper only, so after a failure the calling test is marked failed but still goes on with
// its next line.
void runVoid(QCoro::Task<> task)
{
    QVERIFY(run(finished(std::move(task))).value);
}

// The HTTP status and the "code" inside the JSON are set apart from each other, so a row can
// combine status 200 with a refusal in the envelope, or a 404 with an empty object.
Response body(const char *json, int status = 200)
{
    return Response::text(QByteArray(json), status, "application/json");
}

// Holds a request open, so that the dispose steps have something pending to cancel.
Response stalled()
{
    Response r;
    r.stall = true;
    return r;
}

// The error of a Result, or {0, ""} for a success.
template <typename T>
ErrorData errorOf(const nettest::Outcome<Result<T>> &outcome)
{
    // -99 is a code that no test here expects, so a task that hangs fails the comparison of codes
    // instead of leading to a read of an empty optional.
    if (!outcome.value)
        return {-99, QStringLiteral("<did not end>"), {}};
    // Success maps to code 0, which lets the data tables use one "code" column for both outcomes.
    return outcome.value->isSuccess() ? ErrorData{0, QString(), {}} : outcome.value->error();
}

using Op = std::function<void(std::shared_ptr<HttpClient>)>;

// Builds the smallest application used here, for one order. The tax id is deliberately empty: the
// request test relies on it to show that an empty text is dropped from the body.
InvoiceParamsEntity invoiceFor(const QString &orderNo)
{
    InvoiceParamsEntity p;
    p.headerType = QStringLiteral("PERSONAL");
    p.name = QStringLiteral("张三");
    p.taxId = QString();
    p.phone = QStringLiteral("13800138000");
    p.invoiceDetails = {InvoiceOrderDetailEntity{orderNo}};
    return p;
}

// Counts the signals at the very point where the caller gets its result. A count taken after run()
// has returned could already include signals from later turns of the event loop. The repository
// and the parameters are held by value, so they outlive the suspension; the spy is a bare pointer
// and must outlive the task.
QCoro::Task<int> heardWhenResultArrives(std::shared_ptr<BillingRepositoryImpl> repo, InvoiceParamsEntity params, QSignalSpy *spy)
{
    co_await repo->applyInvoice(std::move(params));
    co_return int(spy->count());
}

}  // namespace

// Needed for Op to be a test data column and to be fetched again. It has to stand outside the
// unnamed namespace and before the first addColumn<Op>.
Q_DECLARE_METATYPE(Op)
AreaRepositoriesTest::AreaRepositoriesTest() = default;
AreaRepositoriesTest::~AreaRepositoriesTest() = default;

// One service is started for the whole run, and init() only empties it between tests. If the start
// fails here, Qt Test does not go on to run the test functions.
void AreaRepositoriesTest::initTestCase()
{
    m_fake = std::make_unique<FakeService>();
    QVERIFY(m_fake->start());
}

// Assigning a new QTemporaryDir destroys the previous one and removes its files. The path is set
// before storage and cache are reset, so that what they open afterwards belongs to the new
// directory.
void AreaRepositoriesTest::init()
{
    m_fake->clearRoutes();
    m_fake->clearLog();
    m_dir = std::make_unique<QTemporaryDir>();
    StoragePaths::setDataDir(m_dir->path());
    StorageFactory::reset();
    CacheService::reset();
    Clock::setSource([] { return kNow; });
}

void AreaRepositoriesTest::cleanup()
{
    QTest::qWait(20);  // let started-and-not-awaited work end inside this test
    // Dropped only after the wait, so that leftover work, such as a cache write nobody awaited,
    // still reads the test's fixed time.
    Clock::setSource({});
}

// Each row carries a closure that makes one repository call, followed by the request it must
// produce. The repository is a temporary inside the closure; it lives until run() has returned, so
// the call is never cut short by its destruction.
void AreaRepositoriesTest::requestsOnTheWire_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");      // under /api/v2
    QTest::addColumn<QString>("query");     // as sent
    QTest::addColumn<QByteArray>("body");   // JSON, or empty for none

    // The space in the code has to leave as %20, which is why the query column holds the escaped
    // form.
    QTest::newRow("dating detail") << Op([](auto c) { run(DatingRepositoryImpl(c).getProfileAndPreference(QStringLiteral("AV 1"))); })
                                   << QByteArray("GET") << "/im/dating/profile/full/detail" << "avatarCode=AV%201" << QByteArray();
    // With neither part loaded, the save still sends both keys, each with an empty object; the
    // unset fields within them are left out.
    QTest::newRow("dating save, nothing loaded")
        << Op([](auto c) { run(DatingRepositoryImpl(c).saveProfileAndPreference(ProfilePreferenceMergedVO{}.toRequest(QStringLiteral("AV1")))); })
        << QByteArray("POST") << "/im/dating/profile/full/save" << "" << QByteArray(R"({"avatarCode":"AV1","profile":{},"preference":{}})");
    QTest::newRow("dating status") << Op([](auto c) { run(DatingRepositoryImpl(c).getAvatarStatus(QStringLiteral("AV1"))); })
                                   << QByteArray("GET") << "/im/dating/profile/avatar/status" << "avatarCode=AV1" << QByteArray();
    QTest::newRow("plaza") << Op([](auto c) { run(DatingRepositoryImpl(c).getPlazaList()); }) << QByteArray("GET") << "/im/dating/plaza/list"
                           << "" << QByteArray();
    // An unset avatar code is sent as an explicit null and not dropped, unlike the unset fields of
    // a profile.
    QTest::newRow("quick match") << Op([](auto c) { run(DatingRepositoryImpl(c).quickForwardMatch({})); }) << QByteArray("POST")
                                 << "/im/dating/plaza/match/quick" << "" << QByteArray(R"({"avatarCode":null})");
    // The two unset optionals, the target avatar and the matchmaker's picture, keep their keys and
    // go out as null.
    QTest::newRow("confirm match")
        << Op([](auto c) {
               run(DatingRepositoryImpl(c).confirmDatingGroupChat(
                   {QStringLiteral("AV1"), 9, std::nullopt, QStringLiteral("小镜和阿远的相亲群"), std::nullopt}));
           })
        << QByteArray("POST") << "/im/dating/plaza/match/group-chat/confirm" << ""
        << QByteArray(R"({"sourceAvatarCode":"AV1","targetUserId":9,"targetAvatarCode":null,"groupName":"小镜和阿远的相亲群","matchmakerAvatarUrl":null})");
    QTest::newRow("hot groups") << Op([](auto c) { run(PublicGroupRepositoryImpl(c).getHotPublicGroups({2, 10})); }) << QByteArray("POST")
                                << "/zego/public-group/hot" << "" << QByteArray(R"({"pageNo":2,"pageSize":10})");
    QTest::newRow("tool types") << Op([](auto c) { run(InspireToolRepositoryImpl(c).getToolTypes()); }) << QByteArray("GET")
                                << "/quimb/tool/types" << "" << QByteArray();
    // Here an unset type means that the toolType key is missing altogether, not null. The page
    // size of 20 is filled in without the caller naming it.
    QTest::newRow("tool page, every type") << Op([](auto c) { run(InspireToolRepositoryImpl(c).getToolPage({1, std::nullopt})); })
                                           << QByteArray("POST") << "/quimb/tool/page" << "" << QByteArray(R"({"pageNo":1,"pageSize":20})");
    QTest::newRow("tool page, one type") << Op([](auto c) { run(InspireToolRepositoryImpl(c).getToolPage({1, 3})); }) << QByteArray("POST")
                                         << "/quimb/tool/page" << "" << QByteArray(R"({"pageNo":1,"pageSize":20,"toolType":3})");
    QTest::newRow("today's poem") << Op([](auto c) { run(SoulRepositoryImpl(c).getTodayPoem({QStringLiteral("AV1")})); })
                                  << QByteArray("POST") << "/soul/daily-poem/today" << "" << QByteArray(R"({"avatarCode":"AV1"})");
    // The caller gives only the id; isClicked goes out as 1 by itself.
    QTest::newRow("poem seen") << Op([](auto c) { run(SoulRepositoryImpl(c).updateClickStatus({42})); }) << QByteArray("POST")
                               << "/soul/daily-poem/update-click-status" << "" << QByteArray(R"({"id":42,"isClicked":1})");
    // The caller asks for 50 per page and the request still says 10, so the second argument does
    // not reach the wire.
    QTest::newRow("paid orders, always 10") << Op([](auto c) { run(BillingRepositoryImpl(c).getBillingHistory(2, 50)); })
                                            << QByteArray("GET") << "/recharge/transactions/page-paid" << "pageNum=2&pageSize=10"
                                            << QByteArray();
    // invoiceFor() sets taxId to an empty text, and the expected body has no taxId key at all.
    QTest::newRow("invoice, empty texts left out")
        << Op([](auto c) { run(BillingRepositoryImpl(c).applyInvoice(invoiceFor(QStringLiteral("PO1")))); }) << QByteArray("POST")
        << "/invoice/batch-create" << ""
        << QByteArray(R"({"headerType":"PERSONAL","name":"张三","phone":"13800138000","invoiceDetails":[{"orderNo":"PO1"}]})");
    QTest::newRow("balance") << Op([](auto c) { run(PointRepositoryImpl(c).getUserPointsBalance()); }) << QByteArray("GET")
                             << "/points/balance" << "" << QByteArray();
    // Without a type the key is still sent, bare and without an equals sign. Neither "pointsType="
    // nor leaving the key out would match.
    QTest::newRow("transactions, bare type key") << Op([](auto c) { run(PointRepositoryImpl(c).getPointsTransactions({})); })
                                                 << QByteArray("GET") << "/points/transactions" << "pointsType&pageNo=1&pageSize=20"
                                                 << QByteArray();
    // The braces fill type, page number and page size in that order: {2, 3, 20} becomes
    // pointsType=2, pageNo=3, pageSize=20.
    QTest::newRow("transactions, one type") << Op([](auto c) { run(PointRepositoryImpl(c).getPointsTransactions({2, 3, 20})); })
                                            << QByteArray("GET") << "/points/transactions" << "pointsType=2&pageNo=3&pageSize=20"
                                            << QByteArray();
    QTest::newRow("reward") << Op([](auto c) { run(PointRepositoryImpl(c).rewardAvatar({QStringLiteral("AV1"), 5})); })
                            << QByteArray("POST") << "/points/reward-avatar" << "" << QByteArray(R"({"avatarCode":"AV1","pointsAmount":5})");
    QTest::newRow("commission") << Op([](auto c) { run(WithdrawRepositoryImpl(c).getCommissionSummary()); }) << QByteArray("GET")
                                << "/user/withdrawal/application/commission/summary" << "" << QByteArray();
    // Only the page number is given; the size of 10 comes from the request's own default or the
    // repository.
    QTest::newRow("withdrawals, always 10") << Op([](auto c) { run(WithdrawRepositoryImpl(c).getWithdrawRecords({3})); })
                                            << QByteArray("POST") << "/user/withdrawal/application/page" << ""
                                            << QByteArray(R"({"pageNum":3,"pageSize":10})");
    QTest::newRow("identity check")
        << Op([](auto c) { run(WithdrawRepositoryImpl(c).verifyIdCard(QStringLiteral("张三"), QStringLiteral("110101199003074518"))); })
        << QByteArray("POST") << "/user/withdrawal/application/verify-idcard" << ""
        << QByteArray(R"({"realName":"张三","idCardNumber":"110101199003074518"})");
    // An empty invoice list is sent as [] and not left out, and the amount travels as the JSON
    // number 12.5, not as text.
    QTest::newRow("withdraw")
        << Op([](auto c) {
               WithdrawApplyRequestEntity r{QStringLiteral("张三"), QStringLiteral("招商银行"), QStringLiteral("6225"), {}, JsonNumber::real(12.5),
                                            QStringLiteral("1101"), QStringLiteral("308100005019")};
               run(WithdrawRepositoryImpl(c).applyWithdraw(r));
           })
        << QByteArray("POST") << "/user/withdrawal/application/create" << ""
        << QByteArray(R"({"accountName":"张三","bankName":"招商银行","bankCardNumber":"6225","invoiceUrls":[],"withdrawalAmount":12.5,
                         "idCardNumber":"1101","bankNumber":"308100005019"})");
    // The id is part of the path, and the empty last column makes the test insist that no body was
    // sent.
    QTest::newRow("cancel, no body") << Op([](auto c) { run(WithdrawRepositoryImpl(c).cancelWithdraw(7)); }) << QByteArray("POST")
                                     << "/user/withdrawal/application/cancel/7" << "" << QByteArray();
}

// Runs one row and looks only at the request. The Result is dropped because the one fixed answer,
// an empty record, does not suit each repository: the poem call, for one, refuses it.
void AreaRepositoriesTest::requestsOnTheWire()
{
    QFETCH(Op, op);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    m_fake->route(method, QStringLiteral("/api/v2") + path, Response::envelope(QJsonObject{}));
    op(std::make_shared<HttpClient>(nettest::apiBase(*m_fake)));
    const QList<Request> sent = m_fake->requests();
    // Exactly one request: a repeated or additional call fails here, and the calls to first()
    // below are sure to have an element.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, method);
    QCOMPARE(sent.first().path, QString(QStringLiteral("/api/v2") + path));
    // Compared in escaped form, so that the way a character is encoded counts as well as its
    // value.
    QCOMPARE(sent.first().query.query(QUrl::FullyEncoded), query);
    // JSON bodies are compared as parsed objects, so key order and white space do not matter; the
    // withdraw row even breaks its expected text over two lines.
    if (body.isEmpty())
        QVERIFY(sent.first().body.isEmpty());
    else
        QCOMPARE(sent.first().json(), QJsonDocument::fromJson(body).object());
}

// Takes the repositories in turn through answers that are empty, null, of the wrong type or
// refused. A new route() for the same method and path takes the place of the earlier one, so each
// answer belongs to the call right after it.
void AreaRepositoriesTest::handledAnswers()
{
    const auto client = std::make_shared<HttpClient>(nettest::apiBase(*m_fake));
    const auto at = [](const char *path) { return QString(QStringLiteral("/api/v2") + QLatin1String(path)); };

    // Dating: an empty merged record is a success; a record answer needs its data.
    DatingRepositoryImpl dating(client);
    m_fake->route("GET", at("/im/dating/profile/full/detail"), body(R"({"code":0,"data":{}})"));
    auto merged = run(dating.getProfileAndPreference(QStringLiteral("AV1")));
    QVERIFY(merged.value->isSuccess());
    // Both parts have to be absent, not filled with empty defaults, so that a caller can tell
    // "nothing saved yet" from a saved but blank form.
    QVERIFY(!merged.value->data().profile && !merged.value->data().preference);
    // The envelope reports success, but a match without data is of no use, so it becomes a failure
    // with the local code -1.
    m_fake->route("POST", at("/im/dating/plaza/match/quick"), body(R"({"code":0,"data":null})"));
    QCOMPARE(errorOf(run(dating.quickForwardMatch({QStringLiteral("AV1")}))), (ErrorData{-1, QStringLiteral("缺失data数据"), {}}));
    // For a save only the code decides: the text in data is ignored and the value is true.
    m_fake->route("POST", at("/im/dating/profile/full/save"), body(R"({"code":0,"data":"anything"})"));
    QCOMPARE(run(dating.saveProfileAndPreference({})).value->data(), true);
    // A refusal by the service passes through with its own code and text, unlike the local
    // failures, which use -1.
    m_fake->route("POST", at("/im/dating/profile/full/save"), body(R"({"code":7,"msg":"资料不完整"})"));
    QCOMPARE(errorOf(run(dating.saveProfileAndPreference({}))), (ErrorData{7, QStringLiteral("资料不完整"), {}}));
    // A text where a boolean belongs in one entry fails the whole list. Only the prefix of the
    // message is compared, as the rest is the parser's own detail.
    m_fake->route("GET", at("/im/dating/plaza/list"), body(R"({"code":0,"data":{"content":[{"plazaVisible":"yes"}]}})"));
    auto plaza = errorOf(run(dating.getPlazaList()));
    QCOMPARE(plaza.code, -1);
    QVERIFY2(plaza.message.startsWith(QStringLiteral("数据解析失败: ")), qPrintable(plaza.message));

    // Public groups: a null list stays null; one bad group fails the page.
    PublicGroupRepositoryImpl groups(client);
    m_fake->route("POST", at("/zego/public-group/hot"), body(R"({"code":0,"data":{"records":null,"total":0}})"));
    QVERIFY(!run(groups.getHotPublicGroups({})).value->data().records);
    // The first group is well formed, yet it is not handed out: the text in the second group's
    // heat turns the whole answer into an error.
    m_fake->route("POST", at("/zego/public-group/hot"), body(R"({"code":0,"data":{"records":[{"id":1},{"heat":"hot"}]}})"));
    QVERIFY(run(groups.getHotPublicGroups({})).value->error().message.startsWith(QStringLiteral("数据解析失败: ")));

    // Inspiration tools: a list answer, and a page without records.
    InspireToolRepositoryImpl tools(client);
    // The second type has no name. It stays in the list with an empty text and does not cause a
    // failure.
    m_fake->route("GET", at("/quimb/tool/types"), body(R"({"code":0,"data":[{"type":1,"typeName":"写作"},{"type":2}]})"));
    auto types = run(tools.getToolTypes());
    QCOMPARE(types.value->data().size(), 2);
    QCOMPARE(types.value->data().at(1).typeName, QString());
    // A single object is not taken for a list of one.
    m_fake->route("GET", at("/quimb/tool/types"), body(R"({"code":0,"data":{"type":1}})"));
    QCOMPARE(errorOf(run(tools.getToolTypes())).code, -1);
    // The page has no records key. That is still a success: the records stay unset while the other
    // fields, here pages = 2, are read.
    m_fake->route("POST", at("/quimb/tool/page"), body(R"({"code":0,"data":{"current":1,"pages":2}})"));
    auto page = run(tools.getToolPage({}));
    QVERIFY(page.value->isSuccess());
    QVERIFY(!page.value->data().records);
    QCOMPARE(page.value->data().pages, std::optional<qint64>(2));

    // The poem: an empty record is refused; the seen report needs no data.
    SoulRepositoryImpl soul(client);
    m_fake->route("POST", at("/soul/daily-poem/today"), body(R"({"code":0,"data":{}})"));
    // The refusal of an empty poem arrives through the parse failure path, so its message has two
    // parts: the general prefix and, behind it, the specific reason. Both are checked.
    auto poem = errorOf(run(soul.getTodayPoem({})));
    QCOMPARE(poem.code, -1);
    QVERIFY(poem.message.startsWith(QStringLiteral("数据解析失败: ")));
    QVERIFY(poem.message.contains(QStringLiteral("心象诗数据为空")));
    m_fake->route("POST", at("/soul/daily-poem/update-click-status"), body(R"({"code":0,"data":null})"));
    QCOMPARE(run(soul.updateClickStatus({42})).value->data(), true);

    // Dispose ends what is pending and refuses what comes after, without a request.
    m_fake->route("GET", at("/im/dating/plaza/list"), stalled());
    // A repository of its own, as dispose() ends it for good; it shares the client with the
    // others.
    DatingRepositoryImpl closing(client);
    // Shared, because collect() fills it later while this function goes on; the outcome has to
    // exist for both sides.
    auto pending = std::make_shared<nettest::Outcome<Result<PlazaListResp>>>();
    nettest::collect(closing.getPlazaList(), pending);
    QTRY_COMPARE(m_fake->count("GET", at("/im/dating/plaza/list")), 1);
    closing.dispose();
    QTRY_VERIFY(pending->done);
    QCOMPARE(pending->value->error(), (ErrorData{-1, QStringLiteral("请求已取消"), {}}));
    QCOMPARE(errorOf(run(closing.getAvatarStatus(QStringLiteral("AV1")))), (ErrorData{-1, QStringLiteral("请求已取消"), {}}));
    QCOMPARE(m_fake->count("GET", at("/im/dating/profile/avatar/status")), 0);
}

// Two verdicts are kept apart here. "code" tells whether the call gave a usable answer,
// "allSuccess" whether the invoices were accepted. An application that failed in part is therefore
// code 0 with allSuccess false, and the broadcast is expected only where both are good.
void AreaRepositoriesTest::billing_data()
{
    QTest::addColumn<Response>("answer");
    QTest::addColumn<qint64>("code");  // 0: success
    QTest::addColumn<bool>("allSuccess");
    QTest::addColumn<QString>("message");  // errorMessage, or the failure's text; "*": not checked
    QTest::addColumn<int>("events");

    QTest::newRow("all success") << body(R"({"code":0,"data":{"allSuccess":true}})") << qint64(0) << true << "" << 1;
    // Without an allSuccess key, a failCount of 0 counts as full success.
    QTest::newRow("no failures") << body(R"({"code":0,"data":{"failCount":0}})") << qint64(0) << true << "" << 1;
    // With no errorMessage at the top level, the text comes from the failed invoice record.
    QTest::newRow("some failed") << body(R"({"code":0,"data":{"failCount":2,"invoiceRecords":[{"errorMessage":"x"}]}})") << qint64(0)
                                 << false << "x" << 0;
    // Neither key is present. A missing failCount is not read as 0, so silence does not trigger
    // the broadcast.
    QTest::newRow("nothing said is no acceptance") << body(R"({"code":0,"data":{}})") << qint64(0) << false << "" << 0;
    QTest::newRow("false as text") << body(R"({"code":0,"data":{"allSuccess":"false"}})") << qint64(0) << false << "" << 0;
    // The count comes as text and the verdict is still negative; the message at the top level is
    // used as it stands.
    QTest::newRow("failures as text") << body(R"({"code":0,"data":{"failCount":"2","errorMessage":"2 个订单开票失败"}})") << qint64(0)
                                      << false << "2 个订单开票失败" << 0;
    // The text "true" counts as the boolean, and the broadcast goes out as for a real one.
    QTest::newRow("true as text") << body(R"({"code":0,"data":{"allSuccess":"true"}})") << qint64(0) << true << "" << 1;
    QTest::newRow("refused by its code") << body(R"({"code":500,"msg":"busy","data":{}})") << qint64(500) << false << "busy" << 0;
    // Billing reports missing data as 500, where the dating repository uses -1.
    QTest::newRow("null data") << body(R"({"code":0,"data":null})") << qint64(500) << false << "*" << 0;
    // The body says nothing, so the text comes from the client's side and is chosen by the HTTP
    // status.
    QTest::newRow("not found") << body("{}", 404) << qint64(404) << false << "请求的资源不存在" << 0;
    QTest::newRow("server error") << body("{}", 503) << qint64(503) << false << "*" << 0;
}

// Checks one answer for its three effects: the Result, the verdict inside it and the broadcast.
void AreaRepositoriesTest::billing()
{
    QFETCH(Response, answer);
    QFETCH(qint64, code);
    QFETCH(bool, allSuccess);
    QFETCH(QString, message);
    QFETCH(int, events);
    m_fake->route("POST", QStringLiteral("/api/v2/invoice/batch-create"), answer);
    BillingRepositoryImpl repository(std::make_shared<HttpClient>(nettest::apiBase(*m_fake)));
    // Attached before the call, so that no signal can slip by unseen.
    QSignalSpy heard(&repository, &BillingRepository::invoiceEvents);
    auto result = run(repository.applyInvoice(invoiceFor(QStringLiteral("PO1"))));
    // The broadcast comes on a turn after the result. Without this wait the rows that expect an
    // event could miss it, and the rows that expect none would pass without proving anything.
    QTest::qWait(30);
    QCOMPARE(heard.count(), events);
    // Only a row with an event has a first entry to read.
    if (events)
        QCOMPARE(heard.first().first().toString(), QStringLiteral("invoice_applied"));
    QCOMPARE(errorOf(result).code, code);
    if (code == 0) {
        QCOMPARE(result.value->data().allSuccess, allSuccess);
        // An unset errorMessage and an empty one are treated alike, which lets the table use ""
        // for both.
        QCOMPARE(result.value->data().errorMessage.value_or(QString()), message);
    } else if (message != QLatin1String("*")) {
        QCOMPARE(errorOf(result).message, message);
    }
}

// Fixes the broadcast's timing and the repository's lifetime: the signal follows the result once,
// dispose() does not disable this repository, and a call in flight survives the destruction of the
// instance that started it.
void AreaRepositoriesTest::invoiceBroadcastFollowsTheResult()
{
    m_fake->route("POST", QStringLiteral("/api/v2/invoice/batch-create"), body(R"({"code":0,"data":{"allSuccess":true}})"));
    auto repository = std::make_shared<BillingRepositoryImpl>(std::make_shared<HttpClient>(nettest::apiBase(*m_fake)));
    QSignalSpy heard(repository.get(), &BillingRepository::invoiceEvents);

    // Not yet when the caller has its result; once, on a later turn.
    QCOMPARE(run(heardWhenResultArrives(repository, invoiceFor(QStringLiteral("PO1")), &heard)).value, std::optional<int>(0));
    QTRY_COMPARE(heard.count(), 1);
    // A second spy that starts after the first signal has been seen, so whatever it hears in the
    // next 30 ms is an unwanted repeat.
    QSignalSpy late(repository.get(), &BillingRepository::invoiceEvents);
    QTest::qWait(30);
    QCOMPARE(late.count(), 0);
    QCOMPARE(heard.count(), 1);

    // An order list that closes disposes the shared instance; it keeps working.
    repository->dispose();
    m_fake->route("GET", QStringLiteral("/api/v2/recharge/transactions/page-paid"),
                  body(R"({"code":0,"data":{"records":[{"id":1,"userId":2,"orderType":1,"amount":9.9,"paymentStatus":1,"invoiceStatus":0}],
                           "total":1,"size":10,"current":1,"pages":1}})"));
    auto history = run(repository->getBillingHistory(1, 10));
    QVERIFY(history.value->isSuccess());
    // The order has no paymentTime, and the entity then holds the four-letter text "null". A check
    // for an empty string does not catch it.
    QCOMPARE(history.value->data().records.first().paymentTime, QStringLiteral("null"));
    QVERIFY(run(repository->applyInvoice(invoiceFor(QStringLiteral("PO2")))).value->isSuccess());
    // One signal from PO1 and one from PO2, so the broadcast still works after dispose().
    QTRY_COMPARE(heard.count(), 2);

    // A page with an order lacking its amount fails whole.
    m_fake->route("GET", QStringLiteral("/api/v2/recharge/transactions/page-paid"),
                  body(R"({"code":0,"data":{"records":[{"id":1,"userId":2,"orderType":1,"paymentStatus":1,"invoiceStatus":0}],
                           "total":1,"size":10,"current":1,"pages":1}})"));
    // The record has no amount, and the failure is reported as 500, with no partial list.
    QCOMPARE(errorOf(run(repository->getBillingHistory(1, 10))).code, 500);

    // The instance may go while an application is on its way; the caller still gets its answer.
    m_fake->route("POST", QStringLiteral("/api/v2/invoice/batch-create"), [](const Request &) {
        Response r = body(R"({"code":0,"data":{"allSuccess":true}})");
        // The delay keeps the answer away until the repository has been destroyed below.
        r.delayMs = 100;
        return r;
    });
    auto doomed = std::make_unique<BillingRepositoryImpl>(std::make_shared<HttpClient>(nettest::apiBase(*m_fake)));
    auto pending = std::make_shared<nettest::Outcome<Result<InvoiceApplyOutcome>>>();
    // collect() starts the call without waiting for it, which makes it possible to destroy the
    // repository midway.
    nettest::collect(doomed->applyInvoice(invoiceFor(QStringLiteral("PO3"))), pending);
    // From here on only the outcome and the running task are left, so the task must be able to
    // finish without the instance that started it.
    doomed.reset();
    QTRY_VERIFY(pending->done);
    QVERIFY(pending->value->isSuccess());
}

// Follows a balance from the service into the cache and then tests the cache by itself: its age
// limit, broken entries and clearing. The steps build on each other, since the value cached early
// on is what the later failures must leave intact.
void AreaRepositoriesTest::pointsAndTheirCache()
{
    const auto client = std::make_shared<HttpClient>(nettest::apiBase(*m_fake));
    PointRepositoryImpl points(client);
    const QString balancePath = QStringLiteral("/api/v2/points/balance");

    // Nothing stored yet: expired, not missing.
    QCOMPARE(run(CachePointRepository::getUserPointsBalance()).value->error(), (ErrorData{404, QStringLiteral("缓存已过期"), {}}));

    // A served balance reaches the cache on its own, exactly as written.
    m_fake->route("GET", balancePath, body(R"({"code":0,"data":{"remainingPoints":30}})"));
    QCOMPARE(run(points.getUserPointsBalance()).value->data().remainingPoints, std::optional<qint64>(30));
    // The cache write is not awaited by the call that causes it, so the read is repeated until the
    // entry shows up.
    QTRY_VERIFY(run(CachePointRepository::getUserPointsBalance()).value->isSuccess());
    // Only remainingPoints is set. Comparing whole objects also checks that the fields the service
    // left out come back unset and not as zero.
    UserPointsBalanceResponse expected;
    expected.remainingPoints = 30;
    QCOMPARE(run(CachePointRepository::getUserPointsBalance()).value->data(), expected);

    // A refused or unreadable balance leaves the cached one alone.
    m_fake->route("GET", balancePath, body(R"({"code":5,"msg":"维护中"})"));
    QCOMPARE(errorOf(run(points.getUserPointsBalance())), (ErrorData{5, QStringLiteral("维护中"), {}}));
    // A number written as text is not converted for the balance; it counts as unreadable.
    m_fake->route("GET", balancePath, body(R"({"code":0,"data":{"remainingPoints":"7"}})"));
    QCOMPARE(errorOf(run(points.getUserPointsBalance())).code, -1);
    // Gives a mistaken write time to land before the cache is read; an immediate read could pass
    // too early.
    QTest::qWait(30);
    QCOMPARE(run(CachePointRepository::getUserPointsBalance()).value->data(), expected);

    // Seven days is still fresh; a millisecond more is not.
    Clock::setSource([] { return kNow - 7 * kDay + 1000; });
    // The entry gets the set-back time as its stamp. Seven days are 604,800,000 ms; read at kNow,
    // this entry is 604,799,000 ms old, one second inside the limit.
    runVoid(CachePointRepository::cacheUserPointsBalance(expected));
    // The clock has to go forward again before the read. Left at the earlier time, the entry would
    // have an age of 0 and the limit would not be tested.
    Clock::setSource([] { return kNow; });
    QVERIFY(run(CachePointRepository::getUserPointsBalance()).value->isSuccess());
    // One millisecond past the limit: the age at kNow is 604,800,001 ms.
    Clock::setSource([] { return kNow - 7 * kDay - 1; });
    runVoid(CachePointRepository::cacheUserPointsBalance(expected));
    Clock::setSource([] { return kNow; });
    QCOMPARE(run(CachePointRepository::getUserPointsBalance()).value->error().message, QStringLiteral("缓存已过期"));

    // Unreadable and missing entries, and the cleared cache.
    runVoid(CacheService::setJson(CachePointRepository::balanceKey, QJsonObject{{QStringLiteral("remainingPoints"), QStringLiteral("12")}}));
    // The entry was written past the repository with its number as text. It is fresh enough, so
    // the failure is 500 with a parse message, not the 404 of an expired entry.
    auto broken = run(CachePointRepository::getUserPointsBalance()).value->error();
    QCOMPARE(broken.code, 500);
    QVERIFY(broken.message.startsWith(QStringLiteral("缓存数据解析失败: ")));
    // A list under the balance key counts as "no data": also code 404, but with a text that
    // differs from the one for an expired entry.
    runVoid(CacheService::setJsonList(CachePointRepository::balanceKey, QJsonArray{1}));
    QCOMPARE(run(CachePointRepository::getUserPointsBalance()).value->error(), (ErrorData{404, QStringLiteral("缓存中无积分余额数据"), {}}));
    // After clearing, the answer is the same as for an entry that is too old or was never written;
    // the error does not tell these cases apart.
    runVoid(CachePointRepository::clearPointsCache());
    QCOMPARE(run(CachePointRepository::getUserPointsBalance()).value->error().message, QStringLiteral("缓存已过期"));

    // Transactions and rewards.
    m_fake->route("GET", QStringLiteral("/api/v2/points/transactions"), body(R"({"code":0,"data":{"total":0}})"));
    auto transactions = run(points.getPointsTransactions({}));
    QVERIFY(transactions.value->isSuccess());
    QVERIFY(!transactions.value->data().records);
    // The service answers with the number 15, and the repository hands it on as text.
    m_fake->route("POST", QStringLiteral("/api/v2/points/reward-avatar"), body(R"({"code":0,"data":15})"));
    QCOMPARE(run(points.rewardAvatar({QStringLiteral("AV1"), 5})).value->data(), QStringLiteral("15"));

    // Dispose cancels what is pending.
    m_fake->route("GET", QStringLiteral("/api/v2/points/transactions"), stalled());
    auto pending = std::make_shared<nettest::Outcome<Result<PointsTransactionsPageResponse>>>();
    nettest::collect(points.getPointsTransactions({}), pending);
    // The count is 2 because the transactions were already fetched once above. Waiting for it
    // makes sure that the stalled request has reached the service before dispose() is called.
    QTRY_COMPARE(m_fake->count("GET", QStringLiteral("/api/v2/points/transactions")), 2);
    points.dispose();
    QTRY_VERIFY(pending->done);
    QCOMPARE(pending->value->error().message, QStringLiteral("请求已取消"));
}

// One table for five operations that read the envelope in different ways: apply and cancel go by
// its code, while the records call goes by its data. What "expected" holds depends on the
// operation, and withdrawals() turns each value into that text.
void AreaRepositoriesTest::withdrawals_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Response>("answer");
    QTest::addColumn<qint64>("code");      // 0: success
    QTest::addColumn<QString>("expected"); // the value, or the failure's text; "*": not checked

    QTest::newRow("apply: service text") << "apply" << body(R"({"code":0,"data":88})") << qint64(0) << "88";
    // An apply that succeeds without a text of its own, be it empty or missing, gets a default
    // text, so the caller has something to show.
    QTest::newRow("apply: empty text") << "apply" << body(R"({"code":0,"data":""})") << qint64(0) << "提交成功";
    QTest::newRow("apply: no data") << "apply" << body(R"({"code":0})") << qint64(0) << "提交成功";
    QTest::newRow("apply: refused") << "apply" << body(R"({"code":4002,"msg":"可提现余额不足","data":null})") << qint64(4002)
                                    << "可提现余额不足";
    // "message" stands in when the service sends no "msg".
    QTest::newRow("apply: refused, message key") << "apply" << body(R"({"code":4002,"message":"m"})") << qint64(4002) << "m";
    // A missing code is not taken for 0: the answer fails with 500 although data says "ok".
    QTest::newRow("apply: no code") << "apply" << body(R"({"data":"ok"})") << qint64(500) << "未知错误";
    // For an HTTP error the status becomes the code, and the text is still taken from the body.
    QTest::newRow("apply: http error") << "apply" << body(R"({"message":"参数错误"})", 400) << qint64(400) << "参数错误";
    QTest::newRow("cancel: done") << "cancel" << body(R"({"code":0,"data":null})") << qint64(0) << "true";
    QTest::newRow("cancel: refused") << "cancel" << body(R"({"code":4003,"msg":"申请已处理"})") << qint64(4003) << "申请已处理";
    QTest::newRow("cancel: not json") << "cancel" << Response::text("ok") << qint64(500) << "*";
    QTest::newRow("cancel: server error") << "cancel" << body("{}", 502) << qint64(502) << "*";
    // The four numbers are records on the page, total, current page and number of pages. An empty
    // record gives 0, 0, 1 and 0, so the current page defaults to 1.
    QTest::newRow("records: empty") << "records" << body(R"({"code":0,"data":{}})") << qint64(0) << "0|0|1|0";
    // Code 7 does not stop the page from being read, as the data is a usable record.
    QTest::newRow("records: code not read") << "records" << body(R"({"code":7,"data":{"total":3}})") << qint64(0) << "0|3|1|0";
    // This fails because data is null; the result carries 500, not the envelope's 1.
    QTest::newRow("records: error envelope") << "records" << body(R"({"code":1,"msg":"m","data":null})") << qint64(500) << "*";
    QTest::newRow("records: amount as text") << "records" << body(R"({"data":{"records":[{"withdrawalAmount":"100"}]}})") << qint64(500)
                                             << "*";
    // Whole and fractional amounts stay distinct: 9.9 is read as a real number and 10 as an
    // integer. There is no code key, and the call succeeds without it.
    QTest::newRow("summary") << "summary" << body(R"({"data":{"availableAmount":9.9,"pendingAmount":10}})") << qint64(0) << "real:9.9|int:10";
    // A person who is not verified is still a successful call; the negative answer and its reason
    // are in the data.
    QTest::newRow("identity") << "verify" << body(R"({"data":{"verified":false,"message":"姓名与证件号不一致"}})") << qint64(0)
                              << "false|姓名与证件号不一致";
}

// Makes the call named by the row and reduces its outcome to an error and a text, so that the same
// two comparisons at the end serve the whole table.
void AreaRepositoriesTest::withdrawals()
{
    QFETCH(QString, operation);
    QFETCH(Response, answer);
    QFETCH(qint64, code);
    QFETCH(QString, expected);
    // The same answer is put on each route an operation might use. Cancel has a further path
    // segment for its id and gets a pattern of its own, and the summary is the one GET.
    m_fake->route("POST", QStringLiteral("/api/v2/user/withdrawal/application/*"), answer);
    m_fake->route("POST", QStringLiteral("/api/v2/user/withdrawal/application/cancel/*"), answer);
    m_fake->route("GET", QStringLiteral("/api/v2/user/withdrawal/application/commission/summary"), answer);
    WithdrawRepositoryImpl repository(std::make_shared<HttpClient>(nettest::apiBase(*m_fake)));
    // Puts the kind of number in front, as 10 read as an integer and 10 read as a real would
    // otherwise print the same.
    const auto amount = [](const JsonNumber &n) {
        return QString((n.integer ? QStringLiteral("int:") : QStringLiteral("real:")) + QString::number(n.value));
    };

    ErrorData error;
    QString value;
    if (operation == QLatin1String("apply")) {
        auto r = run(repository.applyWithdraw({}));
        error = errorOf(r);
        // The optional is tested first: if the task did not end, value stays empty and the -99
        // from errorOf() fails the row.
        if (r.value && r.value->isSuccess()) value = r.value->data();
    } else if (operation == QLatin1String("cancel")) {
        auto r = run(repository.cancelWithdraw(7));
        error = errorOf(r);
        if (r.value && r.value->isSuccess()) value = r.value->data() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (operation == QLatin1String("records")) {
        auto r = run(repository.getWithdrawRecords({}));
        error = errorOf(r);
        if (r.value && r.value->isSuccess()) {
            const WithdrawRecordsPageEntity &p = r.value->data();
            value = QString::number(p.records.size()) + QLatin1Char('|') + QString::number(p.total) + QLatin1Char('|')
                + QString::number(p.current) + QLatin1Char('|') + QString::number(p.pages);
        }
    } else if (operation == QLatin1String("summary")) {
        auto r = run(repository.getCommissionSummary());
        error = errorOf(r);
        if (r.value && r.value->isSuccess()) value = amount(r.value->data().availableAmount) + QLatin1Char('|') + amount(r.value->data().pendingAmount);
    } else {
        // Also reached by an operation name that matches none above, so a mistyped row would run
        // the identity check.
        auto r = run(repository.verifyIdCard(QStringLiteral("张三"), QStringLiteral("1")));
        error = errorOf(r);
        if (r.value && r.value->isSuccess())
            value = QString::fromLatin1(r.value->data().verified ? "true" : "false") + QLatin1Char('|') + r.value->data().message;
    }
    // The code comes first, so that by the time texts are compared it is settled whether value or
    // error.message is the one to look at.
    QCOMPARE(error.code, code);
    if (expected != QLatin1String("*"))
        QCOMPARE(code == 0 ? value : error.message, expected);
}

// Uploads a real file from the test's directory and inspects the multipart body that the service
// received, then covers an answer of the wrong shape and a file that does not exist.
void AreaRepositoriesTest::invoiceUpload()
{
    const QString path = QStringLiteral("/api/v2/user/withdrawal/application/upload");
    WithdrawRepositoryImpl repository(std::make_shared<HttpClient>(nettest::apiBase(*m_fake)));
    const QString file = m_dir->filePath(QStringLiteral("inv.pdf"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4 invoice");
    // Closing flushes the buffer. Without it the upload could read a file that is still empty, and
    // not the 16 bytes checked below.
    out.close();

    // One part named "file" under the file's own name; the answer is a list.
    m_fake->route("POST", path, body(R"({"code":0,"data":[{"cosUrl":"https://files/inv.pdf","fileName":"inv.pdf","fileSize":16}]})"));
    auto uploaded = run(repository.uploadInvoiceFile(file));
    QCOMPARE(uploaded.value->data().size(), 1);
    QCOMPARE(uploaded.value->data().first().cosUrl, QStringLiteral("https://files/inv.pdf"));
    const Request sent = *m_fake->lastRequest("POST", path);
    QCOMPARE(sent.parts.size(), 1);
    QCOMPARE(sent.parts.first().name, QByteArray("file"));
    QCOMPARE(sent.parts.first().fileName, QByteArray("inv.pdf"));
    QCOMPARE(sent.parts.first().data, QByteArray("%PDF-1.4 invoice"));
    // Only the start is compared, because the header goes on with a boundary.
    QVERIFY(sent.header("content-type").startsWith("multipart/form-data"));

    // An object where the list belongs, and a file that cannot be read.
    m_fake->route("POST", path, body(R"({"code":0,"data":{"cosUrl":"x"}})"));
    QCOMPARE(errorOf(run(repository.uploadInvoiceFile(file))).code, 500);
    // The uploads above are in the log under the same path. Clearing them makes the count of 0
    // below speak for the missing file alone; the route stays in place.
    m_fake->clearLog();
    QCOMPARE(errorOf(run(repository.uploadInvoiceFile(m_dir->filePath(QStringLiteral("missing.pdf"))))).code, 500);
    QCOMPARE(m_fake->count("POST", path), 0);
}

// Runs the repositories against the sample handlers, which remember changes. Order therefore
// matters: the login comes before the other calls, a save before the read that confirms it, and an
// application before its cancellation.
void AreaRepositoriesTest::samplesServeEveryOperation()
{
    namespace samples = fakeservice::samples;
    samples::account::registerAccountSamples(*m_fake);
    samples::discovery::registerDiscoverySamples(*m_fake);
    samples::wallet::registerWalletSamples(*m_fake);
    const auto client = std::make_shared<HttpClient>(nettest::apiBase(*m_fake));
    auto login = run(AuthUserRepository(client).login(QString::fromLatin1(samples::account::kPhone),
                                                      QString::fromLatin1(samples::account::kSmsCode)));
    QVERIFY(login.value && login.value->isSuccess());
    const QByteArray token = login.value->data().accessToken->toUtf8();
    // The header is added to the client's shared options, so the repositories built on this client
    // below send the token without further steps.
    client->jsonOptions().headers.append({QByteArray("Authorization"), QByteArray(QByteArray("Bearer ") + token)});

    // Dating: what the form saves comes back, birthday included.
    DatingRepositoryImpl dating(client);
    auto loaded = run(dating.getProfileAndPreference(QStringLiteral("AV1001")));
    QVERIFY(loaded.value->isSuccess());
    ProfilePreferenceUpsertReq form = loaded.value->data().toRequest(QStringLiteral("AV1001"));
    QCOMPARE(form.profile.birthday, std::optional<QString>(QStringLiteral("1996-05-08")));
    // The first argument is left unset to keep the avatar code, and only the birthday in the
    // profile changes. The comparison after the reload can then show that the other fields
    // survived the save.
    form = form.copyWith(std::nullopt, form.profile.copyWith({.birthday = QStringLiteral("1995-11-02")}));
    QVERIFY(run(dating.saveProfileAndPreference(form)).value->isSuccess());
    QVERIFY(run(dating.getProfileAndPreference(QStringLiteral("AV1001"))).value->data().toRequest(QStringLiteral("AV1001")).isEquals(form));
    QCOMPARE(run(dating.getAvatarStatus(QStringLiteral("AV1001"))).value->data().profileCompleted, std::optional<bool>(true));
    QCOMPARE(run(dating.getPlazaList()).value->data().content->size(), 24);
    auto match = run(dating.quickForwardMatch({QStringLiteral("AV1001")}));
    QVERIFY(match.value->isSuccess());
    // Built from the match that was just returned, so the name that comes back must be the one
    // sent and not a fixed sample.
    const QString groupName = QStringLiteral("小镜的分身和") + *match.value->data().displayName + QStringLiteral("的相亲群");
    auto group = run(dating.confirmDatingGroupChat({QStringLiteral("AV1001"), match.value->data().userId, match.value->data().avatarCode,
                                                    groupName, std::nullopt}));
    QCOMPARE(group.value->data().groupName, std::optional<QString>(groupName));

    // Discovery.
    auto hot = run(PublicGroupRepositoryImpl(client).getHotPublicGroups({2, 10}));
    // Page 2 at 10 per page holds the last 5, which puts 15 groups in the samples.
    QCOMPARE(hot.value->data().records->size(), 5);
    QCOMPARE(hot.value->data().records->first().aiMembers->first().userId, std::optional<QString>(QStringLiteral("501")));
    InspireToolRepositoryImpl tools(client);
    QCOMPARE(run(tools.getToolTypes()).value->data().size(), 2);
    // Page 1, type 1; the total checked below is for this type.
    auto writing = run(tools.getToolPage({1, 1}));
    QCOMPARE(writing.value->data().total, std::optional<qint64>(15));
    SoulRepositoryImpl soul(client);
    auto poem = run(soul.getTodayPoem({QStringLiteral("AV1001")}));
    QCOMPARE(poem.value->data().id, 42);
    QCOMPARE(poem.value->data().date, QStringLiteral("2026-12-14"));
    QVERIFY(run(soul.updateClickStatus({poem.value->data().id})).value->isSuccess());

    // Orders and invoices: an order invoiced twice is refused with the service's reason.
    BillingRepositoryImpl billing(client);
    auto orders = run(billing.getBillingHistory(1, 10));
    QCOMPARE(orders.value->data().records.size(), 10);
    // The order number is taken from the list, and this order must not have been invoiced yet, or
    // the first application below would be refused.
    const QString orderNo = orders.value->data().records.first().paymentOrderNo;
    QVERIFY(run(billing.applyInvoice(invoiceFor(orderNo))).value->data().allSuccess);
    // The second refusal is a successful call with allSuccess false, so it is the verdict that has
    // to be checked, not isSuccess().
    auto again = run(billing.applyInvoice(invoiceFor(orderNo)));
    QVERIFY(!again.value->data().allSuccess);
    QCOMPARE(again.value->data().errorMessage, std::optional<QString>(QStringLiteral("该订单已申请发票")));
    // Read again from the service: the accepted application must have changed the order itself.
    QCOMPARE(run(billing.getBillingHistory(1, 10)).value->data().records.first().invoiceStatus, 1);

    // Points.
    PointRepositoryImpl points(client);
    QCOMPARE(run(points.getUserPointsBalance()).value->data().remainingPoints, std::optional<qint64>(300));
    QCOMPARE(run(points.getPointsTransactions({})).value->data().records->size(), 20);
    // 300 - 10 = 290: the reward call returns the remaining balance as text.
    QCOMPARE(run(points.rewardAvatar({QStringLiteral("AV1001"), 10})).value->data(), QStringLiteral("290"));
    // 1000 is more than the 290 left, so the service refuses with its own code.
    QCOMPARE(errorOf(run(points.rewardAvatar({QStringLiteral("AV1001"), 1000}))).code, 4001);

    // Withdrawals: apply, list, cancel; a second cancel is refused.
    WithdrawRepositoryImpl withdraw(client);
    QCOMPARE(run(withdraw.getCommissionSummary()).value->data().availableAmount, JsonNumber::real(4745.5));
    QVERIFY(run(withdraw.verifyIdCard(QStringLiteral("张三"), QStringLiteral("110101199003074518"))).value->data().verified);
    // The name is not plain ASCII, so this also checks that it comes through the upload and into
    // the returned address unchanged.
    const QString invoice = m_dir->filePath(QStringLiteral("发票.pdf"));
    QFile out(invoice);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("%PDF");
    out.close();
    auto uploaded = run(withdraw.uploadInvoiceFile(invoice));
    QVERIFY(uploaded.value->data().first().cosUrl.endsWith(QStringLiteral("/files/invoices/发票.pdf")));
    WithdrawApplyRequestEntity apply{QStringLiteral("张三"), QStringLiteral("招商银行"), QStringLiteral("6225"),
                                     {uploaded.value->data().first().cosUrl}, JsonNumber::whole(5),
                                     QStringLiteral("110101199003074518"), QStringLiteral("308100005019")};
    QCOMPARE(run(withdraw.applyWithdraw(apply)).value->data(), QStringLiteral("提现申请已提交"));
    // The same application with an amount of 0 is refused. It must not be added to the records
    // either, as the checks below expect the accepted one to be first.
    apply.withdrawalAmount = JsonNumber::whole(0);
    QCOMPARE(errorOf(run(withdraw.applyWithdraw(apply))).code, 4002);
    auto records = run(withdraw.getWithdrawRecords({}));
    QCOMPARE(records.value->data().records.size(), 10);  // newest first, after the samples
    // The uploaded address marks the first record as the one applied for above.
    QCOMPARE(records.value->data().records.first().invoiceUrls, QStringList{uploaded.value->data().first().cosUrl});
    // Applying returns only a text, so the id needed for the cancellation comes from the list.
    const qint64 id = records.value->data().records.first().id;
    QCOMPARE(run(withdraw.cancelWithdraw(id)).value->data(), true);
    QCOMPARE(errorOf(run(withdraw.cancelWithdraw(id))).code, 4003);
}
