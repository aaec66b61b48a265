// The voice samples: the records' texts, the list holder against the loopback service
// with a fake platform player, and the list screen with its sheet and upload dialog.
#include "app/core/network/json_read.h"
#include "app/core/services/device/file_picker_backend.h"
#include "app/core/services/permission/permission_backend.h"
#include "app/core/services/record/recorder_backend.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/resource_repository.h"
#include "app/presentation/voice/add_voice_sheet.h"
#include "app/presentation/voice/edit_voice_screen.h"
#include "app/presentation/voice/voice_selection_screen.h"
#include "app/presentation/voice/my_voice_cubit.h"
#include "app/presentation/voice/my_voice_screen.h"
#include "app/presentation/voice/voice_widgets.h"
#include "app/routes/app_routes.h"
#include "fakeservice/samples/samples.h"
#include "tests/account/account_support.h"
#include "tests/services/shell_support.h"
#include "tests/voice/voice_fakes.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace app;
using namespace app::voice;
using fakeservice::Response;
using accounttest::run;
using accounttest::value;

namespace {

// Appends the low `bytes` bytes of `value`, lowest first, as WAV headers need them: 44100 (0xAC44)
// in 4 bytes becomes 44 AC 00 00.
void putLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// `seconds` of silent 16-bit PCM in a WAV file.
QByteArray wavFile(int seconds, int rate, int channels)
{
    // Two bytes per sample: 2 s at 44100 Hz in stereo make 2 * 44100 * 2 * 2 = 352800 bytes.
    const quint32 data = quint32(seconds * rate * channels * 2);
    QByteArray out("RIFF");
    // The RIFF size leaves out the 8 bytes before it and itself, so the 44-byte header counts as
    // 36.
    putLe(out, 36 + data, 4);
    out += "WAVEfmt ";
    putLe(out, 16, 4);
    putLe(out, 1, 2);
    putLe(out, quint32(channels), 2);
    putLe(out, quint32(rate), 4);
    // Bytes per second. Data size divided by this is the playing time, so it has to agree with the
    // rate and channels above.
    putLe(out, quint32(rate * channels * 2), 4);
    putLe(out, quint32(channels * 2), 2);
    putLe(out, 16, 2);
    out += "data";
    putLe(out, data, 4);
    out += QByteArray(qsizetype(data), '\0');
    return out;
}

// Silent MPEG-1 layer III frames at 64 kbit/s, 48 kHz mono: 192 bytes and 24 ms each.
QByteArray mp3File(int frames)
{
    // At 64 kbit/s, 192 bytes are 1536 bits, or 24 ms, so the length in time follows from the
    // number of frames alone.
    QByteArray frame(192, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x54);
    frame[3] = char(0xC0);
    return frame.repeated(frames);
}

// Returns the path even when writing failed; the warning then explains why a later check on the
// file goes wrong. The file is closed on return, so readers see all its bytes.
QString writeFixture(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("could not write %s", qPrintable(path));
    return path;
}

// Routes shared by the tests. The `*` stands for whichever id is deleted; a test that cares about
// the id asks for its full path instead.
const QString kList = fakeservice::samples::api("/voice/personal/list");
const QString kUpload = fakeservice::samples::api("/voice/personal/upload");
const QString kDeleteAny = fakeservice::samples::api("/voice/personal/delete/*");

// One list entry as the service sends it. The other names follow from `id`: "a" gives the voice id
// "voice-a" and the audio file "a.m4a". The record's `voiceConfigId` is read from "id".
QJsonObject sample(const QString &id, const QString &name, const QString &type = QStringLiteral("personal"), int duration = 30)
{
    return QJsonObject{{"id", id},
                       {"voiceId", QString(QStringLiteral("voice-") + id)},
                       {"voiceName", name},
                       {"url", QString(QStringLiteral("https://cdn.example/") + id + QStringLiteral(".m4a"))},
                       {"description", QStringLiteral("说明")},
                       {"voiceType", type},
                       {"createTime", "2024-03-05T09:07:00"},
                       {"duration", qint64(duration)}};
}

// The order matters: the system sample sits at index 1 between two personal ones, and the tests
// address samples by these positions.
QJsonArray threeSamples()
{
    return QJsonArray{sample("a", QStringLiteral("甲")), sample("s", QStringLiteral("系统"), QStringLiteral("system")),
                      sample("c", QStringLiteral("丙"))};
}

// A record with nothing but the three values that have a display text; an empty optional leaves
// the field unset.
PersonalVoiceData data(std::optional<double> size, std::optional<QString> created, std::optional<qint64> duration)
{
    PersonalVoiceData d;
    d.fileSize = size;
    d.createTime = std::move(created);
    d.duration = duration;
    return d;
}

}  // namespace

// Runs each test against one loopback service and window, which last for the whole run and are
// reset before every test. The player maker and the player service are new for each test, so
// recorded calls and playback never carry over. Tests call the cubits directly through `run` and
// `value`, or click through the screens, and then compare state, requests and toasts. Changes that
// arrive later through the event loop are awaited with the QTRY macros.
class VoiceSamplesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<accounttest::Environment> m_env;
    std::unique_ptr<voicetest::PlayerMaker> m_players;
    std::shared_ptr<VoicePlayerService> m_player;

    // Replaces the answer to the list request. Calling it again in the middle of a test changes
    // what the next load or refresh gets; a code other than 0 makes the service refuse.
    void serve(const QJsonArray &voices, int code = 0, const QString &message = QStringLiteral("ok"))
    {
        m_env->fake().route("GET", kList, Response::envelope(voices, code, message));
    }
    // The caller owns the cubit. All cubits of a test share `m_player`, and so one platform
    // player.
    MyVoiceCubit *newCubit() { return new MyVoiceCubit(std::make_shared<ResourceRepositoryImpl>(), m_player); }
    // Dereferences `last`, so it may be called only after the player service has made its player,
    // for example after a first playback.
    voicetest::FakePlayer &platform() { return *m_players->last; }
    // Packs index, position in seconds and playing flag into one text, with "-" for an unset
    // value: "0/1.5/1" is the first sample playing at 1.5 s, "-/-/0" is nothing current.
    QString currentIndexText(const MyVoiceCubit &c)
    {
        const auto &s = c.state();
        return QStringLiteral("%1/%2/%3")
            .arg(s.currentIndex ? QString::number(*s.currentIndex) : QStringLiteral("-"))
            .arg(s.currentPlaybackPosition ? QString::number(*s.currentPlaybackPosition) : QStringLiteral("-"))
            .arg(s.isPlaying);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env = std::make_unique<accounttest::Environment>();
        QVERIFY(m_env->start());
    }
    void init()
    {
        m_env->reset();
        // The maker is registered before the service exists, so the service cannot get a real
        // platform player at whatever moment it makes one.
        m_players = std::make_unique<voicetest::PlayerMaker>();
        m_player = std::make_shared<VoicePlayerService>();
        PlatformUtils::setRootWidget(m_env->window());
    }
    // Qt Test runs this after failed tests as well, so a test that returns early leaves nothing
    // behind for the next one.
    void cleanup()
    {
        PlatformUtils::setRootWidget(nullptr);
        m_env->finish();
        // The service goes before the maker, the reverse of `init`, so the fake maker stays
        // registered as long as the service lives.
        m_player.reset();
        m_players.reset();
    }

    void routesBuildTheScreens()
    {
        serve({});
        for (const AppRouter::Route &route : appRoutes()) {
            if (route.path != QStringLiteral("/my_voice") && route.path != QStringLiteral("/edit_voice"))
                continue;
            // Declared before the page, so the page is destroyed first while the scope and the
            // cubit it holds still exist.
            RouteScope scope;
            std::unique_ptr<QWidget> page(route.build(RouteState{route.path, route.path, {}, {}}, scope));
            QVERIFY(qobject_cast<MyVoiceScreen *>(page.get()) || qobject_cast<EditVoiceScreen *>(page.get()));
            // The list screen must show the very cubit that its route's scope holds, not a second
            // one.
            if (auto *list = qobject_cast<MyVoiceScreen *>(page.get()))
                QCOMPARE(scope.holder<MyVoiceCubit>(), list->cubit());
        }
    }

    void displayTexts()
    {
        QCOMPARE(data(std::nullopt, {}, {}).formattedFileSize(), QString());
        // The unit changes exactly at 1024 and 1048576. One byte below a megabyte is still counted
        // in KB: 1048575 / 1024 = 1023.999, which one decimal rounds to "1024.0KB".
        const QList<std::pair<double, QString>> sizes{{512, "512B"},     {1023, "1023B"},        {1024, "1.0KB"},
                                                      {1536, "1.5KB"},   {1048575, "1024.0KB"}, {1048576, "1.0MB"}};
        for (const auto &[bytes, text] : sizes)
            QCOMPARE(data(bytes, {}, {}).formattedFileSize(), text);

        // A time without an offset is printed as it stands, one with an offset is moved to UTC
        // (23:30 at +08:00 becomes 15:30), and text that is no valid time comes back unchanged.
        const QList<std::pair<QString, QString>> times{
            {"2024-03-05T09:07:00", "2024/03/05 09:07"},
            {"2024-03-05 09:07", "2024/03/05 09:07"},
            {"2024-03-05T23:30:00+08:00", "2024/03/05 15:30"},  // shown in UTC
            {"2024-03-05T09:07:00Z", "2024/03/05 09:07"},
            {"yesterday", "yesterday"},
            {"2024-13-45T09:07:00", "2024-13-45T09:07:00"}};
        for (const auto &[raw, text] : times)
            QCOMPARE(data({}, raw, {}).formattedCreateTime(), text);
        // A plain number is read as milliseconds since the epoch and shown in local time, unlike
        // the texts above. The expected text is computed here because it depends on the machine's
        // time zone.
        const qint64 ms = 1709629620000;
        QCOMPARE(data({}, QString::number(ms), {}).formattedCreateTime(),
                 QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")));
        QCOMPARE(data({}, {}, {}).formattedCreateTime(), QString());

        // Minutes are not carried over into hours: 6000 s are 100 minutes. A missing duration
        // reads as zero.
        const QList<std::pair<std::optional<qint64>, QString>> durations{
            {std::nullopt, "00:00"}, {59, "00:59"}, {75, "01:15"}, {6000, "100:00"}};
        for (const auto &[seconds, text] : durations)
            QCOMPARE(data({}, {}, seconds).formattedDuration(), text);
    }

    void recordsFromMaps()
    {
        // Ids and times may arrive as numbers and become text, and null counts as absent. The
        // wrong types further down are refused with an exception instead of being converted.
        const auto d = PersonalVoiceData::fromApiResponse(
            QJsonObject{{"voiceConfigId", 42}, {"voiceId", "v"}, {"createTime", qint64(1709629620000)}, {"fileSize", 1536.5},
                        {"coverUrl", QJsonValue()}, {"isPlaying", false}, {"updateTime", 7}});
        QCOMPARE(d.voiceConfigId, QStringLiteral("42"));
        QCOMPARE(d.createTime, QStringLiteral("1709629620000"));
        QCOMPARE(d.fileSize, 1536.5);
        for (const auto &bad : {QJsonObject{{"voiceName", 5}}, QJsonObject{{"duration", "12"}}, QJsonObject{{"isPlaying", "no"}},
                                QJsonObject{{"voiceConfigId", QJsonArray{}}}})
            QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, PersonalVoiceData::fromApiResponse(bad));
    }

    void playErrorsAndLengthRule()
    {
        // Raw player errors are matched by the words in them: "HTTP 403" and "Forbidden" each lead
        // to the expired-link message, and an unknown error gets the general one.
        const QList<std::pair<QString, QString>> errors{
            {"DarwinAudioError -11828", "音频格式不支持或文件损坏"}, {"HTTP 403", "音频链接已过期，请下拉刷新页面"},
            {"Forbidden", "音频链接已过期，请下拉刷新页面"},          {"NetworkError: host", "网络连接失败，请检查网络"},
            {"request timeout", "加载超时，请重试"},                   {"odd", "播放失败"}};
        for (const auto &[error, text] : errors)
            QCOMPARE(playErrorMessage(error), text);

        // 15 s is the shortest length accepted. An unknown length is refused like a short one,
        // with "未知" in place of the number.
        QCOMPARE(lengthRefusal(15), std::nullopt);
        QCOMPARE(lengthRefusal(14), QStringLiteral("音频时长需大于15秒（当前: 14秒）"));
        QCOMPARE(lengthRefusal(std::nullopt), QStringLiteral("音频时长需大于15秒（当前: 未知秒）"));
        QVERIFY(newRecordingPath().contains(QRegularExpression(QStringLiteral("voice_record_\\d+\\.m4a$"))));
    }

    void loadsAndRefusedListIsAnError()
    {
        serve(threeSamples());
        std::unique_ptr<MyVoiceCubit> cubit(newCubit());
        run(cubit->loadVoiceList(true));
        QCOMPARE(cubit->state().voices->size(), 3);
        QCOMPARE(cubit->state().voices->at(0).voiceConfigId, QStringLiteral("a"));

        // A first load that is refused leaves `voices` unset, which sets it apart from a list that
        // is merely empty.
        serve({}, 500, QStringLiteral("服务繁忙"));
        std::unique_ptr<MyVoiceCubit> fresh(newCubit());
        run(fresh->loadVoiceList(true));
        QCOMPARE(fresh->state().error, QStringLiteral("加载声音列表失败: 服务繁忙"));
        QVERIFY(!fresh->state().voices);

        // An empty list is a success, and it also clears the error of the load before. Comparing
        // the whole state shows that nothing else is left over.
        serve({});
        run(fresh->loadVoiceList(true));
        QCOMPARE(fresh->state(), MyVoiceState::success({}, std::nullopt));
        cubit->close();
        fresh->close();
    }

    void playbackFollowsThePlayer()
    {
        serve(threeSamples());
        std::unique_ptr<MyVoiceCubit> cubit(newCubit());
        run(cubit->loadVoiceList(true));
        // Toggling the current sample pauses or resumes it; toggling another one starts that from
        // the beginning. The rest of the test walks through these cases.
        run(cubit->toggleVoicePlayback(0));
        QVERIFY(platform().calls.contains(QStringLiteral("play https://cdn.example/a.m4a")));
        QCOMPARE(currentIndexText(*cubit), QStringLiteral("0/0/1"));
        // The platform reports milliseconds while the state holds seconds: 1500 becomes 1.5. The
        // report arrives through a signal, hence the wait.
        platform().report(1500, 30000);
        QTRY_COMPARE(currentIndexText(*cubit), QStringLiteral("0/1.5/1"));
        run(cubit->toggleVoicePlayback(0));
        QTest::qWait(5);  // the player's own "stopped" report must not clear a pause
        QCOMPARE(currentIndexText(*cubit), QStringLiteral("0/1.5/0"));
        platform().report(1700, 30000);  // not playing: ignored
        QTest::qWait(5);
        QCOMPARE(currentIndexText(*cubit), QStringLiteral("0/1.5/0"));
        run(cubit->toggleVoicePlayback(0));
        QCOMPARE(platform().calls.last(), QStringLiteral("resume"));
        QCOMPARE(currentIndexText(*cubit), QStringLiteral("0/1.5/1"));
        // Switching from sample 0 to 2 without stopping first resets the position from 1.5 to 0.
        run(cubit->toggleVoicePlayback(2));
        QCOMPARE(currentIndexText(*cubit), QStringLiteral("2/0/1"));
        // The fake keeps the callback of the latest successful play, so this ends sample 2 and
        // leaves no sample current.
        platform().onFinished();  // the end of the audio
        QTRY_COMPARE(currentIndexText(*cubit), QStringLiteral("-/-/0"));

        // Set only now, on the player already in use, so that the plays above succeed. A play that
        // fails must not leave its sample marked as current.
        platform().playFailure = QStringLiteral("HTTP 403 Forbidden");
        run(cubit->toggleVoicePlayback(1));
        QCOMPARE(currentIndexText(*cubit), QStringLiteral("-/-/0"));
        QTRY_VERIFY(m_env->toasts().contains(QStringLiteral("error: 音频链接已过期，请下拉刷新页面")));
        cubit->close();
    }

    void deleteShiftsTheCurrentSample()
    {
        serve(threeSamples());
        m_env->fake().route("DELETE", kDeleteAny, Response::envelope(true));
        std::unique_ptr<MyVoiceCubit> cubit(newCubit());
        run(cubit->loadVoiceList(true));
        run(cubit->toggleVoicePlayback(2));
        QVERIFY(!value(cubit->deleteVoice(1)));  // "system": never sent
        QVERIFY(m_env->fake().requests("DELETE", kDeleteAny).isEmpty());
        QTRY_VERIFY(m_env->toasts().contains(QStringLiteral("error: 系统声音不可删除")));
        // Removing index 0 moves the playing sample from 2 to 1. It is still the same audio, so
        // position and playing flag stay.
        QVERIFY(value(cubit->deleteVoice(0)));
        QCOMPARE(m_env->fake().requests("DELETE", fakeservice::samples::api("/voice/personal/delete/a")).size(), 1);
        QCOMPARE(currentIndexText(*cubit), QStringLiteral("1/0/1"));
        QCOMPARE(cubit->state().voices->size(), 2);
        // After the shift, index 1 is the playing sample "c". Deleting it clears the current
        // index, and the platform player is sent no "stop".
        QVERIFY(value(cubit->deleteVoice(1)));  // the current one
        QCOMPARE(currentIndexText(*cubit), QStringLiteral("-/-/0"));
        QVERIFY(!platform().calls.contains(QStringLiteral("stop")));
        cubit->close();
    }

    // A reload that lands while a delete is on its way keeps what it brought in.
    void deleteKeepsWhatAReloadBroughtIn()
    {
        serve(threeSamples());
        Response slow = Response::envelope(true);
        // Holds back the answer long enough for a whole refresh to run between the request and its
        // reply.
        slow.delayMs = 300;
        m_env->fake().route("DELETE", kDeleteAny, slow);
        std::unique_ptr<MyVoiceCubit> cubit(newCubit());
        run(cubit->loadVoiceList(true));
        auto deleted = std::make_shared<std::optional<bool>>();
        // Starts the delete without waiting for it. The lambda captures nothing because it is gone
        // after this statement; its parameters live on in the coroutine, and the shared pointer
        // keeps the result's place alive.
        [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await std::move(task);
        }(cubit->deleteVoice(0), deleted);
        QTest::qWait(50);  // the delete is on its way: its answer waits 300 ms
        // The service has not answered the delete yet, so the reloaded list still contains "a":
        // three old samples and "n" make four.
        QJsonArray reloaded = threeSamples();
        reloaded.append(sample("n", QStringLiteral("新")));
        serve(reloaded);
        run(cubit->refresh());
        QCOMPARE(cubit->state().voices->size(), 4);
        QTRY_VERIFY(deleted->has_value());
        QVERIFY(**deleted);
        QCOMPARE(m_env->fake().requests("DELETE", fakeservice::samples::api("/voice/personal/delete/a")).size(), 1);
        QStringList ids;
        for (const PersonalVoiceData &v : *cubit->state().voices)
            ids << v.voiceConfigId.value_or(QString());
        // The finished delete takes "a" out of the reloaded list. Had it worked from the list it
        // started with, "n" would be missing here.
        QCOMPARE(ids, (QStringList{"s", "c", "n"}));
        cubit->close();
    }

    void failedReloadKeepsTheList()
    {
        serve(threeSamples());
        std::unique_ptr<MyVoiceCubit> cubit(newCubit());
        run(cubit->loadVoiceList(true));
        run(cubit->toggleVoicePlayback(0));
        platform().report(2000, 30000);
        QTRY_COMPARE(currentIndexText(*cubit), QStringLiteral("0/2/1"));
        serve({}, 500, QStringLiteral("服务繁忙"));
        // When a refresh fails, the old list, the current sample and its playback stay as they
        // were, and the user learns of it from a toast. A first load that fails puts the error
        // into the state instead.
        run(cubit->refresh());
        QCOMPARE(cubit->state().voices->size(), 3);
        QCOMPARE(currentIndexText(*cubit), QStringLiteral("0/2/1"));
        QVERIFY(!cubit->state().isRefreshing);
        QTRY_VERIFY(m_env->toasts().contains(QStringLiteral("error: 刷新失败: 服务繁忙")));
        cubit->close();
    }

    void uploadReloadsOrKeepsTheList()
    {
        serve(threeSamples());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("s.m4a"));
        QFile f(file);
        // The content is no real audio: `uploadVoice` sends the file without applying the length
        // rule, which the sheet applies before it calls its upload function.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray(300000, 'x')) == 300000);
        // Closing writes out what is still buffered, so the upload reads all 300000 bytes.
        f.close();
        std::unique_ptr<MyVoiceCubit> cubit(newCubit());
        run(cubit->loadVoiceList(true));
        // The list answer changes before the upload, so the single sample seen afterwards proves
        // that a successful upload reloads the list.
        serve(QJsonArray{sample("n", QStringLiteral("新"))});
        const auto ok = value(cubit->uploadVoice(file));
        QVERIFY(ok.first);
        QCOMPARE(cubit->state().voices->size(), 1);
        QCOMPARE(m_env->fake().requests("POST", kUpload).size(), 1);

        // A refusal hands back the service's own message, keeps the list and must not leave the
        // refreshing flag set.
        m_env->fake().route("POST", kUpload, Response::envelope(QJsonValue(), 400, QStringLiteral("文件太大")));
        const auto refused = value(cubit->uploadVoice(file));
        QCOMPARE(refused.first, false);
        QCOMPARE(refused.second, QStringLiteral("文件太大"));
        QCOMPARE(cubit->state().voices->size(), 1);
        QVERIFY(!cubit->state().isRefreshing);
        cubit->close();
    }

    void screenShowsFormsAndStopsThePlayerOnLeaving()
    {
        serve({}, 500, QStringLiteral("服务繁忙"));
        auto *cubit = newCubit();
        auto screen = std::make_unique<MyVoiceScreen>(cubit, m_env->window());
        screen->resize(390, 700);
        screen->show();
        // Nothing here asks for the list: the screen starts the first load itself.
        QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("failedVoices")));
        // The better answer has to be in place before the click, since the retry sends its request
        // with the route as it is then.
        serve({});
        auto *retry = screen->findChild<QPushButton *>(QStringLiteral("retryButton"));
        QVERIFY(retry);
        retry->click();
        QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("emptyVoices")));

        serve(threeSamples());
        run(cubit->loadVoiceList(false));
        QCOMPARE(screen->cards().size(), 3);
        QVERIFY(screen->cards().at(0)->binButton());
        QVERIFY(!screen->cards().at(1)->binButton());  // "system"
        screen->cards().at(0)->playButton()->click();
        QTRY_VERIFY(cubit->state().isPlaying);
        // Seconds are cut off, not rounded, so 59600 ms shows as 00:59. The total of 00:30 is the
        // sample's own duration, not the 90 s the player reports.
        platform().report(59600, 90000);
        QTRY_COMPARE(currentIndexText(*cubit), QStringLiteral("0/59.6/1"));
        QCOMPARE(screen->cards().at(0)->timeText(), QStringLiteral("00:59/00:30"));

        // Leaving the screen must stop the audio. The cubit was handed in and outlives the screen,
        // so the test closes and deletes it afterwards.
        screen.reset();
        QTRY_VERIFY(platform().calls.contains(QStringLiteral("stop")));
        cubit->close();
        delete cubit;
    }

    void uploadDialogClosesItselfAndReportsARetry()
    {
        int attempts = 0;
        // Fails on the first call and succeeds from the second on, so one retry is enough to reach
        // the end.
        const UploadAttempt attempt = [&attempts](QString) -> QCoro::Task<std::pair<bool, std::optional<QString>>> {
            ++attempts;
            co_return std::pair<bool, std::optional<QString>>{attempts > 1, attempts > 1 ? std::nullopt : std::optional<QString>(QStringLiteral("坏了"))};
        };
        std::optional<bool> outcome;
        // The coroutine refers to its captures through the lambda object, so the lambda is kept in
        // a variable that lives until the dialog has answered.
        auto wait = [&]() -> QCoro::Task<> { outcome = co_await showUploadDialog(attempt, QStringLiteral("/x.m4a")); };
        auto task = wait();
        UploadProgressDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = m_env->window()->findChild<UploadProgressDialog *>()));
        QTRY_COMPARE(dialog->phase(), UploadProgressDialog::Phase::failed);
        // A card of its own, not text straight on the dimmed page.
        QCOMPARE(dialog->grab().toImage().pixelColor(4, dialog->height() / 2), QColor(Qt::white));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("uploadFailure"))->text(), QStringLiteral("坏了"));
        // The dialog cannot be dismissed, so after a failure it stays open with the attempt's
        // message until a button is pressed.
        QVERIFY(PageDialog::of(dialog) && !PageDialog::of(dialog)->isDismissible());
        dialog->findChild<QPushButton *>(QStringLiteral("uploadRetry"))->click();
        QTRY_COMPARE(dialog->phase(), UploadProgressDialog::Phase::done);
        // The `done` phase comes first and the awaited result follows once the dialog has closed,
        // so the caller has no answer yet.
        QVERIFY(!outcome);  // stays 800 ms
        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome, true);
        QCOMPARE(attempts, 2);
    }

    void sheetRefusesShortRecordings()
    {
        // Registered before the sheet is built, so a recorder made by the sheet is a fake.
        voicetest::RecorderMaker recorders;
        bool uploaded = false;
        auto *sheet = new AddVoiceBottomSheet([&uploaded](QString) -> QCoro::Task<bool> {
            uploaded = true;
            co_return true;
        });
        PlatformUtils::showPage(sheet, 420, 420);
        sheet->showRecorder();
        // Nothing recorded: "提交" is grey and inert.
        auto *submitButton = sheet->findChild<QPushButton *>(QStringLiteral("submitButton"));
        QVERIFY(submitButton && !submitButton->isEnabled());
        // Calls `submit` directly, past the disabled button: the method itself has to refuse when
        // there is no audio.
        run(sheet->submit());
        QTRY_VERIFY(m_env->toasts().contains(QStringLiteral("error: 请先选择或录制音频")));
        // The 14 s passed in decide the matter, without a file at this path. The button is enabled
        // because there is something to submit; the length is checked only on submit.
        sheet->showRecorded(QStringLiteral("/tmp/x.m4a"), 14, false);
        QVERIFY(submitButton->isEnabled());
        run(sheet->submit());
        QTRY_VERIFY(m_env->toasts().contains(QStringLiteral("error: 音频时长需大于15秒（当前: 14秒）")));
        QVERIFY(!uploaded);
        sheet->showRecorded(QStringLiteral("/tmp/x.m4a"), 15, false);
        // The sheet is destroyed after a successful upload, so it is watched through a guarded
        // pointer set up before the submit.
        QPointer<AddVoiceBottomSheet> alive(sheet);
        run(sheet->submit());
        QVERIFY(uploaded);
        QTRY_VERIFY(!alive);  // "上传成功" closes the sheet
        QTRY_VERIFY(m_env->toasts().contains(QStringLiteral("success: 上传成功")));
    }
    // A sample's length is measured from the file, not guessed from its size: a 2-second WAV
    // (what 128 kbit/s would call 22 s) is refused, a 25-second 64 kbit/s MP3 (12 s by that
    // guess) goes up, and so does a long recording that reported no time.
    void sheetMeasuresSampleLengths()
    {
        QTemporaryDir dir;
        const QString shortWav = writeFixture(dir, "short.wav", wavFile(2, 44100, 2));
        const QString longWav = writeFixture(dir, "long.wav", wavFile(16, 8000, 1));
        // 1042 frames of 24 ms are 25.008 s, measured as 25. The file has 1042 * 192 = 200064
        // bytes, which at 128 kbit/s would pass for only 12.5 s.
        const QString longMp3 = writeFixture(dir, "long.mp3", mp3File(1042));
        // Nothing in this file can be measured, so the answer is no length at all. Judged by size,
        // 400000 bytes at 128 kbit/s would have passed as 25 s.
        const QString noise = writeFixture(dir, "noise.mp3", QByteArray(400000, 'x'));
        struct Case {
            QString path;
            std::optional<int> seconds;
        };
        for (const Case &c : {Case{shortWav, 2}, Case{longWav, 16}, Case{longMp3, 25}, Case{noise, std::nullopt}})
            QCOMPARE(value(measuredSeconds(c.path)), c.seconds);

        auto picker = std::make_shared<shelltest::FakeFilePicker>();
        FilePickerBackend::setCurrent(picker);
        // A failing check returns from the test at once; the guard takes the fake picker out of
        // its global place even then.
        const auto restore = qScopeGuard([] { FilePickerBackend::setCurrent(nullptr); });
        QStringList uploaded;
        // Returns a guarded pointer because a sheet disappears by itself once its upload succeeds.
        const auto sheet = [&uploaded] {
            auto *made = new AddVoiceBottomSheet([&uploaded](QString file) -> QCoro::Task<bool> {
                uploaded << file;
                co_return true;
            });
            PlatformUtils::showPage(made, 420, 420);
            return QPointer<AddVoiceBottomSheet>(made);
        };
        for (const QString &path : {shortWav, longMp3}) {
            picker->result = FilePickerResult{{PlatformFile{QFileInfo(path).fileName(), path, QFileInfo(path).size()}}};
            QPointer<AddVoiceBottomSheet> open = sheet();
            // A picked file that is long enough goes up at once, without a call to `submit`.
            run(open->pickAudioFile());
            // After a refusal the sheet stays open and has to be closed here; after an upload it
            // may already be gone.
            if (open)
                PageDialog::pop(open);
        }
        QTRY_VERIFY(m_env->toasts().contains(QStringLiteral("error: 音频时长需大于15秒（当前: 2秒）")));
        QTRY_COMPARE(uploaded, QStringList{longMp3});

        QPointer<AddVoiceBottomSheet> recorded = sheet();
        // 0 s means the recorder reported no time. `submit` then measures the file, finds 16 s and
        // accepts it, where a plain comparison with 15 would refuse it.
        recorded->showRecorded(longWav, 0, false);
        run(recorded->submit());
        QCOMPARE(uploaded, (QStringList{longMp3, longWav}));
        QTRY_VERIFY(!recorded);
    }

    void pickerConfirmsTheBoundVoiceWithoutATap()
    {
        serve(threeSamples());
        // The voice already bound to the avatar, with the same ids as sample "c", plus three
        // fields that describe the binding and not the voice.
        AvatarBoundVoiceVO bound;
        bound.avatarCode = QStringLiteral("A1");
        bound.voiceConfigId = QStringLiteral("c");
        bound.voiceId = QStringLiteral("voice-c");
        bound.voiceName = QStringLiteral("丙");
        bound.voiceType = QStringLiteral("personal");
        bound.url = QStringLiteral("https://cdn.example/c.m4a");
        bound.isDefault = 1;
        bound.hasBoundVoice = true;
        auto *cubit = new VoiceSelectionCubit(std::make_shared<ResourceRepositoryImpl>(), m_player);
        VoiceSelectionScreen screen(cubit, bound);
        screen.resize(390, 700);
        // The screen loads the list by itself; the test waits for its three cards.
        QTRY_COMPARE(screen.cards().size(), 3);
        const auto chosen = screen.confirm();
        QVERIFY(chosen);
        // The confirmed value is the bound voice without the fields that belong to the old
        // binding: `avatarCode`, `isDefault` and `hasBoundVoice` come back unset.
        AvatarBoundVoiceVO expected = bound;
        expected.avatarCode.reset();
        expected.isDefault.reset();
        expected.hasBoundVoice.reset();
        QCOMPARE(*chosen, expected);

        // A tap on a card selects it; the round button only previews.
        screen.cards().at(2)->playButton()->click();
        QTRY_VERIFY(cubit->state().isPlaying);
        QCOMPARE(screen.selected()->voiceId, QStringLiteral("voice-c"));
        // Sends the card's signal directly, so the result does not depend on where a click would
        // land.
        Q_EMIT screen.cards().at(0)->tapped();
        QCOMPARE(screen.selected()->voiceId, QStringLiteral("voice-a"));

        // Two failing previews with one text: one toast.
        platform().playFailure = QStringLiteral("request timeout");
        run(cubit->toggleVoicePlayback(1));
        run(cubit->toggleVoicePlayback(0));
        QCOMPARE(cubit->state().errorMessage, QStringLiteral("加载超时，请重试"));
        // A failed preview sets the error message but must leave the list on screen.
        QCOMPARE(cubit->state().voiceList->size(), 3);
        // Gives a second toast time to appear; counting at once could miss it.
        QTest::qWait(10);
        QCOMPARE(m_env->toasts().count(QStringLiteral("error: 加载超时，请重试")), 1);
    }

    void pickerWithoutAChoiceOrWithARefusedList()
    {
        serve({}, 401001, QStringLiteral("登录已过期"));
        auto *cubit = new VoiceSelectionCubit(std::make_shared<ResourceRepositoryImpl>(), m_player);
        VoiceSelectionScreen screen(cubit, std::nullopt);
        QTRY_VERIFY(screen.findChild<QWidget *>(QStringLiteral("failedVoices")));
        // With no bound voice and no card tapped, `confirm` returns nothing and asks the user to
        // choose.
        QVERIFY(!screen.confirm());
        QTRY_VERIFY(m_env->toasts().contains(QStringLiteral("other: 请选择一个音色")));
    }

    void cloningWaveAndBars()
    {
        // The number of bars depends on the width, but not in proportion: 200 gives 28 while 400
        // gives 60.
        const QList<std::pair<int, int>> bars{{100, 20}, {200, 28}, {400, 60}};
        for (const auto &[width, count] : bars)
            QCOMPARE(EditVoiceCubit::maxSamplesFor(width), count);

        EditVoiceCubit cubit(std::make_shared<ResourceRepositoryImpl>());
        QList<double> draws{0.5, 0.95, 0.5};  // base 0.15, loud: + 0.35
        // `takeFirst` needs a non-empty list, so the three draws are enough for one sample only:
        // the last, which has no level. Samples with a level must not draw.
        cubit.setRandom([&draws] { return draws.takeFirst(); });
        voicetest::RecorderMaker recorders;
        run(cubit.startRecording(20));
        // The wave starts full of quiet bars, so its length is fixed from the first moment.
        QCOMPARE(cubit.state().waveSamples, QList<double>(20, EditVoiceCubit::kQuietSample));
        QVERIFY(cubit.state().isRecording);
        cubit.onProgress(std::chrono::milliseconds(200), -30.0);  // dBFS
        cubit.onProgress(std::chrono::milliseconds(400), 0.0);
        cubit.onProgress(std::chrono::milliseconds(600), -75.0);
        cubit.onProgress(std::chrono::milliseconds(800), std::nullopt);
        const QList<double> wave = cubit.state().waveSamples;
        QCOMPARE(wave.size(), 20);
        // Each report appends one bar and drops the oldest, so the last four are the new ones: -30
        // dBFS gives 0.5, 0 gives 1.0, -75 is held at 0.0, and the missing level gets the drawn
        // 0.15 + 0.35 = 0.5.
        QCOMPARE(wave.mid(16), (QList<double>{0.5, 1.0, 0.0, 0.5}));
        QCOMPARE(cubit.state().recordDuration, 800);
        cubit.close();
    }

    void aRefusedMicrophoneRecordsNothing()
    {
        voicetest::RecorderMaker recorders;
        auto permissions = std::make_shared<shelltest::FakePermissionBackend>();
        permissions->requestAnswers[Permission::microphone] = PermissionStatus::permanentlyDenied;
        PermissionBackend::setCurrent(permissions);
        auto restore = qScopeGuard([] { PermissionBackend::setCurrent(nullptr); });
        EditVoiceScreen screen(new EditVoiceCubit(std::make_shared<ResourceRepositoryImpl>()));
        run(screen.tapRecord());
        QTRY_VERIFY(m_env->toasts().contains(QStringLiteral("error: 录音失败: 麦克风权限被拒绝，无法录音")));
        QVERIFY(!screen.cubit()->state().isRecording);
        // Permission is asked for before a recorder is made, so a refusal leaves the count at 0.
        QCOMPARE(recorders.made, 0);
    }

    void cloningHintUnderTenSecondsAndSave()
    {
        voicetest::RecorderMaker recorders;
        auto *cubit = new EditVoiceCubit(std::make_shared<ResourceRepositoryImpl>());
        EditVoiceScreen screen(cubit);
        screen.resize(390, 760);
        // Saving before anything was recorded is answered with a message, not an exception.
        QCOMPARE(value(cubit->saveRecording()).second, QStringLiteral("没有录音文件可保存"));
        run(cubit->startRecording(30));
        // The path is in the state as soon as recording starts, and it is where the recorder is
        // told to write.
        const QString path = *cubit->state().audioFilePath;
        QVERIFY(path.contains(QStringLiteral("voice_record_")));
        QCOMPARE(recorders.last->files.size(), 1);
        QCOMPARE(recorders.last->files.first().first.encoding, RecordSettings::Encoding::aacLc);
        // The fake recorder writes no file, so the test puts one at that path before stopping. It
        // contains audio data, unlike a capture that heard nothing.
        QFile f(path);
        const QByteArray recorded = voicetest::m4aFile(4096);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(recorded) == recorded.size());
        f.close();
        // 9900 ms is just short of the 10 s limit, so the headline shows the hint about better
        // cloning.
        cubit->onProgress(std::chrono::milliseconds(9900), -20.0);
        run(cubit->stopRecording());
        QVERIFY(cubit->state().isRecordingCompleted);
        QCOMPARE(screen.headline(), QStringLiteral("录音效果至少10秒才有更好的克隆效果～"));
        // Moves a copy of the state to exactly 10000 ms without a second recording: at the limit
        // itself the hint is gone.
        cubit->emit([&] {
            EditVoiceState s = cubit->state();
            s.recordDuration = 10000;
            return s;
        }());
        QCOMPARE(screen.headline(), QStringLiteral("请大声朗读"));

        bool saved = false;
        connect(&screen, &EditVoiceScreen::saved, this, [&saved] { saved = true; });
        // Saving sends the recording once and then emits `saved`.
        run(screen.tapSave());
        QVERIFY(saved);
        QCOMPARE(m_env->fake().requests("POST", kUpload).size(), 1);
        // The recording lies at the app's own path, not in a temporary directory that cleans up
        // after itself.
        QFile::remove(path);
    }
};

int main(int argc, char **argv)
{
    // The tests build widgets, so the application object has to exist before them and outlive
    // them.
    QApplication app(argc, argv);
    VoiceSamplesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "voice_samples_test.moc"
