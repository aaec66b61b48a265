// The group dialogue holders against the loopback service, with a hand-driven clock.
#include "app/core/managers/event_bus.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/presentation/group_chat/group_chat_cubit.h"
#include "app/presentation/group_chat/group_chat_message_cubit.h"
#include "fakeservice/samples/group_chat.h"
#include "tests/network/net_support.h"
#include "tests/support/storage_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace app;
using namespace nettest;
using fakeservice::Request;
using fakeservice::Response;
namespace samples = fakeservice::samples::group_chat;

namespace {

// These paths are used both to replace an answer with service.route and to look up the request
// log. They must match the holders' requests exactly, or a check for zero calls would pass without
// testing anything.
const QString kStream = QStringLiteral("/api/v2/zego/group-chat/group/stream");
const QString kSend = QStringLiteral("/api/v2/zego/group-chat/message/send");
const QString kCreate = QStringLiteral("/api/v2/1/ai/session/create-group-session");
const QString kTerminate = QStringLiteral("/api/v2/zego/group-chat/conversation/terminate");
const QString kVoiceStop = QStringLiteral("/api/v2/zego/group-chat/group/voice-stream/stop");

// The speech player's app side, recording the calls the holders make.
class FakeSpeech : public AudioPlayService {
public:
    struct Play {
        QString avatarCode, sessionId, text;
        TtsRequestType type;
        std::optional<QString> groupId;
    };
    // Holds one entry per playTextToVoice call, in call order, so the tests tell the group voice
    // (anchor) from a read-aloud (single) by index and type.
    QList<Play> plays;
    QStringList calls;
    // Read at the moment stop() runs, so a test can set it after the holder is built and just
    // before closing it.
    bool stopFails = false;
    // There is one slot for each callback, so a later registration replaces the earlier one. Tests
    // call the slots directly to play the part of the speech player reporting back.
    StatusCallback onStatus;
    ErrorCallback onError;

    // Only records the request and ends at once. It reports no status itself, so the test has to
    // call onStatus to make a voice start, play or end.
    QCoro::Task<void> playTextToVoice(QString avatarCode, bool, QString sessionId, QString text,
                                      TtsRequestType requestType, std::optional<QString> groupId) override
    {
        plays.append({avatarCode, sessionId, text, requestType, groupId});
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        // Logged before the throw, so a refused stop still counts as a call. Inside a coroutine
        // the exception reaches the caller when the task is awaited, not at the call itself.
        calls << QStringLiteral("stop");
        if (stopFails)
            throw AudioChannelException("stop refused");
        co_return;
    }
    QCoro::Task<void> pause() override
    {
        calls << QStringLiteral("pause");
        co_return;
    }
    QCoro::Task<void> resume() override
    {
        calls << QStringLiteral("resume");
        co_return;
    }
    QCoro::Task<void> setAudioSessionActive(bool) override { co_return; }
    QCoro::Task<void> configureBackgroundPlayback(bool) override { co_return; }
    void setOnStatus(StatusCallback callback) override { onStatus = std::move(callback); }
    void setOnError(ErrorCallback callback) override { onError = std::move(callback); }
};

// The hand-driven clock, telling which wake-ups were asked for: a wait that begins after a
// reply must have begun before the clock moves past it.
class WatchedClock : public ManualMonotonicClock {
public:
    // Due times are absolute clock readings, not delays: an 800 ms wait begun at reading 0 is
    // listed as 800. Entries stay in the list after they fire.
    QList<qint64> asked;

    Wakeup callAt(qint64 atMs, std::function<void()> callback) override
    {
        asked.append(atMs);
        return ManualMonotonicClock::callAt(atMs, std::move(callback));
    }
};

// A request that was not logged gives an empty object, so the comparison that follows fails on an
// empty value instead of dereferencing an empty optional.
QJsonObject bodyOf(const std::optional<Request> &r) { return r ? r->json().toObject() : QJsonObject(); }

// Both parameters are taken by value because they live on in the coroutine's frame after the call
// returns. The returned task may be dropped, as a QCoro task starts at once and runs on without
// its handle.
QCoro::Task<> track(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    // If the task throws, the exception leaves here and done stays false, so the caller sees a
    // call that did not end.
    co_await std::move(task);
    *done = true;
}

// Spins the loop (the loopback service runs on it) until the holder's call ends.
void finish(QCoro::Task<> task)
{
    // The flag is shared rather than a local because the wait below can give up first. A task
    // ending later then still writes to memory that exists.
    auto done = std::make_shared<bool>(false);
    track(std::move(task), done);
    // qWaitFor runs the event loop for up to five seconds by default. A timeout gives only a
    // warning and the test goes on, so a hang also shows in the checks that follow. A call waiting
    // on the hand-driven clock cannot be finished here, since nothing moves that clock meanwhile.
    if (!QTest::qWaitFor([&] { return *done; }))
        qWarning("call did not end");
}

// Missing metadata and a missing key both give an empty string, so it can be compared without a
// null check.
QString metaCode(const ChatMessage &m) { return m.metadata ? m.metadata->value("avatarCode").toString() : QString(); }

}  // namespace

// Each test sets the service's answers, builds a holder with make(), drives it with calls and
// clock steps, and checks the published state against the requests the service logged. Two kinds
// of time run side by side: network answers need the real event loop, through settle(), finish()
// or QTRY macros, while polling and pauses move only when the test advances the clock. init()
// rebuilds the clock, speech, login and storage for each test, and the one service is kept and
// cleared. Steps are therefore ordered so that a network answer has landed before the clock moves
// past the wait that depends on it.
class GroupChatTest : public QObject {
    Q_OBJECT
private:
    // Started once and shared by the tests, so routes and log entries would leak from one test to
    // the next if init() did not clear them.
    fakeservice::FakeService service;
    std::unique_ptr<QTemporaryDir> dir;
    // Each holder built in a test gets this same clock, so one advance() moves the timers of them
    // all.
    std::shared_ptr<WatchedClock> clock;
    std::shared_ptr<FakeSpeech> speech;
    std::shared_ptr<AuthCubit> auth;

    template <typename Holder>
    std::unique_ptr<Holder> make(QString sessionId = {}, bool enableInput = true,
                                 std::optional<QString> conversationId = QStringLiteral("c1"))
    {
        // Needs a started service, since the clients are built on its address. An empty sessionId
        // gives a holder that must create its session on the first send, and "s0" gives one that
        // loads that session's history. The arguments are not in the constructor's order, where
        // conversationId and enableInput come before sessionId.
        auto chat = std::make_shared<AiChatRepositoryImpl>(std::make_shared<HttpClient>(apiBase(service)));
        auto group = std::make_shared<GroupChatRepositoryImpl>(std::make_shared<HttpClient>(apiBase(service)));
        return std::make_unique<Holder>(chat, group, speech, auth, conversationId, enableInput, QStringLiteral("g1"),
                                        sessionId, clock);
    }

    // Lets the queued start-up work and the loopback answers run.
    static void settle(int ms = 50) { QTest::qWait(ms); }

    // Counts stream requests since the last clearLog(), including those that were answered and
    // ended, so it grows by one with each poll.
    int streams() const { return service.count("GET", kStream); }

    static void storeAnchorFlag(bool on)
    {
        // Writes the key the holders read when they start, so it has to run before make() for the
        // flag to have an effect.
        auto storage = run(StorageFactory::create());
        QVERIFY(storage.value);
        run((*storage.value)->setBool(QStringLiteral("group_chat_anchor_state"), on));
    }

    static std::optional<bool> storedAnchorFlag()
    {
        // Asks the factory again on each call, so a QTRY_COMPARE around it repeats the read until
        // the holder's write has landed.
        auto storage = run(StorageFactory::create());
        return (*storage.value)->getBool(QStringLiteral("group_chat_anchor_state"));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(service.start()); }

    void init()
    {
        // The order matters: old routes go first, then the samples are registered, then the
        // history route is set for group g1. A test that routes the same path later replaces the
        // answer for itself alone.
        service.clearRoutes();
        service.clearLog();
        samples::registerGroupChatSamples(service);
        service.route("GET", "/api/v2/g1/saa/chat/history", [](const Request &req) {
            return Response::envelope(samples::groupHistory(req.query.queryItemValue("sessionId")));
        });
        // Assigning a new directory deletes the previous test's one. With fresh storage an anchor
        // flag stored by one test does not switch the voice on in the next.
        dir = std::make_unique<QTemporaryDir>();
        testing_support::useFreshStorage(dir->path());
        clock = std::make_shared<WatchedClock>();
        speech = std::make_shared<FakeSpeech>();
        auth = std::make_shared<AuthCubit>();
        UserInfo user;
        user.userId = QStringLiteral("u1");
        user.avatar = QStringLiteral("https://example.invalid/me.png");
        // Both user fields come back in the checks: "u1" as the userId of a sent message, and the
        // picture as senderAvatarUrl on the user's own messages.
        auth->emit(AuthState::authenticated(QStringLiteral("t"), user));
    }

    void cleanup() { auth.reset(); }

    // Two avatars whose chunks interleave build one reply each; the first message
    // creates the session titled with it; "running" then "complete" ends polling.
    void twoAvatarsAnswerInterleaved()
    {
        service.route("GET", kStream, Response::eventStream(samples::interleavedReplies()));
        auto holder = make<GroupChatMessageCubit>();
        // Attached before the send, so the count checked at the end includes the states published
        // for the send as well as those for the replies.
        QSignalSpy changes(holder.get(), &StateHolder::changed);
        settle();

        // Trimmed, this is 32 characters with the line break counted as one. The title therefore
        // loses its last two characters and has a space for the break, while the message itself is
        // sent whole with its break.
        const QString text = QStringLiteral("  第一行\n第二行：这是一条超过三十个字的很长很长很长的群聊消息内容  ");
        finish(holder->sendMessage(text));
        // Three messages are the user's own and one reply per avatar. Waiting for the stream to
        // end as well makes sure the events that close polling have been handled.
        QTRY_VERIFY(holder->state().messages.size() == 3 && !holder->state().isStreaming);

        const QString trimmed = text.trimmed();
        // The copy is needed because replace() changes the string in place, and trimmed is
        // compared unchanged further down.
        QCOMPARE(bodyOf(service.lastRequest("POST", kCreate)).value("title").toString(),
                 QString(trimmed).replace('\n', ' ').left(30));
        const QJsonObject sent = bodyOf(service.lastRequest("POST", kSend));
        QCOMPARE(sent.value("sessionId").toString(), QString::fromLatin1(samples::kSessionId));
        QCOMPARE(sent.value("userId").toString(), QStringLiteral("u1"));
        QCOMPARE(sent.value("message").toString(), trimmed);

        const auto &m = holder->state().messages;
        QCOMPARE(m[0].id, QStringLiteral("msg_1"));
        QCOMPARE(m[0].senderAvatarUrl, QStringLiteral("https://example.invalid/me.png"));
        QCOMPARE(metaCode(m[1]), QStringLiteral("a1"));
        QCOMPARE(m[1].content, QStringLiteral("你好，我是小明。"));
        QCOMPARE(m[1].serverMessageId, QStringLiteral("srv-a1"));
        QCOMPARE(metaCode(m[2]), QStringLiteral("a2"));
        QCOMPARE(m[2].content, QStringLiteral("我是小红！"));
        QCOMPARE(m[2].metadata->value("avatarName").toString(), QStringLiteral("小红"));
        for (int i : {1, 2}) {
            QCOMPARE(m[i].status, ChatMessageStatus::completed);
            QVERIFY(!m[i].senderAvatarUrl);
        }
        QVERIFY(!holder->state().isReceiving);
        QVERIFY(!holder->state().isRunning);
        QVERIFY(!holder->state().isPolling);
        QVERIFY(!holder->isPollingEnabled());
        // Events that arrive together are published together, not one state per event.
        QVERIFY2(changes.size() < 14, qPrintable(QString::number(changes.size())));

        // Thirty seconds cover three polling periods of ten, so a timer left running would show up
        // as a second stream.
        clock->advance(30000);
        settle();
        QCOMPARE(streams(), 1);
    }

    // The sample group answers a sent message with its avatars in turn; the stream
    // after that is quiet.
    void sampleGroupAnswersInTurn()
    {
        // No route is replaced here, so the registered samples answer. Each reply quotes the text
        // just sent, which ties it to this send.
        auto holder = make<GroupChatMessageCubit>();
        finish(holder->sendMessage(QStringLiteral("你好")));
        QTRY_VERIFY(holder->state().messages.size() == 3 && !holder->state().isStreaming);
        QCOMPARE(holder->state().messages[1].content, QStringLiteral("关于“你好”，我是小明。"));
        QCOMPARE(holder->state().messages[2].content, QStringLiteral("关于“你好”，我是小红。"));
        QVERIFY(!holder->isPollingEnabled());
    }

    // A quiet group keeps being polled every 10 s until the send is over 60 whole
    // seconds old; then the heartbeat ends polling.
    void quietHeartbeatEndsPollingAfterAMinute()
    {
        service.route("GET", kStream, Response::eventStream(samples::quietStream()));
        auto holder = make<GroupChatMessageCubit>();
        settle();
        finish(holder->sendMessage(QStringLiteral("有人吗")));
        QTRY_COMPARE(streams(), 1);
        // The stream has to be over before the clock moves, so that each ten-second step can be
        // matched to exactly one new stream.
        QTRY_VERIFY(!holder->state().isStreaming && !holder->state().isPolling);
        QVERIFY(holder->isPollingEnabled());

        // The steps reach 10 to 60 seconds after the send and bring the count from 2 to 7. At
        // exactly 60 seconds the limit is not yet passed, so polling must still be on after the
        // sixth step.
        for (int tick = 1; tick <= 6; ++tick) {
            clock->advance(10000);
            QTRY_COMPARE(streams(), 1 + tick);
            QTRY_VERIFY(!holder->state().isPolling);
            QVERIFY2(holder->isPollingEnabled(), qPrintable(QString::number(tick)));
        }
        clock->advance(10000);  // 70 s after the send
        QTRY_COMPARE(streams(), 8);
        QTRY_VERIFY(!holder->isPollingEnabled());
        // Six more periods pass without a ninth stream, so the timer itself has stopped and not
        // just the flag.
        clock->advance(60000);
        settle();
        QCOMPARE(streams(), 8);
    }

    // A history slower than polling's one-second start: the first poll waits for it, so the
    // reply it listens to is not ended by the history landing.
    void firstPollWaitsForASlowHistory()
    {
        service.route("GET", kStream, Response::liveEventStream("g"));
        service.route("GET", "/api/v2/g1/saa/chat/history", [](const Request &req) {
            Response response = Response::envelope(samples::groupHistory(req.query.queryItemValue("sessionId")));
            response.chunks = {{response.body}};  // the whole answer, its end held back
            response.live = QStringLiteral("history");
            return response;
        });
        // A session id is given so that there is a history to load, which is what the first poll
        // has to wait for.
        auto holder = make<GroupChatMessageCubit>(QStringLiteral("s0"));
        // Waits until the service holds the history request open. Otherwise the clock could move
        // before the request was even under way.
        QTRY_COMPARE(service.openLiveStreams(QStringLiteral("history")), 1);
        clock->advance(1000);
        settle();
        // The one-second mark has passed, yet nothing is polled and polling is not on, because the
        // history has not ended.
        QCOMPARE(streams(), 0);
        QVERIFY(!holder->isPollingEnabled());

        service.endLive(QStringLiteral("history"));
        // The clock is not advanced again: the end of the history alone must let the waiting poll
        // go ahead.
        QTRY_VERIFY(holder->state().isStreaming);
        QCOMPARE(streams(), 1);
        const qsizetype history = holder->state().messages.size();
        QVERIFY(history > 0);
        service.pushLive("g", samples::messageStart("a1", "小明") + samples::messageChunk("a1", "半句"));
        // Exactly one more message than before means the reply was added behind the history and
        // neither replaced it nor was wiped by it.
        QTRY_COMPARE(holder->state().messages.size(), history + 1);
        QVERIFY(holder->state().isStreaming);
        holder->close();
    }

    // Stop ends the open stream, and one still being asked for, and asks the service to
    // terminate with the gathered images; polling stays on and the next tick opens a new stream.
    void stopTerminatesAndPollingGoesOn()
    {
        service.route("GET", kStream, Response::liveEventStream("g"));
        auto holder = make<GroupChatMessageCubit>(QStringLiteral("s0"));
        QTRY_VERIFY(!holder->state().messages.isEmpty());
        // Loading the history opens no stream. The first one waits for the clock.
        QCOMPARE(streams(), 0);
        clock->advance(1000);  // polling starts one second after construction
        QTRY_VERIFY(holder->state().isStreaming);
        service.pushLive("g", samples::messageStart("a1", "小明") + samples::messageChunk("a1", "半句")
                                  + "data: {\"event\":\"message\",\"type\":\"image\",\"content\":\"https://x/1.png\"}\n\n");
        // Four messages are the three from the history and the one reply. The image event adds no
        // message of its own.
        QTRY_VERIFY(holder->state().isReceiving && holder->state().messages.size() == 4);

        finish(holder->stopStreaming());
        const QJsonObject terminate = bodyOf(service.lastRequest("POST", kTerminate));
        QCOMPARE(terminate.value("sessionId").toString(), QStringLiteral("s0"));
        // The image gathered from the stream is wrapped in tags and sent as the terminate message.
        QCOMPARE(terminate.value("terminateMessage").toString(), QStringLiteral("[IMAGE]https://x/1.png[/IMAGE]"));
        QVERIFY(!holder->state().isStreaming);
        QVERIFY(!holder->state().isPolling);
        // Stopping closes the connection but does not finish the reply: it stays in the streaming
        // status and receiving stays on.
        QVERIFY(holder->state().isReceiving);
        QCOMPARE(holder->state().messages.last().status, ChatMessageStatus::streaming);
        QVERIFY(holder->isPollingEnabled());

        clock->advance(10000);
        QTRY_COMPARE(streams(), 2);
        QTRY_VERIFY(holder->state().isStreaming);
        finish(holder->stopStreaming());
        // This stream brought no image, so the fixed text is sent instead. It also shows that the
        // image from the earlier stream is not sent twice.
        QCOMPARE(bodyOf(service.lastRequest("POST", kTerminate)).value("terminateMessage").toString(),
                 QStringLiteral("用户终止"));

        // A stream asked for just before a stop is dropped when it answers, not listened to.
        service.route("GET", kStream, Response::liveEventStream("late"));
        // Created before the clock moves, so the opening cannot be missed. The new stream name
        // keeps this count apart from the streams opened above.
        QSignalSpy opened(&service, &fakeservice::FakeService::liveOpened);
        // The tick asks for the stream, and the stop is called before the event loop can run
        // again, so the answer can only arrive after the stop.
        clock->advance(10000);
        finish(holder->stopStreaming());
        // The opening must be seen first. A check for zero open streams alone would pass before
        // the service had answered at all.
        QTRY_COMPARE(opened.size(), 1);
        QTRY_COMPARE(service.openLiveStreams("late"), 0);
        QVERIFY(!holder->state().isStreaming);
        QVERIFY(holder->isPollingEnabled());
        holder->close();
    }

    // Stop and the speech stop name the session the replies belong to now, not the one the
    // holder was made with: after "新对话" the next send makes a new one.
    void stopsNameTheCurrentSession()
    {
        const QString ttsStop = QStringLiteral("/api/v2/a1/ai/chat/text-to-voice/stop");
        // The path carries the avatar code a1, which has to match the metadata of the reply built
        // below.
        service.route("POST", ttsStop, Response::envelope(QJsonValue()));
        for (const QString &opened : {QStringLiteral("s0"), QString()}) {
            // Clears the previous pass's requests, as the list of speech stops is compared whole
            // at the end of each pass.
            service.clearLog();
            auto holder = make<GroupChatMessageCubit>(opened);
            settle();
            holder->startNewConversation();
            finish(holder->sendMessage(QStringLiteral("新话题")));
            // Read from the state after the send, when the new session exists. The check below
            // rejects both an empty id and the old one.
            const QString current = holder->state().sessionId;
            QVERIFY(!current.isEmpty() && current != opened);
            finish(holder->stopStreaming());
            QCOMPARE(bodyOf(service.lastRequest("POST", kTerminate)).value("sessionId").toString(), current);

            // Nothing writes the state behind this one: the stop dropped the stream the send asked for.
            ChatMessageList messages = holder->state().messages;
            ChatMessage reply;
            reply.id = QStringLiteral("r1");
            reply.role = ChatMessageRole::assistant;
            reply.content = QStringLiteral("回答");
            // The avatar code is what leads stopAudio() to the a1 stop path, so without it this
            // reply could not be matched to the route above.
            reply.metadata = QVariantMap{{QStringLiteral("avatarCode"), QStringLiteral("a1")}};
            messages.append(reply);
            holder->emit(holder->state().copyWith({.messages = messages}));
            // Marks r1 as the message with audio, so that stopAudio() has something to stop
            // although nothing was played.
            holder->updateMessageAudioStatus(QStringLiteral("r1"));
            finish(holder->stopAudio());
            QStringList stopped;
            for (const auto &request : service.requests("POST", ttsStop))
                stopped << bodyOf(request).value("sessionId").toString();
            // Compares the whole list, so a second stop naming the old session would fail as well
            // as a wrong or missing one.
            QCOMPARE(stopped, QStringList{current});
            // Awaited, so that this holder has finished closing before the next pass clears the
            // log and starts its own requests.
            finish(holder->closeAsync());
        }
    }

    // A second start of the same avatar opens a new reply and finishes the first one;
    // chunks and completions of avatars without a reply are dropped; receiving ends with
    // the last reply written.
    void repeatedStartAndStrayEvents()
    {
        service.route("GET", kStream, Response::liveEventStream("g"));
        auto holder = make<GroupChatMessageCubit>();
        finish(holder->sendMessage(QStringLiteral("开始")));
        QTRY_VERIFY(holder->state().isStreaming);
        service.pushLive("g", samples::messageStart("a1", "小明") + samples::messageChunk("a1", "前")
                                  + samples::messageChunk("a9", "无主") + samples::messageComplete("a9", "x")
                                  + samples::messageStart("a1", "小明") + samples::messageChunk("a1", "后")
                                  + samples::messageComplete("a1", "srv"));
        // The size is the user's message and two replies by a1. The a9 chunk and completion add
        // nothing, as a9 never started a reply.
        QTRY_COMPARE(holder->state().messages.size(), 3);
        QTRY_COMPARE(holder->state().messages[2].status, ChatMessageStatus::completed);
        const auto &m = holder->state().messages;
        QCOMPARE(m[1].content, QStringLiteral("前"));
        QCOMPARE(m[1].status, ChatMessageStatus::completed);
        QCOMPARE(m[2].content, QStringLiteral("后"));
        QVERIFY(!holder->state().isReceiving);

        // While another avatar's reply streams, receiving goes on.
        service.pushLive("g", samples::messageStart("a1", "小明") + samples::messageStart("a2", "小红")
                                  + samples::messageStart("a1", "小明") + samples::messageComplete("a1", "s2"));
        // The three starts fill places 3, 4 and 5. The second a1 start finishes place 3, the
        // completion finishes place 5, and a2 at place 4 is still being written, which keeps
        // receiving on.
        QTRY_COMPARE(holder->state().messages.size(), 6);
        QTRY_COMPARE(holder->state().messages[5].status, ChatMessageStatus::completed);
        QCOMPARE(holder->state().messages[3].status, ChatMessageStatus::completed);
        QCOMPARE(holder->state().messages[4].status, ChatMessageStatus::streaming);
        QVERIFY(holder->state().isReceiving);
        service.pushLive("g", samples::messageComplete("a2", "s3"));
        QTRY_VERIFY(!holder->state().isReceiving);

        // Switching polling on again keeps a single timer.
        const int before = streams();
        service.endLive("g");
        QTRY_VERIFY(!holder->state().isStreaming);
        // Switches from a held-open stream to one that ends by itself, so that each poll from here
        // on counts once and is over.
        service.route("GET", kStream, Response::eventStream(samples::quietStream()));
        // Polling is already on at this point. The call opens a stream at once, without a clock
        // step, and must replace the running timer rather than add another.
        holder->setPollingEnabled(true);
        QTRY_COMPARE(streams(), before + 1);
        QTRY_VERIFY(!holder->state().isStreaming);
        clock->advance(10000);
        QTRY_COMPARE(streams(), before + 2);
        // The count was already right a line earlier. The extra wait gives a second timer's stream
        // time to show itself.
        settle(100);
        QCOMPARE(streams(), before + 2);
    }

    void historyFromBothSources_data()
    {
        // Input on or off selects both the history address and, at the end of the test, whether
        // polling starts at all.
        QTest::addColumn<bool>("enableInput");
        QTest::addColumn<QString>("path");
        QTest::newRow("group") << true << QStringLiteral("/api/v2/g1/saa/chat/history");
        QTest::newRow("public") << false << QStringLiteral("/api/v2/1/saa/chat/public/history");
    }

    // The session's history comes from the group's own dialogue or, without input,
    // from the public history; image-only messages are left out.
    void historyFromBothSources()
    {
        QFETCH(bool, enableInput);
        QFETCH(QString, path);
        auto holder = make<GroupChatMessageCubit>(QStringLiteral("s0"), enableInput);
        // Three messages remain after the image-only ones are dropped, the number other tests rely
        // on when they index replies behind the history of "s0".
        QTRY_COMPARE(holder->state().messages.size(), 3);
        QCOMPARE(service.count("GET", path), 1);
        QCOMPARE(service.lastRequest("GET", path)->query.queryItemValue("sessionId"), QStringLiteral("s0"));

        const auto &m = holder->state().messages;
        QCOMPARE(m[0].role, ChatMessageRole::user);
        QCOMPARE(m[0].senderAvatarUrl, QStringLiteral("https://example.invalid/me.png"));
        QCOMPARE(m[1].id, QStringLiteral("h2"));
        QCOMPARE(m[1].ratingStatus, MessageRatingStatus::liked);
        QCOMPARE(m[1].senderAvatarUrl, QStringLiteral("https://example.invalid/a1.png"));
        QVERIFY(m[2].id.startsWith("hist_"));
        QCOMPARE(metaCode(m[2]), QStringLiteral("a2"));
        QCOMPARE(m[2].ratingStatus, MessageRatingStatus::disliked);
        QCOMPARE(m[0].timestamp.toMSecsSinceEpoch(), 1700000000000);

        // The list scrolls to its end after the first load's pause.
        QCOMPARE(holder->state().scrollTick, 0);
        // scrollTick is a counter, so one more scroll is seen as a rise by one. It stays at 0
        // until the whole 800 ms have passed.
        clock->advance(800);
        QCOMPARE(holder->state().scrollTick, 1);
        // One second after construction polling starts, only for a group the user takes part in.
        clock->advance(200);
        // 800 and 200 ms add up to the one-second mark. The wait gives an unwanted stream time to
        // appear in the row without input, where the count must stay 0.
        settle();
        QCOMPARE(streams(), enableInput ? 1 : 0);
    }

    void failuresAreCarriedInTheState()
    {
        // Blanks send nothing at all.
        auto quiet = make<GroupChatMessageCubit>();
        finish(quiet->sendMessage(QStringLiteral(" \n ")));
        QCOMPARE(service.count("POST", kCreate), 0);
        // Comparing the whole state with the initial one shows that a blank message also leaves no
        // error, message or scroll behind.
        QCOMPARE(quiet->state(), GroupChatMessageState::initial({}));

        // History.
        service.route("GET", "/api/v2/g1/saa/chat/history", Response::envelope(QJsonValue(), 500, "服务忙"));
        auto holder = make<GroupChatMessageCubit>(QStringLiteral("s0"), true);
        // The text is a fixed prefix followed by the service's own message. The failed load leaves
        // the list empty, which the size check after the send relies on.
        QTRY_COMPARE(holder->state().errorMessage, QStringLiteral("加载历史对话失败: 服务忙"));

        // A refused send keeps the message and polls nothing.
        service.route("POST", kSend, Response::envelope(QJsonValue(), 500, ""));
        // The counter is read before the send because only its rise matters. One refused send
        // scrolls twice.
        const int tick = holder->state().scrollTick;
        finish(holder->sendMessage(QStringLiteral("你好")));
        // The service gave an empty message this time, so the bare text appears with no colon or
        // trailing part.
        QCOMPARE(holder->state().errorMessage, QStringLiteral("发送失败"));
        QCOMPARE(holder->state().messages.size(), 1);
        QCOMPARE(holder->state().messages[0].status, ChatMessageStatus::error);
        QCOMPARE(holder->state().scrollTick, tick + 2);
        QVERIFY(!holder->isPollingEnabled());

        // Rating: the old rating comes back with the reason.
        service.route("POST", "/api/v2/1/ai/chat/message/rate", Response::envelope(QJsonValue(), 500, "不行"));
        const QString id = holder->state().messages[0].id;
        finish(holder->setMessageRating(id, MessageRatingStatus::liked));
        QCOMPARE(holder->state().messages[0].ratingStatus, MessageRatingStatus::none);
        QCOMPARE(holder->state().errorMessage, QStringLiteral("评分失败: 不行"));

        // A session that cannot be created adds no message.
        holder->startNewConversation();
        QVERIFY(!holder->state().errorMessage);
        // The envelope reports success but carries no session id, and that must count as a failure
        // too.
        service.route("POST", kCreate, Response::envelope(QJsonObject{}));
        finish(holder->sendMessage(QStringLiteral("再试")));
        QCOMPARE(holder->state().errorMessage, QStringLiteral("创建会话失败，请稍后重试"));
        // The new conversation emptied the list, and the user's message may be added only once a
        // session exists.
        QVERIFY(holder->state().messages.isEmpty());
    }

    // The anchor button stores its flag; the next holder starts from it, plays the
    // group voice at the next reply start and leaves it for a single read-aloud.
    void anchorModeFollowsTheStoredFlag()
    {
        auto screen = make<GroupChatCubit>();
        settle();
        QCOMPARE(screen->state().anchorState, AnchorPlayState::disabled);
        screen->onAnchorButtonTap();
        QCOMPARE(screen->state().anchorState, AnchorPlayState::enabled);
        // The state changes at once on the tap, but the write to storage runs on the loop, hence a
        // plain comparison above and a retried one here.
        QTRY_COMPARE(storedAnchorFlag(), std::optional<bool>(true));
        screen->onAnchorButtonTap();
        QCOMPARE(screen->state().anchorState, AnchorPlayState::disabled);
        QTRY_COMPARE(storedAnchorFlag(), std::optional<bool>(false));
        screen->onAnchorButtonTap();
        // The third tap leaves the flag on, and its write must have landed before the next holder
        // is built, since that one starts from storage.
        QTRY_COMPARE(storedAnchorFlag(), std::optional<bool>(true));

        service.route("GET", kStream, Response::liveEventStream("g"));
        auto desk = make<GroupChatMessageCubit>();
        QTRY_COMPARE(desk->state().anchorState, AnchorPlayState::enabled);
        finish(desk->sendMessage(QStringLiteral("说吧")));
        QTRY_VERIFY(desk->state().isStreaming);
        service.pushLive("g", samples::messageStart("a1", "小明"));
        QTRY_COMPARE(desk->state().anchorState, AnchorPlayState::playing);
        // The group voice starts with the reply's start event, before any text of the reply has
        // come in.
        QTRY_COMPARE(speech->plays.size(), 1);
        QCOMPARE(speech->plays[0].type, TtsRequestType::anchor);
        QCOMPARE(speech->plays[0].groupId, QStringLiteral("g1"));
        QCOMPARE(speech->plays[0].sessionId, QString::fromLatin1(samples::kSessionId));

        // The voice ended: back to enabled; a read-aloud switches the mode off.
        speech->onStatus(AudioPlaybackStatus::stopped);
        // Desk and screen share one speech object. Desk was built later and its callback is the
        // one in the slot, so the report lands on desk.
        QCOMPARE(desk->state().anchorState, AnchorPlayState::enabled);
        const QString reply = desk->state().messages.last().id;
        // Started with track() and not finish(), because the call pauses on the hand-driven clock
        // and would time out before the test could advance it.
        auto played = std::make_shared<bool>(false);
        track(desk->playAudioForMessage(reply, QStringLiteral("文本"), QStringLiteral("a1")), played);
        QCOMPARE(desk->state().anchorState, AnchorPlayState::disabled);
        QTRY_COMPARE(service.count("POST", kVoiceStop), 1);
        QTRY_COMPARE(desk->state().messages.last().audioPlaybackStatus, AudioPlaybackStatus::loading);
        // Still only the group voice: the read-aloud must not start until the pause after the
        // speech stop is over.
        QCOMPARE(speech->plays.size(), 1);
        // The pause begins once the speech stop is answered.
        QTRY_VERIFY(clock->asked.contains(clock->elapsedMs() + 800));
        clock->advance(800);
        QTRY_VERIFY(*played);
        QCOMPARE(speech->plays.size(), 2);
        QCOMPARE(speech->plays[1].type, TtsRequestType::single);
        QCOMPARE(speech->plays[1].avatarCode, QStringLiteral("a1"));
        // The player's reports land on the message read aloud.
        speech->onStatus(AudioPlaybackStatus::playing);
        QCOMPARE(desk->state().messages.last().audioPlaybackStatus, AudioPlaybackStatus::playing);
        speech->onError(QStringLiteral("播放失败"));
        QCOMPARE(desk->state().messages.last().audioPlaybackStatus, AudioPlaybackStatus::error);
        // The stored flag is the button's alone.
        QCOMPARE(storedAnchorFlag(), std::optional<bool>(true));
        desk->close();
    }

    // While the voice plays, the button pauses and resumes it.
    void anchorButtonPausesAndResumes()
    {
        // Stored before the holder is built, so the voice mode is on from the start without a tap.
        storeAnchorFlag(true);
        service.route("GET", kStream, Response::liveEventStream("g"));
        auto screen = make<GroupChatCubit>(QStringLiteral("s0"));
        // The details must be in before the replies start, as this test expects each reply to have
        // its picture from the beginning.
        QTRY_VERIFY(screen->state().groupDetail.has_value());
        QTRY_COMPARE(screen->state().anchorState, AnchorPlayState::enabled);
        clock->advance(1000);
        QTRY_VERIFY(screen->state().isStreaming);
        service.pushLive("g", samples::messageStart("a2", "小红") + samples::messageStart("a3", "空"));
        // The two replies land at places 3 and 4, behind the three history messages of "s0".
        QTRY_COMPARE(screen->state().anchorState, AnchorPlayState::playing);
        // Replies take their member's picture; an empty picture is none.
        QCOMPARE(screen->state().messages.at(3).senderAvatarUrl, QStringLiteral("https://example.invalid/a2.png"));
        QCOMPARE(screen->state().messages.at(4).senderAvatarUrl, QStringLiteral(""));

        screen->onAnchorButtonTap();
        QCOMPARE(screen->state().anchorState, AnchorPlayState::paused);
        screen->onAnchorButtonTap();
        QCOMPARE(screen->state().anchorState, AnchorPlayState::playing);
        // The state moves to paused and back right at the tap, while the calls to the player are
        // waited for.
        QTRY_VERIFY(speech->calls.contains("pause") && speech->calls.contains("resume"));
        speech->onStatus(AudioPlaybackStatus::idle);
        // An idle report ends the voice just as a stopped one does, and the mode falls back to
        // enabled rather than disabled.
        QCOMPARE(screen->state().anchorState, AnchorPlayState::enabled);
        QCOMPARE(storedAnchorFlag(), std::optional<bool>(true));
        screen->close();
    }

    // Group details that arrive after the replies started give them their pictures.
    void lateDetailsBackfillReplies()
    {
        service.route("GET", kStream, Response::eventStream(samples::interleavedReplies()));
        auto detail = Response::envelope(QJsonObject{
            {"members", QJsonArray{QJsonObject{{"userId", "a1"}, {"userAvatar", "p1"}},
                                   QJsonObject{{"userId", "a2"}, {"userAvatar", ""}}}}});
        // The delay is real time and not clock time. It holds the details back long enough for
        // both replies to be written first.
        detail.delayMs = 400;
        service.route("GET", "/api/v2/zego/group-chat/group/detail", detail);
        auto screen = make<GroupChatCubit>();
        finish(screen->sendMessage(QStringLiteral("hi")));
        QTRY_COMPARE(screen->state().messages.size(), 3);
        // Has to be checked before the details arrive, or it would not show that the picture was
        // filled in later.
        QVERIFY(!screen->state().messages[1].senderAvatarUrl);
        QTRY_VERIFY(screen->state().groupDetail.has_value());
        QCOMPARE(screen->state().messages[1].senderAvatarUrl, QStringLiteral("p1"));
        // Filling in later skips an empty picture and leaves the field unset, whereas a reply
        // started with the details at hand gets the empty string.
        QVERIFY(!screen->state().messages[2].senderAvatarUrl);

        screen->toggleMoreMenu();
        QVERIFY(screen->state().showMoreMenu);
        screen->hideMoreMenu();
        QVERIFY(!screen->state().showMoreMenu);
    }

    void closeWhileStreaming_data()
    {
        QTest::addColumn<bool>("stopFails");
        QTest::addColumn<bool>("deleteAtOnce");
        // The last row destroys the holder straight after close(), so the rest of the closing must
        // run without it.
        QTest::newRow("stops") << false << false;
        QTest::newRow("speech stop fails") << true << false;
        QTest::newRow("deleted right after close") << false << true;
    }

    // Closing mid-reply ends polling and the stream, announces the close, stops the
    // voice and closes even when the speech stop fails; nothing is published after.
    void closeWhileStreaming()
    {
        QFETCH(bool, stopFails);
        QFETCH(bool, deleteAtOnce);
        service.route("GET", kStream, Response::liveEventStream("g"));
        // No conversation id is given, so the close event is expected to carry an empty string in
        // its place.
        auto holder = make<GroupChatMessageCubit>({}, true, std::nullopt);
        finish(holder->sendMessage(QStringLiteral("在吗")));
        QTRY_VERIFY(holder->state().isStreaming);
        service.pushLive("g", samples::messageStart("a1", "小明") + samples::messageChunk("a1", "在"));
        QTRY_COMPARE(holder->state().messages.size(), 2);

        struct Closed {
            QString conversationId;
            int chatType;
            bool clearUnread;
        };
        QList<Closed> events;
        auto sub = EventBus::instance()->on<ChatClosedEvent>(
            this, [&](const ChatClosedEvent &e) { events.append({e.conversationId, e.chatType, e.clearUnread}); });
        // The event bus is shared by the whole process. This lets late announcements from earlier
        // holders arrive and drops them, so that exactly one event can be expected below.
        settle();
        events.clear();
        speech->stopFails = stopFails;
        QSignalSpy closed(holder.get(), &StateHolder::closed);
        // A copy rather than a reference, since it is compared with the holder's state once the
        // late events have been sent.
        const GroupChatMessageState before = holder->state();
        holder->close();
        if (deleteAtOnce)
            holder.reset();
        else
            QTRY_COMPARE(closed.size(), 1);
        // The announcement must come in each of the three rows, including a refused speech stop
        // and a deleted holder.
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(events[0].conversationId, QString());
        QCOMPARE(events[0].chatType, 2);
        QVERIFY(events[0].clearUnread);
        QTRY_COMPARE(service.openLiveStreams("g"), 0);

        service.pushLive("g", samples::messageChunk("a1", "晚了"));
        // The callbacks are called although the holder is closed or even gone, so closing must
        // leave them callable and they must not touch a destroyed holder.
        speech->onStatus(AudioPlaybackStatus::playing);
        speech->onError(QStringLiteral("坏了"));
        clock->advance(60000);
        settle();
        // A minute would be six polling periods, so a timer that survived the close would raise
        // the count above 1.
        QCOMPARE(streams(), 1);
        // With the holder deleted there is no state left to compare, and that row rests on the
        // event, the closed stream and the calls above doing no harm.
        if (holder) {
            QCOMPARE(holder->state(), before);
            QVERIFY(holder->isClosed());
        }
    }
};

// Supplies main() with the application object that the event loop waits need. The .moc include
// after it is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(GroupChatTest)
#include "group_chat_test.moc"
