// The real recorder and players through a private PulseAudio server: the null
// sink's monitor is the microphone, fed with a tone; the players play a file
// made by sox into the same sink.

#include "../speech/sound_server.h"
#include "app/core/services/record/media_data.h"
#include "app/core/services/record/record_service.h"
#include "app/core/services/record/voice_recorder.h"
#include "app/core/services/voice_player/mp3_cubit.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "app/presentation/knowledge/resource_voice_cubit.h"
#include "tests/services/shell_support.h"
#include "tests/support/patient_waits.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace app;
using namespace std::chrono_literals;
using soundtest::kToneHz;
using soundtest::PowerAt;

namespace {

// Halving the byte count drops an odd trailing byte: 5 bytes give 2 samples and 4 bytes copied.
// The copy goes through memcpy because a byte array need not be aligned for 16-bit reads; samples
// are taken in the machine's own byte order.
std::vector<std::int16_t> samplesOf(const QByteArray &pcm)
{
    std::vector<std::int16_t> samples(std::size_t(pcm.size() / 2));
    std::memcpy(samples.data(), pcm.constData(), samples.size() * 2);
    return samples;
}

// An empty list counts as silence, since max_element would return the end iterator, which must not
// be dereferenced. That suits the normalized levels polled before the first one arrives. It does
// not suit dBFS, where 0.0 is the loudest value, so the tests on decibels check for an empty list
// themselves.
double loudest(const QList<double> &levels)
{
    return levels.isEmpty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
}

}  // namespace

// The tests share one sound server, one tone file and one feeder process. initTestCase prepares
// them in a fixed order, and cleanup silences the feeder after each test so that no tone leaks
// into the next one's quiet part.
class VoiceSoundServerTest : public QObject {
    Q_OBJECT

    soundtest::SoundServer sound;
    // Holds the tone and the recordings whose path a test chooses, and removes them with the test
    // object. Recordings of ResourceVoiceCubit take a path of its own, so those tests delete the
    // file themselves.
    QTemporaryDir dir;
    QString tone;  // 1.5 s of the tone, 16 kHz mono WAV
    // One process object serves every feedTone call. QProcess refuses to start while it is still
    // running, so an earlier tone must have ended or been killed first.
    QProcess feeder;

    // Plays the tone into the sink, so the monitor (the microphone) hears it.
    void feedTone()
    {
        feeder.setProcessEnvironment(sound.environment());
        // Returns as soon as paplay runs, with the 1.5 s tone still sounding, so callers can watch
        // levels meanwhile. A failed QVERIFY here leaves just this helper; the calling test
        // carries on.
        feeder.start(QStandardPaths::findExecutable("paplay"), {"--device=test", tone});
        QVERIFY(feeder.waitForStarted(3000));
    }

    // Runs a task to its end while the event loop keeps turning, and fails the test on a timeout
    // or an error. The task's value is dropped, so tests that need the value or expect an error
    // use shelltest::start directly. A failure returns from this helper, not from its caller.
    template <typename T>
    static void await(QCoro::Task<T> task, int timeoutMs = MIRELO_WAIT_MS)
    {
        auto outcome = shelltest::start(std::move(task));
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, timeoutMs);
        QVERIFY2(!outcome->error, qPrintable(outcome->error.value_or(QString())));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // This branch serves the child process of levelsFollowASineSource: the parent's server
        // already runs, so Qt is pointed at its socket and nothing else is set up. The tone file
        // is not made here, so tests that call feedTone cannot run in such a process.
        if (const QString server = qEnvironmentVariable("MIRELO_TEST_SINE_SERVER"); !server.isEmpty()) {
            qputenv("PULSE_SERVER", ("unix:" + server).toLocal8Bit());
            qputenv("PULSE_RUNTIME_PATH", QFileInfo(server).absolutePath().toLocal8Bit());
            return;
        }
        // start() answers with the reason for a failure, or an empty text on success. A skip
        // inside initTestCase skips all the tests of the class.
        const QString failure = sound.start();
        if (!failure.isEmpty())
            QSKIP(qPrintable(failure));
        if (QStandardPaths::findExecutable("sox").isEmpty() || QStandardPaths::findExecutable("paplay").isEmpty())
            QSKIP("sox or paplay is not installed: no tone to play");
        // Qt lists no monitor as a microphone: a plain source over the sink's
        // monitor stands in for one.
        QProcess pactl;
        pactl.setProcessEnvironment(sound.environment());
        // The master is the monitor of the sink called "test", the one feedTone plays into; that
        // closes the loop from paplay to the recorders.
        pactl.start(QStandardPaths::findExecutable("pactl"),
                    {"load-module", "module-remap-source", "master=test.monitor", "source_name=testmic"});
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
            QSKIP("the sound server has no source to record from");
        // The same QProcess can be started again because the first command has finished, and it
        // keeps its environment. Failing here is an error and no longer a skip, as the server has
        // already accepted the source.
        pactl.start(QStandardPaths::findExecutable("pactl"), {"set-default-source", "testmic"});
        QVERIFY(pactl.waitForFinished(5000) && pactl.exitCode() == 0);
        // Qt Multimedia connects to the sound server once, on first use.
        qputenv("PULSE_SERVER", ("unix:" + sound.socket()).toLocal8Bit());
        // Both variables must be set before the first QMediaDevices call below, or Qt would
        // connect to whatever server the user's session offers.
        qputenv("PULSE_RUNTIME_PATH", sound.runtimeDir().toLocal8Bit());
        QStringList inputs;
        for (const QAudioDevice &input : QMediaDevices::audioInputs())
            inputs << QString::fromUtf8(input.id());
        // "testmic" contains "test". Any other default input would mean the tests were about to
        // record from a different device, so the message lists what Qt found.
        QVERIFY2(QMediaDevices::defaultAudioInput().id().contains("test"),
                 qPrintable("default " + QString::fromUtf8(QMediaDevices::defaultAudioInput().id()) + ", inputs: "
                            + inputs.join(", ")));
        tone = dir.filePath("tone.wav");
        // No input file, 16-bit mono at 16 kHz: 1.5 s makes 24000 samples, or 48000 bytes of
        // audio. Volume 0.5 keeps the peaks at half of full scale. execute() returns a negative
        // number if sox cannot start or crashes, so the comparison with 0 covers that too.
        const int made = QProcess::execute("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", tone, "synth", "1.5",
                                                   "sine", QString::number(kToneHz), "vol", "0.5"});
        QCOMPARE(made, 0);
    }

    void cleanup()
    {
        // Waiting after the kill matters: until the process is reaped its state is not NotRunning,
        // and the next feedTone could not start it. With no tone playing this does nothing, so it
        // can also be called in the middle of a test.
        if (feeder.state() != QProcess::NotRunning) {
            feeder.kill();
            feeder.waitForFinished(3000);
        }
    }

    // 16-bit mono PCM at 16 kHz: the tone is found at its frequency, and the
    // levels rise while it sounds.
    void streamRecordsPcmAndLevels()
    {
        RecordServiceDesktop recorder(RecorderBackend::create());
        await(recorder.initialize());
        await(recorder.startRecordToStream());
        QByteArray pcm;
        connect(recorder.onData().get(), &PcmStream::data, this, [&pcm](const QByteArray &chunk) { pcm += chunk; });
        QList<double> levels;
        connect(recorder.onAmplitude().get(), &AmplitudeStream::amplitude, this,
                [&levels](const RecordAmplitude &level) { levels << level.normalized(); });

        // The first bytes show that the microphone is delivering. Levels from before that are
        // thrown away, so the 600 ms that follow measure a running recorder in silence.
        QTRY_VERIFY(!pcm.isEmpty());
        levels.clear();
        QTest::qWait(600);
        // A copy, because the list is cleared next and filled again by the tone.
        const QList<double> quiet = levels;
        const qsizetype silentBytes = pcm.size();
        levels.clear();
        feedTone();
        // The threshold lies well above the 0.05 allowed for silence, so noise that passes as
        // quiet cannot pass as the tone.
        QTRY_VERIFY(loudest(levels) > 0.2);
        QTest::qWait(500);
        await(recorder.stopRecord());
        // Needed before the bound on the next line: loudest() gives 0.0 for an empty list, which
        // would pass as perfect quiet.
        QVERIFY(!quiet.isEmpty());
        QVERIFY2(loudest(quiet) < 0.05, qPrintable(QString::number(loudest(quiet))));

        QCOMPARE(pcm.size() % 2, 0);
        QVERIFY(silentBytes > 0);
        const std::vector<std::int16_t> loud = soundtest::LoudPart(samplesOf(pcm));
        // At 16 kHz, 4000 samples are 0.25 s, less than the 500 ms recorded after the tone was
        // first noticed. Audio delivered at another rate would shift the tone: 48 kHz samples read
        // as 16 kHz put it at a third of its frequency, and the power comparison would fail.
        QVERIFY(loud.size() > 4000);
        // Read as 16 kHz samples, the tone sits at its own frequency.
        QVERIFY(PowerAt(loud, kToneHz) > 100 * PowerAt(loud, kToneHz * 1.5));
        await(recorder.dispose());
    }

    // An AAC file in an MPEG-4 box, or a clear refusal where AAC cannot be encoded.
    void fileRecordsAac()
    {
        RecordServiceDesktop recorder(RecorderBackend::create());
        await(recorder.initialize());
        const QString path = dir.filePath("voice.m4a");
        // Started without await because a refusal is an accepted outcome here. Only the exact
        // refusal text leads to the skip; another error fails the comparison.
        auto started = shelltest::start(recorder.startRecordToFile(path));
        QTRY_VERIFY(started->done);
        if (started->error) {
            QCOMPARE(*started->error, QStringLiteral("此系统无法编码 AAC 音频，不能录制文件"));
            QVERIFY(!QFileInfo::exists(path) || QFileInfo(path).size() == 0);
            QSKIP("this machine's media backend cannot encode AAC");
        }
        feedTone();
        QList<double> levels;
        connect(recorder.onAmplitude().get(), &AmplitudeStream::amplitude, this,
                [&levels](const RecordAmplitude &level) { levels << level.normalized(); });
        QTRY_VERIFY(loudest(levels) > 0.2);
        QTest::qWait(500);
        auto stopped = shelltest::start(recorder.stopRecord());
        QTRY_VERIFY(stopped->done);
        // Two layers of optional: the outer one says that the task returned a value, the inner one
        // that the recorder has a path to give.
        QVERIFY(stopped->value && *stopped->value);
        const QString written = **stopped->value;
        QFile file(written);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
        const QByteArray head = file.read(12);
        // An MPEG-4 file begins with a box whose first 4 bytes are its size and the next 4 its
        // type, hence the offset of 4.
        QCOMPARE(head.mid(4, 4), QByteArray("ftyp"));
        QVERIFY(file.size() > 1000);
    }

    // A microphone that hears a steady tone by itself (the sound server's sine source, as the
    // run script gives the program) hands its audio over in blocks seconds apart: the levels
    // still follow it. Qt takes the default microphone once per process, so a child records.
    void levelsFollowASineSource()
    {
        // A server of its own, as the run script starts it: the sine source is its microphone.
        QTemporaryDir runtime;
        const QString socket = runtime.filePath("native");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Server and child both get these directories, which keeps them away from the state and
        // runtime files of the user's own PulseAudio.
        for (const char *name : {"HOME", "PULSE_RUNTIME_PATH", "XDG_RUNTIME_DIR", "PULSE_STATE_PATH"})
            environment.insert(name, runtime.path());
        QProcess server;
        server.setProcessEnvironment(environment);
        // Staying in the foreground keeps the server a direct child of this QProcess, so
        // terminate() below reaches it.
        server.start(QStandardPaths::findExecutable("pulseaudio"),
                     {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--system=no",
                      "--use-pid-file=no", "-L", "module-always-sink", "-L",
                      "module-sine-source source_name=tone frequency=440", "-L",
                      "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        QVERIFY(server.waitForStarted(5000));
        // A started process does not yet accept clients. The socket file appears once the protocol
        // module has loaded, and a child launched earlier could find no server.
        QTRY_VERIFY(QFile::exists(socket));
        QProcess child;
        // Added after the server was started, so just the child sees it and takes the short branch
        // of initTestCase.
        environment.insert("MIRELO_TEST_SINE_SERVER", socket);
        child.setProcessEnvironment(environment);
        // Qt Test runs the single function named on the command line, between initTestCase and
        // cleanup, so the child does not reach this test and start children of its own.
        child.start(QCoreApplication::applicationFilePath(), {"sineSourceLevels"});
        // The result is kept and checked after the server has been stopped, since a failing
        // QVERIFY would return before the shutdown.
        const bool ended = child.waitForFinished(30000);
        server.terminate();
        server.waitForFinished(3000);
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(ended && child.exitCode() == 0, qPrintable(output));
        // A skipped test also exits with 0, so the exit code alone would not prove that the levels
        // were measured.
        QVERIFY2(output.contains("PASS   : VoiceSoundServerTest::sineSourceLevels()"), qPrintable(output));
    }

    // The child of levelsFollowASineSource.
    void sineSourceLevels()
    {
        // As a private slot this also comes up in the ordinary run of the class, where there is no
        // sine source to listen to.
        if (!qEnvironmentVariableIsSet("MIRELO_TEST_SINE_SERVER"))
            QSKIP("run by levelsFollowASineSource");
        QTRY_VERIFY(QMediaDevices::defaultAudioInput().id().contains("tone"));
        VoiceRecorder recorder(std::chrono::milliseconds(200));
        auto started = shelltest::start(recorder.start(dir.filePath("sine.m4a")));
        QTRY_VERIFY(started->done);
        QVERIFY2(!started->error, qPrintable(started->error.value_or(QString())));
        QList<double> levels;
        // Reports without a level are ignored until the first level comes; after that each gap is
        // stored as -200. Reports of none, -9, none become -9, -200, and the -200 fails the check
        // against -20 below. That is how a level that drops out between two distant audio blocks
        // is caught.
        connect(&recorder, &VoiceRecorder::progress, this, [&](std::chrono::milliseconds, std::optional<double> db) {
            if (db || !levels.isEmpty())
                levels << db.value_or(-200);
        });
        QTRY_VERIFY(levels.size() >= 15);
        await(recorder.stop());
        for (const double level : levels)
            QVERIFY2(level > -20, qPrintable(QString::number(level)));
    }

    // The knowledge page's recorder over the real one: the bars rise with the tone and
    // "录音完成" leaves the file.
    void resourceRecorderBarsAndFile()
    {
        ResourceVoiceCubit voice;
        auto started = shelltest::start(voice.startRecording());
        QTRY_VERIFY(started->done);
        // This recorder reports a failed start in its state, not through the task's error.
        if (voice.state().errorMessage)
            QSKIP("this machine's media backend cannot record a file");
        QVERIFY(voice.state().isRecording);
        feedTone();
        QTRY_VERIFY(*std::max_element(voice.state().waveSamples.begin(), voice.state().waveSamples.end()) > 0.2);
        QTest::qWait(300);
        auto stopped = shelltest::start(voice.stopRecording());
        QTRY_VERIFY(stopped->done);
        QVERIFY(voice.state().isRecorded);
        QVERIFY2(QFileInfo(voice.recordedPath()).size() > 1000, qPrintable(voice.recordedPath()));
        // The file is not in the test's own directory, so it would stay behind.
        QFile::remove(voice.recordedPath());
    }

    // The voice samples' recorder: a level in dBFS that rises with the tone, an m4a file.
    void voiceRecorderReportsLevelsInDb()
    {
        VoiceRecorder recorder(std::chrono::milliseconds(200));
        const QString path = dir.filePath("sample.m4a");
        auto started = shelltest::start(recorder.start(path));
        QTRY_VERIFY(started->done);
        if (started->error) {
            QCOMPARE(*started->error, QStringLiteral("此系统无法编码 AAC 音频，不能录制文件"));
            QSKIP("this machine's media backend cannot encode AAC");
        }
        QList<double> levels;
        qint64 lastElapsed = 0;
        connect(&recorder, &VoiceRecorder::progress, this,
                [&](std::chrono::milliseconds elapsed, std::optional<double> db) {
                    // Elapsed time is noted on every report, even one that carries no level yet.
                    lastElapsed = elapsed.count();
                    if (db)
                        levels << *db;
                });
        QTRY_VERIFY(!levels.isEmpty());
        const double quiet = levels.first();
        feedTone();
        // The tone must beat both the opening level and -30 dBFS: after a quiet -60 it has to pass
        // -30, after a noisy -20 it has to pass -20.
        QTRY_VERIFY(*std::max_element(levels.begin(), levels.end()) > std::max(quiet, -30.0));
        // 0 dBFS is full scale, the highest level a recording can have.
        QVERIFY(*std::max_element(levels.begin(), levels.end()) <= 0.0);
        QTest::qWait(500);
        auto stopped = shelltest::start(recorder.stop());
        QTRY_VERIFY(stopped->done);
        QVERIFY(stopped->value && *stopped->value);
        QCOMPARE(**stopped->value, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(12).mid(4, 4), QByteArray("ftyp"));
        QVERIFY(lastElapsed >= 400);
    }

    // Every recording of a session holds audio, not only the first: the same
    // recorder again, a new one, and the knowledge page's one after them.
    void laterRecordingsHoldAudio()
    {
        // Makes one recording with the whole tone in it. A failing QVERIFY returns from the lambda
        // alone, which is why the test asks currentTestFailed() after the calls.
        const auto recordOnce = [this](VoiceRecorder &recorder, const QString &path) {
            auto started = shelltest::start(recorder.start(path));
            QTRY_VERIFY(started->done);
            QVERIFY2(!started->error, qPrintable(started->error.value_or(QString())));
            QList<double> levels;
            // The slot writes to a list local to this lambda, while the recorder lives on to the
            // next call. The connection is kept so that it can be cut before the list goes away.
            const auto connection = connect(&recorder, &VoiceRecorder::progress, this,
                                            [&levels](std::chrono::milliseconds, std::optional<double> db) {
                                                if (db)
                                                    levels << *db;
                                            });
            feedTone();
            // The whole tone is heard before the stop.
            QTRY_VERIFY(!levels.isEmpty() && *std::max_element(levels.begin(), levels.end()) > -30.0);
            // paplay exits when it has played the file, so the stop below cannot cut the tone
            // short.
            QTRY_VERIFY(feeder.state() == QProcess::NotRunning);
            disconnect(connection);
            auto stopped = shelltest::start(recorder.stop());
            QTRY_VERIFY(stopped->done);
            QVERIFY2(stopped->value && *stopped->value, qPrintable(path));
            // Counts the audio data and not the file's size, because a file of headers alone also
            // has a size.
            QVERIFY2(mp4MediaDataBytes(path) > 4000, qPrintable(path + " " + QString::number(QFileInfo(path).size())));
            cleanup();
        };
        VoiceRecorder first(std::chrono::milliseconds(200));
        recordOnce(first, dir.filePath("again1.m4a"));
        recordOnce(first, dir.filePath("again2.m4a"));
        if (QTest::currentTestFailed())
            return;
        {
            // A playback between two recordings, in its own scope so that the player is gone
            // before the next recorder starts. play() completes while the sound is still running,
            // hence the wait for isPlaying() to drop.
            VoicePlayerService player;
            await(player.play(QUrl::fromLocalFile(dir.filePath("again2.m4a")).toString()));
            QTRY_VERIFY(!player.isPlaying());
        }
        VoiceRecorder second(std::chrono::milliseconds(200));
        recordOnce(second, dir.filePath("again3.m4a"));
        // The first recorder again, now after a playback and after another recorder has used the
        // microphone.
        recordOnce(first, dir.filePath("again4.m4a"));
        if (QTest::currentTestFailed())
            return;

        ResourceVoiceCubit voice;
        auto started = shelltest::start(voice.startRecording());
        QTRY_VERIFY(started->done);
        QVERIFY(voice.state().isRecording);
        feedTone();
        QTRY_VERIFY(
            *std::max_element(voice.state().waveSamples.begin(), voice.state().waveSamples.end()) > 0.2);
        QTRY_VERIFY(feeder.state() == QProcess::NotRunning);
        auto stopped = shelltest::start(voice.stopRecording());
        QTRY_VERIFY(stopped->done);
        QVERIFY(voice.state().isRecorded);
        QVERIFY(mp4MediaDataBytes(voice.recordedPath()) > 4000);
        QFile::remove(voice.recordedPath());
    }

    // The shared player plays the file to its end through the sound server.
    void voicePlayerPlaysToTheEnd()
    {
        QProcess listener;
        // The listener must run before the player starts, or the beginning of the tone would be
        // missing from the capture.
        QVERIFY(sound.startRecording(listener));
        VoicePlayerService service;
        // Both spies are attached before play() so that the first change to playing is counted.
        QSignalSpy playing(&service, &VoicePlayerService::playingChanged);
        QSignalSpy positions(&service, &VoicePlayerService::positionChanged);
        const QString url = QUrl::fromLocalFile(tone).toString();
        await(service.play(url));
        QVERIFY(service.isPlaying());
        QCOMPARE(service.currentUrl(), std::optional(url));
        QTRY_VERIFY(!service.isPlaying());
        QVERIFY(!service.currentUrl());
        // One change to playing and one back are the least there can be. The first and last are
        // checked by value, which leaves room for changes in between.
        QVERIFY(playing.size() >= 2);
        QVERIFY(playing.first()[0].toBool());
        QVERIFY(!playing.last()[0].toBool());
        QVERIFY(positions.size() >= 3);
        QTest::qWait(700);  // what the sink still holds
        std::vector<std::int16_t> captured;
        QVERIFY(soundtest::SoundServer::stopRecording(listener, captured));
        // Most of the 1.5 s tone came out (the sink's start may clip a little).
        const std::vector<std::int16_t> loud = soundtest::LoudPart(captured);
        // This local number hides the member of the same name, the path of the tone file, for the
        // rest of the function.
        const double tone = PowerAt(loud, kToneHz);
        const double other = PowerAt(loud, kToneHz * 1.5);
        // Success returns early, so the capture is kept for inspection only when the test fails.
        if (loud.size() > 12000 && tone > 100 * other)
            return;
        QFAIL(qPrintable(QStringLiteral("%1 loud samples, %2 vs %3 at 1.5 times the tone; %4")
                             .arg(loud.size())
                             .arg(tone)
                             .arg(other)
                             .arg(soundtest::KeepCapture(captured, QStringLiteral("voice-player-capture")))));
    }

    // The two lines begin at 100 ms and 900 ms, both inside the 1.5 s tone, so each can become
    // current before playback stops. The polls run in playing order: the first line has to be seen
    // during the 800 ms before the second replaces it.
    void greetingPlaysWithItsLines()
    {
        MP3Cubit cubit;
        SubtitleEntryDTO first;
        first.text = QStringLiteral("你好");
        first.beginTime = QStringLiteral("00:00:00,100");
        SubtitleEntryDTO second;
        second.text = QStringLiteral("再见");
        second.beginTime = QStringLiteral("00:00:00,900");
        await(cubit.play(QList<SubtitleEntryDTO>{first, second}, QUrl::fromLocalFile(tone).toString()));
        QCOMPARE(cubit.state().status, MP3Status::playing);
        QTRY_COMPARE(cubit.state().currentLyric, std::optional<QString>("你好"));
        QTRY_COMPARE(cubit.state().currentLyric, std::optional<QString>("再见"));
        QTRY_COMPARE(cubit.state().status, MP3Status::stopped);
        // Allows 100 ms less than the tone's 1.5 s. An unknown duration counts as 0 and fails.
        QVERIFY(cubit.state().totalDuration.value_or(0ms) >= 1400ms);
        cubit.close();
    }

    // The path lies in the test's directory but no test creates it. The play must end with an
    // error and leave neither a playing state nor a current URL behind.
    void aMissingFileFailsThePlay()
    {
        VoicePlayerService service;
        auto outcome = shelltest::start(service.play(QUrl::fromLocalFile(dir.filePath("none.mp3")).toString()));
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->error);
        QVERIFY(!service.isPlaying());
        QVERIFY(!service.currentUrl());
    }
};

// The generated main accepts test function names as arguments, which levelsFollowASineSource
// relies on to run its child.
QTEST_MAIN(VoiceSoundServerTest)
#include "voice_sound_server_test.moc"
