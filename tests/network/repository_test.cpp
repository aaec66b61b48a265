/*
 * Drives the repository layer against the loopback service and checks which Result an answer
 * becomes: a success, a service error, a malformed body, a timeout or a cancellation. A test
 * routes a body, sends a request through a fresh client and compares the code and message of the
 * ErrorData. The styles handleResponse, inlineStyle, uncheckedStyle and localCodeStyle differ in
 * what they test and in their fallback code, so the same body can give different errors. Table
 * tests take their rows from the slot with the `_data` suffix. The fixture clears the routes
 * before each test, so a test must register what it needs.
 */
#include "net_support.h"

#include "app/data/entity/i_page.h"
#include "app/data/repositories/base_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace app;
using namespace nettest;
using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;
using namespace std::chrono_literals;

namespace {

// Absent members fall back to 0 and an empty name, but an id of the wrong kind is an error;
// handledReadFailures() depends on that.
struct Item {
    qint64 id = 0;
    QString name;
    static Item fromJson(const QJsonObject &json)
    {
        Item item;
        item.id = json::optInt(json, u"id").value_or(0);
        item.name = json::optString(json, u"name").value_or(QString());
        return item;
    }
};

// Adapts the object reader to a parser of the envelope's `data` value. Data that is not an object,
// such as `[1]`, has to fail here.
auto itemParser = json::objectReader(&Item::fromJson);

// Serves `body` as the answer to every path under /api/v2/raw.
Response raw(const QByteArray &body)
{
    // The first byte decides the content type: `{` or `[` is sent as JSON, anything else as HTML.
    // A body with leading blanks would therefore go out as HTML.
    const bool json = body.startsWith('{') || body.startsWith('[');
    return Response::text(body, 200, json ? "application/json" : "text/html");
}

// For requests that the client side has to end, by dispose() or by its receive timeout.
Response stalled(const Request &)
{
    Response r;
    r.stall = true;
    return r;
}

class Repo : public BaseRepository {
public:
    using BaseRepository::BaseRepository;
};

}  // namespace

class RepositoryTest : public ServiceFixture {
    Q_OBJECT

    std::shared_ptr<HttpClient> client() { return std::make_shared<HttpClient>(apiBase(service)); }

private Q_SLOTS:

    void handledEnvelope_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<qint64>("code");     // 0: success expected
        QTest::addColumn<QString>("message"); // empty: only the code is checked
        QTest::newRow("record") << QByteArray(R"({"code":0,"data":{"id":7,"name":"n"}})") << false << qint64(0) << "";
        // A record needs its data, and null counts the same as absent. The boolean rows below
        // accept both.
        QTest::newRow("null data, record") << QByteArray(R"({"code":0,"data":null})") << false << qint64(-1) << "缺失data数据";
        QTest::newRow("no data, record") << QByteArray(R"({"code":0})") << false << qint64(-1) << "缺失data数据";
        QTest::newRow("null data, boolean") << QByteArray(R"({"code":0,"data":null})") << true << qint64(0) << "";
        QTest::newRow("no data, boolean") << QByteArray(R"({"code":0})") << true << qint64(0) << "";
        // For a boolean the code alone decides: even `false` as data gives a Result holding true.
        QTest::newRow("false data, boolean") << QByteArray(R"({"code":0,"data":false})") << true << qint64(0) << "";
        // A null code becomes -1 but the message survives, whereas an absent code, as in the "no
        // code" row, makes the whole answer a format error.
        QTest::newRow("null code") << QByteArray(R"({"code":null,"msg":"who"})") << false << qint64(-1) << "who";
        QTest::newRow("code alone") << QByteArray(R"({"code":5})") << false << qint64(5) << "未知错误";
        // A null `msg` is passed over and `message` is used instead.
        QTest::newRow("null msg") << QByteArray(R"({"code":5,"msg":null,"message":"mm"})") << false << qint64(5) << "mm";
        // This is 2^53 + 1, the first whole number a double cannot hold. Read through a double it
        // would end in 992, so the row proves that codes stay integers.
        QTest::newRow("big code") << QByteArray(R"({"code":9007199254740993,"msg":"x"})") << false << qint64(9007199254740993LL) << "x";
        QTest::newRow("array") << QByteArray("[]") << false << qint64(-1) << "响应格式错误";
        QTest::newRow("html page") << QByteArray("<html>hi</html>") << false << qint64(-1) << "响应格式错误";
        QTest::newRow("no code") << QByteArray(R"({"data":{}})") << false << qint64(-1) << "响应格式错误";
        QTest::newRow("record not an object") << QByteArray(R"({"code":0,"data":[1]})") << false << qint64(-1) << "";
    }
    void handledEnvelope()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, boolean);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        service.route("GET", "/api/v2/raw", raw(body));
        Repo repo(client());
        // Null stands for success. The QTest macros return from this lambda only, so after a
        // failed check the calling test function still runs on.
        auto check = [&](const ErrorData *error) {
            if (code == 0) {
                QVERIFY2(!error, error ? qPrintable(error->toString()) : "");
                return;
            }
            QVERIFY(error);
            QCOMPARE(error->code, code);
            if (!message.isEmpty())
                QCOMPARE(error->message, message);
        };
        if (boolean) {
            // Taking `value` directly relies on handleResponse() putting failures into the Result;
            // a task that threw would leave the optional empty.
            const Result<bool> r = *run(repo.handleResponse<bool>("/raw")).value;
            check(r.isFailure() ? &r.error() : nullptr);
            if (r.isSuccess())
                QCOMPARE(r.data(), true);
        } else {
            const Result<Item> r = *run(repo.handleResponse<Item>("/raw", itemParser)).value;
            check(r.isFailure() ? &r.error() : nullptr);
            if (r.isSuccess())
                QCOMPARE(r.data().id, 7);
        }
    }

    void handledReadFailures()
    {
        // "code" as a text: a failed read, not a format error.
        Result<Item> r = BaseRepository::parseResponse<Item>(QJsonDocument::fromJson(R"({"code":"0"})").object(), itemParser);
        // The code was sent as a text, so its value 0 does not count as success.
        QCOMPARE(r.error().code, -1);
        QVERIFY(r.error().message != QStringLiteral("响应格式错误"));
        QVERIFY(r.error().message.contains("text"));

        // A parser's error: prefixed through handleResponse, bare through parseResponse.
        service.route("GET", "/api/v2/raw", raw(R"({"code":0,"data":{"id":"x"}})"));
        Repo repo(client());
        r = *run(repo.handleResponse<Item>("/raw", itemParser)).value;
        QVERIFY(r.error().message.startsWith("数据解析失败: "));
        // The prefix is cut off to get the parser's own text, which parseResponse() must give for
        // the same data. The wording of the parser error can thus change without breaking the
        // test.
        const QString bare = r.error().message.mid(QStringLiteral("数据解析失败: ").size());
        r = BaseRepository::parseResponse<Item>(QJsonDocument::fromJson(R"({"code":0,"data":{"id":"x"}})").object(), itemParser);
        QCOMPARE(r.error(), (ErrorData{-1, bare, {}}));

        // This parser ignores its input and throws, so the route above can stay as it is. The
        // exception's text gets the same prefix as an ordinary parse error.
        auto empty = [](const QJsonValue &) -> Item { throw ApiException::nullException(); };
        r = *run(repo.handleResponse<Item>("/raw", empty)).value;
        QCOMPARE(r.error().message, QStringLiteral("数据解析失败: 服务器返回数据为空"));

        // A message member of another kind fails the read.
        service.route("GET", "/api/v2/raw", raw(R"({"code":3,"msg":7})"));
        r = *run(repo.handleResponse<Item>("/raw", itemParser)).value;
        // The service's code 3 is lost: a message that cannot be read turns the whole answer into
        // a failed read with -1.
        QCOMPARE(r.error().code, -1);
    }

    void handledTransportFailures()
    {
        service.route("GET", "/api/v2/slow", [](const Request &) {
            Response r = Response::envelope(QJsonObject{});
            // Far longer than the 150 ms timeout given below, so the client gives up first.
            r.delayMs = 2000;
            return r;
        });
        service.route("POST", "/api/v2/gone", Response::json(QJsonObject{{"message", "gone away"}}, 404));
        Repo repo(client());

        Result<Item> r = *run(repo.handleResponse<Item>("/slow", itemParser, {.timeout = 150ms})).value;
        QCOMPARE(r.error(), (ErrorData{-1, QStringLiteral("网络超时，请检查网络连接"), {}}));

        r = *run(repo.handleResponse<Item>("/gone", itemParser,
                                           {.method = HttpMethod::post, .data = QJsonObject{{"a", 1}}})).value;
        // The text comes from the service's 404 body, but the code is -1 and not the HTTP status.
        QCOMPARE(r.error(), (ErrorData{-1, QStringLiteral("gone away"), {}}));
        // Shows that the method and the data given as options both reached the service.
        QCOMPARE(service.lastRequest("POST", "/api/v2/gone")->json().toObject().value("a"), QJsonValue(1));
    }

    void cancelAfterDispose()
    {
        service.route("GET", "/api/v2/slow", stalled);
        Repo repo(client());
        // run() blocks in the event loop, so the disposal has to come from a timer that fires
        // inside it.
        QTimer::singleShot(50, [&repo]() { repo.dispose(); });
        Result<Item> r = *run(repo.handleResponse<Item>("/slow", itemParser)).value;
        QCOMPARE(r.error(), (ErrorData{-1, QStringLiteral("请求已取消"), {}}));

        // With the log emptied, the count of 0 below proves that a request made after dispose() is
        // refused before it reaches the service.
        service.clearLog();
        r = *run(repo.handleResponse<Item>("/slow", itemParser)).value;
        QCOMPARE(r.error(), (ErrorData{-1, QStringLiteral("请求已取消"), {}}));
        QCOMPARE(service.requests().size(), 0);

        // The other styles carry no token: dispose does not stop them.
        service.route("GET", "/api/v2/late", [](const Request &) {
            Response r = Response::envelope(QJsonObject{{"id", 3}});
            r.delayMs = 100;
            return r;
        });
        // The repository is already disposed here, yet its client still sends. The request is
        // started before the second dispose() so that this call meets it in flight.
        auto pending = repo.client().get("/late");
        repo.dispose();
        const Result<Item> late = *run(BaseRepository::inlineStyle<Item>(std::move(pending), {}, itemParser)).value;
        QVERIFY(late.isSuccess());
        QCOMPARE(late.data().id, 3);
    }

    void inlineStyle_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accept200");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("success") << QByteArray(R"({"code":0,"data":{"id":1}})") << false << qint64(0) << "";
        // The same body as in the next row; only the accept200 flag differs. Accepted, 200 counts
        // as success; refused, it becomes the error code, with the default message because the
        // body has none.
        QTest::newRow("200 accepted") << QByteArray(R"({"code":200,"data":{"id":1}})") << true << qint64(0) << "";
        QTest::newRow("200 refused") << QByteArray(R"({"code":200,"data":{"id":1}})") << false << qint64(200) << "默认";
        // Here the fallback code is 500, where handleResponse() gives -1 for the same kind of
        // body.
        QTest::newRow("null code") << QByteArray(R"({"code":null,"msg":"m"})") << false << qint64(500) << "m";
        QTest::newRow("error envelope") << QByteArray(R"({"code":7,"msg":"bad","data":null})") << false << qint64(7) << "bad";
        QTest::newRow("not an object") << QByteArray("[1]") << false << qint64(500) << "响应数据格式错误";
        QTest::newRow("no data") << QByteArray(R"({"code":0,"data":null})") << false << qint64(500) << "响应数据为空";
        // The message is left open because its text comes from the failed read; the code must be
        // the fallback.
        QTest::newRow("code as text") << QByteArray(R"({"code":"0","data":{}})") << false << qint64(500) << "";
    }
    void inlineStyle()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accept200);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        service.route("GET", "/api/v2/raw", raw(body));
        Repo repo(client());
        // The default message is a text that the service never sends, so a row expecting it shows
        // that the fallback was used.
        const Result<Item> r = *run(BaseRepository::inlineStyle<Item>(
                                        repo.client().get("/raw"),
                                        {.accept200 = accept200, .defaultMessage = QStringLiteral("默认")}, itemParser))
                                    .value;
        if (code == 0) {
            QVERIFY(r.isSuccess());
            return;
        }
        QCOMPARE(r.error().code, code);
        if (!message.isEmpty())
            QCOMPARE(r.error().message, message);
    }

    // Stream operations take the whole answer; failures still end in the Result.
    void streamOperation()
    {
        service.route("POST", "/api/v2/a1/saa/chat/dialogue", Response::eventStream({{"data: x\n\n"}}));
        service.route("POST", "/api/v2/busy/saa/chat/dialogue", Response::json(QJsonObject{{"msg", "busy"}}, 503));
        HttpClient http(apiBase(service));
        // An event stream is no JSON envelope, so the tests of shape and code are switched off;
        // left on, they would look for a code that is not there.
        const InlineRules rules{.testShape = false, .testCode = false};
        auto takeStream = [](const HttpResponse &r) { return r.stream; };

        auto ok = *run(BaseRepository::inlineStyle<std::shared_ptr<ResponseStream>>(
                           http.postStream("/a1/saa/chat/dialogue", QJsonObject{}), rules, takeStream)).value;
        QVERIFY(ok.isSuccess() && ok.data());
        // The spy is set up before start(), so the end of the stream cannot slip by unseen.
        QSignalSpy done(ok.data().get(), &ResponseStream::done);
        ok.data()->start();
        QTRY_COMPARE(done.size(), 1);

        auto busy = *run(BaseRepository::inlineStyle<std::shared_ptr<ResponseStream>>(
                             http.postStream("/busy/saa/chat/dialogue", QJsonObject{}), rules, takeStream)).value;
        // A 503 ends with the style's 500 and a fixed text; the service's own "busy" is not shown.
        QCOMPARE(busy.error(), (ErrorData{500, QStringLiteral("服务器暂时不可用，请稍后重试"), {}}));
    }

    void uncheckedStyle()
    {
        service.route("GET", "/api/v2/error", raw(R"({"code":7,"msg":"bad","data":null})"));
        service.route("GET", "/api/v2/ok", raw(R"({"data":{"id":4}})"));
        service.route("GET", "/api/v2/slow", stalled);
        HttpClient http(apiBase(service));
        // Set on the client so that the stalled route ends quickly instead of holding up the test.
        http.jsonOptions().receiveTimeout = 150ms;

        // An error envelope ends in the failed read of its data.
        Result<Item> r = *run(BaseRepository::uncheckedStyle<Item>(http.get("/error"), {}, &Item::fromJson)).value;
        // The envelope's code 7 is not looked at. Reading an Item from the null data is what
        // fails, and that gives 500.
        QCOMPARE(r.error().code, 500);
        QVERIFY(r.error().message.startsWith("未知错误: "));
        // ... unless the operation tests the code, or has no result.
        r = *run(BaseRepository::uncheckedStyle<Item>(http.get("/error"), {.testCode = true}, &Item::fromJson)).value;
        QCOMPARE(r.error(), (ErrorData{7, QStringLiteral("bad"), {}}));
        // With no result to read, nothing fails, so even an error envelope counts as success.
        QVERIFY(run(BaseRepository::uncheckedStyle<void>(http.get("/error"), {})).value->isSuccess());

        r = *run(BaseRepository::uncheckedStyle<Item>(http.get("/ok"), {}, &Item::fromJson)).value;
        // The body has no code at all, which is fine where only the data is read.
        QCOMPARE(r.data().id, 4);
        // An ApiException keeps its status; every other kind gives 500.
        r = *run(BaseRepository::uncheckedStyle<Item>(http.get("/missing"), {}, &Item::fromJson)).value;
        QCOMPARE(r.error(), (ErrorData{404, QStringLiteral("请求的资源不存在"), {}}));
        r = *run(BaseRepository::uncheckedStyle<Item>(http.get("/slow"), {}, &Item::fromJson)).value;
        QCOMPARE(r.error(), (ErrorData{500, QStringLiteral("网络超时，请检查网络连接"), {}}));
    }

    void localCodeStyle()
    {
        // A real zero must count as the success code just like the integer 0.
        service.route("GET", "/api/v2/real", raw(R"({"code":0.0,"data":{"id":2}})"));
        service.route("GET", "/api/v2/coded", raw(R"({"code":3,"msg":"no"})"));
        service.route("GET", "/api/v2/nocode", raw(R"({"data":{"id":2}})"));
        HttpClient http(apiBase(service));
        const LocalCodeRules rules{.defaultMessage = QStringLiteral("失败")};

        QCOMPARE(run(BaseRepository::localCodeStyle<Item>(http.get("/real"), rules, itemParser)).value->data().id, 2);
        QCOMPARE(run(BaseRepository::localCodeStyle<Item>(http.get("/coded"), rules, itemParser)).value->error(),
                 (ErrorData{3, QStringLiteral("no"), {}}));
        // With neither a code nor a message in the body, the result is -1 and the default message.
        QCOMPARE(run(BaseRepository::localCodeStyle<Item>(http.get("/nocode"), rules, itemParser)).value->error(),
                 (ErrorData{-1, QStringLiteral("失败"), {}}));
        // For a failed request the default message is not used: the text for the status is kept,
        // with -1 in place of 404.
        QCOMPARE(run(BaseRepository::localCodeStyle<Item>(http.get("/missing"), rules, itemParser)).value->error(),
                 (ErrorData{-1, QStringLiteral("请求的资源不存在"), {}}));
        // Unlike defaultMessage, errorMessage replaces the text of a failed request, as the same
        // missing path shows.
        const LocalCodeRules fixed{.errorMessage = QStringLiteral("上传失败")};
        QCOMPARE(run(BaseRepository::localCodeStyle<Item>(http.get("/missing"), fixed, itemParser)).value->error(),
                 (ErrorData{-1, QStringLiteral("上传失败"), {}}));
    }

    void pageRecord()
    {
        // Parses the text directly, so no service is involved. Errors are thrown to the caller
        // here, not turned into a Result.
        auto read = [](const char *text) {
            return IPage<Item>::fromJson(QJsonDocument::fromJson(text).object(), &Item::fromJson);
        };
        const IPage<Item> page = read(R"({"size":20,"current":1,"total":41,"pages":3,"records":[{"id":1},{"id":2}]})");
        QCOMPARE(page.current, std::optional<qint64>(1));
        QCOMPARE(page.pages, std::optional<qint64>(3));
        QCOMPARE(page.records->size(), 2);
        QCOMPARE(page.records->at(1).id, 2);
        // Null records and an empty list stay apart: the first leaves the optional unset, the
        // second gives a list of size 0.
        QVERIFY(!read(R"({"records":null})").records.has_value());
        QVERIFY(read(R"({"records":[]})").records->isEmpty());
        // An absent total is unset and not 0, so callers must test it before use.
        QVERIFY(!read(R"({})").total.has_value());
        // Reading is strict: a number sent as text, a fraction and a record that is not an object
        // each throw; none is converted or skipped.
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, read(R"({"current":"1"})"));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, read(R"({"size":2.5})"));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, read(R"({"records":[1]})"));
    }

    void errorDataText()
    {
        // Empty details are printed as `null`.
        QCOMPARE((ErrorData{5, QStringLiteral("m"), {}}).toString(), QStringLiteral("ErrorData(code: 5, message: m, details: null)"));
    }
};

int runRepositoryTest(int argc, char **argv)
{
    RepositoryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "repository_test.moc"
