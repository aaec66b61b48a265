// The recorder and the two players over fake platform parts, and the
// subtitle rules as tables.

#include "app/core/services/permission/permission_backend.h"
#include "app/core/services/record/record_service.h"
#include "app/core/services/voice_player/mp3_cubit.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "tests/services/shell_support.h"
#include "voice_fakes.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace app;
using namespace std::chrono_literals;
using shelltest::FakePermissionBackend;
using voicetest::FakePlayer;
using voicetest::FakeRecorder;
using voicetest::PlayerMaker;

namespace {

// fake must stay declared before service: members are initialised in declaration order, and the
// service's initialiser wraps this pointer in a unique_ptr. From then on the service owns the
// recorder, and fake is only the tests' handle for steering and inspecting it.
struct Recorder {
    FakeRecorder *fake = new FakeRecorder;
    RecordServiceDesktop service{std::unique_ptr<RecorderBackend>(fake)};
};

// Brings a service to the state in which recording may start. An outcome without a value counts as
// refused. The check macros by default return from this helper alone, so after a failure here the
// calling test still runs on.
void initialize(RecordServiceDesktop &service)
{
    auto ready = shelltest::start(service.initialize());
    QTRY_VERIFY(ready->done);
    QVERIFY(ready->value.value_or(false));
}

// Builds a subtitle with just a text and a begin time; its other fields keep their defaults.
SubtitleEntryDTO entry(const QString &text, const QString &begin)
{
    SubtitleEntryDTO dto;
    dto.text = text;
    dto.beginTime = begin;
    return dto;
}

// Each line's text is its own start time, so lines({500}) holds one line that starts at 500 ms and
// reads "500". The order is kept as given, so callers list the starts in ascending order.
QList<LyricLine> lines(std::initializer_list<int> startsMs)
{
    QList<LyricLine> list;
    for (int ms : startsMs)
        list.append({std::chrono::milliseconds(ms), QString::number(ms)});
    return list;
}

}  // namespace

// Drives the recording service, the voice player service and the greeting cubit through fakes that
// log the calls they get and send reports on demand. Each test builds its own service and fakes.
// What the tests share is the current permission backend, which init and cleanup install and
// remove.
class RecorderPlayerTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FakePermissionBackend> permissions;

private Q_SLOTS:
    // Qt Test calls this before every test and every data row, so permission answers set by one
    // never reach the next.
    void init()
    {
        permissions = std::make_shared<FakePermissionBackend>();
        PermissionBackend::setCurrent(permissions);
    }
    // Also runs after a failed test, so one that returned early doesn't leave its backend
    // installed.
    void cleanup() { PermissionBackend::setCurrent(nullptr); }

    // The level is current / max held to the range 0 to 1: 3.0 / 2.0 = 1.5 becomes 1, and -1.0 /
    // 1.0 becomes 0. A max that is zero, negative or NaN gives 0, so no infinite or NaN level
    // reaches a caller.
    void normalizedLevel_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("normalized");
        QTest::newRow("half") << 0.5 << 1.0 << 0.5;
        QTest::newRow("above max") << 3.0 << 2.0 << 1.0;
        QTest::newRow("below zero") << -1.0 << 1.0 << 0.0;
        QTest::newRow("max 0") << 0.5 << 0.0 << 0.0;
        QTest::newRow("max negative") << 0.5 << -1.0 << 0.0;
        QTest::newRow("max nan") << 0.5 << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void normalizedLevel()
    {
        QFETCH(double, current);
        QFETCH(double, max);
        QFETCH(double, normalized);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((RecordAmplitude{current, max}.normalized()), normalized);
    }

    // A refused microphone comes back from initialize as the value false. Both kinds of start then
    // fail with the same message, and the platform recorder sees neither of them.
    void recordingNeedsAGrantedInitialize()
    {
        Recorder recorder;
        permissions->requestAnswers[Permission::microphone] = PermissionStatus::denied;
        auto refused = shelltest::start(recorder.service.initialize());
        QTRY_VERIFY(refused->done);
        QCOMPARE(refused->value, std::optional<bool>(false));
        auto stream = shelltest::start(recorder.service.startRecordToStream());
        auto file = shelltest::start(recorder.service.startRecordToFile("/tmp/x.m4a"));
        QTRY_VERIFY(stream->done && file->done);
        QCOMPARE(stream->error.value_or(QString()), QStringLiteral("录音服务未初始化"));
        QCOMPARE(file->error.value_or(QString()), QStringLiteral("录音服务未初始化"));
        QVERIFY(recorder.fake->streams.isEmpty() && recorder.fake->files.isEmpty());

        // Nothing recording: stop answers nothing and asks the platform nothing.
        auto stopped = shelltest::start(recorder.service.stopRecord());
        QTRY_VERIFY(stopped->done);
        // Two optionals are nested here: value() opens the outcome's, filled once the task has
        // returned, and the inner one is the recorded path, empty because nothing was recorded.
        QVERIFY(!stopped->value.value());
        QCOMPARE(recorder.fake->stops, 0);
    }

    // A second stream start closes the first stream; chunks go to the new one only.
    void streamStartReplacesTheStream()
    {
        Recorder recorder;
        initialize(recorder.service);
        auto started = shelltest::start(recorder.service.startRecordToStream());
        QTRY_VERIFY(started->done);
        // Held by shared pointer, because onData() answers another stream after the next start
        // while the spies below still watch this one.
        const std::shared_ptr<PcmStream> first = recorder.service.onData();
        QSignalSpy firstData(first.get(), &PcmStream::data);
        QSignalSpy firstDone(first.get(), &PcmStream::done);
        QSignalSpy firstErrors(first.get(), &PcmStream::error);
        recorder.fake->send("a");
        Q_EMIT recorder.fake->streamError("glitch");
        QCOMPARE(firstErrors.size(), 1);

        started = shelltest::start(recorder.service.startRecordToStream());
        QTRY_VERIFY(started->done);
        const std::shared_ptr<PcmStream> second = recorder.service.onData();
        QVERIFY(second != first);
        // Starting again is what ends the first stream: its listeners get done once, without a
        // stopRecord call.
        QCOMPARE(firstDone.size(), 1);
        QSignalSpy secondData(second.get(), &PcmStream::data);
        recorder.fake->send("b");
        QCOMPARE(firstData.size(), 1);
        QCOMPARE(secondData.size(), 1);
        QCOMPARE(secondData[0][0].toByteArray(), QByteArray("b"));
        QCOMPARE(recorder.fake->streams.size(), 2);
        QCOMPARE(recorder.fake->streams[0].sampleRate, 16000);
        // 16000 samples a second of 16 bits in one channel make 256000 bits a second.
        QCOMPARE(recorder.fake->streams[0].bitRate, 256000);
        QCOMPARE(recorder.fake->streams[0].encoding, RecordSettings::Encoding::pcm16);

        // Levels every 100 ms while recording, none after the stop.
        QSignalSpy levels(recorder.service.onAmplitude().get(), &AmplitudeStream::amplitude);
        QTRY_VERIFY(!levels.isEmpty());
        auto stopped = shelltest::start(recorder.service.stopRecord());
        QTRY_VERIFY(stopped->done);
        recorder.fake->send("c");
        QCOMPARE(secondData.size(), 1);
        // Forget the levels counted so far. The 250 ms that follow would bring about two more at
        // one every 100 ms, so a timer left running is noticed.
        levels.clear();
        QTest::qWait(250);
        QCOMPARE(levels.size(), 0);

        // Attached before dispose, since done is emitted while disposing and a later spy would
        // miss it.
        QSignalSpy levelsDone(recorder.service.onAmplitude().get(), &AmplitudeStream::done);
        auto disposed = shelltest::start(recorder.service.dispose());
        QTRY_VERIFY(disposed->done);
        QCOMPARE(levelsDone.size(), 1);
        QVERIFY(!recorder.service.isInitialized());
        QCOMPARE(recorder.fake->disposals, 1);
    }

    // What stopRecord answers after a file recording.
    void fileStopAnswers_data()
    {
        // After a stop that works, the platform's path wins, and the path asked for stands in when
        // the platform names none. After a stop that fails, the file itself decides: the asked
        // path is answered only if the file holds audio, so a file with headers alone or no file
        // at all gives nothing.
        QTest::addColumn<QString>("platformPath");  // "" none
        QTest::addColumn<bool>("stopFails");
        QTest::addColumn<QByteArray>("written");  // the file's bytes; "" no file
        QTest::addColumn<QString>("expected");  // "given": the path asked for; "" nothing
        QTest::newRow("platform path") << "/elsewhere.m4a" << false << QByteArray() << "/elsewhere.m4a";
        QTest::newRow("no platform path") << "" << false << QByteArray() << "given";
        QTest::newRow("stop fails, audio written") << "" << true << voicetest::m4aFile(4) << "given";
        QTest::newRow("stop fails, headers only") << "" << true << voicetest::m4aFile(0) << "";
        QTest::newRow("stop fails, nothing written") << "" << true << QByteArray() << "";
    }
    void fileStopAnswers()
    {
        QFETCH(QString, platformPath);
        QFETCH(bool, stopFails);
        QFETCH(QByteArray, written);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("voice.m4a");
        // The file is put in place before the recording and plays the part of what the encoder
        // left on disk.
        if (!written.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(written), written.size());
        }
        Recorder recorder;
        if (!platformPath.isEmpty())
            recorder.fake->stopAnswer = platformPath;
        if (stopFails)
            recorder.fake->stopFailure = QStringLiteral("encoder gone");
        initialize(recorder.service);
        auto started = shelltest::start(recorder.service.startRecordToFile(path));
        QTRY_VERIFY(started->done);
        QVERIFY(!started->error);
        QCOMPARE(recorder.fake->files.size(), 1);
        QCOMPARE(recorder.fake->files[0].first.encoding, RecordSettings::Encoding::aacLc);
        QCOMPARE(recorder.fake->files[0].first.sampleRate, 44100);
        QCOMPARE(recorder.fake->files[0].first.bitRate, 128000);
        QCOMPARE(recorder.fake->files[0].first.channels, 1);
        QVERIFY(recorder.service.isRecording());
        auto stopped = shelltest::start(recorder.service.stopRecord());
        QTRY_VERIFY(stopped->done);
        QVERIFY(!recorder.service.isRecording());
        // value() needs a filled outcome, so a platform stop that fails must still end as an
        // answer, perhaps an empty one, and not as an error of stopRecord.
        const std::optional<QString> answer = stopped->value.value();
        if (expected.isEmpty())
            QVERIFY(!answer);
        else
            QCOMPARE(answer.value_or("none"), expected == "given" ? path : expected);
    }

    // The platform's message has to arrive unchanged, and a failed start must not leave the
    // service looking as if it were recording.
    void fileStartFailurePassesOn()
    {
        Recorder recorder;
        recorder.fake->startFileFailure = QStringLiteral("no AAC here");
        initialize(recorder.service);
        auto started = shelltest::start(recorder.service.startRecordToFile("/tmp/a.m4a"));
        QTRY_VERIFY(started->done);
        QCOMPARE(started->error.value_or(QString()), QStringLiteral("no AAC here"));
        QVERIFY(!recorder.service.isRecording());
    }

    // Needs exactly three parts between colons and one comma. The digits after the comma count
    // milliseconds and are no decimal fraction: "00:00:01,5" is 1 s and 5 ms, so 1005000
    // microseconds, not 1.5 s. Text that breaks the form gives 0.
    void srtTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("microseconds");
        QTest::newRow("minutes") << "00:01:02,500" << qint64(62'500'000);
        QTest::newRow("short millis") << "00:00:01,5" << qint64(1'005'000);
        QTest::newRow("hours") << "01:00:00,000" << qint64(3'600'000'000);
        QTest::newRow("no millis") << "00:00:05" << qint64(0);
        QTest::newRow("two parts") << "1:2" << qint64(0);
        QTest::newRow("four parts") << "0:0:0:1,0" << qint64(0);
        QTest::newRow("not a number") << "00:x:01,000" << qint64(0);
        QTest::newRow("two commas") << "00:00:01,0,0" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        // 9999999999999 hours of 3.6e9 microseconds are about 3.6e22, beyond the 9.2e18 a qint64
        // can hold, so the multiplication itself has to be checked.
        QTest::newRow("hours overflow") << "9999999999999:00:00,000" << qint64(0);
        // Here the hours alone still fit: 2562047788 * 3.6e9 = 9223372036800000000, which leaves
        // 54775807 below the qint64 limit. One minute adds 60000000 and goes over, so the addition
        // needs its own check.
        QTest::newRow("sum overflows") << "2562047788:01:00,000" << qint64(0);
        QTest::newRow("seconds overflow") << "0:0:9999999999999999,000" << qint64(0);
        QTest::newRow("negative overflow") << "-9999999999999:00:00,000" << qint64(0);
    }
    // Zero stands for both a real start at zero and text that can't be read, so callers can't tell
    // the two apart.
    void srtTimes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, microseconds);
        QCOMPARE(parseSrtTime(text).count(), microseconds);
    }

    void currentLine_data()
    {
        QTest::addColumn<int>("positionMs");
        QTest::addColumn<int>("expected");  // -1: none
        QTest::newRow("before all") << 200 << -1;
        QTest::newRow("first") << 1000 << 0;
        QTest::newRow("at second start") << 2000 << 1;
        QTest::newRow("second") << 3000 << 1;
        QTest::newRow("last") << 10000 << 2;
    }
    void currentLine()
    {
        QFETCH(int, positionMs);
        QFETCH(int, expected);
        const auto index = currentLyricIndex(lines({500, 2000, 4000}), std::chrono::milliseconds(positionMs));
        QCOMPARE(index ? int(*index) : -1, expected);
        // Without lines there is no index to give, whatever the position.
        QVERIFY(!currentLyricIndex({}, 1s));
    }

    // The player is made on first use; a length of 0 is not an end.
    void voicePlayerEndsOnlyAtAKnownLength()
    {
        // Stands before the service because it supplies, counts and exposes the fake player that
        // the service makes on its first play.
        PlayerMaker players;
        VoicePlayerService service;
        QCOMPARE(players.made, 0);
        QSignalSpy playing(&service, &VoicePlayerService::playingChanged);
        QSignalSpy positions(&service, &VoicePlayerService::positionChanged);
        auto played = shelltest::start(service.play("http://x/a.mp3"));
        QTRY_VERIFY(played->done);
        QCOMPARE(players.made, 1);
        QCOMPARE(players.last->interval, 200ms);
        QCOMPARE(playing.size(), 1);
        QVERIFY(playing[0][0].toBool());

        // Reports are position and length in milliseconds. 0 of 0 and 500 of 0 would both pass a
        // bare test of position against length, so the length has to be above zero as well. Of the
        // first four reports only 1000 of 1000 ends the playback.
        players.last->report(0, 0);
        players.last->report(500, 0);
        players.last->report(500, 1000);
        QVERIFY(service.isPlaying());
        // Positions are passed on even while the length is unknown.
        QCOMPARE(positions.size(), 3);
        players.last->report(1000, 1000);
        QVERIFY(!service.isPlaying());
        QVERIFY(!service.currentUrl());
        QCOMPARE(playing.size(), 2);
        QVERIFY(!playing[1][0].toBool());
        players.last->report(1000, 1000);  // already ended: nothing more
        QCOMPARE(playing.size(), 2);
    }

    // The call log shows the order the player relies on: it is opened once, another url stops the
    // current one before playing, and the same url is played again without a stop in between.
    // After an explicit stop, the next play needs neither a new opening nor another stop.
    void voicePlayerSwitchesUrls()
    {
        PlayerMaker players;
        VoicePlayerService service;
        // Runs one call to its end and answers its error, if any. A QTRY macro won't do here,
        // since by default it returns without a value, so a task that never ends is reported as a
        // text of its own.
        auto run = [&](QCoro::Task<> task) -> std::optional<QString> {
            auto outcome = shelltest::start(std::move(task));
            if (!QTest::qWaitFor([&] { return outcome->done; }))
                return QStringLiteral("never ended");
            return outcome->error;
        };
        run(service.play("http://x/a.mp3"));
        run(service.play("http://x/b.mp3"));
        run(service.play("http://x/b.mp3"));
        run(service.pause());
        QVERIFY(!service.isPlaying());
        run(service.resume());
        QVERIFY(service.isPlaying());
        run(service.stop());
        QVERIFY(!service.currentUrl());
        run(service.play("http://x/b.mp3"));
        QCOMPARE(players.last->calls, (QStringList{"open", "play http://x/a.mp3", "stop", "play http://x/b.mp3",
                                                   "play http://x/b.mp3", "pause", "resume", "stop",
                                                   "play http://x/b.mp3"}));
        // The finish callback ends the playing state.
        players.last->onFinished();
        QVERIFY(!service.isPlaying());
        QVERIFY(!service.currentUrl());

        // A start that fails resets the state and passes the failure on.
        run(service.play("http://x/c.mp3"));
        players.last->playFailure = QStringLiteral("404");
        // Created while c.mp3 is playing, so it counts only what the failing d.mp3 causes: one
        // change, to false. Listeners are never told that d.mp3 was playing.
        QSignalSpy playing(&service, &VoicePlayerService::playingChanged);
        QCOMPARE(run(service.play("http://x/d.mp3")).value_or(QString()), QStringLiteral("404"));
        QVERIFY(!service.currentUrl());
        QVERIFY(!service.isPlaying());
        QCOMPARE(playing.size(), 1);
        QVERIFY(!playing[0][0].toBool());
    }

    // A player that can't be opened fails stop as well as play, with the same message each time.
    // One player is made in all, so the second call doesn't replace the broken one.
    void voicePlayerOpeningFailureFailsEveryCall()
    {
        PlayerMaker players;
        // Has to be set before the first call, because that is when the player is made and opened.
        players.prepare = [](FakePlayer &player) { player.openFailure = QStringLiteral("no audio"); };
        VoicePlayerService service;
        for (int i = 0; i < 2; ++i) {
            auto outcome = shelltest::start(i == 0 ? service.play("http://x/a.mp3") : service.stop());
            QTRY_VERIFY(outcome->done);
            QCOMPARE(outcome->error.value_or(QString()), QStringLiteral("no audio"));
        }
        QCOMPARE(players.made, 1);
        QVERIFY(!service.isReady());
    }

    // Follows one cubit through playing, stopped, paused and error, with each step starting from
    // the state the one before left. The order of the blocks therefore matters.
    void greetingFollowsTheSubtitles()
    {
        PlayerMaker players;
        MP3Cubit cubit;
        // A subtitle without a begin time or text becomes an empty line at time zero and isn't an
        // error.
        QCOMPARE(LyricLine::fromSubtitleEntryDTO(SubtitleEntryDTO{}), (LyricLine{0us, QString()}));
        const QList<SubtitleEntryDTO> subtitles{entry("一", "00:00:00,500"), entry("二", "00:00:02,000")};
        auto played = shelltest::start(cubit.play(subtitles, "http://x/greeting.mp3"));
        QTRY_VERIFY(played->done);
        QCOMPARE(cubit.state().status, MP3Status::playing);
        QVERIFY(cubit.state().isPlaying);
        QCOMPARE(cubit.state().mp3Url, std::optional<QString>("http://x/greeting.mp3"));
        QVERIFY(cubit.state().lyrics == (QList<LyricLine>{{500ms, "一"}, {2000ms, "二"}}));

        // 200 ms lies before the first line at 500 ms, so there is no current line yet.
        players.last->report(200, 0);
        QVERIFY(!cubit.state().currentLyric);
        players.last->report(1000, 0);
        QCOMPARE(cubit.state().currentLyric, std::optional<QString>("一"));
        QCOMPARE(cubit.state().totalDuration, std::optional(0ms));
        QCOMPARE(cubit.state().status, MP3Status::playing);  // a length of 0 is no end
        players.last->report(2500, 3000);
        // 2500 ms is past the second start at 2000 ms, so the second line takes over.
        QCOMPARE(cubit.state().currentLyric, std::optional<QString>("二"));
        QCOMPARE(cubit.state().totalDuration, std::optional(3000ms));
        players.last->report(3100, 3000);
        QCOMPARE(cubit.state().status, MP3Status::stopped);
        QVERIFY(!cubit.state().isPlaying);
        // The report said 3100 ms, but the stored position is held to the length of 3000 ms.
        QCOMPARE(cubit.state().currentPosition, std::optional(3000ms));

        // An empty list keeps the lines of the previous greeting.
        played = shelltest::start(cubit.play(QList<SubtitleEntryDTO>{}, "http://x/other.mp3"));
        QTRY_VERIFY(played->done);
        QCOMPARE(cubit.state().lyrics->size(), 2);
        // The empty list is stored as given while the two older lines stay in lyrics, so these two
        // fields may disagree.
        QCOMPARE(cubit.state().greetingAudioSubtitle, std::optional(QList<SubtitleEntryDTO>{}));

        auto paused = shelltest::start(cubit.pause());
        QTRY_VERIFY(paused->done);
        QCOMPARE(cubit.state().status, MP3Status::paused);
        // The end may also be reported while paused, and it still leads to stopped.
        players.last->onFinished();
        QCOMPARE(cubit.state().status, MP3Status::stopped);

        players.last->playFailure = QStringLiteral("bad url");
        played = shelltest::start(cubit.play(std::nullopt, "http://x/bad.mp3"));
        QTRY_VERIFY(played->done);
        // The cubit turns a failed start into its error state and ends the task normally, whereas
        // VoicePlayerService::play passes the failure to its caller. Whoever awaits the cubit has
        // to look at the state.
        QVERIFY(!played->error);
        QCOMPARE(cubit.state().status, MP3Status::error);
        QCOMPARE(cubit.state().errorMessage, std::optional<QString>("播放失败: bad url"));

        // Closing also closes the player, and later reports must leave the last state untouched,
        // here the error from the bad url.
        cubit.close();
        QCOMPARE(players.last->calls.last(), QStringLiteral("close"));
        players.last->report(100, 3000);  // after close: nothing
        QCOMPARE(cubit.state().status, MP3Status::error);
    }
};

// The caller owns the result. Returning a plain QObject lets main run the class without seeing its
// definition.
QObject *makeRecorderPlayerTest()
{
    return new RecorderPlayerTest;
}

#include "recorder_player_test.moc"
