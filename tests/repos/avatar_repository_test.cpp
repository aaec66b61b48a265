/*
 * Checks two avatar repositories against a local fake service: which request goes out, and how an
 * answer becomes data, a failure value or a stream. A test routes a path to a prepared answer with
 * answer(), runs the repository call to its end with run(), then compares the outcome and, through
 * last() or the request log, what the service received. Table-driven tests turn outcomes into
 * short texts such as "ok 2" or "fail 500 gone". The service lives as long as the test object,
 * while init() empties its routes and log and builds fresh repositories before a test function or
 * data row.
 */
#include "app/core/network/http_transport.h"
#include "app/core/services/sse/soul_forge_sse.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "tests/network/net_support.h"
#include "tests/repos/repos_tests.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace app;
using namespace nettest;
using repostest::describe;
using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;
using repostest::compact;

namespace {

// A request that never came gives a text no JSON body can equal, so the comparison fails with a
// readable message instead of reading an empty optional.
QString bodyOf(const std::optional<Request> &r) { return r ? compact(r->json().toObject()) : QStringLiteral("<no request>"); }

// Everything a byte stream delivers until it ends.
QByteArray drain(const ByteStream &stream)
{
    // Shared by value with the handlers, which stay connected to the stream and may still run
    // after this function has given up waiting.
    auto bytes = std::make_shared<QByteArray>();
    auto ended = std::make_shared<bool>(false);
    QObject::connect(stream.get(), &ResponseStream::chunk, [bytes](const QByteArray &d) { *bytes += d; });
    QObject::connect(stream.get(), &ResponseStream::done, [ended] { *ended = true; });
    QObject::connect(stream.get(), &ResponseStream::error, [ended](const AppException &) { *ended = true; });
    // Started only after the handlers are connected, so that no early chunk or end is missed.
    stream->start();
    if (!QTest::qWaitFor([&] { return *ended; }))
        qWarning("stream did not end");
    // After a timeout this is whatever had arrived so far. The caller's comparison then shows how
    // far the stream got.
    return *bytes;
}

// Four events, each closed by a blank line. The reader must turn them into start, title, question
// and end in this order.
const QByteArray kStep = "data: {\"type\":\"action\",\"content\":\"start\"}\n\n"
                         "data: {\"type\":\"title\",\"content\":\"书房\"}\n\n"
                         "data: {\"type\":\"question\",\"questionId\":1,\"content\":\"在意什么？\"}\n\n"
                         "data: {\"type\":\"action\",\"content\":\"end\"}\n\n";

}  // namespace

class AvatarRepositoryTest : public QObject {
    Q_OBJECT
private:
    FakeService service;
    std::unique_ptr<PersonalityUserAvatarRepositoryImpl> avatars;
    std::unique_ptr<PlatformAvatarRepositoryImpl> platform;

    // Paths in the tests are written without the "/api/v2" prefix, which is added here and in
    // last(). A "*" in a path stands for a varying part, such as an avatar code.
    void answer(const QByteArray &method, const char *path, const Response &response)
    {
        service.route(method, QStringLiteral("/api/v2") + QString::fromLatin1(path), response);
    }
    std::optional<Request> last(const QByteArray &method, const char *path) const
    {
        return service.lastRequest(method, QStringLiteral("/api/v2") + QString::fromLatin1(path));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(service.start()); }

    void init()
    {
        // Without this a route or logged request of an earlier test could satisfy last() or
        // requests() in the next one.
        service.clearRoutes();
        service.clearLog();
        // New for every run, because one of the tests calls dispose() on its repository, and that
        // must not reach into the tests after it.
        avatars = std::make_unique<PersonalityUserAvatarRepositoryImpl>(std::make_shared<HttpClient>(apiBase(service)));
        platform = std::make_unique<PlatformAvatarRepositoryImpl>(std::make_shared<HttpClient>(apiBase(service)));
    }

    // The handled style on the avatar list and the unread count: each failure path once.
    void handledAnswers_data()
    {
        // QFETCH finds these columns by name and type, so both must match the test function below.
        QTest::addColumn<QByteArray>("operation");
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("expected");
        const QJsonObject brief{{"id", "1"}, {"avatarCode", "AV1"}};
        // The number after "ok" is the size of the list, here the same record twice.
        QTest::newRow("list ok") << QByteArray("list") << Response::envelope(QJsonArray{brief, brief}) << "ok 2";
        QTest::newRow("list: data not an array") << QByteArray("list") << Response::envelope(brief) << "fail -1 数据解析失败: ";
        QTest::newRow("list: element not an object") << QByteArray("list") << Response::envelope(QJsonArray{brief, 1}) << "fail -1 数据解析失败: ";
        // The id is a number here and a text in the record above. One unreadable element fails the
        // whole list.
        QTest::newRow("list: wrong kind inside") << QByteArray("list") << Response::envelope(QJsonArray{QJsonObject{{"id", 1}}})
                                                 << "fail -1 数据解析失败: ";
        QTest::newRow("list: service code") << QByteArray("list") << Response::json(QJsonObject{{"code", 1001}, {"message", "m"}})
                                            << "fail 1001 m";
        QTest::newRow("list: no envelope") << QByteArray("list") << Response::json(QJsonArray{}) << "fail -1 响应格式错误";
        // The status 500 does not become the code: the handled calls report -1 for it.
        QTest::newRow("list: HTTP error") << QByteArray("list") << Response::json(QJsonObject{}, 500) << "fail -1 ";
        QTest::newRow("count ok") << QByteArray("count") << Response::envelope(7) << "ok 7";
        QTest::newRow("count: null data") << QByteArray("count") << Response::envelope(QJsonValue::Null) << "fail -1 缺失data数据";
        // A count must be a whole number, so 2.5 is refused rather than cut to 2.
        QTest::newRow("count: fraction") << QByteArray("count") << Response::envelope(2.5) << "fail -1 数据解析失败: ";
    }

    void handledAnswers()
    {
        QFETCH(QByteArray, operation);
        QFETCH(Response, response);
        QFETCH(QString, expected);
        QString got;
        if (operation == "list") {
            answer("GET", "/personality/user-avatar/list", response);
            auto out = run(avatars->listUserAvatars());
            got = describe(out);
            // The data is read only after "ok", since a failed result has none to give.
            if (got == QLatin1String("ok")) got += QLatin1Char(' ') + QString::number(out.value->data().size());
        } else {
            answer("GET", "/personality/conversation/unread-count", response);
            auto out = run(avatars->getTotalUnreadCount());
            got = describe(out);
            if (got == QLatin1String("ok")) got += QLatin1Char(' ') + QString::number(out.value->data());
        }
        // Only the start is compared, because the parser's own detail follows texts such as
        // "数据解析失败: ".
        QVERIFY2(got.startsWith(expected), qPrintable(got));
    }

    void requestsOnTheWire()
    {
        // The service sends createTime as the number 17, and the record must hold it as the text
        // "17".
        const QJsonObject detail{{"avatarCode", "a/b"}, {"createTime", 17}, {"isFavorited", true}};
        answer("GET", "/personality/user-avatar/get/*", Response::envelope(detail));
        auto got = run(avatars->getUserAvatar("a/b"));
        QVERIFY(got.value->isSuccess());
        QCOMPARE(got.value->data().createTime, std::optional<QString>("17"));
        // rawPath shows the path before decoding. The slash in "a/b" has to travel as %2F, or the
        // code would become two path segments.
        QCOMPARE(service.requests().constLast().rawPath, QByteArray("/api/v2/personality/user-avatar/get/a%2Fb"));

        answer("POST", "/personality/user-avatar/update-v2", Response::envelope(QJsonObject{{"avatarCode", "a1"}, {"name", ""}}));
        // Four fields are set but only two may be sent: suggestQuestions and reason stay out of
        // the body, while the empty name stays in it.
        UserAvatarUpdateV2Request save{.avatarCode = "a1", .name = "", .suggestQuestions = "q", .reason = "r"};
        QVERIFY(run(avatars->updateUserAvatarV2(save)).value->isSuccess());
        QCOMPARE(bodyOf(last("POST", "/personality/user-avatar/update-v2")), QStringLiteral(R"({"avatarCode":"a1","name":""})"));

        // The boolean answers are true on code 0, whatever the data.
        answer("POST", "/personality/conversation/delete", Response::envelope(false));
        QCOMPARE(run(avatars->deleteUserAvatarConversation(15)).value->data(), true);
        QCOMPARE(bodyOf(last("POST", "/personality/conversation/delete")), QStringLiteral(R"({"id":15})"));
        answer("POST", "/personality/conversation/clear-unread/*", Response::envelope(QJsonValue::Null));
        QCOMPARE(run(avatars->clearUnreadCount(15)).value->data(), true);
        // This call carries the id in the path and nothing in the body, unlike delete above, which
        // sends it as JSON.
        const Request clear = service.requests().constLast();
        QCOMPARE(clear.path, QStringLiteral("/api/v2/personality/conversation/clear-unread/15"));
        QVERIFY(clear.body.isEmpty());
        answer("POST", "/personality/user-avatar/conversation/pin", Response::envelope(QJsonValue::Null));
        QVERIFY(run(avatars->pinUserAvatarConversation({.groupId = "g1", .isPinned = false})).value->data());
        // A false flag is written out, not dropped as if it were unset, since it is what takes the
        // pin away.
        QCOMPARE(bodyOf(last("POST", "/personality/user-avatar/conversation/pin")), QStringLiteral(R"({"groupId":"g1","isPinned":false})"));

        const QJsonObject page{{"pages", 1}, {"total", 1}, {"current", 2}, {"size", 20},
                               {"records", QJsonArray{QJsonObject{{"id", 9}, {"isPinned", true}}}}};
        answer("POST", "/personality/conversation/page", Response::envelope(page));
        // Only the page number is given, so the size 20 in the body below is the request's
        // default, and the two unset filters go out as null.
        auto conversations = run(avatars->pageUserAvatarConversations({.currentPage = 2}));
        QCOMPARE(conversations.value->data().size, std::optional<qint64>(20));
        QCOMPARE(conversations.value->data().records->first().id, std::optional<qint64>(9));
        // QJsonObject keeps its keys sorted, which is why the expected bodies list them
        // alphabetically and not in the order they were set.
        QCOMPARE(bodyOf(last("POST", "/personality/conversation/page")),
                 QStringLiteral(R"({"avatarName":null,"conversationType":null,"currentPage":2,"pageSize":20})"));

        answer("GET", "/personality/user-avatar/query-by-order/*", Response::envelope(QJsonObject{{"avatarCode", "AV9"}}));
        // The space in "PO 1" must be sent as %20.
        QCOMPARE(run(avatars->queryByOrderNo("PO 1")).value->data().avatarCode, std::optional<QString>("AV9"));
        QCOMPARE(service.requests().constLast().rawPath, QByteArray("/api/v2/personality/user-avatar/query-by-order/PO%201"));
    }

    // The step stream goes to the step's own path, without the avatar code, and its bytes
    // feed the questionnaire reader unchanged.
    void soulForgeStreams()
    {
        // The first piece ends after 30 bytes, inside the key "content" of the first event (after
        // "conten"). The reader must join the two pieces before it can parse that event.
        answer("POST", "/personality/soul-forge/step3/generate/stream", Response::eventStream({{kStep.left(30)}, {kStep.mid(30), 5}}));
        SoulForgeStepRequest step{.currentStep = 3, .userIntent = "u", .avatarCode = "a", .step1ChoiceText = "c1",
                                  .step1CustomAnswer = "x1", .step2ChoiceText = "c2", .step2CustomAnswer = "x2"};
        auto out = run(avatars->generateSoulForgeStepStream(3, step));
        QVERIFY(out.value && out.value->isSuccess());
        SoulForgeSSEProcessor reader;
        QList<SoulForgeSSEEvent> events;
        bool done = false;
        // Connected before processStream(), so that the first events cannot pass unheard.
        connect(&reader, &SoulForgeSSEProcessor::event, this, [&](const SoulForgeSSEEvent &e) { events << e; });
        connect(&reader, &SoulForgeSSEProcessor::done, this, [&] { done = true; });
        // The repository hands over the stream unread; its bytes arrive while the wait below runs
        // the event loop.
        reader.processStream(out.value->data());
        QVERIFY(QTest::qWaitFor([&] { return done; }));
        QCOMPARE(events, (QList<SoulForgeSSEEvent>{SoulForgeSSEEvent::start(), SoulForgeSSEEvent::title("书房"),
                                                   SoulForgeSSEEvent::question("在意什么？", 1), SoulForgeSSEEvent::end()}));
        const auto sent = last("POST", "/personality/soul-forge/step3/generate/stream");
        QCOMPARE(bodyOf(sent), QStringLiteral(R"({"currentStep":3,"step1ChoiceText":"c1","step1CustomAnswer":"x1","step2ChoiceText":"c2","step2CustomAnswer":"x2","userIntent":"u"})"));
        // The request must ask for an event stream itself, as the caller passes no header.
        QCOMPARE(sent->header("accept"), QByteArray("text/event-stream"));

        // An error envelope with status 200 is the stream's content, not a failure.
        const QByteArray envelope = R"({"code":500,"msg":"busy"})";
        answer("POST", "/personality/soul-forge/chat/stream", Response::text(envelope, 200, "application/json"));
        // The empty avatarCode is set on purpose and must appear in the body as an empty text.
        auto chat = run(avatars->chatStream({.avatarCode = "", .message = "hi", .currentStep = 1}));
        QVERIFY(chat.value && chat.value->isSuccess());
        QCOMPARE(drain(chat.value->data()), envelope);
        QCOMPARE(bodyOf(last("POST", "/personality/soul-forge/chat/stream")), QStringLiteral(R"({"avatarCode":"","currentStep":1,"message":"hi"})"));

        // An error status before the body is a failure of the call.
        answer("POST", "/personality/soul-forge/chat/stream", Response::json(QJsonObject{{"message", "down"}}, 500));
        chat = run(avatars->chatStream({.message = "hi"}));
        // The call still yields a value, one that holds a failure. Nothing is thrown, and the code
        // is -1 and not the status 500.
        QVERIFY(chat.value && chat.value->isFailure());
        QCOMPARE(chat.value->error().code, -1);
        QVERIFY(!chat.value->error().message.isEmpty());
    }

    // dispose() ends the handled requests in flight; a stream already handed out runs on.
    void disposeCancelsHandledRequests()
    {
        Response stalled;
        // The request for the avatar gets no answer, so it is still open when dispose() is called.
        stalled.stall = true;
        answer("GET", "/personality/user-avatar/get/*", stalled);
        // A live stream stays open under the name "forge" until endLive(), and pushLive() adds
        // bytes to it in between.
        answer("POST", "/personality/soul-forge/chat/stream", Response::liveEventStream("forge"));
        auto stream = run(avatars->chatStream({.message = "hi"}));
        QVERIFY(stream.value && stream.value->isSuccess());

        // collect() returns without waiting and fills this in later, whereas run() would block on
        // the stalled request.
        auto out = std::make_shared<Outcome<Result<UserAvatarDetailResponse>>>();
        collect(avatars->getUserAvatar("AV1"), out);
        // dispose() must come after the request has reached the service; otherwise the test would
        // not cover a request in flight.
        QTRY_COMPARE(service.count("GET", "/api/v2/personality/user-avatar/get/AV1"), 1);
        avatars->dispose();
        QTRY_VERIFY(out->done);
        // Cancelling shows up as an ordinary failure value with code -1, so a caller needs no
        // separate handling for it.
        QCOMPARE(out->value->error(), (ErrorData{-1, QStringLiteral("请求已取消"), {}}));

        // These bytes are sent after dispose(), so receiving them proves that the stream was not
        // cut off with the other request.
        service.pushLive("forge", "data: {\"type\":\"action\",\"content\":\"end\"}\n\n");
        service.endLive("forge");
        QCOMPARE(drain(stream.value->data()), QByteArray("data: {\"type\":\"action\",\"content\":\"end\"}\n\n"));
    }

    void findPageBody()
    {
        answer("POST", "/platform/avatar/find-page-by-param",
               Response::envelope(QJsonObject{{"current", 1}, {"records", QJsonArray{QJsonObject{{"avatarCode", "a"}, {"fsType", 3}}}}}));
        auto page = run(platform->findPageByParam(1, std::nullopt, std::nullopt));
        // The number 3 is read as the text "3".
        QCOMPARE(page.value->data().records->first().fsType, std::optional<QString>("3"));
        // Filters without a value are left out of the body here, while the conversation page sends
        // them as null.
        QCOMPARE(bodyOf(last("POST", "/platform/avatar/find-page-by-param")), QStringLiteral(R"({"currentPage":1,"pageSize":20})"));
        run(platform->findPageByParam(2, QStringLiteral("林"), QStringLiteral("education")));
        QCOMPARE(bodyOf(last("POST", "/platform/avatar/find-page-by-param")),
                 QStringLiteral(R"({"currentPage":2,"domain":"education","name":"林","pageSize":20})"));
    }

    // Each platform operation's own answer rules.
    void platformAnswers_data()
    {
        QTest::addColumn<QByteArray>("operation");
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("expected");
        const QJsonObject avatar{{"avatarCode", "a"}};
        // Lets the table below pass plain literals; the conversions give the column types that
        // QFETCH expects.
        auto row = [](const char *name, const char *op, const Response &r, const QString &expected) {
            QTest::newRow(name) << QByteArray(op) << r << expected;
        };
        // Data that can be read is enough for this operation: code 1001 beside it still gives "ok
        // a".
        row("detail: code not tested", "detail", Response::json(QJsonObject{{"code", 1001}, {"msg", "m"}, {"data", avatar}}), "ok a");
        // Without data even code 0 is a failure, and it keeps that code. The next row has no code
        // at all and gets 500.
        row("detail: no data", "detail", Response::json(QJsonObject{{"code", 0}}), "fail 0 获取分身详情失败");
        row("detail: no data, msg", "detail", Response::json(QJsonObject{{"msg", "gone"}}), "fail 500 gone");
        row("detail: data not an object", "detail", Response::envelope(QJsonArray{}), "fail 500 响应数据格式错误");
        row("detail: empty body", "detail", Response::text("", 200, "application/json"), "fail 500 响应数据为空");
        row("detail: HTTP 404 keeps its status", "detail", Response::json(QJsonObject{}, 404), "fail 404 ");
        row("detail: unreadable record", "detail", Response::envelope(QJsonObject{{"name", 1}}), "fail 500 ");
        // A null code is not taken as 0: the call fails with 500 and the text from "message".
        row("add: null code", "add", Response::json(QJsonObject{{"code", QJsonValue()}, {"message", "x"}}), "fail 500 x");
        row("add: default text", "add", Response::json(QJsonObject{{"code", 3}}), "fail 3 添加收藏失败");
        row("add: body not an object", "add", Response::json(QJsonArray{}), "fail 500 ");
        row("remove: ok", "remove", Response::envelope(QJsonValue::Null), "ok");
        row("remove: default text", "remove", Response::json(QJsonObject{{"code", 1}}), "fail 1 取消收藏失败");
        row("charge: code not tested", "charge", Response::json(QJsonObject{{"code", 7}, {"data", QJsonObject{{"isChargeable", 1}}}}), "ok 1");
        // The service's 403 and its text "no" are not passed on as they are; the caller sees code
        // 500.
        row("charge: error envelope is a thrown error", "charge", Response::envelope(QJsonValue::Null, 403, "no"), "fail 500 ");
        row("set charge: msg only, no message fallback", "setCharge", Response::json(QJsonObject{{"code", 2}, {"message", "x"}}),
            "fail 2 设置收费模式失败");
        row("invite: null is false", "invite", Response::envelope(QJsonValue::Null), "ok false");
        row("invite: true", "invite", Response::envelope(true), "ok true");
        row("invite: failure", "invite", Response::json(QJsonObject{{"code", 9}}), "fail 9 校验邀请码失败");
        // A msg that is not a text makes the answer unreadable, so code 9 gives way to 500.
        row("invite: msg of wrong kind", "invite", Response::json(QJsonObject{{"code", 9}, {"msg", 1}}), "fail 500 ");
        row("diy: ok", "diy", Response::envelope(QJsonValue::Null), "ok true");
        row("diy: failure", "diy", Response::json(QJsonObject{{"code", 5}}), "fail 5 保存失败");
        row("favorites: data not a list", "favorites", Response::envelope(avatar), "ok 0");
        // The number 1 is passed over and the two records remain, where listUserAvatars() would
        // fail on such an element.
        row("favorites: others skipped", "favorites", Response::envelope(QJsonArray{1, avatar, avatar}), "ok 2");
        // Null is stricter than a wrong kind: an object gives an empty list above, null gives a
        // failure.
        row("favorites: null data", "favorites", Response::envelope(QJsonValue::Null), "fail -1 缺失data数据");
    }

    void platformAnswers()
    {
        QFETCH(QByteArray, operation);
        QFETCH(Response, response);
        QFETCH(QString, expected);
        QString got;
        if (operation == "detail") {
            answer("GET", "/platform/avatar/detail/*", response);
            auto out = run(platform->getAvatarDetail("a"));
            got = describe(out);
            if (got == QLatin1String("ok")) got += QLatin1Char(' ') + out.value->data().avatarCode.value_or("?");
        } else if (operation == "add" || operation == "remove") {
            answer("POST", operation == "add" ? "/platform/avatar/favorite/add" : "/platform/avatar/favorite/remove", response);
            auto out = run(operation == "add" ? platform->addFavorite({"a"}) : platform->removeFavorite({"a"}));
            got = describe(out);
        } else if (operation == "charge") {
            answer("GET", "/personality/user-avatar/charge-info/*", response);
            auto out = run(platform->getAvatarChargeInfo("a"));
            got = describe(out);
            // -1 marks an absent flag, so it cannot be mistaken for a 0 sent by the service.
            if (got == QLatin1String("ok")) got += QLatin1Char(' ') + QString::number(out.value->data().isChargeable.value_or(-1));
        } else if (operation == "setCharge") {
            answer("POST", "/personality/user-avatar/set-charge", response);
            got = describe(run(platform->setAvatarCharge({.avatarCode = "a", .isChargeable = 1, .pointsPerQuestion = 5})));
        } else if (operation == "invite") {
            answer("GET", "/platform/avatar/validate-invite-code", response);
            auto out = run(platform->validateInviteCode("C 1"));
            got = describe(out);
            if (got == QLatin1String("ok")) got += out.value->data() ? QStringLiteral(" true") : QStringLiteral(" false");
            // The space must survive the way through the query, so the value is compared after
            // decoding.
            QCOMPARE(service.requests().constLast().query.queryItemValue("inviteCode"), QStringLiteral("C 1"));
        } else if (operation == "diy") {
            answer("POST", "/personality/user-avatar/edit-diy", response);
            auto out = run(platform->updateAvatarDiy({.avatarCode = "a"}));
            got = describe(out);
            if (got == QLatin1String("ok")) got += out.value->data() ? QStringLiteral(" true") : QStringLiteral(" false");
        } else {
            answer("GET", "/platform/avatar/favorite/list", response);
            auto out = run(platform->getFavoriteList());
            got = describe(out);
            if (got == QLatin1String("ok")) got += QLatin1Char(' ') + QString::number(out.value->data().size());
        }
        // An expected text that ends in a space stands for "some message follows": "fail 500 "
        // needs at least one more character. Without that space the texts must be equal.
        if (expected.endsWith(QLatin1Char(' ')))
            QVERIFY2(got.startsWith(expected) && got.size() > expected.size(), qPrintable(got));  // some error text
        else
            QCOMPARE(got, expected);
    }

    // The part carries the file's own name, never a folder; the answer's cosUrl is the value.
    void uploadMaterial()
    {
        QTemporaryDir dir;
        const QString picture = QDir(dir.path()).filePath("pic one.png");
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png-bytes");
        // Closing writes the buffered bytes out, so that the upload finds the whole file.
        file.close();
        answer("POST", "/platform/avatar/upload", Response::envelope(QJsonObject{{"cosUrl", "https://cdn/x.png"}}));
        auto out = run(platform->uploadMaterial(picture));
        QCOMPARE(out.value->data(), QStringLiteral("https://cdn/x.png"));
        const auto sent = last("POST", "/platform/avatar/upload");
        QCOMPARE(sent->parts.size(), 1);
        QCOMPARE(sent->parts.first().name, QByteArray("file"));
        QCOMPARE(sent->parts.first().fileName, QByteArray("pic one.png"));
        QCOMPARE(sent->parts.first().data, QByteArray("png-bytes"));

        // A bare name is used whole.
        const QString cwd = QDir::currentPath();
        // The current directory belongs to the whole process. It is put back before the next
        // QCOMPARE, since a failed comparison leaves the function at once and would skip the way
        // back.
        QVERIFY(QDir::setCurrent(dir.path()));
        run(platform->uploadMaterial("pic one.png"));
        QDir::setCurrent(cwd);
        QCOMPARE(last("POST", "/platform/avatar/upload")->parts.first().fileName, QByteArray("pic one.png"));

        // A successful envelope without cosUrl has no value to return, so the call fails with 500
        // and some text.
        answer("POST", "/platform/avatar/upload", Response::envelope(QJsonObject{}));
        out = run(platform->uploadMaterial(picture));
        QCOMPARE(out.value->error().code, 500);
        QVERIFY(!out.value->error().message.isEmpty());

        // The request count taken here must not change: a missing file fails before anything is
        // sent.
        const int before = service.requests().size();
        out = run(platform->uploadMaterial(QDir(dir.path()).filePath("missing.png")));
        QCOMPARE(out.value->error().code, 500);
        QCOMPARE(service.requests().size(), before);
    }
};

// The class is declared only in this source, so the test runner gets its object through this
// function. It has no parent; the caller takes charge of it.
QObject *makeAvatarRepositoryTest() { return new AvatarRepositoryTest; }

#include "avatar_repository_test.moc"
