// Plays a streamed tone through a private PulseAudio server's null sink,
// records the sink's monitor and checks that the tone came out whole.

#include "fakeservice/fake_service.h"
#include "sound_server.h"
#include "runner/speech_qt/qt_audio_device.h"
#include "runner/speech_qt/qt_sse_stream_client.h"
#include "runner/speech/stream_audio_player.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <mutex>

using fakeservice::Chunk;
using fakeservice::FakeService;
using fakeservice::Response;

using soundtest::kRate;
using soundtest::kToneHz;
using soundtest::kToneSamples;
using soundtest::PowerAt;
using soundtest::ToneEvents;

namespace {

// A player on the real device and network client, with what it reported.
struct LoggedPlayer {
    // Guards both lists: the callbacks append under it, and the two getters copy a list out under
    // it, so a check never reads a list while a report is being added.
    std::mutex lock;
    QStringList statuses;
    QStringList errors;
    // Declared last and so destroyed first. The callbacks hold a pointer to this struct, and the
    // mutex and lists they write to must still exist while the player shuts down.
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
        // A machine without a usable sound server skips the whole test case instead of failing it.
        const QString failure = sound.start();
        if (!failure.isEmpty())
            QSKIP(qPrintable(failure));
        // Qt Multimedia connects to the sound server once, on first use.
        qputenv("PULSE_SERVER", ("unix:" + sound.socket()).toLocal8Bit());
        qputenv("PULSE_RUNTIME_PATH", sound.runtimeDir().toLocal8Bit());
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        QStringList names;
        for (const QAudioDevice &output : outputs)
            names << QString::fromUtf8(output.id()) + " (" + output.description() + ")";
        // The null sink has to be among the outputs Qt sees. Without it the tone would go
        // elsewhere or nowhere, and the tests below would fail for a less obvious reason.
        QVERIFY2(names.join(',').contains("test"), qPrintable("outputs seen: " + names.join(", ")));

        QVERIFY(service.start());
    }

    void streamedToneComesOutOfTheSink()
    {
        QList<Chunk> chunks;
        const QByteArray events = ToneEvents();
        // The pieces ignore line and escape boundaries, so a cut may fall inside a "data:" line or
        // between the characters of one percent escape.
        for (qsizetype i = 0; i < events.size(); i += 4093)
            chunks.append(Chunk{events.mid(i, 4093), 5});
        service.route("POST", "/tts", Response::eventStream(chunks));

        QProcess recorder;
        // Recording starts before the request, because the monitor only carries what the sink
        // plays from then on and the start of the tone counts.
        QVERIFY(startRecording(recorder));

        LoggedPlayer logged;
        auto &player = logged.player;
        QVERIFY(player.Initialize());
        player.PlayTextToVoice("tone", QString(service.baseUrl().toString() + "/tts").toStdString(), "t", "s", 0, "");
        // The player reports idle when the answer has ended and played out. Stopping the recorder
        // earlier would cut off the tone's end.
        QTRY_VERIFY(logged.seen().contains("idle"));
        std::vector<std::int16_t> captured;
        QVERIFY(stopRecording(recorder, captured));
        QVERIFY2(logged.failures().isEmpty(), qPrintable(logged.failures().join(", ")));

        const std::vector<std::int16_t> loud = soundtest::LoudPart(captured);
        // Half a second, 8000 samples, is the least worth analysing. The message gives both
        // counts, which tells an empty recording from a silent one.
        QVERIFY2(loud.size() > std::size_t(kRate / 2), qPrintable(QString("captured %1 samples, %2 loud")
                                                                       .arg(captured.size())
                                                                       .arg(loud.size())));
        // All of the tone, its end included (within what the recording may drop at its edges).
        QVERIFY2(loud.size() > std::size_t(kToneSamples * 0.9) && loud.size() < std::size_t(kToneSamples * 1.2),
                 qPrintable(QString("tone lasted %1 samples").arg(loud.size())));
        const double tone = PowerAt(loud, kToneHz);
        qInfo("captured %zu samples, the tone %zu", captured.size(), loud.size());
        // Right length is not enough, since noise or a wrong playback speed could have it too. The
        // energy must sit at 440 Hz, a hundred times above each of these frequencies.
        for (const double other : {300.0, 600.0, 1000.0, 2000.0})
            QVERIFY2(tone > 100 * PowerAt(loud, other),
                     qPrintable(QString("at %1 Hz: %2 vs %3").arg(other).arg(PowerAt(loud, other)).arg(tone)));
    }

    // A stopped answer leaves nothing in the sink for the next one: a request
    // of silence after a stopped tone records as silence.
    void nextRequestDoesNotReplayAStoppedOne()
    {
        // Four seconds of tone, 64000 samples, so the answer is far from its natural end when it
        // is stopped about half a second into playing.
        service.route("POST", "/long", Response::eventStream({Chunk{ToneEvents(4 * kRate), 5}}));
        service.route("POST", "/quiet", Response::eventStream({Chunk{ToneEvents(kRate / 2, 0), 5}}));
        LoggedPlayer logged;
        auto &player = logged.player;
        QVERIFY(player.Initialize());
        player.PlayTextToVoice("tone", QString(service.baseUrl().toString() + "/long").toStdString(), "t", "s", 0, "");
        QTRY_VERIFY(logged.seen().contains("playing"));
        QTest::qWait(500);  // the sink now holds up to a second of the tone
        player.Stop();
        QTest::qWait(300);

        QProcess recorder;
        QVERIFY(startRecording(recorder));
        player.PlayTextToVoice("quiet", QString(service.baseUrl().toString() + "/quiet").toStdString(), "t", "s", 0,
                               "");
        // The stop accounts for the first idle and the end of the silent answer for the second.
        QTRY_COMPARE(logged.seen().count("idle"), 2);
        std::vector<std::int16_t> captured;
        QVERIFY(stopRecording(recorder, captured));

        // An empty recording would pass the loudness check below, so it must first hold more than
        // the half second of silence that was asked for.
        QVERIFY(captured.size() > std::size_t(kRate / 2));
        // The tone swings to 9000, so a threshold of 1000 catches its remains while leaving room
        // for slight noise.
        const auto loud = std::count_if(captured.begin(), captured.end(), [](std::int16_t s) { return std::abs(s) > 1000; });
        QVERIFY2(loud == 0, qPrintable(QString("%1 loud samples of %2").arg(loud).arg(captured.size())));
    }

private:
    bool startRecording(QProcess &recorder) { return sound.startRecording(recorder); }
    static bool stopRecording(QProcess &recorder, std::vector<std::int16_t> &captured)
    {
        return soundtest::SoundServer::stopRecording(recorder, captured);
    }

    soundtest::SoundServer sound;
    FakeService service;
};

QTEST_MAIN(SpeechSoundServerTest)
#include "speech_sound_server_test.moc"
