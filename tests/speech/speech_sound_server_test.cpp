// Plays a streamed tone through a private PulseAudio server's null sink,
// records the sink's monitor and checks that the tone came out whole.

#include "fakeservice/fake_service.h"
#include "runner/speech/qt_audio_device.h"
#include "runner/speech/qt_sse_stream_client.h"
#include "runner/speech/stream_audio_player.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <mutex>

using fakeservice::Chunk;
using fakeservice::FakeService;
using fakeservice::Response;

namespace {

constexpr int kRate = 16000;
constexpr double kToneHz = 440.0;
constexpr int kToneSamples = kRate;  // one second

QByteArray ToneEvents(int samples = kToneSamples, double amplitude = 9000)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray events;
    QByteArray payload;
    for (int i = 0; i < samples; ++i) {
        const auto sample =
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * kToneHz * i / kRate)));
        const auto bits = static_cast<std::uint16_t>(sample);
        for (const std::uint8_t byte : {std::uint8_t(bits & 0xFF), std::uint8_t(bits >> 8)}) {
            payload += '%';
            payload += hex[byte >> 4];
            payload += hex[byte & 0xF];
        }
        if (payload.size() >= 3 * 1999 || i + 1 == samples) {  // odd byte counts per event on purpose
            events += "data: " + payload + "\n\n";
            payload.clear();
        }
    }
    return events;
}

// Power of one frequency in the samples (Goertzel), per sample.
double PowerAt(const std::vector<std::int16_t> &samples, double hz)
{
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    double previous = 0;
    double beforePrevious = 0;
    for (const std::int16_t s : samples) {
        const double current = s + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return power / double(samples.size()) / double(samples.size());
}

// A player on the real device and network client, with what it reported.
struct LoggedPlayer {
    std::mutex lock;
    QStringList statuses;
    QStringList errors;
    speech::StreamAudioPlayer player{std::make_unique<speech::QtAudioDevice>(),
                                     std::make_unique<speech::QtSseStreamClient>()};

    LoggedPlayer()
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
    QStringList seen()
    {
        std::lock_guard guard(lock);
        return statuses;
    }
    QStringList failures()
    {
        std::lock_guard guard(lock);
        return errors;
    }
};

}  // namespace

class SpeechSoundServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
        const QString parec = QStandardPaths::findExecutable("parec");
        if (pulseaudio.isEmpty() || parec.isEmpty())
            QSKIP("pulseaudio or parec is not installed: no sound server to play through");
        QVERIFY(dir.isValid());
        socket = dir.filePath("native");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR", "PULSE_STATE_PATH"})
            environment.insert(name, dir.path());
        environment.insert("PULSE_SERVER", "unix:" + socket);
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::MergedChannels);
        // Runs as root in CI: no system mode, no exit on request, no idle exit.
        server.start(pulseaudio, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--system=no",
                                  "--use-pid-file=no", "--disable-shm=yes", "-L",
                                  "module-null-sink sink_name=test rate=16000 channels=1", "-L",
                                  "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        if (!server.waitForStarted(5000))
            QSKIP("the sound server does not start here");
        for (int i = 0; i < 100 && !QFile::exists(socket) && server.state() == QProcess::Running; ++i)
            QTest::qWait(50);
        if (!QFile::exists(socket))
            QSKIP(qPrintable("the sound server did not come up: " + QString::fromLocal8Bit(server.readAll())));
        recorderEnvironment = environment;

        // Qt Multimedia connects to the sound server once, on first use.
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        qputenv("PULSE_RUNTIME_PATH", dir.path().toLocal8Bit());
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        QStringList names;
        for (const QAudioDevice &output : outputs)
            names << QString::fromUtf8(output.id()) + " (" + output.description() + ")";
        QVERIFY2(names.join(',').contains("test"), qPrintable("outputs seen: " + names.join(", ")));

        QVERIFY(service.start());
    }

    void cleanupTestCase()
    {
        if (server.state() == QProcess::Running) {
            server.terminate();
            if (!server.waitForFinished(3000))
                server.kill();
        }
    }

    void streamedToneComesOutOfTheSink()
    {
        QList<Chunk> chunks;
        const QByteArray events = ToneEvents();
        for (qsizetype i = 0; i < events.size(); i += 4093)
            chunks.append(Chunk{events.mid(i, 4093), 5});
        service.route("POST", "/tts", Response::eventStream(chunks));

        QProcess recorder;
        QVERIFY(startRecording(recorder));

        LoggedPlayer logged;
        auto &player = logged.player;
        QVERIFY(player.Initialize());
        player.PlayTextToVoice("tone", QString(service.baseUrl().toString() + "/tts").toStdString(), "t", "s", 0, "");
        QTRY_VERIFY_WITH_TIMEOUT(logged.seen().contains("idle"), 15000);
        std::vector<std::int16_t> captured;
        QVERIFY(stopRecording(recorder, captured));
        QVERIFY2(logged.failures().isEmpty(), qPrintable(logged.failures().join(", ")));

        // The part that is clearly not silence.
        std::vector<std::int16_t> loud;
        for (const std::int16_t s : captured) {
            if (!loud.empty() || std::abs(s) > 1000)
                loud.push_back(s);
        }
        while (!loud.empty() && std::abs(loud.back()) < 1000)
            loud.pop_back();
        QVERIFY2(loud.size() > std::size_t(kRate / 2), qPrintable(QString("captured %1 samples, %2 loud")
                                                                       .arg(captured.size())
                                                                       .arg(loud.size())));
        // All of the tone, its end included (within what the recording may drop at its edges).
        QVERIFY2(loud.size() > std::size_t(kToneSamples * 0.9) && loud.size() < std::size_t(kToneSamples * 1.2),
                 qPrintable(QString("tone lasted %1 samples").arg(loud.size())));
        const double tone = PowerAt(loud, kToneHz);
        qInfo("captured %zu samples, the tone %zu", captured.size(), loud.size());
        for (const double other : {300.0, 600.0, 1000.0, 2000.0})
            QVERIFY2(tone > 100 * PowerAt(loud, other),
                     qPrintable(QString("at %1 Hz: %2 vs %3").arg(other).arg(PowerAt(loud, other)).arg(tone)));
    }

    // A stopped answer leaves nothing in the sink for the next one: a request
    // of silence after a stopped tone records as silence.
    void nextRequestDoesNotReplayAStoppedOne()
    {
        service.route("POST", "/long", Response::eventStream({Chunk{ToneEvents(4 * kRate), 5}}));
        service.route("POST", "/quiet", Response::eventStream({Chunk{ToneEvents(kRate / 2, 0), 5}}));
        LoggedPlayer logged;
        auto &player = logged.player;
        QVERIFY(player.Initialize());
        player.PlayTextToVoice("tone", QString(service.baseUrl().toString() + "/long").toStdString(), "t", "s", 0, "");
        QTRY_VERIFY_WITH_TIMEOUT(logged.seen().contains("playing"), 5000);
        QTest::qWait(500);  // the sink now holds up to a second of the tone
        player.Stop();
        QTest::qWait(300);

        QProcess recorder;
        QVERIFY(startRecording(recorder));
        player.PlayTextToVoice("quiet", QString(service.baseUrl().toString() + "/quiet").toStdString(), "t", "s", 0,
                               "");
        QTRY_COMPARE_WITH_TIMEOUT(logged.seen().count("idle"), 2, 15000);
        std::vector<std::int16_t> captured;
        QVERIFY(stopRecording(recorder, captured));

        QVERIFY(captured.size() > std::size_t(kRate / 2));
        const auto loud = std::count_if(captured.begin(), captured.end(), [](std::int16_t s) { return std::abs(s) > 1000; });
        QVERIFY2(loud == 0, qPrintable(QString("%1 loud samples of %2").arg(loud).arg(captured.size())));
    }

private:
    // Records the null sink's monitor as raw 16 kHz mono samples.
    bool startRecording(QProcess &recorder)
    {
        recorder.setProcessEnvironment(recorderEnvironment);
        recorder.start(QStandardPaths::findExecutable("parec"),
                       {"--device=test.monitor", "--format=s16le", "--rate=16000", "--channels=1", "--raw",
                        "--latency-msec=20"});
        if (!recorder.waitForStarted(3000))
            return false;
        QTest::qWait(300);
        return true;
    }

    // Lets the sink play out, then stops the recorder and takes its samples.
    static bool stopRecording(QProcess &recorder, std::vector<std::int16_t> &captured)
    {
        QTest::qWait(300);
        recorder.terminate();
        if (!recorder.waitForFinished(3000))
            return false;
        const QByteArray raw = recorder.readAllStandardOutput();
        captured.resize(std::size_t(raw.size() / 2));
        std::memcpy(captured.data(), raw.constData(), captured.size() * 2);
        return true;
    }

    QTemporaryDir dir;
    QString socket;
    QProcess server;
    QProcessEnvironment recorderEnvironment;
    FakeService service;
};

QTEST_MAIN(SpeechSoundServerTest)
#include "speech_sound_server_test.moc"
