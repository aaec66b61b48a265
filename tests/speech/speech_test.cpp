/*
 * Tests the speech path in layers: the ring buffer, percent decoder and line reader alone, then
 * the player with its network client and audio device, then the method channel from both ends, and
 * finally the host window. Audio travels from a fake HTTP service through the client and the ring
 * buffer into a fake device, whose snapshots show what was written, queued and played. Player
 * reports arrive on other threads, so they are gathered under a mutex and polled with the QTRY
 * macros. Audio is 16 kHz mono with two bytes a frame, so 4000 bytes are 2000 frames or 125 ms.
 * Tests that need exact frame counts use a virtual clock, which moves only when they advance it.
 */
#include "app/core/services/audio/native_audio_player_service.h"
#include "engine/engine.h"
#include "engine/messenger.h"
#include "engine/view_controller.h"
#include "fakeservice/fake_service.h"
#include "runner/host_window.h"
#include "runner/speech/audio_ring_buffer.h"
#include "runner/speech/fake_audio_device.h"
#include "runner/speech_qt/qt_sse_stream_client.h"
#include "runner/speech/speech_channel.h"
#include "runner/speech/stream_audio_player.h"
#include "runner/speech/stream_format.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QVariantMap>

#include <chrono>
#include <mutex>
#include <numeric>

using namespace speech;
using fakeservice::Chunk;
using fakeservice::FakeService;
using fakeservice::Response;

namespace {

// Real time for the fake device. The steady clock never runs backwards, so a change of the system
// time cannot disturb the playback position.
std::int64_t SteadyMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Escapes each byte, printable ones too, so the output is three times as long as the input: 0x4F
// becomes "%4F". No raw newline can end up inside a "data:" line this way.
QByteArray PercentEncode(const std::vector<std::uint8_t> &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const std::uint8_t b : bytes) {
        out += '%';
        // The high half of the byte comes first, as the decoder expects it.
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
    return out;
}

// Bytes counting up from start and wrapping after 255, so Ramp(3, 254) gives 254, 255, 0.
// Neighbours always differ, so a lost, doubled or swapped byte shows up in a comparison.
std::vector<std::uint8_t> Ramp(std::size_t count, std::uint8_t start = 0)
{
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

// Everything the player reports, in order, safe to read from the test thread.
struct Reports {
    std::mutex lock;
    QStringList statuses;
    QStringList errors;

    // Both callbacks keep a pointer to this object, so it must outlive the player. A test that
    // sets its own status callback later replaces the one set here.
    void attach(StreamAudioPlayer &player)
    {
        player.SetStatusCallback([this](const std::string &word) {
            std::lock_guard guard(lock);
            statuses << QString::fromStdString(word);
        });
        player.SetErrorCallback([this](const std::string &text) {
            std::lock_guard guard(lock);
            errors << QString::fromStdString(text);
        });
    }
    // Returns a copy taken under the lock. A reference would let the caller read the list while a
    // report is being appended.
    QStringList statusList()
    {
        std::lock_guard guard(lock);
        return statuses;
    }
    QStringList errorList()
    {
        std::lock_guard guard(lock);
        return errors;
    }
};

// Records the requests the player starts, without any network.
class RecordingClient : public SseStreamClient {
public:
    std::vector<StreamRequest> started;
    int stops = 0;
    bool refuse = false;  // as when no download thread can be made

protected:
    // The request is noted even when it is refused, and no data or end of stream ever follows. A
    // request accepted here therefore lasts until the test stops the player or destroys it.
    bool StartDownload(const StreamRequest &request) override
    {
        started.push_back(request);
        return !refuse;
    }
    void StopDownload() override { ++stops; }
};

// A player on a fake device, with the handles a test needs to steer and observe it. The members
// are destroyed in reverse order, so the player goes first and the clock and reports it uses go
// after it.
struct PlayerFixture {
    VirtualClock virtualClock;
    Reports reports;  // outlives the player, whose threads report into it
    // Owned by the player, not by the fixture: it must not be used once the player has been reset.
    FakeAudioDevice *device = nullptr;
    std::unique_ptr<StreamAudioPlayer> player;

    // With the real clock the device plays by itself as time passes. With the virtual one it plays
    // only what the test asks for through virtualClock, which makes frame counts exact. Without a
    // client of the test's own, the real network client is used.
    explicit PlayerFixture(bool realClock = true, std::unique_ptr<SseStreamClient> client = nullptr)
    {
        auto fakeDevice = std::make_unique<FakeAudioDevice>(realClock ? FakeAudioDevice::Clock(SteadyMicros)
                                                                      : virtualClock.clock());
        // Taken before the move below, after which fakeDevice is empty.
        device = fakeDevice.get();
        if (!client)
            client = std::make_unique<QtSseStreamClient>();
        player = std::make_unique<StreamAudioPlayer>(std::move(fakeDevice), std::move(client));
        // Attached before a request can be made, so that not even the first report is missed.
        reports.attach(*player);
    }
};

// The parameters are taken by value on purpose: the coroutine frame keeps its own copies, while
// references could dangle once the call is suspended.
QCoro::Task<engine::MethodResponse> CallTask(engine::MethodChannel channel, QString method, QVariant arguments)
{
    co_return co_await channel.call(method, arguments);
}

// Turns the asynchronous call into a plain one for the tests. An event loop runs until the answer
// arrives, so other queued events are handled in the meantime.
engine::MethodResponse CallNow(const engine::MethodChannel &channel, const QString &method, const QVariant &arguments)
{
    return QCoro::waitFor(CallTask(channel, method, arguments));
}

// waitFor never returns from a task that throws, so the throw is caught inside.
QCoro::Task<bool> Throws(QCoro::Task<void> task)
{
    // Only the channel's own exception counts as the expected failure. Another type is not turned
    // into a result here.
    try {
        co_await std::move(task);
    } catch (const app::AudioChannelException &) {
        co_return true;
    }
    co_return false;
}

}  // namespace

// All tests share one fake service, started once. Routes and the request log are emptied before
// each test, so every test sets up the routes it needs.
class SpeechTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
    }
    // Without the cleared log, lastRequest could return a request made by an earlier test.
    void init() { service.clearRoutes(); service.clearLog(); }

    void ringBufferKeepsOrderAcrossTheEnd()
    {
        // A ring of 8 bytes holds 7 at most, so small counts are enough to reach the full, empty
        // and wrapped states.
        AudioRingBuffer ring(8);
        std::uint8_t out[16] = {};
        QCOMPARE(ring.Available(), 0u);
        QCOMPARE(ring.Read(out, 4), 0u);

        const auto bytes = Ramp(16, 1);
        QCOMPARE(ring.Write(bytes.data(), 8), 7u);  // one byte always stays free
        QCOMPARE(ring.Write(bytes.data(), 1), 0u);
        // Five of the seven bytes leave, and 6 and 7 stay behind. The next write of five brings
        // the ring back to exactly seven, with its data lying across the end of the storage.
        QCOMPARE(ring.Read(out, 5), 5u);
        QCOMPARE(ring.Write(bytes.data() + 7, 5), 5u);  // crosses the end
        QCOMPARE(ring.Available(), 7u);
        QCOMPARE(ring.Read(out, 16), 7u);  // more than is there
        const std::vector<std::uint8_t> got(out, out + 7);
        // The oldest bytes come out first: the values 6 and 7 from the first write, then 8 to 12
        // from the second.
        QCOMPARE(got, std::vector<std::uint8_t>(bytes.begin() + 5, bytes.begin() + 12));
        QCOMPARE(ring.Available(), 0u);

        ring.Write(bytes.data(), 3);
        // Clearing drops the three unread bytes and gives back the full room: the next write takes
        // seven bytes again, and the read returns only those.
        ring.Clear();
        QCOMPARE(ring.Available(), 0u);
        QCOMPARE(ring.Write(bytes.data(), 7), 7u);
        QCOMPARE(ring.Read(out, 7), 7u);
        QCOMPARE(std::vector<std::uint8_t>(out, out + 7), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 7));
    }

    // Complete escapes become one byte each. Whatever is not a complete escape passes through
    // unchanged instead of being dropped or reported.
    void percentDecoding_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("two escapes") << QByteArray("%41%42") << QByteArray("AB");
        QTest::newRow("lower case") << QByteArray("%ff%0a") << QByteArray("\xff\x0a", 2);
        // The length is given because the text holds a zero byte, at which a QByteArray built from
        // a plain literal would end.
        QTest::newRow("zero byte") << QByteArray("%00x") << QByteArray("\0x", 2);
        QTest::newRow("cut at the end") << QByteArray("a%4") << QByteArray("a%4");
        QTest::newRow("lone percent") << QByteArray("%") << QByteArray("%");
        QTest::newRow("not hex") << QByteArray("%zz") << QByteArray("%zz");
        // A broken escape costs only itself: "%4g" stays as it is, and decoding picks up again at
        // the valid "%41" after it.
        QTest::newRow("half hex") << QByteArray("%4g%41") << QByteArray("%4gA");
        // This is not form encoding, where a plus would stand for a space.
        QTest::newRow("plus stays") << QByteArray("a+b") << QByteArray("a+b");
    }
    void percentDecoding()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, bytes);
        const auto decoded = PercentDecode(payload.toStdString());
        // Built with an explicit size, so that zero bytes and what follows them take part in the
        // comparison.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(decoded.data()), qsizetype(decoded.size())), bytes);
    }

    // Every way of cutting the stream into two reads gives the same payloads.
    void lineReaderAtEverySplit()
    {
        // The lines cover the payload rules: white space after the colon is skipped before a
        // value, one carriage return before the newline is removed, and fields other than data,
        // comments and blank lines yield nothing.
        const std::string stream = "data:abc\n"
                                   "data: abc\r\n"
                                   "data:\tx\n"
                                   "data:\n"
                                   "data:   \n"
                                   "data:cr\r\r\n"
                                   "event: audio\nid: 7\n: comment\n\nretry: 10\n"
                                   "data:last-without-newline";
        // An empty data line still gives an empty payload, one of only spaces keeps its three
        // spaces, and of two carriage returns one survives. The last line gives nothing, because
        // it never got its newline.
        const QStringList expected{"abc", "abc", "x", "", "   ", "cr\r"};
        // Both ends are included, so a read of zero bytes is tried before and after the whole
        // stream.
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            // A new reader for each cut, since a reader carries its unfinished line, here the last
            // one, over into the next Feed.
            SseLineReader reader;
            QStringList got;
            const auto collect = [&](const std::string &payload) { got << QString::fromStdString(payload); };
            reader.Feed(stream.data(), cut, collect);
            reader.Feed(stream.data() + cut, stream.size() - cut, collect);
            QVERIFY2(got == expected, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(got.join('|'))));
        }
    }

    void textRequestBodyIsJson()
    {
        // Quotes, a backslash, a newline, a control character and a three-byte UTF-8 character:
        // the first four are illegal in a JSON string unless escaped, the last must survive as it
        // is.
        const std::string text = "say \"hi\" \\ now\nthen\x01 \xe4\xbd\xa0";
        const std::string body = BuildTextRequestBody(text, "s-1");
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value("text").toString(), QString::fromStdString(text));
        QCOMPARE(object.value("sessionId").toString(), QStringLiteral("s-1"));
        QCOMPARE(object.value("stream").toBool(), true);
        // The prefix check fixes "text" as the first key. The first space of the body must be the
        // one inside the spoken text, before the escaped quote, so the writer puts none between
        // the tokens ahead of it.
        QVERIFY(body.rfind("{\"text\":", 0) == 0 && body.find(' ') == body.find(" \\\"hi"));
    }

    // A stream cut inside lines and inside escapes, with payloads of odd byte
    // counts, reaches the device as the exact PCM, and playback ends in idle.
    void streamReachesTheDeviceWhole()
    {
        const auto pcm = Ramp(3201, 7);  // odd on purpose: the last byte has no partner
        QByteArray events;
        std::size_t at = 0;
        // The sizes add up to the 3201 bytes. The first payload is a single byte, half a sample,
        // so the player has to join it with the first byte of the next payload.
        for (const std::size_t size : {1u, 300u, 1001u, 1899u}) {
            events += "data: " + PercentEncode({pcm.begin() + at, pcm.begin() + at + size}) + "\r\n\r\n";
            at += size;
        }
        QList<Chunk> chunks;
        // Cutting every 997 bytes has nothing to do with the length of lines or escapes, so the
        // client must carry partial ones from one read to the next.
        for (qsizetype i = 0; i < events.size(); i += 997)
            chunks.append(Chunk{events.mid(i, 997), 2});
        service.route("POST", "/api/v2/a1/ai/chat/text-to-voice", Response::eventStream(chunks));

        PlayerFixture f;
        QVERIFY(f.player->Initialize());
        f.player->PlayTextToVoice("read \"this\"", url("/api/v2/a1/ai/chat/text-to-voice"), "tok", "s9", 0, "");
        // value(3) gives an empty string while fewer than four reports exist, so polling cannot
        // run past the end of the list.
        QTRY_COMPARE(f.reports.statusList().value(3), QStringLiteral("idle"));
        QCOMPARE(f.reports.statusList(), (QStringList{"connected", "playing", "disconnected", "idle"}));
        QVERIFY(f.reports.errorList().isEmpty());
        QCOMPARE(f.player->state(), PlayerState::Idle);
        QVERIFY(!f.player->streaming());

        const auto snapshot = f.device->snapshot();
        // The device takes whole frames only: 3200 of the 3201 bytes reach it, and the odd last
        // one stays in the ring buffer, as checked below.
        QCOMPARE(snapshot.written, std::vector<std::uint8_t>(pcm.begin(), pcm.end() - 1));
        QCOMPARE(snapshot.queuedFrames, 0u);  // played out before the device stopped
        QCOMPARE(f.player->ringBuffer().Available(), 1u);

        const auto request = service.lastRequest("POST", "/api/v2/a1/ai/chat/text-to-voice");
        QVERIFY(request);
        QCOMPARE(request->header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(request->header("user-agent"), QByteArray("MireloAudio/1.0"));
        QCOMPARE(request->header("accept"), QByteArray("text/event-stream"));
        QCOMPARE(request->header("cache-control"), QByteArray("no-cache"));
        QCOMPARE(request->header("content-type"), QByteArray("application/json"));
        // Compared as raw bytes, which fixes the order of the keys and the absence of spaces as
        // well as the values.
        QCOMPARE(request->body, QByteArray("{\"text\":\"read \\\"this\\\"\",\"sessionId\":\"s9\",\"stream\":true}"));
    }

    // Request type 1 is the group stream: the text is not sent, but the content type header still
    // is. The answer's two bytes make one frame. Initialize is left out here, so the player has to
    // open the device for itself.
    void groupRequestHasNoBody()
    {
        service.route("POST", "/api/v2/zego/group-chat/group/voice-stream",
                      Response::eventStream({Chunk{"data:%01%02\n\n"}}));
        PlayerFixture f;
        f.player->PlayTextToVoice("ignored", url("/api/v2/zego/group-chat/group/voice-stream"), "t", "s", 1, "g1");
        QTRY_VERIFY(f.reports.statusList().contains("idle"));
        const auto request = service.lastRequest("POST", "/api/v2/zego/group-chat/group/voice-stream");
        QVERIFY(request);
        QVERIFY(request->body.isEmpty());
        QCOMPARE(request->header("content-type"), QByteArray("application/json"));
        QCOMPARE(f.device->snapshot().written, (std::vector<std::uint8_t>{1, 2}));
    }

    // A refused answer is a failure and nothing of its body plays, even when
    // the body looks like audio.
    void refusedAnswersPlayNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("500") << 500;
    }
    void refusedAnswersPlayNothing()
    {
        QFETCH(int, status);
        // Two complete frames, "ABCD", which would play if the status were not looked at before
        // the body.
        Response response = Response::eventStream({Chunk{"data:%41%42%43%44\n\n"}});
        response.status = status;
        service.route("POST", "/tts", response);
        PlayerFixture f;
        QVERIFY(f.player->Initialize());
        f.player->PlayTextToVoice("x", url("/tts"), "t", "s", 0, "");
        QTRY_COMPARE(f.reports.errorList().size(), 1);
        const QString error = f.reports.errorList().first();
        // The message must name the HTTP status, so that a listener can tell a refused login from
        // a failing service.
        QVERIFY2(error.startsWith("Failed to") && error.contains(QString::number(status)), qPrintable(error));
        // The error may be reported before the download has ended. The checks that nothing was
        // played only mean something after both.
        QTRY_VERIFY(!f.player->streaming());
        QTest::qWait(150);  // the render thread would have started by now
        QCOMPARE(f.player->state(), PlayerState::Error);
        QVERIFY(!f.reports.statusList().contains("connected"));
        QVERIFY(!f.reports.statusList().contains("playing"));
        QVERIFY(f.device->snapshot().written.empty());
        QCOMPARE(f.player->ringBuffer().Available(), 0u);
    }

    void unreachableServiceAndBadUrl_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error");
        // Nothing is expected to listen on port 1, so the connection is refused at once and the
        // test needs no timeout.
        QTest::newRow("refused") << "http://127.0.0.1:1/tts" << "Failed to connect";
        QTest::newRow("no scheme") << "not a url" << "Failed to parse URL";
    }
    void unreachableServiceAndBadUrl()
    {
        QFETCH(QString, target);
        QFETCH(QString, error);
        PlayerFixture f;
        f.player->PlayTextToVoice("x", target.toStdString(), "t", "s", 0, "");
        // The whole list is compared, so a second message for the same failure would not match.
        QTRY_COMPARE(f.reports.errorList(), QStringList{error});
        QTRY_VERIFY(!f.player->streaming());
    }

    // Pausing stops the device with its queue kept; what arrives meanwhile
    // waits in the ring buffer; resuming plays on from where it was.
    void pauseAndResume()
    {
        service.route("POST", "/live", Response::liveEventStream("pr"));
        // On the virtual clock the frames play only when the test advances it, which makes the
        // counts below exact.
        PlayerFixture f(false);
        f.player->Pause();  // nothing plays yet: no effect
        QCOMPARE(f.player->state(), PlayerState::Idle);
        f.player->PlayTextToVoice("x", url("/live"), "t", "s", 0, "");
        QTRY_COMPARE(service.openLiveStreams("pr"), 1);
        service.pushLive("pr", "data:" + PercentEncode(Ramp(4000)) + "\n");
        QTRY_COMPARE(f.player->state(), PlayerState::Playing);
        QTRY_COMPARE(f.device->snapshot().queuedFrames, 2000u);
        f.player->Resume();  // not paused: no effect
        // A resume without a pause must not report "playing" a second time.
        QCOMPARE(f.reports.statusList().count("playing"), 1);

        // At 16 frames a millisecond, 50 ms play 800 of the 2000 queued frames and leave 1200.
        f.virtualClock.advanceMs(50);  // 800 frames play
        f.player->Pause();
        QCOMPARE(f.player->state(), PlayerState::Paused);
        auto snapshot = f.device->snapshot();
        QVERIFY(!snapshot.started);
        QCOMPARE(snapshot.playedFrames, 800u);
        // Half a second would be 8000 frames, more than the queue holds. The unchanged count of
        // 800 below shows that time does not play a paused device.
        f.virtualClock.advanceMs(500);
        service.pushLive("pr", "data:" + PercentEncode(Ramp(600)) + "\n");
        QTRY_COMPARE(f.player->ringBuffer().Available(), 600u);
        // Gives the render thread time to move the 600 bytes into the device, which it must not do
        // during a pause.
        QTest::qWait(60);
        snapshot = f.device->snapshot();
        QCOMPARE(snapshot.playedFrames, 800u);
        QCOMPARE(snapshot.queuedFrames, 1200u);
        QCOMPARE(f.player->ringBuffer().Available(), 600u);

        f.player->Resume();
        QCOMPARE(f.player->state(), PlayerState::Playing);
        // The 600 waiting bytes are 300 frames, so the device now holds 1200 + 300 = 1500.
        QTRY_COMPARE(f.player->ringBuffer().Available(), 0u);
        service.endLive("pr");
        QTRY_VERIFY(!f.player->streaming());
        QTest::qWait(300);
        QCOMPARE(f.player->state(), PlayerState::Playing);  // the device still holds 1500 frames
        // 200 ms are worth 3200 frames, more than the 1500 left, so the queue runs dry and the
        // player may go idle.
        f.virtualClock.advanceMs(200);
        QTRY_COMPARE(f.player->state(), PlayerState::Idle);
        snapshot = f.device->snapshot();
        // All that was sent has played exactly once: 2000 frames before the pause and 300 that
        // arrived during it.
        QCOMPARE(snapshot.playedFrames, 2300u);
        QCOMPARE(f.reports.statusList(),
                 (QStringList{"connected", "playing", "paused", "playing", "disconnected", "idle"}));
    }

    // What the device still holds when a request ends early belongs to that
    // request: neither a stop nor the next request after a pause plays it.
    void anEndedRequestLeavesNothingInTheDevice()
    {
        service.route("POST", "/live", Response::liveEventStream("held"));
        service.route("POST", "/short", Response::eventStream({Chunk{"data:%05%00\n"}}));
        PlayerFixture f(false);  // the clock stands still: nothing plays out by itself
        // The first round ends the request with a stop, the second with a pause followed by a new
        // request. Both use the same player, so the second round also shows that a stop leaves it
        // usable.
        for (const bool pauseFirst : {false, true}) {
            f.player->PlayTextToVoice("x", url("/live"), "t", "s", 0, "");
            QTRY_COMPARE(service.openLiveStreams("held"), 1);
            service.pushLive("held", "data:" + PercentEncode(Ramp(4000)) + "\n");
            // In the second round this also proves a clean start, since leftovers of the first
            // would push the count above 2000.
            QTRY_COMPARE(f.device->snapshot().queuedFrames, 2000u);
            if (pauseFirst) {
                f.player->Pause();
                QCOMPARE(f.player->state(), PlayerState::Paused);
                f.player->PlayTextToVoice("x", url("/short"), "t", "s", 0, "");
                // The written bytes add up over both rounds: 4000 + 4000 + 2 for the short answer.
                // The queue does not, as the next check shows.
                QTRY_COMPARE(f.device->snapshot().written.size(), 8002u);  // after the first round's 4000
                QCOMPARE(f.device->snapshot().queuedFrames, 1u);  // the new request's frame only
            } else {
                f.player->Stop();
                QCOMPARE(f.device->snapshot().queuedFrames, 0u);
            }
            // The service must see the old connection close before the next round, which expects
            // exactly one open stream.
            QTRY_COMPARE(service.openLiveStreams("held"), 0);
        }
        // With the clock standing still the last frame never plays out, so the request has to be
        // ended by hand.
        f.player->Stop();
    }

    // A pause while the device plays out the answer's end may last longer than
    // the play-out itself; after the resume the end still plays.
    void aLongPauseNearTheEndKeepsTheEnd()
    {
        service.route("POST", "/live", Response::liveEventStream("tail"));
        // The fixture has no setting for the device buffer, so its parts are built here, again
        // with the clock and the reports declared before the player that uses them.
        VirtualClock clock;
        Reports reports;
        // A small device buffer keeps the play-out limit short (1.1 s).
        auto fakeDevice = std::make_unique<FakeAudioDevice>(clock.clock(), 1600);
        FakeAudioDevice *device = fakeDevice.get();
        StreamAudioPlayer player(std::move(fakeDevice), std::make_unique<QtSseStreamClient>());
        reports.attach(player);
        player.PlayTextToVoice("x", url("/live"), "t", "s", 0, "");
        QTRY_COMPARE(service.openLiveStreams("tail"), 1);
        service.pushLive("tail", "data:" + PercentEncode(Ramp(2000)) + "\n");
        // 2000 bytes are 1000 frames, which fit into the device's 1600, so nothing is left in the
        // ring buffer when the stream ends.
        QTRY_COMPARE(device->snapshot().queuedFrames, 1000u);
        service.endLive("tail");
        QTRY_VERIFY(!player.streaming());
        QTest::qWait(200);  // past the grace period: the device is playing out
        player.Pause();
        QCOMPARE(player.state(), PlayerState::Paused);
        // Longer than the play-out limit of 1.1 s. If paused time counted against it, the player
        // would give up on the resume and drop the end of the answer.
        QTest::qWait(1300);
        player.Resume();
        QTest::qWait(100);
        QCOMPARE(player.state(), PlayerState::Playing);
        // The virtual clock has not moved, so the full 1000 frames must still be waiting after the
        // pause.
        QCOMPARE(device->snapshot().queuedFrames, 1000u);
        clock.advanceMs(70);  // 1120 frames' time
        QTRY_COMPARE(player.state(), PlayerState::Idle);
        // The clock went 120 frames further than needed, but only queued frames count as played.
        QCOMPARE(device->snapshot().playedFrames, 1000u);
        QCOMPARE(reports.statusList().last(), QStringLiteral("idle"));
    }

    // Stopping while the download waits inside a read ends it at once; nothing
    // that arrives later reaches the player, and a new request plays cleanly.
    void stopInTheMiddleOfARead()
    {
        service.route("POST", "/live", Response::liveEventStream("stop"));
        PlayerFixture f;
        f.player->PlayTextToVoice("x", url("/live"), "t", "s", 0, "");
        QTRY_COMPARE(service.openLiveStreams("stop"), 1);
        service.pushLive("stop", "data:%01%00%02");  // a line still waiting for its end
        // The connection must be up, so that the stop below meets a download blocked in a read and
        // not one still connecting.
        QTRY_VERIFY(f.reports.statusList().contains("connected"));

        QElapsedTimer clock;
        clock.start();
        f.player->Stop();
        // Far below the old five-second wait: the read was aborted, not waited out.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(f.player->state(), PlayerState::Idle);
        QCOMPARE(f.reports.statusList().last(), QStringLiteral("idle"));
        // The service sees the connection close too, so the download has really ended and is not
        // just being ignored.
        QTRY_COMPARE(service.openLiveStreams("stop"), 0);
        const int reportsAfterStop = f.reports.statusList().size();
        // Completes the line cut off above and adds another. A reader still at work would now
        // deliver both and show up as a report, bytes in the ring buffer or bytes in the device.
        service.pushLive("stop", "%03\ndata:%04%00\n");
        QTest::qWait(100);
        QCOMPARE(f.reports.statusList().size(), reportsAfterStop);
        QCOMPARE(f.player->ringBuffer().Available(), 0u);
        QVERIFY(f.device->snapshot().written.empty());

        service.route("POST", "/short", Response::eventStream({Chunk{"data:%05%00\n"}}));
        f.player->PlayTextToVoice("x", url("/short"), "t", "s", 0, "");
        QTRY_COMPARE(f.reports.statusList().count("idle"), 2);
        // Only the new answer's two bytes are there: the unfinished line of the stopped request
        // was not joined to the new data.
        QCOMPARE(f.device->snapshot().written, (std::vector<std::uint8_t>{5, 0}));
        // The player goes away in the middle of a read too.
        service.route("POST", "/live2", Response::liveEventStream("gone"));
        f.player->PlayTextToVoice("x", url("/live2"), "t", "s", 0, "");
        QTRY_COMPARE(service.openLiveStreams("gone"), 1);
        // The destructor has to end a read that no data will ever finish. From here on f.device
        // dangles, so only the service is asked.
        f.player.reset();
        QTRY_COMPARE(service.openLiveStreams("gone"), 0);
    }

    void deviceFailures()
    {
        // The recording client keeps the network out, so each error seen here comes from the
        // device.
        PlayerFixture f(true, std::make_unique<RecordingClient>());
        f.device->FailOpenWith("Failed to get default audio device");
        QVERIFY(!f.player->Initialize());
        QCOMPARE(f.player->state(), PlayerState::Error);
        f.player->PlayTextToVoice("x", "http://h/x", "t", "s", 0, "");
        // Initialize gives the first message. The play request tries the device again, which
        // repeats the device's own message and adds the player's.
        QTRY_COMPARE(f.reports.errorList(),
                     (QStringList{"Failed to get default audio device", "Failed to get default audio device",
                                  "Failed to initialize audio player"}));
        f.device->FailOpenWith({});
        QVERIFY(f.player->Initialize());
        // A second call on an open device succeeds without opening it again, hence the single open
        // counted below. The failed attempts before are not counted either.
        QVERIFY(f.player->Initialize());
        QCOMPARE(f.device->snapshot().opens, 1);
        f.player->Release();
        QVERIFY(!f.device->snapshot().open);
        f.player->PlayTextToVoice("x", "http://h/x", "t", "s", 0, "");  // the render thread opens it again
        QTRY_COMPARE(f.device->snapshot().opens, 2);
        // The recording client never ends its request, so the test must.
        f.player->Stop();
    }

    // A request that cannot start and a device that will not start are
    // reported once and end the request; nothing waits for data for ever.
    void failuresToStartEndTheRequest()
    {
        auto client = std::make_unique<RecordingClient>();
        // Set before the client moves into the fixture, after which this pointer is empty.
        client->refuse = true;
        PlayerFixture refused(true, std::move(client));
        refused.player->PlayTextToVoice("x", "http://h/x", "t", "s", 0, "");
        // Compared without waiting: a refused start is reported before PlayTextToVoice returns.
        QCOMPARE(refused.reports.errorList(), QStringList{"Failed to send request"});
        QCOMPARE(refused.player->state(), PlayerState::Error);
        QVERIFY(!refused.player->streaming());

        service.route("POST", "/long", Response::liveEventStream("long"));
        PlayerFixture f;
        f.device->FailStart(true);
        f.player->PlayTextToVoice("x", url("/long"), "t", "s", 0, "");
        QTRY_COMPARE(service.openLiveStreams("long"), 1);
        service.pushLive("long", "data:" + PercentEncode(Ramp(64000)) + "\n");  // two seconds
        QTRY_COMPARE(f.reports.errorList(), QStringList{"Failed to start audio playback"});
        // Leaves time for a retry or a repeated report to show itself. The count must stay at one
        // although the service still holds the stream open.
        QTest::qWait(200);
        QCOMPARE(f.reports.errorList().size(), 1);
        QCOMPARE(f.player->state(), PlayerState::Error);
        QVERIFY(f.device->snapshot().written.empty());  // nothing fed to a device that is not playing
        f.player->Stop();
    }

    // Reports are made outside the player's lock: a listener may command the
    // player from inside them, as the app side's handler can.
    void listenersMayCallBackIntoThePlayer()
    {
        service.route("POST", "/live", Response::liveEventStream("again"));
        // On the heap so that it can be given up if the player locks up: destroying a fixture with
        // a stuck thread could hang the whole test run.
        auto f = std::make_unique<PlayerFixture>(false);
        StreamAudioPlayer *player = f->player.get();
        std::mutex lock;
        QStringList seen;
        player->SetStatusCallback([&, player](const std::string &word) {
            int times = 0;
            {
                // Held only while the list is touched and released before the player is called.
                // Pause and Resume may report from inside this callback, and locking the same
                // mutex twice on one thread is not allowed.
                std::lock_guard guard(lock);
                seen << QString::fromStdString(word);
                times = int(seen.count(QString::fromStdString(word)));
            }
            // Only the first report of each word triggers a command. Otherwise pause and resume
            // would set each other off without end.
            if (word == "playing" && times == 1)
                player->Pause();
            else if (word == "paused" && times == 1)
                player->Resume();
        });
        player->PlayTextToVoice("x", url("/live"), "t", "s", 0, "");
        QTRY_COMPARE(service.openLiveStreams("again"), 1);
        service.pushLive("again", "data:" + PercentEncode(Ramp(4000)) + "\n");
        const auto seenNow = [&] {
            std::lock_guard guard(lock);
            return seen;
        };
        // Waits with a time limit instead of failing directly, so that a lock-up can be told apart
        // and handled below.
        const bool answered =
            QTest::qWaitFor([&] { return seenNow() == QStringList{"connected", "playing", "paused", "playing"}; });
        if (!answered) {
            (void)f.release();  // its render thread is stuck on the player's lock
            QFAIL(qPrintable("the player locked up; reports: " + seenNow().join(',')));
        }
        QCOMPARE(player->state(), PlayerState::Playing);
        player->Stop();
        // The callback refers to lock and seen, which are destroyed before the fixture. It has to
        // be removed while they still exist.
        player->SetStatusCallback(nullptr);
    }

    // The channel's argument coercion: only strings count as texts and only a
    // 32-bit integer as the request type.
    void channelArguments_data()
    {
        QTest::addColumn<QVariant>("arguments");
        QTest::addColumn<int>("started");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("groupId");
        // The complete group request, from which the other rows change one value each. Its text is
        // expected to come out empty, since a group request carries none.
        const QVariantMap full{{"avatarCode", "a"}, {"text", "hello"}, {"sessionId", "s"},
                               {"url", "http://h/x"}, {"token", "t"}, {"requestType", 1}, {"groupId", "g"}};
        QVariantMap wide = full;
        // Same number, other integer type. It counts as missing, so the request falls back to the
        // ordinary one with a text.
        wide["requestType"] = qint64(1);
        QVariantMap zero = full;
        zero["requestType"] = 0;
        QVariantMap two = full;
        two["requestType"] = 2;
        QVariantMap numberText = zero;
        numberText["text"] = 42;
        QVariantMap nullGroup = full;
        // The key is there but holds no value. The request is still a group request, only with an
        // empty group id.
        nullGroup["groupId"] = QVariant();
        QTest::newRow("group") << QVariant(full) << 1 << true << "" << "g";
        QTest::newRow("64-bit type counts as missing") << QVariant(wide) << 1 << false << "hello" << "";
        QTest::newRow("type 0") << QVariant(zero) << 1 << false << "hello" << "";
        QTest::newRow("type 2") << QVariant(two) << 1 << false << "hello" << "";
        QTest::newRow("no type, no group") << QVariant(QVariantMap{{"text", "hi"}}) << 1 << false << "hi" << "";
        QTest::newRow("number as text") << QVariant(numberText) << 1 << false << "" << "";
        QTest::newRow("null group id") << QVariant(nullGroup) << 1 << true << "" << "";
        // Without a map there is nothing to start, yet the call is still answered with success.
        QTest::newRow("no arguments") << QVariant() << 0 << false << "" << "";
        QTest::newRow("a list") << QVariant(QVariantList{1, 2}) << 0 << false << "" << "";
    }
    void channelArguments()
    {
        QFETCH(QVariant, arguments);
        QFETCH(int, started);
        QFETCH(bool, group);
        QFETCH(QString, text);
        QFETCH(QString, groupId);
        auto client = std::make_unique<RecordingClient>();
        // The player owns the client after the move, so this pointer is valid only as long as the
        // fixture keeps the player.
        RecordingClient *recorder = client.get();
        PlayerFixture f(true, std::move(client));
        engine::Messenger messenger;
        InstallSpeechChannel(f.player.get(), {&messenger, engine::Messenger::Side::Platform, kSpeechChannelName});
        const engine::MethodChannel app(&messenger, engine::Messenger::Side::App, kSpeechChannelName);

        const auto response = CallNow(app, "playTextToVoice", arguments);
        QVERIFY(response.isSuccess());
        QCOMPARE(int(recorder->started.size()), started);
        if (started) {
            const StreamRequest &request = recorder->started.front();
            // A request without a body is how a group request shows itself to the client.
            QCOMPARE(!request.hasBody, group);
            QCOMPARE(QString::fromStdString(request.text), text);
            QCOMPARE(QString::fromStdString(request.groupId), groupId);
            // A missing url is passed on as an empty text, and the map lookup gives the same, so
            // one comparison covers the rows with and without it.
            QCOMPARE(QString::fromStdString(request.url), arguments.toMap().value("url").toString());
        }
        f.player->Stop();
    }

    void channelMethodNames()
    {
        PlayerFixture f(true, std::make_unique<RecordingClient>());
        engine::Messenger messenger;
        InstallSpeechChannel(f.player.get(), {&messenger, engine::Messenger::Side::Platform, kSpeechChannelName});
        const engine::MethodChannel app(&messenger, engine::Messenger::Side::App, kSpeechChannelName);
        const auto kindOf = [&](const QString &method) {
            return CallNow(app, method, QVariantMap{{"sampleRate", 16000}}).kind;
        };
        using Kind = engine::MethodResponse::Kind;
        // The order matters for the open count checked at the end: initialize opens the device
        // once, and neither the calls after it nor the release open it again.
        for (const char *method : {"initialize", "pause", "resume", "stop", "release"})
            QCOMPARE(kindOf(method), Kind::Success);
        // Method names are matched by exact case, and the two audio session calls are known to the
        // app but have no counterpart here.
        for (const char *method : {"Initialize", "STOP", "setAudioSessionActive", "configureBackgroundPlayback"})
            QCOMPARE(kindOf(method), Kind::NotImplemented);
        QCOMPARE(f.device->snapshot().opens, 1);
    }

    // The app's side: the order and content of its calls, as a native side sees them.
    void appSideCallOrder_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariant>("groupId");
        QTest::newRow("signed in") << true << 0 << "tk" << "http://svc/api/v2/av1/ai/chat/text-to-voice" << QVariant();
        // A guest's address has an extra "guest" part, and the empty token must reach the native
        // side as an empty text.
        QTest::newRow("guest, no token") << false << 0 << "" << "http://svc/api/v2/av1/ai/chat/guest/text-to-voice"
                                         << QVariant();
        QTest::newRow("anchor") << true << 1 << "tk" << "http://svc/api/v2/zego/group-chat/group/voice-stream"
                                << QVariant(QStringLiteral("g7"));
    }
    void appSideCallOrder()
    {
        QFETCH(bool, loggedIn);
        QFETCH(int, type);
        QFETCH(QString, token);
        QFETCH(QString, url);
        QFETCH(QVariant, groupId);
        engine::Messenger messenger;
        QList<engine::MethodCall> seen;
        const engine::MethodChannel native(&messenger, engine::Messenger::Side::Platform, kSpeechChannelName);
        // Stands in for the runner's side of the channel. The two session calls get the same "not
        // implemented" answer that the real channel gives them.
        native.setMethodCallHandler([&](const engine::MethodCall &call, engine::MethodResult result) {
            seen << call;
            if (call.method == "setAudioSessionActive" || call.method == "configureBackgroundPlayback")
                result.notImplemented();
            else
                result.success();
        });
        // This local service hides the test class's fake HTTP service; no network is involved
        // here. The token comes from a coroutine and the base address from a plain function, and
        // the service asks both for itself.
        auto service = app::AudioPlayServiceFactory::create(
            {&messenger, engine::Messenger::Side::App, kSpeechChannelName},
            [token]() -> QCoro::Task<QString> { co_return token; }, [] { return QStringLiteral("http://svc/api/v2"); });
        QStringList errors;
        service->setOnError([&](const QString &text) { errors << text; });

        QCoro::waitFor(service->configureBackgroundPlayback(true));
        QCoro::waitFor(service->setAudioSessionActive(true));
        QCoro::waitFor(service->playTextToVoice(
            "av1", loggedIn, "s1", "hello", app::TtsRequestType(type),
            groupId.isValid() ? std::optional<QString>(groupId.toString()) : std::nullopt));
        // The two unanswered session calls must neither throw nor reach the error listener.
        QVERIFY(errors.isEmpty());
        QStringList methods;
        for (const auto &call : seen)
            methods << call.method;
        // The test never calls initialize, so the service must send it by itself, and before the
        // play call.
        QCOMPARE(methods, (QStringList{"configureBackgroundPlayback", "setAudioSessionActive", "initialize",
                                       "playTextToVoice"}));
        QCOMPARE(seen[2].arguments.toMap(), (QVariantMap{{"sampleRate", 16000}, {"channelCount", 1}}));
        const QVariantMap play = seen[3].arguments.toMap();
        QCOMPARE(play.value("url").toString(), url);
        QCOMPARE(play.value("token").toString(), token);
        // The type of the number matters as much as its value: the native side takes only a 32-bit
        // integer, as channelArguments shows.
        QCOMPARE(play.value("requestType").typeId(), int(QMetaType::Int));
        QCOMPARE(play.value("requestType").toInt(), type);
        // Without a group the expected value is an invalid QVariant, which is also what the lookup
        // gives for a missing key.
        QCOMPARE(play.value("groupId"), groupId);
        QCOMPARE(play.value("text").toString(), QStringLiteral("hello"));
        QCOMPARE(play.value("avatarCode").toString(), QStringLiteral("av1"));
    }

    // A failed play call is turned into a message for the error listener, made of a prefix and the
    // channel's message without its code. A failed pause is thrown at the caller instead. The
    // empty token function shows that a token source is optional.
    void appSideFailures()
    {
        engine::Messenger messenger;
        const engine::MethodChannel native(&messenger, engine::Messenger::Side::Platform, kSpeechChannelName);
        native.setMethodCallHandler([&](const engine::MethodCall &call, engine::MethodResult result) {
            result.error("busy", "device busy");
        });
        auto service = app::AudioPlayServiceFactory::create({&messenger, engine::Messenger::Side::App, kSpeechChannelName},
                                                            {}, [] { return QString(); });
        QStringList errors;
        service->setOnError([&](const QString &text) { errors << text; });
        QCoro::waitFor(service->playTextToVoice("a", true, "s", "t"));
        QCOMPARE(errors, QStringList{QStringLiteral("播放失败: device busy")});
        QVERIFY(QCoro::waitFor(Throws(service->pause())));
    }

    void appSideStatusReports()
    {
        engine::Messenger messenger;
        const engine::MethodChannel native(&messenger, engine::Messenger::Side::Platform, kSpeechChannelName);
        auto service = app::AudioPlayServiceFactory::create({&messenger, engine::Messenger::Side::App, kSpeechChannelName},
                                                            {}, [] { return QString(); });
        QList<app::AudioPlaybackStatus> first;
        QList<app::AudioPlaybackStatus> second;
        QStringList errors;
        native.invokeMethod("onStatusChanged", "playing");  // nobody listens yet: dropped
        // Runs the event loop so that the report is delivered while no listener is set. Otherwise
        // it could reach the one set next.
        QTest::qWait(10);
        service->setOnStatus([&](app::AudioPlaybackStatus s) { first << s; });
        service->setOnError([&](const QString &text) { errors << text; });
        // Of the seven values four pass. "connected" and "stopped" are no playback states for the
        // app, and the number is not a text.
        for (const QVariant &word : {QVariant("loading"), QVariant("playing"), QVariant("connected"),
                                     QVariant("stopped"), QVariant(3), QVariant("paused"), QVariant("idle")})
            native.invokeMethod("onStatusChanged", word);
        native.invokeMethod("onError", "Failed to connect");
        // A number as the error and an unknown method name must both be ignored, so only the first
        // message arrives.
        native.invokeMethod("onError", 5);
        native.invokeMethod("somethingElse", "error");
        // The error was sent after the status words, so once it has arrived the list of states can
        // be compared without further waiting.
        QTRY_COMPARE(errors, QStringList{"Failed to connect"});
        using S = app::AudioPlaybackStatus;
        QCOMPARE(first, (QList<S>{S::loading, S::playing, S::paused, S::idle}));
        // A new listener replaces the old one: the next state goes to the second list, and the
        // first stays at four entries.
        service->setOnStatus([&](app::AudioPlaybackStatus s) { second << s; });  // a newer state holder
        native.invokeMethod("onStatusChanged", "error");
        QTRY_COMPARE(second, QList<S>{S::error});
        QCOMPARE(first.size(), 4);
    }

    // The whole way: the app asks, the runner's player fetches and plays, and
    // its reports come back to the app on the app's thread.
    void appHearsThePlayerEndToEnd()
    {
        // 640 bytes are 320 frames, 20 ms of sound, so the device plays them out in real time
        // without slowing the test.
        service.route("POST", "/api/v2/av/ai/chat/text-to-voice",
                      Response::eventStream({Chunk{"data:" + PercentEncode(Ramp(640)) + "\n\n", 5}}));
        Response refused = Response::text("no", 401);
        service.route("POST", "/api/v2/bad/ai/chat/text-to-voice", refused);

        PlayerFixture f;
        engine::Messenger messenger;
        InstallSpeechChannel(f.player.get(), {&messenger, engine::Messenger::Side::Platform, kSpeechChannelName});
        const QString base = service.baseUrl().toString() + "/api/v2";
        auto audio = app::AudioPlayServiceFactory::create({&messenger, engine::Messenger::Side::App, kSpeechChannelName},
                                                          []() -> QCoro::Task<QString> { co_return QStringLiteral("tk"); },
                                                          [base] { return base; });
        using S = app::AudioPlaybackStatus;
        QList<S> statuses;
        QStringList errors;
        QThread *const appThread = QThread::currentThread();
        bool offThread = false;
        audio->setOnStatus([&](S s) {
            // The player reports from its own threads. The flag remembers a single wrong delivery,
            // even if later ones arrive on the right thread.
            offThread |= QThread::currentThread() != appThread;
            statuses << s;
        });
        audio->setOnError([&](const QString &text) { errors << text; });

        QCoro::waitFor(audio->playTextToVoice("av", true, "s", "hello"));
        // The player also reports connected and disconnected, but these words have no state on the
        // app's side and are dropped on the way.
        QTRY_COMPARE(statuses, (QList<S>{S::playing, S::idle}));
        QCOMPARE(f.device->snapshot().written.size(), 640u);

        QCoro::waitFor(audio->playTextToVoice("bad", true, "s", "hello"));
        // The third state is the error. No playing comes before it, since a refused answer plays
        // nothing.
        QTRY_COMPARE(statuses.size(), 3);
        QCOMPARE(statuses.last(), S::error);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().startsWith("Failed to"));
        QVERIFY(!offThread);
        const auto request = service.lastRequest("POST", "/api/v2/bad/ai/chat/text-to-voice");
        QVERIFY(request);
        QCOMPARE(request->header("authorization"), QByteArray("Bearer tk"));
        // The messenger was created after the fixture and would be destroyed first. Removing the
        // player here keeps its threads from reporting into a messenger that is gone.
        f.player.reset();
    }

    // The main window makes the player and answers on its channel; closing
    // the window releases the player before the engine.
    void hostWindowCarriesThePlayer()
    {
        qputenv("MIRELO_FAKE_APP", "");
        engine::EngineProject project = engine::EngineProject::fromDataFolder(QStringLiteral("data"));
        project.applicationLibraryPath = QStringLiteral(FAKE_APP_LIBRARY);
        HostWindow window(project);
        QVERIFY(window.CreateTopLevel(QStringLiteral("Mirelo"), {10, 10}, {1280, 720}));
        QVERIFY(window.player());
        const engine::MethodChannel app = window.viewController()->engine()->appChannel(kSpeechChannelName);
        QCOMPARE(CallNow(app, "stop", {}).kind, engine::MethodResponse::Kind::Success);
        // The same answer as over the bare messenger, this time through the window's own engine,
        // so the speech channel is installed there.
        QCOMPARE(CallNow(app, "configureBackgroundPlayback", QVariantMap{{"enabled", true}}).kind,
                 engine::MethodResponse::Kind::NotImplemented);
        window.window()->close();
        // Checked without waiting: closing the window drops the player and the view controller
        // before close returns.
        QVERIFY(!window.player());
        QVERIFY(!window.viewController());
    }

private:
    // Full address of a path on the fake service, as the std::string the player takes.
    std::string url(const QString &path) const { return QString(service.baseUrl().toString() + path).toStdString(); }

    FakeService service;
};

QTEST_MAIN(SpeechTest)
#include "speech_test.moc"
