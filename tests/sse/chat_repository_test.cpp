/*
 * Runs the chat and group repositories against a FakeService over real HTTP, checking both the
 * requests they send and the results they return. A test registers a route, calls the repository
 * through run, then inspects the Result and the logged request. Streaming calls return a processor
 * that delivers nothing until it is started, so listen connects first, starts it and gathers the
 * events, which summary turns into short strings for comparison. The service is shared by the
 * whole class, while init clears its routes and log and builds new repositories for each test.
 */
#include "tests/network/net_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/data/repositories/ai_chat_repository.h"
#include "app/core/services/sse/soul_forge_sse.h"
#include "app/data/repositories/group_chat_repository.h"

using namespace app;
using namespace nettest;
using fakeservice::Chunk;
using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// What a stream delivered, in order, until it finished.
struct Received {
    QList<DialogueSSEEvent> events;
    bool done = false;
};

// Both handlers hold the shared Received and not the stream, so the record outlives the stream and
// listening does not keep the stream alive. The caller must hold the stream for as long as it
// expects events.
std::shared_ptr<Received> listen(const DialogueEventStream &stream)
{
    auto got = std::make_shared<Received>();
    QObject::connect(stream.get(), &DialogueSSEProcessor::event, [got](const DialogueSSEEvent &e) { got->events << e; });
    QObject::connect(stream.get(), &DialogueSSEProcessor::done, [got] { got->done = true; });
    // Starting comes after both connections, since an event emitted before them would be lost.
    stream->start();
    return got;
}

QString summary(const DialogueSSEEvent &e)
{
    // Drops the first 21 characters, the length of "DialogueSSEEventType" plus one separator,
    // which leaves a bare name such as "connected".
    QString s = typeName(e.type).mid(21);
    if (e.type == DialogueSSEEventType::error) return s + QLatin1Char(' ') + e.error.value_or(QString());
    // The closing event is reduced to its name even if it carries content, so expected lists can
    // end in a plain "dialogueComplete".
    if (const auto c = e.content(); c && e.type != DialogueSSEEventType::dialogueComplete) s += QLatin1Char(' ') + *c;
    return s;
}

QStringList summaries(const QList<DialogueSSEEvent> &events)
{
    QStringList out;
    for (const auto &e : events) out << summary(e);
    return out;
}

// A request that was not logged gives an empty object, so the comparison fails instead of the test
// reading an empty optional.
QJsonObject bodyOf(const std::optional<Request> &r) { return r ? r->json().toObject() : QJsonObject(); }

// The frames name their event in two ways, by an event line or by an event field inside the JSON,
// and the id comes as msgId or messageId. The text also needs decoding: the first message holds an
// HTML entity for the ampersand, and the second holds an escaped backslash followed by n, which
// JSON parsing leaves as two characters and which must come out as a real newline.
const QByteArray kAnswer =
    "event: connected\ndata: {\"sessionId\":\"s1\"}\n\n"
    "data: {\"event\":\"agent_thinking\",\"content\":\"思考中\",\"messageId\":\"m1\"}\n\n"
    "event: tool_call\ndata: {\"msgId\":\"m1\",\"name\":\"search\",\"status\":\"running\"}\n\n"
    "data: {\"event\":\"message\",\"content\":\"你好&amp;\",\"messageId\":\"m1\",\"sessionId\":\"s1\"}\n\n"
    "data: {\"event\":\"message\",\"content\":\"世界\\\\n\",\"messageId\":\"m1\",\"sessionId\":\"s1\"}\n\n"
    "data: {\"event\":\"complete\",\"messageId\":\"m1\",\"sessionId\":\"s1\"}\n\n";

// Seven events from six frames: the last, dialogueComplete, has no frame in kAnswer and is added
// when the stream ends.
const QStringList kAnswerEvents = {
    "connected",
    "agentThinking 思考中",
    "toolCall ToolCallEventData{name: search, status: running, content: null}",
    "messageContent 你好&",
    "messageContent 世界\n",
    "complete",
    "dialogueComplete",
};

// The answer cut inside a Chinese character and inside lines.
QList<Chunk> splitAnswer()
{
    // The character takes three bytes in UTF-8, so one byte past its start is inside it. The four
    // pieces join back into kAnswer without gap or overlap: the first 7 bytes, up to inChar, the
    // next 40, then the rest. Decoding each piece on its own would damage the character.
    const qsizetype inChar = kAnswer.indexOf("思") + 1;
    return {{kAnswer.left(7)}, {kAnswer.mid(7, inChar - 7), 5}, {kAnswer.mid(inChar, 40), 5}, {kAnswer.mid(inChar + 40), 5}};
}

struct SuggestionCase {
    QJsonObject answer;
    QStringList expected;
};

// The list may be data itself or sit under data.questions, and the number 1 becomes the text "1".
// A null recommendations falls through to questions, while one that is a string gives an empty
// list and still counts as success. The last two answers have no code and are accepted too.
QList<SuggestionCase> suggestionCases()
{
    return {
        {QJsonObject{{"code", 0}, {"data", QJsonArray{"a", 1}}}, {"a", "1"}},
        {QJsonObject{{"code", 0}, {"data", QJsonObject{{"questions", QJsonArray{"x"}}}}}, {"x"}},
        {QJsonObject{{"data", QJsonObject{{"recommendations", QJsonValue()}, {"questions", QJsonArray{"y"}}}}}, {"y"}},
        {QJsonObject{{"data", QJsonObject{{"recommendations", "z"}}}}, QStringList()},
    };
}

struct UploadFailureCase {
    QJsonObject answer;
    ErrorData expected;
};

// Code 0 without data is still a failure: it keeps the 0 and, as msg is null, takes the default
// text. An answer with no code at all gets -1 and keeps its own msg.
QList<UploadFailureCase> uploadFailureCases()
{
    return {
        {QJsonObject{{"code", 0}, {"data", QJsonValue()}, {"msg", QJsonValue()}}, ErrorData{0, "文件上传失败", {}}},
        {QJsonObject{{"msg", "x"}}, ErrorData{-1, "x", {}}},
    };
}

}  // namespace

class ChatRepositoryTest : public QObject {
    Q_OBJECT
private:
    // Declared before the repositories, so it is destroyed after them and their clients go first.
    FakeService service;
    std::unique_ptr<AiChatRepositoryImpl> chat;
    std::unique_ptr<GroupChatRepositoryImpl> group;

private Q_SLOTS:
    // Runs once, before the first init, because apiBase there needs a service that is already
    // started.
    void initTestCase() { QVERIFY(service.start()); }

    void init()
    {
        // Clearing both keeps the tests independent: an old route cannot answer a new test, and
        // requests().constLast() cannot return a request from an earlier one.
        service.clearRoutes();
        service.clearLog();
        chat = std::make_unique<AiChatRepositoryImpl>(std::make_shared<HttpClient>(apiBase(service)));
        group = std::make_unique<GroupChatRepositoryImpl>(std::make_shared<HttpClient>(apiBase(service)));
    }

    void dialogueStreamEndToEnd()
    {
        service.route("POST", "/api/v2/*/saa/chat/dialogue", Response::eventStream(splitAnswer()));
        // The slash in the avatar code would add a path segment if sent as it is. Encoded as %2F
        // it stays within the one segment that the route's star stands for.
        AIDialogueQuery q{.avatarCode = "a/b", .sessionId = "s1", .question = "你好"};
        auto out = run(chat->dialogueStream(q, true));
        QVERIFY(out.value && out.value->isSuccess());
        // out keeps the stream alive during the wait below.
        const auto got = listen(out.value->data());
        QVERIFY(QTest::qWaitFor([&] { return got->done; }));
        QCOMPARE(summaries(got->events), kAnswerEvents);

        const auto req = service.requests().constLast();
        QCOMPARE(req.rawPath, QByteArray("/api/v2/a%2Fb/saa/chat/dialogue"));  // the code stays one segment
        QCOMPARE(req.header("accept"), QByteArray("text/event-stream"));
        QCOMPARE(bodyOf(req).keys().size(), 6);  // no file lists when none were uploaded
        QCOMPARE(bodyOf(req).value("question"), QJsonValue("你好"));

        // A guest asks on the guest path; a resumed answer arrives the same way.
        service.route("POST", "/api/v2/av1/saa/chat/dialogue/guest", Response::eventStream({{kAnswer}}));
        service.route("GET", "/api/v2/av1/saa/chat/dialogue/stream/resume?taskId=t7", Response::eventStream({{kAnswer}}));
        // The first pass asks as a guest through the false argument, the second resumes task t7.
        // The resume route includes the query string, so it also checks that taskId is sent.
        for (bool resume : {false, true}) {
            auto o = resume ? run(chat->resumeStream("av1", {"t7"})) : run(chat->dialogueStream({.avatarCode = "av1"}, false));
            QVERIFY(o.value && o.value->isSuccess());
            const auto g = listen(o.value->data());
            QVERIFY(QTest::qWaitFor([&] { return g->done; }));
            QCOMPARE(summaries(g->events), kAnswerEvents);
        }
    }

    void dialogueStreamFailures()
    {
        // Reset mid-answer: what arrived, then the failure, then the closing event.
        Response reset = Response::eventStream({{kAnswer.left(kAnswer.indexOf("data: {\"event\":\"message\""))}});
        reset.abortAfterBody = true;
        service.route("POST", "/api/v2/reset/saa/chat/dialogue", reset);
        auto out = run(chat->dialogueStream({.avatarCode = "reset"}, true));
        QVERIFY(out.value && out.value->isSuccess());
        auto got = listen(out.value->data());
        QVERIFY(QTest::qWaitFor([&] { return got->done; }));
        QCOMPARE(summaries(got->events), (QStringList{kAnswerEvents.mid(0, 3) + QStringList{"error 网络连接失败，请检查网络设置", "dialogueComplete"}}));

        // An error status before any body is a failure of the call.
        service.route("POST", "/api/v2/down/saa/chat/dialogue", Response::json(QJsonObject{{"message", "维护中"}}, 503));
        out = run(chat->dialogueStream({.avatarCode = "down"}, true));
        QVERIFY(out.value && out.value->isFailure());
        // The status was 503, but the caller sees code 500. The text is only required to be
        // non-empty, so its wording may change without breaking this test.
        QCOMPARE(out.value->error().code, 500);
        QVERIFY(!out.value->error().message.isEmpty());

        // Nobody listening on the port at all.
        FakeService gone;
        QVERIFY(gone.start());
        AiChatRepositoryImpl offline(std::make_shared<HttpClient>(apiBase(gone)));
        gone.stop();
        out = run(offline.dialogueStream({.avatarCode = "x"}, true));
        QVERIFY(out.value && out.value->isFailure());
        QCOMPARE(out.value->error().code, 500);
    }

    // A stalled answer: the holder gives up and drops the stream; the connection goes
    // and nothing more is delivered.
    void stalledStreamIsCancelledCleanly()
    {
        service.route("POST", "/api/v2/slow/saa/chat/dialogue", Response::liveEventStream("slow"));
        auto out = run(chat->dialogueStream({.avatarCode = "slow"}, true));
        QVERIFY(out.value && out.value->isSuccess());
        DialogueEventStream stream = out.value->data();
        // With the result emptied, stream is the only handle left in the test. If out still held
        // one, the later stream.reset() would not let the connection go.
        out.value.reset();
        auto got = listen(stream);
        service.pushLive("slow", "data: {\"content\":\"一半\"}\n\n");
        // Waiting for the first event proves the stream was delivering before it is dropped, so
        // the silence afterwards means something.
        QVERIFY(QTest::qWaitFor([&] { return got->events.size() == 1; }));
        QCOMPARE(service.openLiveStreams("slow"), 1);

        stream.reset();  // the holder's timer fired
        // The late text is pushed only after the service has seen the connection close. The 50 ms
        // that follow run the event loop, giving a stray event time to show up in got.
        QVERIFY(QTest::qWaitFor([&] { return service.openLiveStreams("slow") == 0; }));
        service.pushLive("slow", "data: {\"content\":\"太迟\"}\n\n");
        QTest::qWait(50);
        QCOMPARE(got->events.size(), 1);
        // Dropping the stream is not an end of the answer, so done is not emitted.
        QVERIFY(!got->done);

        // Cancelling from inside the listener while the body is still coming is as safe.
        out = run(chat->dialogueStream({.avatarCode = "slow"}, true));
        stream = out.value->data();
        out.value.reset();
        int seen = 0;
        // The handler releases the last handle while the processor is still emitting its signal.
        // Both frames are pushed together, so the second may already be buffered at that moment;
        // seen staying at 1 shows that it is not delivered.
        QObject::connect(stream.get(), &DialogueSSEProcessor::event, [&] {
            ++seen;
            stream.reset();
        });
        stream->start();
        service.pushLive("slow", "data: a\n\ndata: b\n\n");
        QVERIFY(QTest::qWaitFor([&] { return service.openLiveStreams("slow") == 0; }));
        QCOMPARE(seen, 1);
    }

    // With a receive time-out on the stream client, a stall ends the answer with the
    // time-out's user text.
    void stallTimesOut()
    {
        auto client = std::make_shared<HttpClient>(apiBase(service));
        // Set before the call is made, and only on this test's own client, so the shared
        // repositories keep their normal options.
        client->streamOptions().receiveTimeout = std::chrono::milliseconds(300);
        AiChatRepositoryImpl repo(client);
        service.route("POST", "/api/v2/quiet/saa/chat/dialogue", Response::liveEventStream("quiet"));
        auto out = run(repo.dialogueStream({.avatarCode = "quiet"}, true));
        QVERIFY(out.value && out.value->isSuccess());
        auto got = listen(out.value->data());
        // One frame arrives and then nothing more, so the limit runs out in the middle of an
        // answer. The text already received is kept, followed by the error and the closing event.
        service.pushLive("quiet", "data: {\"content\":\"开头\"}\n\n");
        QVERIFY(QTest::qWaitFor([&] { return got->done; }));
        QCOMPARE(summaries(got->events),
                 (QStringList{"messageContent 开头", "error 请求超时，请检查网络连接", "dialogueComplete"}));
    }

    void sessionsAndHistory()
    {
        // The title in the request picks the answer, so one route covers three failures; a request
        // without a title falls through to the success at the end.
        service.route("POST", "/api/v2/*/ai/session/create", [](const Request &r) {
            const QString title = r.json().toObject().value("title").toString();
            if (title == "null-data") return Response::json(QJsonObject{{"code", 0}, {"data", QJsonValue()}});
            if (title == "coded") return Response::json(QJsonObject{{"code", 1001}});
            if (title == "no-code") return Response::json(QJsonObject{{"data", QJsonObject{}}});
            return Response::envelope(QJsonObject{{"id", "s-new"}, {"referenceInfos", QJsonArray{QJsonObject{{"a", 1}}}}});
        });
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000123);
        auto created = run(chat->createSession({.title = std::nullopt, .avatarCode = "av1", .now = now}));
        QCOMPARE(created.value->data().id, QStringLiteral("s-new"));
        const QJsonObject sent = bodyOf(service.lastRequest("POST", "/api/v2/av1/ai/session/create"));
        // The unset title is left out. now travels as a number of milliseconds, unlike
        // SessionCreateQuery::toJson in the records test, which writes ISO text.
        QCOMPARE(sent, (QJsonObject{{"avatarCode", "av1"}, {"now", qint64(1700000000123)}}));
        const struct {
            const char *title;
            qint64 code;
            const char *message;
        } failures[] = {{"null-data", 500, "响应数据为空"}, {"coded", 1001, "创建会话失败"}, {"no-code", 500, "创建会话失败"}};
        // A code other than 0 is passed on, so 1001 stays 1001, while a missing code or missing
        // data becomes 500. Missing data has its own message, and the other two share the default
        // one.
        for (const auto &f : failures) {
            auto r = run(chat->createSession({.title = QString::fromLatin1(f.title), .avatarCode = "av1", .now = now}));
            QCOMPARE(r.value->error(), (ErrorData{f.code, QString::fromUtf8(f.message), {}}));
        }

        // History: no query string without a session id; a running task can be resumed.
        const QJsonObject message{{"role", "assistant"}, {"ratingType", 2}};
        const QJsonObject turn{{"question", "q"}, {"startedAt", qint64(1700000000000)}, {"messages", QJsonArray{message}}};
        const QJsonObject history{{"sessionId", "s1"},
                                  {"turns", QJsonArray{turn}},
                                  {"streamingTask", QJsonObject{{"taskId", "t7"}}}};
        service.route("GET", "/api/v2/av1/saa/chat/history", Response::envelope(history));
        // An empty session id counts as none. The check on rawPath also rules out a bare question
        // mark at the end, which an empty query alone would not show.
        auto h = run(chat->getSAAHistory("av1", {""}));
        QVERIFY(h.value->isSuccess());
        QVERIFY(service.requests().constLast().query.isEmpty());
        QVERIFY(!service.requests().constLast().rawPath.contains('?'));
        h = run(chat->getSAAHistory("av1", {"s1"}));
        QCOMPARE(service.requests().constLast().query.queryItemValue("sessionId"), QStringLiteral("s1"));
        QCOMPARE(h.value->data().streamingTask->taskId, QStringLiteral("t7"));
        // The service sent a number, and the record holds it as text.
        QCOMPARE(h.value->data().turns->at(0).startedAt, QStringLiteral("1700000000000"));

        // Pages and search.
        service.route("POST", "/api/v2/av1/ai/session/page-list",
                      Response::envelope(QJsonObject{{"total", 1}, {"records", QJsonArray{QJsonObject{{"id", "s1"}}}}}));
        auto page = run(chat->pageSessionList("av1", {.avatarCode = "av1", .currentPage = 2}));
        QCOMPARE(page.value->data().records->at(0).id, QStringLiteral("s1"));
        // The caller gave no page size: this call fills in 20, while findPageByParam below fills
        // in 10.
        QCOMPARE(bodyOf(service.requests().constLast()), (QJsonObject{{"avatarCode", "av1"}, {"currentPage", 2}, {"pageSize", 20}}));
        service.route("POST", "/api/v2/av1/ai/session/find-page-by-param", Response::envelope(QJsonObject{{"total", 0}}));
        page = run(chat->findPageByParam("av1", {.avatarCode = "av1", .currentPage = 3}));
        // An answer with a total but no records is still a success.
        QVERIFY(page.value->isSuccess());
        QCOMPARE(bodyOf(service.requests().constLast()), (QJsonObject{{"avatarCode", "av1"}, {"currentPage", 3}, {"pageSize", 10}}));

        service.route("POST", "/api/v2/av1/ai/session/search-content", Response::json(QJsonObject{{"code", 0}}));
        auto found = run(chat->searchContent("av1", {"av1", "k"}));
        // Code 0 without data means nothing was found and gives an empty list. An object where the
        // list should be is a failure with code 500, as the next answer shows.
        QVERIFY(found.value->isSuccess() && found.value->data().isEmpty());
        service.route("POST", "/api/v2/av1/ai/session/search-content", Response::envelope(QJsonObject{}));
        found = run(chat->searchContent("av1", {"av1", "k"}));
        QCOMPARE(found.value->error().code, 500);

        service.route("POST", "/api/v2/av1/ai/session/delete-by-id", Response::envelope(false));
        // The service answers with data false, yet the result is true: the code decides success
        // here, not the data.
        QCOMPARE(run(chat->deleteSessionById("av1", {QStringLiteral("s1")})).value->data(), true);
    }

    void ratingsSuggestionsAndSpeech()
    {
        service.route("POST", "/api/v2/av1/ai/chat/message/rate", Response::json(QJsonObject{{"code", 0}}));
        QCOMPARE(run(chat->rateMessage("av1", {"m1", std::nullopt})).value->data(), true);
        // An unset action is left out of the body here, whereas the group repository's rateMessage
        // sends it as null.
        QCOMPARE(bodyOf(service.requests().constLast()), (QJsonObject{{"messageId", "m1"}}));
        run(chat->rateMessage("av1", {"m1", MessageAction::dislike}));
        QCOMPARE(bodyOf(service.requests().constLast()).value("action"), QJsonValue("dislike"));
        service.route("POST", "/api/v2/av1/ai/chat/message/rate", Response::json(QJsonObject{{"code", 7}}));
        QCOMPARE(run(chat->rateMessage("av1", {"m1", std::nullopt})).value->error(), (ErrorData{7, "评分失败", {}}));

        const auto suggestions = suggestionCases();
        for (const auto &s : suggestions) {
            // Registering the same path again replaces the earlier answer, which lets the loop run
            // each case through one route.
            service.route("POST", "/api/v2/av1/ai/chat/dialogue/recommend/byQuestion", Response::json(s.answer));
            auto r = run(chat->generatePresetQuestionsByQuestion({"av1", ""}));
            QCOMPARE(r.value->data(), s.expected);
        }
        // A failed call's array is no list of suggestions.
        service.route("POST", "/api/v2/av1/ai/chat/dialogue/recommend/byQuestion",
                      Response::json(QJsonObject{{"code", 500}, {"msg", "忙"}, {"data", QJsonArray{"stale"}}}));
        QCOMPARE(run(chat->generatePresetQuestionsByQuestion({"av1", ""})).value->error(), (ErrorData{500, "忙", {}}));
        service.route("POST", "/api/v2/av1/ai/chat/dialogue/recommend/byQuestion",
                      Response::json(QJsonObject{{"code", 401}, {"data", QJsonArray{"stale"}}}));
        // With no msg in the answer, the service's code is kept and the default text is used.
        QCOMPARE(run(chat->generatePresetQuestionsByQuestion({"av1", ""})).value->error(), (ErrorData{401, "请求失败", {}}));

        // This endpoint's success code is 200, and missing data becomes an empty string. The unset
        // sessionId is sent as null, not left out.
        service.route("POST", "/api/v2/zego/group-chat/group/voice-stream/stop", Response::json(QJsonObject{{"code", 200}}));
        QCOMPARE(run(chat->stopGroupVoiceStream({"g1", std::nullopt})).value->data(), QString());
        QCOMPARE(bodyOf(service.requests().constLast()), (QJsonObject{{"groupId", "g1"}, {"sessionId", QJsonValue()}}));
        // The code is the string "0", not a number, so it does not count as success and the call
        // reports 500.
        service.route("POST", "/api/v2/zego/group-chat/group/voice-stream/stop", Response::json(QJsonObject{{"code", "0"}}));
        QCOMPARE(run(chat->stopGroupVoiceStream({"g1", "s"})).value->error().code, 500);
        service.route("POST", "/api/v2/av1/ai/chat/text-to-voice/stop", Response::json(QJsonObject{{"code", 3}}));
        QCOMPARE(run(chat->stopTextToVoice("av1", {"s"})).value->error(), (ErrorData{3, "操作失败", {}}));
    }

    void upload()
    {
        QTemporaryDir dir;
        // The non-ASCII name checks that the file name reaches the service as UTF-8.
        const QString path = dir.filePath("报告.pdf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300000, 'x'));
        // Closing flushes the buffered bytes, so the upload reads the full 300000 from disk.
        f.close();
        service.route("POST", "/api/v2/av1/ai/chat/dialogue/uploadFile",
                      Response::json(QJsonObject{{"code", 0}, {"data", QJsonObject{{"id", "f1"}, {"fileSize", "300000"}}}}));
        qint64 lastSent = 0, lastTotal = 0;
        auto r = run(chat->uploadFileWithProgress({.filePath = path, .avatarCode = "av1", .sessionId = "s"},
                                                  [&](qint64 sent, qint64 total) { lastSent = sent, lastTotal = total; }));
        QCOMPARE(r.value->data().id, QStringLiteral("f1"));
        // The total covers the whole multipart body, so it exceeds the file's 300000 bytes by the
        // part headers and boundaries. The last report must reach that total.
        QVERIFY(lastTotal > 300000);
        QCOMPARE(lastSent, lastTotal);
        const Request req = service.requests().constLast();
        QCOMPARE(req.parts.size(), 1);
        QCOMPARE(req.parts[0].name, QByteArray("file"));
        QCOMPARE(QString::fromUtf8(req.parts[0].fileName), QStringLiteral("报告.pdf"));
        QCOMPARE(req.parts[0].contentType, QByteArray("application/octet-stream"));
        QCOMPARE(req.parts[0].data.size(), 300000);

        const auto failures = uploadFailureCases();
        for (const auto &c : failures) {
            service.route("POST", "/api/v2/av1/ai/chat/dialogue/uploadFile", Response::json(c.answer));
            QCOMPARE(run(chat->uploadFileWithProgress({.filePath = path, .avatarCode = "av1"}, {})).value->error(), c.expected);
        }
        // The count is taken first to show that a file that cannot be found fails before a request
        // is sent.
        const int before = service.requests().size();
        r = run(chat->uploadFileWithProgress({.filePath = dir.filePath("missing"), .avatarCode = "av1"}, {}));
        QCOMPARE(r.value->error().code, 500);
        QCOMPARE(service.requests().size(), before);
    }

    void disposeStopsHandledCalls()
    {
        Response slow = Response::envelope(QJsonObject{});
        slow.delayMs = 2000;
        service.route("POST", "/api/v2/av1/ai/session/page-list", slow);
        // Shared with the collector, so the outcome still has somewhere to go after the repository
        // is destroyed. It starts without a value, so the wait must succeed before the error is
        // read.
        auto pending = std::make_shared<Outcome<Result<IPageAiChatSession>>>();
        collect(chat->pageSessionList("av1", {.avatarCode = "av1"}), pending);
        // Runs the event loop briefly so the call is under way, yet far short of the 2000 ms
        // delay, so dispose meets it still pending.
        QTest::qWait(20);
        chat->dispose();
        chat.reset();  // the repository may go while the call winds down
        QVERIFY(QTest::qWaitFor([&] { return pending->done; }));
        QCOMPARE(pending->value->error().code, -1);
    }

    // The questionnaire stream over the network, a character split between two chunks.
    void soulForgeOverTheNetwork()
    {
        // Frames here end in a single newline without a blank line between them, and the last has
        // no newline at all, so the final event depends on what is left over being handled when
        // the stream ends.
        const QByteArray body = "data: {\"type\":\"action\",\"content\":\"start\"}\n"
                                "data: {\"type\":\"title\",\"content\":\"你的灵魂\"}\n"
                                "data: {\"type\":\"action\",\"content\":\"end\"}";
        // One byte into a three-byte character, so neither chunk is valid UTF-8 by itself.
        const qsizetype cut = body.indexOf("灵") + 1;
        service.route("POST", "/api/v2/personality/soul-forge/step1/generate/stream",
                      Response::eventStream({{body.left(cut)}, {body.mid(cut), 20}}));
        HttpClient client(apiBase(service));
        // The path omits /api/v2, which the client's base address supplies.
        auto response = run(client.postStream("/personality/soul-forge/step1/generate/stream", QJsonObject{}));
        QVERIFY(response.value && response.value->stream);
        SoulForgeSSEProcessor processor;
        QList<SoulForgeSSEEvent> events;
        // The spies and the event handler are attached before processStream, so nothing emitted
        // from then on is missed.
        QSignalSpy done(&processor, &SoulForgeSSEProcessor::done);
        QSignalSpy errors(&processor, &SoulForgeSSEProcessor::streamError);
        QObject::connect(&processor, &SoulForgeSSEProcessor::event, [&](const SoulForgeSSEEvent &e) { events << e; });
        processor.processStream(response.value->stream);
        QTRY_COMPARE(done.size(), 1);  // the whole stream may be in before it starts
        QCOMPARE(events, (QList<SoulForgeSSEEvent>{SoulForgeSSEEvent::start(), SoulForgeSSEEvent::title("你的灵魂"),
                                                   SoulForgeSSEEvent::end()}));
        QCOMPARE(errors.count(), 0);
    }

    void groupOperations()
    {
        // Acknowledgements: code 0 is success with or without data; another code still fails.
        service.route("POST", "/api/v2/zego/group-chat/group/delete", Response::json(QJsonObject{{"code", 0}}));
        // Deleting and leaving report success as an empty string, whether data is absent or null.
        QCOMPARE(run(group->deleteGroup({"u1", "g1"})).value->data(), QString());
        service.route("POST", "/api/v2/zego/group-chat/group/leave", Response::envelope(QJsonValue::Null));
        QCOMPARE(run(group->leaveGroup({"u1", "g1", "u1"})).value->data(), QString());
        service.route("POST", "/api/v2/zego/group-chat/group/update", Response::envelope(QJsonValue::Null, 403, "无权限"));
        QCOMPARE(run(group->updateGroup({"g1", "u1", "n", std::nullopt})).value->error(), (ErrorData{403, "无权限", {}}));
        service.route("POST", "/api/v2/zego/group-chat/message/send", Response::envelope(123));
        // The service's numeric data is returned as text.
        QCOMPARE(run(group->sendMessage({"u1", "g1", "s1", "hi"})).value->data(), QStringLiteral("123"));
        service.route("POST", "/api/v2/1/ai/chat/message/rate", Response::envelope(false));
        QCOMPARE(run(group->rateMessage("1", {"m1", std::nullopt})).value->data(), true);
        // As in the chat repository, data false still gives true, but the unset action is written
        // as null.
        QCOMPARE(bodyOf(service.requests().constLast()), (QJsonObject{{"messageId", "m1"}, {"action", QJsonValue()}}));
        service.route("POST", "/api/v2/1/ai/session/group-session-history", Response::envelope(QJsonObject{}));
        const auto list = run(group->listGroupSessionHistory("1", {"g1"}));
        // An object arrives where a list is expected. The parse failure becomes a Result with code
        // -1 and a prefixed message instead of an exception reaching the caller.
        QCOMPARE(list.value->error().code, -1);
        QVERIFY(list.value->error().message.startsWith(QStringLiteral("数据解析失败: ")));
        QCOMPARE(bodyOf(service.requests().constLast()), (QJsonObject{{"groupId", "g1"}, {"type", 1}}));

        service.route("GET", "/api/v2/1/saa/chat/public/history", Response::envelope(QJsonObject{{"sessionId", "abc"}}));
        QCOMPARE(run(group->getPubHistory("abc")).value->data().sessionId, QStringLiteral("abc"));
        const Request pub = service.requests().constLast();
        // The session id goes only into the query; the avatar segment of the path is a fixed 1.
        QCOMPARE(pub.rawPath, QByteArray("/api/v2/1/saa/chat/public/history"));
        QCOMPARE(pub.query.queryItemValue("sessionId"), QStringLiteral("abc"));

        service.route("GET", "/api/v2/zego/group-chat/group/detail?groupId=g1",
                      Response::envelope(QJsonObject{{"groupId", "g1"}, {"members", QJsonArray{QJsonObject{{"nickName", "A"}, {"avatarUrl", "u"}}}}}));
        const auto detail = run(group->getGroupDetail("g1"));
        QCOMPARE(detail.value->data().members->at(0).name, QStringLiteral("A"));

        // The group's replies stream with the speaking avatar on each event.
        const QByteArray body =
            "event: message_start\ndata: {\"avatarName\":\"小明\",\"avatarCode\":\"a1\",\"groupId\":\"g1\"}\n\n"
            "event: message_chunk\ndata: {\"content\":\"大家好\",\"avatarName\":\"小明\",\"avatarCode\":\"a1\",\"groupId\":\"g1\"}\n\n"
            "event: message_complete\ndata: {\"message_id\":\"m9\",\"avatarCode\":\"a1\",\"groupId\":\"g1\"}\n\n";
        service.route("GET", "/api/v2/zego/group-chat/group/stream?groupId=g1",
                      Response::eventStream({{body.left(60)}, {body.mid(60), 5}}));
        auto out = run(group->getGroupChatStream("g1"));
        QVERIFY(out.value && out.value->isSuccess());
        auto got = listen(out.value->data());
        QVERIFY(QTest::qWaitFor([&] { return got->done; }));
        // None of the three frames closes the whole dialogue, so the last entry comes from the end
        // of the stream.
        QCOMPARE(summaries(got->events), (QStringList{"messageStart", "messageChunk 大家好", "messageComplete", "dialogueComplete"}));
        QCOMPARE(got->events[1].avatarName, QStringLiteral("小明"));
        // This frame spells the key message_id, a third form beside the msgId and messageId of
        // kAnswer.
        QCOMPARE(got->events[2].messageId, QStringLiteral("m9"));
    }
};

// The new object has no parent, so whoever calls this has to delete it.
QObject *makeChatRepositoryTest() { return new ChatRepositoryTest; }

#include "chat_repository_test.moc"
