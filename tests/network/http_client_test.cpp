/*
 * Drives HttpClient, its transport and its error mapping against an in-process service, and checks
 * both what goes over the wire and what the caller gets back. A typical test registers routes,
 * builds a client on apiBase(service) and passes the request's task to run(), whose outcome holds
 * either a value or an error. The service's log then shows what was really sent, which is how
 * tests prove that a refused or cancelled request never left. Streams add a step: run() ends while
 * the body is still open, and the pieces follow as signals once start() is called. The shrinking
 * upload runs in a child process and reports through its output and exit code.
 */
#include "net_support.h"

#include "app/core/config/app_settings.h"
#include "app/core/network/device_interceptor.h"
#include "app/core/network/http_client.h"
#include "app/core/network/json_read.h"
#include "tests/support/file_size_limit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

using namespace app;
using namespace nettest;
using fakeservice::Chunk;
using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;
using namespace std::chrono_literals;

namespace {

// Adds a token, and answers a body code 401 by sending the request again with a new one.
class RetryingAuth : public Interceptor {
public:
    // The X-Device header as it stood when onRequest ran. It is non-empty only if the device
    // headers were added earlier in the chain, which interceptorChainRetries checks.
    QByteArray deviceSeenFirst;

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override
    {
        deviceSeenFirst = request.header("X-Device");
        request.setHeader("Authorization", "Bearer old");
        co_return request;
    }

    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override
    {
        // Looks at the code inside the body, not at the HTTP status. A body that is no object, or
        // has no numeric code (toInt() gives 0), passes through unchanged.
        if (!response.data.isObject() || response.data.toObject().value(QLatin1String("code")).toInt() != 401)
            co_return response;
        // Starts from the request that was sent, so the headers added by the rest of the chain go
        // out again and only the token is exchanged.
        HttpRequest retry = response.request;
        retry.setHeader("Authorization", "Bearer new");
        // Goes straight to the transport, past the interceptors. A second 401 is therefore
        // returned as it is, and the retry cannot loop.
        co_return co_await HttpTransport::send(retry);
    }
};

}  // namespace

class HttpClientTest : public ServiceFixture {
    Q_OBJECT

private Q_SLOTS:

    void pathsQueryAndDeviceHeaders()
    {
        // The route has single slashes while the call below has "/1//saa", so an answer shows that
        // the doubled slash was collapsed.
        service.route("GET", "/api/v2/1/saa/chat/public/history", Response::envelope(QJsonArray{}));
        service.route("GET", "/plain/x", Response::text("ok"));
        HttpClient client(apiBase(service));

        // The value holds +, & and =, which would turn into a space or split the query if they
        // went out raw. The number and the bool must arrive as the texts 5 and true.
        auto out = run(client.get("/1//saa/chat/public/history",
                                  {.queryParameters = {{"q", "a+b&c=d é"}, {"n", 5}, {"on", true}}}));
        QVERIFY(out.value);
        QCOMPARE(out.value->statusCode, 200);
        const Request seen = *service.lastRequest("GET", "/api/v2/1/saa/chat/public/history");
        QCOMPARE(seen.query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("a+b&c=d é"));
        QCOMPARE(seen.query.queryItemValue("n"), QStringLiteral("5"));
        QCOMPARE(seen.query.queryItemValue("on"), QStringLiteral("true"));
        QCOMPARE(seen.header("x-device"), DeviceInfoUtil::getDeviceInfo().toUtf8());
        QCOMPARE(seen.header("x-app-version"), QByteArray("1.0.0"));
        QCOMPARE(seen.header("x-language"), DeviceInfoUtil::getAppLocale().toUtf8());

        // A full URL goes out unchanged, with the base URL nowhere.
        out = run(client.get(service.baseUrl().toString() + "/plain/x"));
        QVERIFY(out.value);
        QCOMPARE(out.value->data.toString(), QStringLiteral("ok"));
    }

    void settingsFileThenEnvironment()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("settings.ini");
        // An empty environment is passed in, so variables set on the machine running the test
        // cannot change the result.
        QProcessEnvironment env;
        // The file does not exist yet, so this reads the built-in defaults.
        AppSettings defaults = AppSettings::load(ini, env);
        QCOMPARE(defaults.serviceUrl, QStringLiteral("https://api.mirelo.example"));
        QCOMPARE(defaults.apiBaseUrl(), QStringLiteral("https://api.mirelo.example/api/v2"));
        {
            // The scope matters: QSettings writes its changes when it is destroyed, so the file is
            // complete before it is loaded below.
            QSettings file(ini, QSettings::IniFormat);
            file.setValue("service/url", "http://10.0.0.2:8080/");
            file.setValue("service/ws_host", "ws://10.0.0.2:8081");
        }
        // The WebSocket host is set in both places with different values, and the environment has
        // to win. The service URL is only in the file, and its trailing slash is dropped before
        // /api/v2 is added.
        env.insert("MIRELO_WS_HOST", "ws://127.0.0.1:9");
        const AppSettings read = AppSettings::load(ini, env);
        QCOMPARE(read.apiBaseUrl(), QStringLiteral("http://10.0.0.2:8080/api/v2"));
        QCOMPARE(read.wsHost, QStringLiteral("ws://127.0.0.1:9"));
        QCOMPARE(read.webHost, defaults.webHost);

        // A client built without a base URL addresses the configured service.
        qputenv("MIRELO_SERVICE_URL", service.baseUrl().toString().toUtf8());
        AppSettings::reload();
        service.route("GET", "/api/v2/ping", Response::envelope(true));
        QVERIFY(run(HttpClient().get("/ping")).value);
        // Unset and reloaded so that later tests do not inherit this address.
        qunsetenv("MIRELO_SERVICE_URL");
        AppSettings::reload();
    }

    void deviceTexts()
    {
        QCOMPARE(DeviceInfoUtil::localeLanguage("en_US"), QStringLiteral("en"));
        QCOMPARE(DeviceInfoUtil::localeLanguage("zh"), QStringLiteral("zh"));
        // The language is the part before the underscore. Here that part is empty, and an empty
        // language falls back to zh just as an empty locale does.
        QCOMPARE(DeviceInfoUtil::localeLanguage("_CN"), QStringLiteral("zh"));
        QCOMPARE(DeviceInfoUtil::localeLanguage(""), QStringLiteral("zh"));
        QCOMPARE(DeviceInfoUtil::deviceText("windows", "windows", "10.0.19045"), QStringLiteral("windows|windows|10.0.19045"));
        // Spaces inside a part become underscores, while the parts themselves are joined by a bar.
        QCOMPARE(DeviceInfoUtil::deviceText("HarmonyOS", "Mate 60 Pro", "4.0"), QStringLiteral("HarmonyOS|Mate_60_Pro|4.0"));
    }

    // A parameter can never walk to another endpoint: it stays one segment.
    void encodedPathParameter()
    {
        service.route("GET", "/api/v2/avatar/*/info", Response::envelope(QJsonObject{{"ok", true}}));
        // These two routes are traps: if the parameter climbed out of /avatar, one of them would
        // answer and its count would no longer be zero.
        service.route("GET", "/api/v2/auth/user/cancel/info", Response::envelope(QJsonValue()));
        service.route("GET", "/api/v2/auth/user/cancel", Response::envelope(QJsonValue()));
        HttpClient client(apiBase(service));

        auto out = run(client.get("/avatar/" + pathSegment(QStringLiteral("../../auth/user/cancel")) + "/info"));
        QVERIFY(out.value);
        QCOMPARE(out.value->data.toObject().value("data").toObject().value("ok"), QJsonValue(true));
        QCOMPARE(service.count("GET", "/api/v2/auth/user/cancel"), 0);
        QCOMPARE(service.count("GET", "/api/v2/auth/user/cancel/info"), 0);
        // path is the decoded form and looks as if it climbed; rawPath below shows that the
        // slashes were sent as %2F and so stayed within one segment.
        QCOMPARE(service.requests().constLast().path, QStringLiteral("/api/v2/avatar/../../auth/user/cancel/info"));
        QVERIFY(service.requests().constLast().rawPath.contains("..%2F..%2Fauth%2Fuser%2Fcancel"));

        // A bare dot segment cannot be encoded away; it is refused before anything is sent.
        const int before = service.requests().size();
        // Dots are unreserved characters in a URL, so percent-encoding offers no lasting
        // protection for "..". The request fails as a Business error and the log does not grow.
        out = run(client.get("/avatar/" + pathSegment(QStringLiteral("..")) + "/info"));
        QCOMPARE(out.appError().kind(), AppException::Kind::Business);
        QCOMPARE(service.requests().size(), before);

        // Nor can an empty one: the "//" collapse would send it to another route.
        service.route("POST", "/api/v2/ai/session/page-list", Response::envelope(QJsonObject{}));
        // With an empty segment the path reads "//ai/session/page-list", which would collapse to
        // the route registered above and be answered by it.
        out = run(client.post("/" + pathSegment(QString()) + "/ai/session/page-list"));
        QCOMPARE(out.appError().kind(), AppException::Kind::Business);
        QVERIFY2(out.appError().message().contains(QStringLiteral("empty path parameter")), qPrintable(out.appError().message()));
        // The same check must hold for a full URL, where the empty parameter sits in the middle of
        // the path.
        out = run(client.get(service.baseUrl().toString() + "/api/v2/avatar/" + pathSegment(QString()) + "/info"));
        QCOMPARE(out.appError().kind(), AppException::Kind::Business);
        QCOMPARE(service.requests().size(), before);
    }

    // Redirects are followed by the transport: methods change as browsers change them,
    // a loop ends, and what answered is known.
    void redirects()
    {
        auto redirect = [](int status, const QByteArray &location) {
            Response r;
            r.status = status;
            r.header("Location", location);
            return r;
        };
        service.route("POST", "/api/v2/r/keep", redirect(307, "/api/v2/target"));
        // A relative location is resolved against the address that answered: ../target from
        // /api/v2/r/found gives /api/v2/target.
        service.route("POST", "/api/v2/r/found", redirect(302, "../target"));
        service.route("GET", "/api/v2/r/loop", redirect(302, "/api/v2/r/loop"));
        service.route("POST", "/api/v2/target", [](const Request &r) { return Response::json(QJsonObject{{"method", "POST"}, {"body", QString::fromUtf8(r.body)}}); });
        service.route("GET", "/api/v2/target", Response::json(QJsonObject{{"method", "GET"}}));
        HttpClient client(apiBase(service));

        // A 307 repeats the method with its body, so the target echoes the JSON that was posted.
        auto kept = run(client.post("/r/keep", {.data = QJsonObject{{"a", 1}}}));
        QVERIFY(kept.value);
        QCOMPARE(kept.value->data.toObject().value("body").toString(), QStringLiteral("{\"a\":1}"));
        // The response's url is the address that finally answered, while its request still names
        // the path first asked for.
        QCOMPARE(kept.value->url, QUrl(apiBase(service) + "/target"));
        QCOMPARE(kept.value->request.path, QStringLiteral("/r/keep"));

        auto found = run(client.post("/r/found", {.data = QJsonObject{{"a", 1}}}));
        QVERIFY(found.value);
        QCOMPARE(found.value->data.toObject().value("method").toString(), QStringLiteral("GET"));
        // The 302 turned the POST into a GET without a body, so the content type that described
        // the body must be gone too.
        QVERIFY(service.lastRequest("GET", "/api/v2/target")->header("content-type").isEmpty());

        const int before = service.count("GET", "/api/v2/r/loop");
        auto loop = run(client.get("/r/loop"));
        QCOMPARE(loop.appError().kind(), AppException::Kind::Network);
        // The first request plus 20 followed redirects make 21; the next redirect ends the chain
        // with a Network error.
        QCOMPARE(service.count("GET", "/api/v2/r/loop") - before, 21);
    }

    void answerDecoding()
    {
        service.route("GET", "/api/v2/html", Response::text("<html>maintenance</html>", 200, "text/html"));
        service.route("GET", "/api/v2/scalar", Response::text("\"abc\"", 200, "application/json"));
        service.route("GET", "/api/v2/coded", Response::json(QJsonObject{{"code", 500}, {"msg", "boom"}}));
        service.route("GET", "/api/v2/broken", Response::text("{\"code\":", 200, "application/json; charset=utf-8"));
        HttpClient client(apiBase(service));

        QCOMPARE(run(client.get("/html")).value->data, QJsonValue("<html>maintenance</html>"));
        QCOMPARE(run(client.get("/scalar")).value->data, QJsonValue("abc"));
        // An accepted status is never an error here, whatever the body's code.
        QCOMPARE(run(client.get("/coded")).value->data.toObject().value("code"), QJsonValue(500));
        // A body that is announced as JSON but cannot be parsed fails with the general network
        // message, although the status was 200.
        QCOMPARE(run(client.get("/broken")).appError().message(), QStringLiteral("网络错误，请稍后重试"));

        // Long answers are decoded aside, to the same value and the same failure.
        QJsonArray rows;
        for (int i = 0; i < 20000; ++i)
            rows.append(QJsonObject{{"i", i}, {"text", QStringLiteral("第%1行").arg(i)}});
        const QByteArray long_ = QJsonDocument(QJsonObject{{"code", 0}, {"data", rows}}).toJson(QJsonDocument::Compact);
        // Guards the sample itself: if the rows were made fewer or shorter, the checks below could
        // pass without exercising a long answer.
        QVERIFY(long_.size() > 256 * 1024);
        service.route("GET", "/api/v2/long", Response::text(long_, 200, "application/json"));
        // Dropping the last byte removes only the outer closing brace, so the fault appears at the
        // very end of an otherwise valid body.
        service.route("GET", "/api/v2/long-broken", Response::text(long_.chopped(1), 200, "application/json"));
        // Compared with Qt's own parse of the same bytes, so decoding aside must neither lose nor
        // reorder rows.
        QCOMPARE(run(client.get("/long")).value->data, QJsonValue(QJsonDocument::fromJson(long_).object()));
        QCOMPARE(run(client.get("/long-broken")).appError().message(), QStringLiteral("网络错误，请稍后重试"));
        // A list of white space alone reads as nothing at any length.
        const QByteArray tabs(1024 * 1024, '\t');
        // Two elements made of nothing but tabs: no valid JSON, yet without a single stray
        // character for a decoder to trip over.
        service.route("GET", "/api/v2/long-empty", Response::text("[" + tabs + "," + tabs + "]", 200, "application/json"));
        QCOMPARE(run(client.get("/long-empty")).appError().message(), QStringLiteral("网络错误，请稍后重试"));

        // Per-request options win over the client's: raw bytes, an extra header.
        auto out = run(client.get("/html", {.options = {.headers = {{"X-Language", "en"}}, .responseType = ResponseType::Bytes}}));
        QCOMPARE(out.value->bytes, QByteArray("<html>maintenance</html>"));
        QVERIFY(out.value->data.isNull());
        QCOMPARE(service.lastRequest("GET", "/api/v2/html")->header("x-language"), DeviceInfoUtil::getAppLocale().toUtf8());
        QCOMPARE(out.value->request.header("x-language"), DeviceInfoUtil::getAppLocale().toUtf8());
    }

    void serviceAddressing()
    {
        HttpRequest request;
        request.baseUrl = QStringLiteral("http://h:1/api/v2");
        // A relative path belongs to the service. A full URL does only when scheme, host and port
        // match and the base path ends at a segment border, so /api/v2/files counts and /api/v2x
        // does not.
        const QList<QPair<QString, bool>> cases = {
            {"/user/info", true},
            {"http://h:1/api/v2/files/a.pdf", true},
            {"http://h:1/api/v2x/a", false},
            {"http://h:1/static/a", false},
            {"https://h:1/api/v2/a", false},
            {"http://cdn.example/api/v2/a", false},
        };
        for (const auto &[path, forService] : cases) {
            request.path = path;
            QVERIFY2(request.isForService() == forService, qPrintable(path));
        }
    }

    void statusMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // Each row pairs a status and body with the text the caller should see. A text in the body
        // beats the status text, with message before msg; a null member is passed over, and a body
        // that is not an object has no members to offer.
        QTest::newRow("404 no body") << 404 << QByteArray() << "请求的资源不存在";
        QTest::newRow("418 no body") << 418 << QByteArray() << "请求失败 (状态码: 418)";
        QTest::newRow("401 no body") << 401 << QByteArray() << "未授权，请登录后再试";
        QTest::newRow("400") << 400 << QByteArray("{}") << "请求参数错误";
        QTest::newRow("403") << 403 << QByteArray() << "没有权限访问该资源";
        QTest::newRow("502") << 502 << QByteArray() << "服务器网关错误，后端服务不可用";
        QTest::newRow("503 html") << 503 << QByteArray("<html>down</html>") << "服务器暂时不可用，请稍后重试";
        QTest::newRow("504") << 504 << QByteArray() << "网关超时，请检查网络连接";
        QTest::newRow("message first") << 500 << QByteArray(R"({"message":"m","msg":"n"})") << "m";
        QTest::newRow("error") << 500 << QByteArray(R"({"error":"e"})") << "e";
        QTest::newRow("null message") << 500 << QByteArray(R"({"message":null,"msg":"n"})") << "n";
        QTest::newRow("all null") << 500 << QByteArray(R"({"message":null})") << "服务器内部错误";
        QTest::newRow("array body") << 500 << QByteArray(R"(["message"])") << "服务器内部错误";
    }
    void statusMessages()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // The content type follows the first character of the body, so the HTML and empty rows are
        // not decoded as JSON.
        const bool json = body.startsWith('{') || body.startsWith('[');
        service.route("GET", "/api/v2/fail", Response::text(body, status, json ? "application/json" : "text/html"));
        HttpClient client(apiBase(service));
        const auto out = run(client.get("/fail"));
        const AppException error = out.appError();
        QCOMPARE(error.kind(), AppException::Kind::Api);
        QCOMPARE(error.statusCode(), qint64(status));
        QCOMPARE(error.message(), message);
    }

    // A message member that is not a text makes the mapping itself fail.
    void nonTextErrorMessage()
    {
        service.route("GET", "/api/v2/fail", Response::json(QJsonObject{{"message", 5}}, 500));
        HttpClient client(apiBase(service));
        const auto out = run(client.get("/fail"));
        // The error is rethrown directly because it is a JsonTypeError here and not an
        // AppException.
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, std::rethrow_exception(out.error));
    }

    void errorHandlerKinds()
    {
        // Builds what the transport would throw for an answer with an unaccepted status: a
        // BadResponse error that carries the response, wrapped in an exception_ptr as the handler
        // takes it.
        auto bad = [](int status, QJsonValue body) {
            TransportError error(TransportError::Kind::BadResponse, "bad");
            auto response = std::make_shared<HttpResponse>();
            response->statusCode = status;
            response->data = body;
            error.response = response;
            return std::make_exception_ptr(error);
        };
        using K = AppException::Kind;
        struct Case {
            const char *name;
            std::exception_ptr error;
            K kind;
            qint64 status;
            QString message;
        };
        // The handler's mapping differs from the one in statusMessages: 401 is Auth here and Api
        // there, and a null message becomes the word null instead of being skipped. 404 and 502
        // ignore the body's text, while 400, 409 and 422 use message, then error, then the whole
        // body as JSON. An AppException comes back unchanged.
        const QList<Case> cases = {
            {"401", bad(401, {}), K::Auth, 0, "未授权，请重新登录"},
            {"403", bad(403, {}), K::Permission, 0, "没有权限访问该资源"},
            {"404 keeps its own text", bad(404, QJsonObject{{"message", "gone"}}), K::Api, 404, "请求的资源不存在"},
            {"400 null message", bad(400, QJsonObject{{"message", QJsonValue::Null}}), K::Api, 400, "null"},
            {"422 error member", bad(422, QJsonObject{{"error", "e"}}), K::Api, 422, "e"},
            {"409 whole body", bad(409, QJsonObject{{"code", 1}}), K::Api, 409, "{\"code\":1}"},
            {"400 no body", bad(400, {}), K::Api, 400, "请求失败"},
            {"502", bad(502, QJsonObject{{"message", "x"}}), K::Api, 502, "服务器错误"},
            {"connect", std::make_exception_ptr(TransportError(TransportError::Kind::ConnectTimeout, "t")), K::Network, 0, "连接超时，请检查网络"},
            {"send", std::make_exception_ptr(TransportError(TransportError::Kind::SendTimeout, "t")), K::Network, 0, "请求发送超时，请重试"},
            {"receive", std::make_exception_ptr(TransportError(TransportError::Kind::ReceiveTimeout, "t")), K::Network, 0, "响应接收超时，请重试"},
            {"connection", std::make_exception_ptr(TransportError(TransportError::Kind::ConnectionError, "refused")), K::Network, 0, "请求出错: refused"},
            {"socket", std::make_exception_ptr(TransportError(TransportError::Kind::Unknown, "reset", true)), K::Network, 0, "网络连接失败，请检查网络"},
            {"unknown", std::make_exception_ptr(TransportError(TransportError::Kind::Unknown, "odd")), K::Network, 0, "网络错误: odd"},
            {"cancel", std::make_exception_ptr(TransportError(TransportError::Kind::Cancel, "")), K::Cancel, 0, "请求已取消"},
            {"format", std::make_exception_ptr(FormatError("bad json")), K::Parse, 0, "数据解析失败"},
            {"other", std::make_exception_ptr(std::runtime_error("boom")), K::Business, 0, "未知错误: boom"},
            {"app error unchanged", std::make_exception_ptr(NetworkException("网络超时，请检查网络连接")), K::Network, 0, "网络超时，请检查网络连接"},
        };
        for (const Case &c : cases) {
            const AppException e = ErrorHandler::handle(c.error);
            QVERIFY2(e.kind() == c.kind, c.name);
            QVERIFY2(e.message() == c.message, qPrintable(QString::fromLatin1(c.name) + ": " + e.message()));
            // The status is compared only for Api errors; the 0 in the other rows is a filler and
            // is not checked.
            if (c.kind == K::Api)
                QVERIFY2(e.statusCode() == c.status, c.name);
        }
    }

    void receiveTimeoutOnEachClient()
    {
        service.route("GET", "/api/v2/slow", [](const Request &) {
            Response r;
            r.stall = true;
            return r;
        });
        service.route("GET", "/api/v2/stream/stall", [](const Request &) {
            Response r;
            r.stall = true;
            return r;
        });
        // Sends one complete event and then goes silent, so the time-out strikes after the stream
        // has been handed over.
        service.route("GET", "/api/v2/stream/half", [](const Request &) {
            Response r = Response::eventStream({{"data: a\n\n"}});
            r.stall = true;
            return r;
        });
        HttpClient client(apiBase(service));
        // JSON and stream requests have separate options, so the time-out is shortened on both;
        // changing one alone would leave the other at its own value.
        client.jsonOptions().receiveTimeout = 150ms;
        client.streamOptions().receiveTimeout = 150ms;

        QCOMPARE(run(client.get("/slow")).appError().message(), QStringLiteral("网络超时，请检查网络连接"));
        QCOMPARE(run(client.getStream("/stream/stall")).appError().message(), QStringLiteral("网络超时，请检查网络连接"));

        // Between two pieces of a running stream.
        auto out = run(client.getStream("/stream/half"));
        QVERIFY(out.value && out.value->stream);
        // The spies are attached before start(), so neither the first piece nor the error can slip
        // past them.
        QSignalSpy chunks(out.value->stream.get(), &ResponseStream::chunk);
        QSignalSpy errors(out.value->stream.get(), &ResponseStream::error);
        out.value->stream->start();
        QTRY_COMPARE(errors.size(), 1);  // it may be in before the start
        // The piece that arrived before the silence is still delivered; the time-out does not
        // discard it.
        QCOMPARE(chunks.size(), 1);
        QCOMPARE(errors.first().first().value<AppException>().message(), QStringLiteral("网络超时，请检查网络连接"));
    }

    // Answers that keep the receive time-out (400 ms) alive: one that moves less than 1 KiB
    // in a whole time-out ends with the time-out error, while a slow line that keeps up
    // arrives however long it takes, a file body as well as a text.
    void trickledAnswersEndSlowLinesArrive_data()
    {
        QTest::addColumn<int>("pieces");  // 0: endless
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<int>("pieceDelayMs");
        QTest::addColumn<bool>("bytes");  // a file body
        QTest::addColumn<bool>("timesOut");
        // A byte every 100 ms restarts a plain idle timer of 400 ms for ever. It brings only about
        // 4 bytes per time-out, far below 1 KiB, so the request must end all the same.
        QTest::newRow("a byte every 100 ms, endless") << 0 << 1 << 100 << false << true;
        QTest::newRow("a file body, a byte every 100 ms, endless") << 0 << 1 << 100 << true << true;
        // This body would end by itself after 2 s, but it is just as slow and times out before
        // that.
        QTest::newRow("20 bytes over 2 s") << 20 << 1 << 100 << false << true;
        // Fewer than 1 KiB in total, yet complete before the first 400 ms have passed, so the
        // minimum rate is never applied.
        QTest::newRow("3 bytes over 100 ms") << 3 << 1 << 50 << false << false;
        // 2048 bytes every 100 ms are about 8 KiB per time-out. The whole takes 2.4 s, six times
        // the time-out, and must arrive: 24 * 2048 = 49152 bytes.
        QTest::newRow("48 KiB over 2.4 s") << 24 << 2048 << 100 << false << false;
        QTest::newRow("a file body, 48 KiB over 2.4 s") << 24 << 2048 << 100 << true << false;
    }
    void trickledAnswersEndSlowLinesArrive()
    {
        QFETCH(int, pieces);
        QFETCH(int, pieceBytes);
        QFETCH(int, pieceDelayMs);
        QFETCH(bool, bytes);
        QFETCH(bool, timesOut);
        Response trickle = Response::text({}, 200, "text/plain");
        // Zero pieces stands for an endless body, which the service is told with -1; otherwise the
        // length is pieces times piece size.
        trickle.fillBytes = pieces == 0 ? -1 : qint64(pieces) * pieceBytes;
        trickle.fillPieceBytes = pieceBytes;
        trickle.fillDelayMs = pieceDelayMs;
        service.route("GET", "/api/v2/trickle", trickle);
        HttpClient client(apiBase(service));
        client.jsonOptions().receiveTimeout = 400ms;
        client.jsonOptions().sendTimeout = 0ms;

        RequestOptions options;
        if (bytes)
            options.responseType = ResponseType::Bytes;
        const auto out = run(client.get("/trickle", {.options = options}));
        if (timesOut) {
            QCOMPARE(out.appError().message(), QStringLiteral("网络超时，请检查网络连接"));
            return;
        }
        QVERIFY(!out.error);
        // Where the body lands depends on the response type: in bytes for a file body, in data as
        // a string for a text.
        const qsizetype size = bytes ? out.value->bytes.size() : out.value->data.toString().size();
        QCOMPARE(size, qsizetype(pieces) * pieceBytes);
    }

    void cancellation()
    {
        service.route("GET", "/api/v2/slow", [](const Request &) {
            Response r;
            r.stall = true;
            return r;
        });
        HttpClient client(apiBase(service));
        CancelToken token;
        // The timer cancels its own copy of the token, and the request holding another copy must
        // notice. The route stalls, so nothing but the cancel can end the request.
        QTimer::singleShot(50, [token]() mutable { token.cancel(); });
        auto out = run(client.get("/slow", {.cancelToken = token}));
        QCOMPARE(out.appError().kind(), AppException::Kind::Cancel);
        QCOMPARE(out.appError().message(), QStringLiteral("请求已取消"));

        // A cancelled token never reaches the service again.
        service.clearLog();
        // Reuses the token that is already cancelled; the empty log shows that the request ended
        // before it was sent.
        out = run(client.get("/slow", {.cancelToken = token}));
        QCOMPARE(out.appError().kind(), AppException::Kind::Cancel);
        QCOMPARE(service.requests().size(), 0);
    }

    void streamChunksArriveBeforeTheEnd()
    {
        service.route("POST", "/api/v2/abc/saa/chat/dialogue", Response::liveEventStream("talk"));
        HttpClient client(apiBase(service));
        // Returns as soon as the stream is open, although the service has not yet sent any of the
        // body.
        auto out = run(client.postStream("/abc/saa/chat/dialogue", QJsonObject{{"question", "hi"}}));
        QVERIFY(out.value && out.value->stream);
        const Request seen = *service.lastRequest("POST", "/api/v2/abc/saa/chat/dialogue");
        QCOMPARE(seen.header("accept"), QByteArray("text/event-stream"));
        QCOMPARE(seen.header("cache-control"), QByteArray("no-cache"));
        QCOMPARE(seen.json().toObject().value("question"), QJsonValue("hi"));

        ResponseStream *stream = out.value->stream.get();
        QByteArray received;
        connect(stream, &ResponseStream::chunk, this, [&](const QByteArray &d) { received += d; });
        QSignalSpy done(stream, &ResponseStream::done);
        stream->start();
        // Half an event, broken off inside a word. It has to arrive as it is, which shows that the
        // stream passes pieces on without waiting for a complete event.
        service.pushLive("talk", "data: {\"t\":\"he");
        QTRY_COMPARE(received, QByteArray("data: {\"t\":\"he"));
        QCOMPARE(done.size(), 0);
        // The rest is added to what was received, so the final text holds if the network cuts the
        // pieces differently.
        service.pushLive("talk", "llo\"}\n\n");
        service.endLive("talk");
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(received, QByteArray("data: {\"t\":\"hello\"}\n\n"));
    }

    void streamFailures()
    {
        service.route("GET", "/api/v2/stream/cut", Response::liveEventStream("cut"));
        service.route("GET", "/api/v2/stream/refused", Response::json(QJsonObject{{"message", "busy"}}, 503));
        HttpClient client(apiBase(service));

        // A refusal is known from the status, so it comes as an error of run() and no stream is
        // handed out.
        auto refused = run(client.getStream("/stream/refused"));
        QCOMPARE(refused.appError().kind(), AppException::Kind::Api);
        QCOMPARE(refused.appError().statusCode(), 503);

        auto out = run(client.getStream("/stream/cut"));
        QVERIFY(out.value);
        QSignalSpy errors(out.value->stream.get(), &ResponseStream::error);
        QSignalSpy done(out.value->stream.get(), &ResponseStream::done);
        out.value->stream->start();
        service.pushLive("cut", "data: 1\n\n");
        // The connection breaks after run() has already succeeded, so the failure can only come
        // through the error signal. done must stay silent, or a cut answer would pass for a whole
        // one.
        service.abortLive("cut");
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().value<AppException>().message(), QStringLiteral("网络错误，请稍后重试"));
        QCOMPARE(done.size(), 0);
    }

    void multipartUpload()
    {
        service.route("POST", "/api/v2/upload", Response::envelope("https://cdn/x.png"));
        QTemporaryDir dir;
        const QString path = dir.filePath("photo one.png");
        // Every seventh byte is changed below, so the content is not one repeated letter and
        // misplaced or repeated blocks are more likely to show in the comparison.
        QByteArray content(300 * 1024, 'x');
        for (int i = 0; i < content.size(); i += 7)
            content[i] = char(i);
        {
            // The inner scope closes the file, so all its bytes are written out before the upload
            // opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        HttpClient client(apiBase(service));
        QList<QPair<qint64, qint64>> progress;
        MultipartForm form;
        form.fields = {{"folderId", "7"}};
        form.files = {{"file", path}};
        auto out = run(client.post("/upload", {.data = form, .onSendProgress = [&](qint64 sent, qint64 total) {
                                                   progress.append({sent, total});
                                               }}));
        QVERIFY(out.value);
        const Request seen = *service.lastRequest("POST", "/api/v2/upload");
        // One part for the field and one for the file, with the field first.
        QCOMPARE(seen.parts.size(), 2);
        QCOMPARE(seen.parts[0].name, QByteArray("folderId"));
        QCOMPARE(seen.parts[0].data, QByteArray("7"));
        QCOMPARE(seen.parts[1].name, QByteArray("file"));
        QCOMPARE(seen.parts[1].fileName, QByteArray("photo one.png"));
        QCOMPARE(seen.parts[1].contentType, QByteArray("application/octet-stream"));
        QVERIFY(seen.parts[1].data == content);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().first, progress.last().second);
        // The total counts the whole multipart body, with its boundaries, part headers and the
        // field, so it is larger than the 307200 bytes of the file.
        QVERIFY(progress.last().second > content.size());

        // Only the file's own name leaves the machine, whichever separator the path used.
        QCOMPARE(MultipartForm::partFileName("C:\\Users\\me\\a.png"), QStringLiteral("a.png"));
        QCOMPARE(MultipartForm::partFileName("/home/me/b.png"), QStringLiteral("b.png"));
        QCOMPARE(MultipartForm::partFileName("c.png"), QStringLiteral("c.png"));

        // An unreadable file: nothing is sent.
        service.clearLog();
        // The form is reused with its field intact; one file that cannot be opened stops the whole
        // request.
        form.files = {{"file", dir.filePath("missing.png")}};
        out = run(client.post("/upload", {.data = form}));
        QCOMPARE(out.appError().kind(), AppException::Kind::Business);
        QVERIFY(out.appError().message().startsWith("未知错误: "));
        QCOMPARE(service.requests().size(), 0);
    }

    // A file cut short while it goes up (a sync client rewriting it) ends the upload with
    // a clear error. Run in a child process: a crash there fails this test, not the run.
    void shrinkingUploadEndsWithAnError()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--shrinking-upload")});
        // Longer than the 30 seconds the child allows its own upload, so a stuck upload is
        // normally reported by the child and not by this wait.
        QVERIFY(child.waitForFinished(60000));
        const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        // Checked first, because after a crash the output is missing and its standard error is the
        // useful message.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit,
                 qPrintable(QStringLiteral("the upload crashed: ") + child.readAllStandardError().right(2000)));
        QCOMPARE(said, QStringLiteral("文件在上传时被修改"));
        QCOMPARE(child.exitCode(), 0);
    }

    void downloadWithProgress()
    {
        QByteArray content;
        QList<Chunk> chunks;
        for (int i = 0; i < 4; ++i) {
            const QByteArray piece(64 * 1024, char('a' + i));
            content += piece;
            chunks.append({piece, 10});
        }
        Response file;
        file.chunks = chunks;
        file.header("Content-Type", "application/octet-stream");
        service.route("GET", "/files/doc.pdf", file);
        QTemporaryDir dir;
        HttpClient client(apiBase(service));

        qint64 lastReceived = 0;
        // The folder sub does not exist yet, so the download has to create it.
        const QString target = dir.filePath("sub/doc.pdf");
        auto out = run(client.download(service.baseUrl().toString() + "/files/doc.pdf", target,
                                       {.onReceiveProgress = [&](qint64 received, qint64) { lastReceived = received; }}));
        QVERIFY(out.value);
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll() == content);
        // Four pieces of 64 KiB: the last progress report must reach all 262144 bytes.
        QCOMPARE(lastReceived, content.size());

        // A refused download leaves no file behind.
        const QString missing = dir.filePath("missing.pdf");
        // No route is registered for this name, so the service answers 404.
        out = run(client.download(service.baseUrl().toString() + "/files/none.pdf", missing));
        QCOMPARE(out.appError().statusCode(), 404);
        QVERIFY(!QFile::exists(missing));

        // A full disk: a body that fits the write buffer fails only when flushed, and the
        // download fails with it instead of putting a cut-off file in place.
        Response small = Response::text(QByteArray(12288, 'z'));
        service.route("GET", "/files/small.txt", small);
        const QString cut = dir.filePath("small.txt");
        {
            // The body has 12288 bytes and the limit is 8192, so the file cannot be written in
            // full. The limit ends with this scope, before the checks.
            testsupport::FileSizeLimit full(8192);
            QVERIFY(full.active());
            out = run(client.download(service.baseUrl().toString() + "/files/small.txt", cut));
        }
        QVERIFY(!out.value);
        QVERIFY(!QFile::exists(cut));
    }

    void interceptorChainRetries()
    {
        service.route("GET", "/api/v2/me", [](const Request &request) {
            // The token alone decides the answer: the first call gets a body code of 401, and only
            // the repeated one with the new token gets the name.
            if (request.header("authorization") == "Bearer new")
                return Response::envelope(QJsonObject{{"name", "n"}});
            return Response::envelope(QJsonValue(), 401, "expired");
        });
        auto auth = std::make_shared<RetryingAuth>();
        // The factory is static and is used while a client is built. It is cleared right after the
        // constructor, so this client keeps its interceptor and later clients do not get it.
        HttpClient::setAuthInterceptorFactory([auth]() { return auth; });
        HttpClient client(apiBase(service));
        HttpClient::setAuthInterceptorFactory({});

        auto out = run(client.get("/me"));
        QVERIFY(out.value);
        QCOMPARE(out.value->data.toObject().value("code"), QJsonValue(0));
        // Two requests for one call: the caller sees only the second answer, with code 0.
        QCOMPARE(service.count("GET", "/api/v2/me"), 2);
        QCOMPARE(auth->deviceSeenFirst, DeviceInfoUtil::getDeviceInfo().toUtf8());
        const QList<Request> seen = service.requests("GET", "/api/v2/me");
        QCOMPARE(seen[0].header("authorization"), QByteArray("Bearer old"));
        // The retry skipped the interceptor chain, so this header can only come from the copied
        // request.
        QCOMPARE(seen[1].header("x-app-version"), QByteArray("1.0.0"));
    }

    void jsonReadingIsStrictAboutKind()
    {
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; read through
        // a double it would become 9007199254740992. The maximum of qint64 tests the other end of
        // the range.
        const QJsonObject o = QJsonDocument::fromJson(
            R"({"id":9007199254740993,"max":9223372036854775807,"sid":"9007199254740993",)"
            R"("real":1.5,"text":"x","nil":null,"list":[{"a":1},2]})").object();
        QCOMPARE(json::optInt(o, u"id"), std::optional<qint64>(9007199254740993LL));
        QCOMPARE(json::optInt(o, u"max"), std::optional<qint64>(std::numeric_limits<qint64>::max()));
        // An id may also come as a string of digits; optId reads it to the same number.
        QCOMPARE(json::optId(o, u"sid"), std::optional<qint64>(9007199254740993LL));
        // A null member and an absent one both read as no value, while a member of the wrong kind
        // throws, as the next checks show.
        QCOMPARE(json::optInt(o, u"nil"), std::nullopt);
        QCOMPARE(json::optInt(o, u"absent"), std::nullopt);
        // 1.5 is rejected and not cut to 1.
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, json::optInt(o, u"real"));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, json::optInt(o, u"text"));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, json::optString(o, u"id"));
        // The first element is an object and the second is the number 2; one wrong element fails
        // the whole list instead of being left out.
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, json::optList<QJsonObject>(o, u"list", json::asObject));
        // A whole number is accepted where a double is wanted. Only its presence is checked, since
        // a double cannot hold this value exactly.
        QCOMPARE(json::optDouble(o, u"id").has_value(), true);

        // Written back, the id keeps every digit.
        const QByteArray written = QJsonDocument(QJsonObject{{"id", *json::optInt(o, u"id")}}).toJson(QJsonDocument::Compact);
        QCOMPARE(written, QByteArray(R"({"id":9007199254740993})"));
    }
};

// The child of shrinkingUploadEndsWithAnError: a 96 MB file cut to 1 MB once the upload
// has begun. Prints the error the upload ended with; exits 0 when it ended with one.
int runShrinkingUpload()
{
    FakeService service;
    if (!service.start())
        return 2;
    service.route("POST", "/api/v2/upload", Response::envelope("https://cdn/x.pdf"));
    QTemporaryDir dir;
    QFile file(dir.filePath("invoice.pdf"));
    // The file stays open for writing during the upload, because the progress callback shortens it
    // through this same object.
    if (!file.open(QIODevice::ReadWrite) || !file.resize(96LL << 20))
        return 2;
    bool cut = false;
    MultipartForm form;
    form.files = {{"file", file.fileName()}};
    auto out = run(HttpClient(apiBase(service)).post("/upload", {.data = form, .onSendProgress = [&](qint64 sent, qint64) {
                                                                     // Waits until bytes have gone out, so the file
                                                                     // shrinks in the middle of the upload. cut takes the
                                                                     // result of resize(), so a failed attempt is
                                                                     // repeated at the next report and a successful one
                                                                     // is not.
                                                                     if (sent > 0 && !cut)
                                                                         cut = file.resize(1 << 20);
                                                                 }}),
                   30000);
    // Exit code 1 covers an upload that was never cut, did not finish in time or succeeded; 2
    // above means that the set-up failed. Without the check of cut, an unrelated early error could
    // pass for the expected one.
    if (!cut || !out.done || out.value)
        return 1;
    // The parent compares this text, so nothing else may be printed to standard output.
    QTextStream(stdout) << out.appError().message() << Qt::endl;
    return 0;
}

int runHttpClientTest(int argc, char **argv)
{
    HttpClientTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "http_client_test.moc"
