// Speech recognition against the fake service's speech socket, with a fake
// platform recorder feeding the PCM.

#include "app/core/network/app_exception.h"
#include "app/core/services/permission/permission_backend.h"
#include "app/core/services/speech/speech_service.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/voice.h"
#include "tests/services/shell_support.h"
#include "voice_fakes.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace app;
using namespace std::chrono_literals;
using fakeservice::FakeService;
using shelltest::FakePermissionBackend;
using voicetest::RecorderMaker;

namespace {

// The key for everything on the fake service's side: the endpoint, its sockets, their frames and
// the logged requests.
const QString kPath = fakeservice::samples::voicePath();

// What one listening delivered, in order of arrival. The callbacks hold a reference to it, so the
// listening must be stopped, cancelled or disposed before it goes out of scope.
struct Heard {
    QStringList finals;
    QStringList partials;
    QList<double> volumes;
};

}  // namespace

// Runs the speech service against one fake server that lives as long as the class, while its log,
// endpoint, permissions and token are set afresh for each test. Most tests go through listen(),
// feed PCM through the fake recorder, push frames from the server and then end the listening, so
// that cleanup finds no open socket.
class SpeechRecognitionTest : public QObject {
    Q_OBJECT

    FakeService fake;
    std::shared_ptr<FakePermissionBackend> permissions;
    // Holds characters that mean something in a query: a bare & would start another parameter, and
    // a bare + may be read as a space. The last letter takes two bytes in UTF-8.
    std::optional<QString> token = QStringLiteral("t0k/en+with&odd=chars é");

    // The timings are the connect pause and the final wait, much shorter here than the defaults to
    // keep the tests quick. Both lambdas read this object's members when called, so a test can
    // change the token up to the start, and the service must not outlive the test object.
    std::unique_ptr<SpeechServiceWeb> makeService(SpeechServiceWeb::Timings timings = {20ms, 400ms})
    {
        return std::make_unique<SpeechServiceWeb>(
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            [this] { return fake.baseUrl().toString().replace(QLatin1String("http:"), QLatin1String("ws:")); },
            timings);
    }

    // Starts listening and waits until the socket is open.
    void listen(SpeechServiceWeb &service, Heard &heard)
    {
        // Counted before the start, so the wait below is for one socket more and not for a fixed
        // number.
        const int before = fake.openWebSockets(kPath);
        auto started = shelltest::start(service.startListening(
            [&heard](const QString &text) { heard.finals << text; },
            [&heard](const QString &text) { heard.partials << text; },
            [&heard](double level) { heard.volumes << level; }));
        QTRY_VERIFY(started->done);
        QVERIFY2(!started->error, qPrintable(started->error.value_or(QString())));
        QTRY_COMPARE(fake.openWebSockets(kPath), before + 1);
        QVERIFY(service.isListening());
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(fake.start()); }

    // Registers the endpoint again because one test swaps in a scripted one, and restores the
    // token because one data row clears it.
    void init()
    {
        fake.clearLog();
        fake.webSocket(kPath);
        permissions = std::make_shared<FakePermissionBackend>();
        PermissionBackend::setCurrent(permissions);
        token = QStringLiteral("t0k/en+with&odd=chars é");
    }

    // Also a check in its own right: a test that leaks a socket fails here, and doesn't upset the
    // counts of the next one.
    void cleanup()
    {
        PermissionBackend::setCurrent(nullptr);
        QTRY_COMPARE(fake.openWebSockets(kPath), 0);
    }

    void defaultTimingsAreOneAndTwoSeconds()
    {
        const SpeechServiceWeb service;
        QCOMPARE(service.timings().connectPause, 1000ms);
        QCOMPARE(service.timings().finalWait, 2000ms);
        QCOMPARE(&SpeechServiceFactory::instance(), &SpeechServiceFactory::instance());
    }

    // The token travels as one percent-encoded query value.
    void addressCarriesTheTokenEncoded()
    {
        RecorderMaker recorders;
        auto service = makeService();
        Heard heard;
        listen(*service, heard);
        const auto handshake = fake.lastRequest("GET", kPath);
        QVERIFY(handshake);
        // Decoding must give back the exact token, which shows that its & and = didn't split the
        // query.
        QCOMPARE(handshake->query.queryItemValue("token", QUrl::FullyDecoded), *token);
        QCOMPARE(handshake->query.queryItemValue("sessionId"), QStringLiteral("1"));
        QCOMPARE(handshake->query.queryItemValue("version"), QStringLiteral("byteDance"));
        QCOMPARE(SpeechServiceWeb::recognitionUrl("wss://speech.example", *token).toEncoded(),
                 QByteArray("wss://speech.example/api/v2/voice/text?token=t0k%2Fen%2Bwith%26odd%3Dchars%20%C3%A9"
                            "&sessionId=1&version=byteDance"));
        co_await_cancel(*service);
    }

    // Finals accumulate; partials carry what is committed; PCM goes out as sent.
    void textsAccumulateAndPcmGoesOutWhole()
    {
        RecorderMaker recorders;
        auto service = makeService();
        Heard heard;
        listen(*service, heard);
        QCOMPARE(recorders.last->streams.size(), 1);
        QCOMPARE(recorders.last->streams[0].sampleRate, 16000);
        QCOMPARE(recorders.last->streams[0].channels, 1);

        // The length is given because the bytes contain zeros, at which a constructor without it
        // would stop. Read as little-endian 16-bit samples they are 1, 32767 and -32768.
        const QByteArray pcm("\x01\x00\xff\x7f\x00\x80", 6);
        recorders.last->send(pcm);
        QTRY_COMPARE(fake.webSocketFrames(kPath).size(), 1);
        QVERIFY(fake.webSocketFrames(kPath)[0].binary);
        QCOMPARE(fake.webSocketFrames(kPath)[0].data, pcm);

        // Only text frames holding JSON of a known type with a string text count. The error type,
        // the number 7, the broken JSON and the binary frame are passed over without ending the
        // session, so the two valid finals join up.
        fake.sendText(kPath, R"({"type":"final","text":"你好"})");
        fake.sendText(kPath, R"({"type":"error","text":"忽略"})");
        fake.sendText(kPath, R"({"type":"final","text":7})");
        fake.sendText(kPath, "not json");
        fake.sendBinary(kPath, R"({"type":"final","text":"二进制"})");
        fake.sendText(kPath, R"({"type":"final","text":"世界"})");
        fake.sendText(kPath, R"({"type":"partial","text":"再"})");
        // The partial was sent last and a socket keeps its order, so once it is here the earlier
        // frames have been handled and the finals can be compared without waiting. The partial
        // shows up behind the committed text but isn't committed itself.
        QTRY_COMPARE(heard.partials, QStringList{"你好世界再"});
        QCOMPARE(heard.finals, (QStringList{"你好", "你好世界"}));
        QCOMPARE(service->committedText(), QStringLiteral("你好世界"));

        // Level reports every 100 ms reach the volume callback as normalized.
        QTRY_VERIFY(!heard.volumes.isEmpty());
        QCOMPARE(heard.volumes.first(), 0.25);

        // A final frame during the wait ends it early and is delivered.
        auto stopped = shelltest::start(service->stopListening());
        // Listening is over as soon as the stop begins, although the stop itself is still waiting
        // for a last final.
        QTRY_VERIFY(!service->isListening());
        QCOMPARE(recorders.last->stops, 1);
        recorders.last->send(pcm);  // after the stop: not sent
        fake.sendText(kPath, R"({"type":"final","text":"。"})");
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY(stopped->done);
        // Below the 400 ms final wait of makeService, so the frame must have ended the wait.
        QVERIFY(clock.elapsed() < 350);
        QCOMPARE(heard.finals.last(), QStringLiteral("你好世界。"));
        QTRY_COMPARE(fake.openWebSockets(kPath), 0);
        // Still the one frame from before the stop.
        QCOMPARE(fake.webSocketFrames(kPath).size(), 1);
    }

    // The service's own script: texts follow the PCM heard; a dropped
    // connection ends nothing, the stop waits out the final wait, and the
    // next listening opens a new socket.
    void scriptedServiceAndDroppedConnection()
    {
        // Bytes in a tenth of a second of audio. The loop sends ten such chunks, one more than the
        // 9 * tenth given to the endpoint, and the server's disconnect is expected once.
        const qint64 tenth = fakeservice::samples::kVoiceBytesPerSecond / 10;
        fake.webSocket(kPath, fakeservice::samples::recognitionEndpoint(fakeservice::samples::voiceScript(), 9 * tenth));
        RecorderMaker recorders;
        auto service = makeService();
        Heard heard;
        listen(*service, heard);
        QSignalSpy dropped(&fake, &FakeService::webSocketDisconnected);
        for (int i = 0; i < 10; ++i) {
            recorders.last->send(QByteArray(int(tenth), '\0'));
            // Runs the event loop between chunks, so each goes out and answers can come in before
            // the next.
            QTest::qWait(10);
        }
        QTRY_COMPARE(heard.finals, (QStringList{"你好", "你好世界"}));
        QCOMPARE(heard.partials, (QStringList{"你好", "你好世界"}));
        QTRY_COMPARE(dropped.size(), 1);
        recorders.last->send(QByteArray(int(tenth), '\0'));  // into a closed socket: ignored
        QVERIFY(service->isListening());

        QElapsedTimer clock;
        clock.start();
        auto stopped = shelltest::start(service->stopListening());
        QTRY_VERIFY(stopped->done);
        // No final can come through a closed socket, so the stop has to use up its 400 ms; the
        // lower bound leaves room for timer tolerance.
        QVERIFY(clock.elapsed() >= 350);
        QVERIFY(!stopped->error);

        Heard again;
        listen(*service, again);
        // One handshake for each listening: the service doesn't reconnect by itself after the
        // drop.
        QCOMPARE(fake.requests("GET", kPath).size(), 2);
        co_await_cancel(*service);
    }

    // No final frame: the stop returns after the wait and closes the socket.
    void stopWaitsForTheFinalAtMostTheWait()
    {
        RecorderMaker recorders;
        auto service = makeService({20ms, 300ms});
        Heard heard;
        listen(*service, heard);
        QElapsedTimer clock;
        clock.start();
        auto stopped = shelltest::start(service->stopListening());
        // Waiting for the final with the socket open; a starved machine may have let the
        // whole wait pass by the time the test looks again, so it looks at once.
        QVERIFY(!stopped->done);
        QCOMPARE(fake.openWebSockets(kPath), 1);
        QTRY_VERIFY(stopped->done);
        // Slightly under the 300 ms wait, because a timer may fire a little early.
        QVERIFY(clock.elapsed() >= 290);
        QTRY_COMPARE(fake.openWebSockets(kPath), 0);
        QVERIFY(heard.finals.isEmpty());

        // Not listening: both do nothing.
        auto again = shelltest::start(service->stopListening());
        // Checked without waiting: with nothing to stop, the task ends inside the call and needs
        // no event loop.
        QVERIFY(again->done);
        auto cancelled = shelltest::start(service->cancelListening());
        QVERIFY(cancelled->done);
        QCOMPARE(recorders.last->stops, 1);
    }

    // A second start cancels the first: old socket closed first, its frames lost.
    void restartClosesTheOldSocketFirst()
    {
        RecorderMaker recorders;
        auto service = makeService();
        Heard first;
        listen(*service, first);
        // Both spies are created after the first listening is up, so they count only what the
        // restart does.
        QSignalSpy closed(&fake, &FakeService::webSocketDisconnected);
        QSignalSpy opened(&fake, &FakeService::webSocketConnected);
        Heard second;
        // Started without a volume callback, which is optional.
        auto started = shelltest::start(service->startListening(
            [&second](const QString &text) { second.finals << text; },
            [&second](const QString &text) { second.partials << text; }));
        QTRY_VERIFY(started->done);
        QTRY_COMPARE(closed.size(), 1);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(recorders.last->stops, 1);
        // Two streams on one recorder: a restart keeps the recorder and only stops and starts it.
        QCOMPARE(recorders.last->streams.size(), 2);
        // Argument 1 of both signals tells the server's clients apart, which lets the frame below
        // go to the new socket alone.
        const int oldClient = closed[0][1].toInt();
        const int newClient = opened[0][1].toInt();
        QVERIFY(oldClient != newClient);
        fake.sendText(kPath, R"({"type":"final","text":"新"})", newClient);
        QTRY_COMPARE(second.finals, QStringList{"新"});
        QVERIFY(first.finals.isEmpty());
        co_await_cancel(*service);
    }

    // The rows follow the order of the checks: the token first, then the speech service's own look
    // at the microphone permission, then the one made by the recorder's initialize. Each row
    // passes the checks before the one it fails.
    void failuresBeforeListening_data()
    {
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<QList<PermissionStatus>>("answers");  // the first and the second request
        QTest::addColumn<QString>("error");
        QTest::newRow("no token") << false << QList<PermissionStatus>{} << "用户未登录，请先登录";
        QTest::newRow("microphone refused")
            << true << QList<PermissionStatus>{PermissionStatus::denied} << "麦克风权限被拒绝，无法使用语音识别";
        QTest::newRow("recorder refused") << true
                                          << QList<PermissionStatus>{PermissionStatus::granted, PermissionStatus::denied}
                                          << "录音服务初始化失败";
    }

    void failuresBeforeListening()
    {
        QFETCH(bool, hasToken);
        QFETCH(QList<PermissionStatus>, answers);
        QFETCH(QString, error);
        if (!hasToken)
            token.reset();
        // Each request answers the next status in turn.
        class Scripted : public PermissionBackend {
        public:
            QList<PermissionStatus> answers;
            QCoro::Task<PermissionStatus> status(Permission) override
            {
                // With the list used up the answer is granted, as takeFirst needs a list that
                // isn't empty.
                co_return answers.isEmpty() ? PermissionStatus::granted : answers.takeFirst();
            }
            // Always refuses, so a denied status can't be rescued by asking. In the last row the
            // first status, granted, lets the speech service through, and the second, denied,
            // stops the recorder.
            QCoro::Task<PermissionStatus> request(Permission) override { co_return PermissionStatus::denied; }
            QCoro::Task<QList<std::pair<Permission, PermissionStatus>>> requestAll(QList<Permission>) override
            {
                co_return {};
            }
        };
        auto scripted = std::make_shared<Scripted>();
        scripted->answers = answers;
        PermissionBackend::setCurrent(scripted);

        RecorderMaker recorders;
        auto service = makeService();
        auto started = shelltest::start(service->startListening({}, {}));
        QTRY_VERIFY(started->done);
        QCOMPARE(started->error.value_or(QString()), error);
        QVERIFY(!service->isListening());
        // Longer than the 20 ms connect pause, so a socket opened late would still be seen.
        QTest::qWait(50);
        QCOMPARE(fake.requests("GET", kPath).size(), 0);
        // last is null when the start failed before a recorder was made.
        QVERIFY(!recorders.last || recorders.last->streams.isEmpty());
    }

    // No microphone: the start fails with the recorder's reason and leaves no socket open.
    void noMicrophoneFailsTheStart()
    {
        RecorderMaker recorders;
        recorders.prepare = [](voicetest::FakeRecorder &r) { r.startStreamFailure = QStringLiteral("未找到可用的麦克风"); };
        auto service = makeService();
        auto started = shelltest::start(service->startListening({}, {}));
        QTRY_VERIFY(started->done);
        QCOMPARE(started->error.value_or(QString()), QStringLiteral("未找到可用的麦克风"));
        QVERIFY(!service->isListening());
        // The socket is opened before the recorder starts, so one handshake is expected even
        // though the start fails. The failing start then has to close that socket itself.
        QCOMPARE(fake.requests("GET", kPath).size(), 1);
        QTRY_COMPARE(fake.openWebSockets(kPath), 0);
    }

    // After dispose the next listening asks for the microphone again and makes
    // a new recorder; the old one was disposed.
    void disposeLeavesTheServiceReusable()
    {
        RecorderMaker recorders;
        auto service = makeService();
        Heard heard;
        listen(*service, heard);
        // Becomes null when the recorder is destroyed, so the test can check it without touching
        // freed memory.
        QPointer<voicetest::FakeRecorder> first = recorders.last;
        // Remembered so that the second listening can be shown to read the permission again and
        // not rely on the earlier grant.
        const int reads = int(permissions->statusReads.size());
        auto disposed = shelltest::start(service->dispose());
        QTRY_VERIFY(disposed->done);
        QVERIFY(!service->isInitialized());
        QTRY_COMPARE(fake.openWebSockets(kPath), 0);
        QVERIFY(!first);  // the disposed recorder went with its service

        listen(*service, heard);
        QVERIFY(permissions->statusReads.size() > reads);
        QVERIFY(recorders.last);
        QCOMPARE(recorders.last->streams.size(), 1);
        co_await_cancel(*service);
    }

    // A dispose that lands while a start is still in its connect pause ends that start:
    // no recorder is used after it went, and no socket stays open.
    void disposeDuringTheConnectPause()
    {
        RecorderMaker recorders;
        // A connect pause of 200 ms leaves time to see the socket open and dispose before the
        // recorder would start.
        auto service = makeService({200ms, 400ms});
        auto started = shelltest::start(service->startListening({}, {}));
        QTRY_COMPARE(fake.openWebSockets(kPath), 1);
        auto disposed = shelltest::start(service->dispose());
        QTRY_VERIFY(disposed->done);
        QTRY_VERIFY(started->done);
        // A start cut short by dispose ends quietly, so its caller has to ask isListening() to
        // learn that nothing is running.
        QVERIFY(!started->error);
        QVERIFY(!service->isListening());
        QTRY_COMPARE(fake.openWebSockets(kPath), 0);
    }

private:
    // An ordinary function despite its name: it runs the event loop until the cancel is done.
    // Tests call it last, so that no callback can reach a Heard that is about to go out of scope.
    static void co_await_cancel(SpeechServiceWeb &service)
    {
        auto cancelled = shelltest::start(service.cancelListening());
        QTRY_VERIFY(cancelled->done);
        QVERIFY(!service.isListening());
    }
};

// The caller takes ownership; main keeps the object in a unique_ptr while it runs.
QObject *makeSpeechRecognitionTest()
{
    return new SpeechRecognitionTest;
}

#include "speech_recognition_test.moc"
