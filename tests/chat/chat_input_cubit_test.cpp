// The chat input state: typing, presets, toggles, hold-to-talk and desktop speech input.
// Recognition logic runs against a fake speech service of our own; the hold races run
// the real service against the fake service's speech socket.

#include "app/core/services/permission/permission_backend.h"
#include "app/core/services/speech/speech_service.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/text_controller.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/voice.h"
#include "tests/chat/chat_input_tests.h"
#include "tests/chat/scripted_speech.h"
#include "tests/services/shell_support.h"
#include "tests/voice/voice_fakes.h"

#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace app;
using namespace std::chrono_literals;

using chattest::ScriptedSpeech;

namespace {

// Spins the event loop until the coroutine is done, so the timers and callbacks it waits for can
// run. A task that does not end in time aborts the process; one that ended without a value reads
// as T{}.
template <typename T>
T run(QCoro::Task<T> task)
{
    auto outcome = shelltest::start(std::move(task));
    if (!QTest::qWaitFor([&] { return outcome->done; }))
        qFatal("task did not finish");
    if constexpr (!std::is_void_v<T>)
        return outcome->value.value_or(T{});
}

// Snapshot of the eight preset flags. They are filled by position in of() and in the table of
// presetsKeepTheirFlags, and all are bool, so a changed order in one place still compiles and
// compares the wrong flags.
struct Flags {
    bool toggleRow, attach, voice, thinking, network, agent, voiceMode, desktopVoice;
    static Flags of(const ChatInputState &s)
    {
        return {s.showToggleRow,     s.showAttachButton, s.showVoiceButton, s.showThinkingToggle,
                s.showNetworkToggle, s.showAgentToggle,  s.allowVoiceMode,  s.showDesktopVoiceButton};
    }
    bool operator==(const Flags &) const = default;
};

}  // namespace

class ChatInputCubitTest : public QObject {
    Q_OBJECT

    fakeservice::FakeService fake;
    // Shared with PermissionBackend::setCurrent, so a test can hold or release permission requests
    // on the backend already installed.
    std::shared_ptr<shelltest::FakePermissionBackend> permissions;
    const QString speechPath = fakeservice::samples::voicePath();

    // Builds the real service with a token source that answers at once and the fake's base URL,
    // its scheme turned from http: to ws:. The URL is fetched through this, so the service must
    // not outlive the test object. Tests choose the connect pause: 20 ms to be quick, 300 ms to
    // have time to let go.
    std::unique_ptr<SpeechServiceWeb> webSpeech(std::chrono::milliseconds connectPause)
    {
        return std::make_unique<SpeechServiceWeb>(
            []() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(QStringLiteral("tok")); },
            [this] { return fake.baseUrl().toString().replace(QLatin1String("http:"), QLatin1String("ws:")); },
            SpeechTimings{connectPause, 300ms});
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(fake.start()); }

    // Runs before each test function and data row. The log is emptied because
    // releaseBeforeTheServiceIsReady looks for a request that must not be there; the fresh backend
    // drops any hold an earlier test put on permission requests.
    void init()
    {
        fake.clearLog();
        fake.webSocket(speechPath);
        permissions = std::make_shared<shelltest::FakePermissionBackend>();
        PermissionBackend::setCurrent(permissions);
    }

    // Runs after the test's locals are gone. Waiting for the socket count to reach 0 pins a socket
    // left open on the test that opened it and keeps it out of the next count.
    void cleanup()
    {
        PermissionBackend::setCurrent(nullptr);
        QTRY_COMPARE(fake.openWebSockets(speechPath), 0);
    }

    void canSendFollowsTheTrimmedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("canSend");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << "   " << false;
        QTest::newRow("blank lines") << "\n\t \n" << false;
        QTest::newRow("letter between spaces") << "  a  " << true;
        QTest::newRow("chinese") << "你好" << true;
    }
    // The state keeps the text as typed and trims only for canSend: "  a  " stays five characters
    // long and can be sent, three spaces stay too but cannot.
    void canSendFollowsTheTrimmedText()
    {
        QFETCH(QString, text);
        QFETCH(bool, canSend);
        ChatInputCubit input;
        input.textController()->setText(text);
        QCOMPARE(input.state().currentInput, text);
        QCOMPARE(input.state().canSend, canSend);
        input.clearInput();
        QCOMPARE(input.textController()->text(), QString());
        QVERIFY(!input.state().canSend);
    }

    // Each preset's flags, and that nothing the holder does changes them.
    void presetsKeepTheirFlags()
    {
        // Columns follow the field order of Flags. Against the default preset, desktop turns on
        // only the last flag, group turns off attach and agent, and simple turns off everything.
        const QList<std::pair<ChatInputCubit *, Flags>> cases = {
            {new ChatInputCubit, {true, true, true, true, true, true, true, false}},
            {ChatInputCubit::simple(), {false, false, false, false, false, false, false, false}},
            {ChatInputCubit::desktop(), {true, true, true, true, true, true, true, true}},
            {ChatInputCubit::group(), {true, false, true, true, true, false, true, false}},
        };
        for (const auto &[input, flags] : cases) {
            std::unique_ptr<ChatInputCubit> owned(input);
            QVERIFY(Flags::of(input->state()) == flags);
            input->textController()->setText("x");
            input->toggleThinking();
            input->toggleNetwork();
            input->toggleAgent();
            input->toggleVoiceMode();
            input->updateRecordingPosition(true);
            input->clearInput();
            QVERIFY(Flags::of(input->state()) == flags);
        }
    }

    // Toggles flip one field and survive clearing; voice mode clears only on entry.
    void togglesAndVoiceMode()
    {
        ChatInputCubit input;
        input.toggleThinking();
        input.toggleAgent();
        input.textController()->setText("hello");
        input.clearInput();
        // Network was not toggled, so its false shows that the other toggles leave it alone.
        QVERIFY(input.state().isThinking && !input.state().isNetworkEnabled && input.state().isAgentEnabled);
        input.toggleThinking();
        QVERIFY(!input.state().isThinking);

        input.textController()->setText("draft");
        input.toggleVoiceMode();
        QVERIFY(input.state().isVoiceMode);
        QCOMPARE(input.state().currentInput, QString());
        QCOMPARE(input.textController()->text(), QString());
        // Text set during voice mode is still there after leaving it; only the entry above wiped
        // "draft".
        input.textController()->setText("typed");
        input.toggleVoiceMode();
        QVERIFY(!input.state().isVoiceMode);
        QCOMPARE(input.state().currentInput, QString("typed"));
    }

    // A hold: recognised text replaces the input, levels keep the latest 30, a release
    // returns the trimmed text after the last final, a cancel returns nothing.
    void holdToTalk()
    {
        // Declared before the holder, which gets only a plain pointer, so the speech is destroyed
        // after it.
        ScriptedSpeech speech;
        ChatInputCubit input;
        input.setSpeechService(&speech);
        input.textController()->setText("old");
        run(input.startRecording());
        QVERIFY(input.state().isRecording);
        QCOMPARE(input.state().recognitionStatus, SpeechRecognitionStatus::listening);
        QCOMPARE(input.state().currentInput, QString());

        // 35 levels from 0.01 to 0.35 go into a history of 30, so the first five drop out and 0.06
        // to 0.35 remain, oldest first. Both loops compute i / 100.0 the same way, which makes the
        // exact comparison of doubles hold.
        for (int i = 1; i <= 35; ++i)
            speech.onLevel(i / 100.0);
        QList<double> expected;
        for (int i = 6; i <= 35; ++i)
            expected << i / 100.0;
        QCOMPARE(input.state().recordingVolumeHistory, expected);

        speech.onPartial("你好");
        // An empty partial must not wipe what was already recognised.
        speech.onPartial("");
        QCOMPARE(input.textController()->text(), QString("你好"));
        QVERIFY(input.state().canSend);

        // Moving outside and back: one state per change, none for a repeat.
        QSignalSpy changes(&input, &StateHolder::changed);
        input.updateRecordingPosition(true);
        input.updateRecordingPosition(true);
        input.updateRecordingPosition(false);
        QCOMPARE(changes.count(), 2);

        // This text arrives only with the stop, so the result must be read after the service has
        // finished and not taken from the last partial "你好". The outer spaces are cut off on
        // return.
        speech.finalOnStop = QStringLiteral(" 你好世界 ");
        QCOMPARE(run(input.stopRecording(false)), QString("你好世界"));
        QCOMPARE(input.state().recognitionStatus, SpeechRecognitionStatus::idle);
        QVERIFY(!input.state().isRecording);

        // Clears the scripted final, so the cancelled hold has only its partial. The cancel
        // returns an empty text but still stops the service, which is why stops reaches 2.
        speech.finalOnStop.reset();
        run(input.startRecording());
        speech.onPartial("不要了");
        QCOMPARE(run(input.stopRecording(true)), QString());
        QCOMPARE(speech.stops, 2);
        QCOMPARE(input.state().recognitionStatus, SpeechRecognitionStatus::idle);

        // No hold running: position reports and a stop change nothing.
        const ChatInputState before = input.state();
        input.updateRecordingPosition(true);
        QCOMPARE(run(input.stopRecording(false)), QString());
        QVERIFY(input.state() == before);
    }

    // Two ways a start can fail, both ending in the error status with no recording flag set. A
    // service that does not get ready is never started, hence starts stays 0; in the second case
    // the start itself fails.
    void holdFailures()
    {
        ScriptedSpeech speech;
        ChatInputCubit input;
        input.setSpeechService(&speech);
        speech.ready = false;
        run(input.startRecording());
        QCOMPARE(input.state().recognitionStatus, SpeechRecognitionStatus::error);
        QVERIFY(!input.state().isRecording);
        QCOMPARE(speech.starts, 0);

        speech.ready = true;
        speech.startFailure = QStringLiteral("麦克风权限被拒绝");
        run(input.startRecording());
        QCOMPARE(input.state().recognitionStatus, SpeechRecognitionStatus::error);
        QVERIFY(!input.state().isRecording && !input.state().isRecordingOutsideButton);
    }

    // Desktop: each result replaces the previous one behind the typed text.
    void desktopSpeechKeepsTheTypedPrefix()
    {
        ScriptedSpeech speech;
        std::unique_ptr<ChatInputCubit> input(ChatInputCubit::desktop());
        input->setSpeechService(&speech);
        input->textController()->setText("A");
        // The same call starts and stops. The text present at the start, "A", becomes the fixed
        // prefix: partial B gives AB, partial C gives AC and not ABC, and the final CD that comes
        // with the stop gives ACD.
        run(input->toggleDesktopVoiceRecording());
        QVERIFY(input->state().isDesktopVoiceRecording);
        QCOMPARE(input->state().currentInput, QString("A"));
        speech.onPartial("B");
        QCOMPARE(input->state().currentInput, QString("AB"));
        speech.onPartial("C");
        QCOMPARE(input->textController()->text(), QString("AC"));
        speech.finalOnStop = QStringLiteral("CD");
        run(input->toggleDesktopVoiceRecording());
        QVERIFY(!input->state().isDesktopVoiceRecording);
        QCOMPARE(input->state().currentInput, QString("ACD"));
        QVERIFY(input->state().canSend);
        QCOMPARE(input->state().recognitionStatus, SpeechRecognitionStatus::idle);

        // Nothing recognised: the typed text and canSend stay as typing made them.
        speech.finalOnStop.reset();
        input->textController()->setText("  ");
        run(input->toggleDesktopVoiceRecording());
        run(input->toggleDesktopVoiceRecording());
        QCOMPARE(input->state().currentInput, QString("  "));
        QVERIFY(!input->state().canSend);
    }

    // Closing starts the disposal and returns at once; late results change nothing.
    void closeDisposesWithoutWaiting()
    {
        ScriptedSpeech speech;
        ChatInputCubit input;
        input.setSpeechService(&speech);
        run(input.startRecording());
        const ChatInputState before = input.state();
        // Only starts the disposal, so disposals is already 1 while disposed is still false.
        input.close();
        QCOMPARE(speech.disposals, 1);
        QVERIFY(!speech.disposed);
        speech.onPartial("late");
        speech.onLevel(0.5);
        input.textController()->setText("typed after close");
        QVERIFY(input.state() == before);
        // The speech lives on this stack, so the disposal has to end before the function returns.
        QTRY_VERIFY(speech.disposed);
    }

    // Let go while the service is getting ready: no socket is ever opened, nothing is
    // sent and the status does not stay at initialising.
    void releaseBeforeTheServiceIsReady()
    {
        voicetest::RecorderMaker recorders;
        // Keeps the permission request pending, which parks the start in the initializing status
        // until the flag is cleared below.
        permissions->holdRequests = true;
        auto speech = webSpeech(20ms);
        ChatInputCubit input;
        input.setSpeechService(speech.get());
        auto started = shelltest::start(input.startRecording());
        QCOMPARE(input.state().recognitionStatus, SpeechRecognitionStatus::initializing);
        QCOMPARE(run(input.stopRecording(false)), QString());
        // Lets the parked start go on; it must find that the hold is over and end without an
        // error.
        permissions->holdRequests = false;
        QTRY_VERIFY(started->done);
        QVERIFY(!started->error);
        QVERIFY(!input.state().isRecording);
        QCOMPARE(input.state().recognitionStatus, SpeechRecognitionStatus::idle);
        QVERIFY(!speech->isListening());
        // Five times the 20 ms connect pause, so a socket that was still going to open would show
        // in the log by now.
        QTest::qWait(100);
        QVERIFY(!fake.lastRequest("GET", speechPath));
    }

    // Desktop speech input without a microphone: the reason is shown and the input is usable
    // again at once, not left listening with its field locked.
    void desktopSpeechWithoutMicrophone()
    {
        voicetest::RecorderMaker recorders;
        // Set before the service is asked to listen, so the recorder it uses fails when its stream
        // is started.
        recorders.prepare = [](voicetest::FakeRecorder &r) { r.startStreamFailure = QStringLiteral("未找到可用的麦克风"); };
        QWidget window;
        auto *host = new ToastOverlayHost(new QWidget, &window);
        host->setTimings({1ms, 1h});
        window.resize(400, 300);
        window.show();
        auto speech = webSpeech(20ms);
        std::unique_ptr<ChatInputCubit> input(ChatInputCubit::desktop());
        input->setSpeechService(speech.get());
        auto started = shelltest::start(input->toggleDesktopVoiceRecording());
        QTRY_VERIFY(started->done);
        QVERIFY(!input->state().isDesktopVoiceRecording);
        QVERIFY(input->state().recognitionStatus != SpeechRecognitionStatus::listening);
        QVERIFY(!speech->isListening());
        // Gathers the banners under the host; comparing the whole list proves that the reason is
        // shown exactly once.
        QStringList toasts;
        for (const ToastBanner *banner : host->findChildren<ToastBanner *>())
            toasts << banner->message();
        QCOMPARE(toasts, QStringList{QStringLiteral("未找到可用的麦克风")});
    }

    // Let go while the socket is opening: the release found nothing to stop, so the
    // start stops the microphone and closes the socket itself once it is open.
    void releaseWhileTheSocketOpens()
    {
        voicetest::RecorderMaker recorders;
        auto speech = webSpeech(300ms);
        ChatInputCubit input;
        input.setSpeechService(speech.get());
        auto started = shelltest::start(input.startRecording());
        QTRY_VERIFY(input.state().isRecording);
        // Waiting until the fake has counted the socket puts the release after the connection was
        // asked for, while the long pause keeps the start from being done.
        QTRY_COMPARE(fake.openWebSockets(speechPath), 1);
        QCOMPARE(run(input.stopRecording(false)), QString());
        QTRY_VERIFY(started->done);
        QVERIFY(!speech->isListening());
        QTRY_COMPARE(fake.openWebSockets(speechPath), 0);
    }
};

QObject *makeChatInputCubitTest() { return new ChatInputCubitTest; }

#include "chat_input_cubit_test.moc"
