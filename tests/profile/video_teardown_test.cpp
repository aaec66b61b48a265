// Time-mark tiles opened and left again and again, at any moment of their clips' arrival:
// clips that play, answer slowly, never answer or break off midway. Nothing crashes, memory
// comes back, and a clip reaches the player only whole, from the program's own fetch.
#include "app/core/services/media/clip_cache.h"
#include "app/core/services/media/video_view.h"
#include "app/presentation/avatar_management/video_card.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/clips.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

using namespace app;
using fakeservice::Chunk;
using fakeservice::Response;

namespace {

// The sample clip in `pieces` pieces, `delayMs` apart.
QList<Chunk> clipPieces(int pieces, int delayMs)
{
    const QByteArray clip = fakeservice::samples::clips::sampleClip();
    QList<Chunk> chunks;
    const qsizetype step = (clip.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < clip.size(); at += step)
        chunks.append({clip.mid(at, step), at == 0 ? 0 : delayMs});
    return chunks;
}

ClipFile fetchNow(const QUrl &url, CancelToken cancel = {})
{
    ClipFile result;
    bool done = false;
    [](QUrl u, CancelToken c, ClipFile *out, bool *finished) -> QCoro::Task<> {
        *out = co_await ClipCache::fetch(u, c);
        *finished = true;
    }(url, cancel, &result, &done);
    if (!QTest::qWaitFor([&] { return done; }, 30000))
        qFatal("the clip's fetch never ended");
    return result;
}

QStringList keptClips(const QString &folder) { return QDir(folder).entryList({QStringLiteral("*.clip")}, QDir::Files); }

}  // namespace

class VideoTeardownTest : public QObject {
    Q_OBJECT
private:
    fakeservice::FakeService service;
    QTemporaryDir folder;

    QUrl at(const char *path) const { return QUrl(service.baseUrl().toString() + QLatin1String(path)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        QVERIFY(folder.isValid());
        ClipCache::setFolder(folder.path());
        const QByteArray clip = fakeservice::samples::clips::sampleClip();
        service.route("GET", QStringLiteral("/clip.avi"), Response::text(clip, 200, "video/x-msvideo"));
        Response slow;
        slow.chunks = clipPieces(8, 150);
        service.route("GET", QStringLiteral("/slow.avi"), slow);
        Response cut;
        cut.chunks = clipPieces(8, 60).mid(0, 4);
        cut.abortAfterBody = true;
        service.route("GET", QStringLiteral("/cut.avi"), cut);
        Response never;
        never.stall = true;
        service.route("GET", QStringLiteral("/never.avi"), never);
        Response big;
        big.fillBytes = ClipCache::kLargestClipBytes + 1;
        service.route("GET", QStringLiteral("/big.avi"), big);
        service.route("GET", QStringLiteral("/empty.avi"), Response::text({}, 200, "video/x-msvideo"));
    }

    void cleanup()
    {
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
    }

    void aClipIsFetchedWholeOnceAndKept()
    {
        const ClipFile first = fetchNow(at("/slow.avi"));
        QVERIFY2(first.ok(), qPrintable(first.error));
        QFile file(first.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fakeservice::samples::clips::sampleClip());
        const ClipFile again = fetchNow(at("/slow.avi"));
        QCOMPARE(again.path, first.path);
        QCOMPARE(service.count("GET", QStringLiteral("/slow.avi")), 1);
    }

    void aFailedFetchLeavesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("broken off midway") << QStringLiteral("/cut.avi");
        QTest::newRow("not found") << QStringLiteral("/missing.avi");
        QTest::newRow("larger than a clip may be") << QStringLiteral("/big.avi");
        QTest::newRow("empty") << QStringLiteral("/empty.avi");
    }
    void aFailedFetchLeavesNothing()
    {
        QFETCH(QString, path);
        const ClipFile clip = fetchNow(QUrl(service.baseUrl().toString() + path));
        QVERIFY(!clip.ok());
        QVERIFY(!clip.error.isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    void aCancelledFetchEndsAtOnceAndLeavesNothing()
    {
        CancelToken cancel;
        QTimer::singleShot(200, [cancel]() mutable { cancel.cancel(); });
        const ClipFile clip = fetchNow(at("/never.avi"), cancel);
        QVERIFY(!clip.ok());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    void theFolderKeepsItsShare()
    {
        // Clips of an earlier run, older than the one fetched now, fill the folder past its share.
        const qint64 size = ClipCache::kFolderBytes / 4;
        for (int i = 0; i < 5; ++i) {
            QFile old(folder.path() + QStringLiteral("/old%1.clip").arg(i));
            QVERIFY(old.open(QIODevice::WriteOnly) && old.resize(size));
            old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-600 + i), QFileDevice::FileModificationTime);
        }
        const ClipFile clip = fetchNow(at("/clip.avi"));
        QVERIFY(clip.ok());
        const QStringList kept = keptClips(folder.path());
        QVERIFY(kept.contains(QFileInfo(clip.path).fileName()));
        QVERIFY(!kept.contains(QStringLiteral("old0.clip")) && !kept.contains(QStringLiteral("old1.clip")));
        QVERIFY(kept.contains(QStringLiteral("old4.clip")));
    }

    // Tiles of every kind of clip opened and left at random moments, some tapped to play:
    // the players end whatever their clips are doing, and memory comes back.
    void tilesOpenedAndLeftAgainAndAgain()
    {
        const int rounds = qEnvironmentVariableIntValue("VIDEO_ROUNDS") > 0 ? qEnvironmentVariableIntValue("VIDEO_ROUNDS") : 60;
        const int longestWaitMs = qEnvironmentVariableIntValue("VIDEO_WAIT_MS") > 0 ? qEnvironmentVariableIntValue("VIDEO_WAIT_MS") : 600;
        const char *paths[] = {"/clip.avi", "/slow.avi", "/cut.avi", "/never.avi"};
        QRandomGenerator random(20261218);
        qint64 firstRound = 0;
        qint64 largest = 0;
        bool played = false;
        for (int round = 0; round < rounds; ++round) {
            // A new clip address each round, so the slow ones arrive as they go every time.
            const QString fresh = QStringLiteral("?round=%1").arg(round);
            std::vector<std::unique_ptr<VideoCard>> tiles;
            for (const char *path : paths) {
                tiles.push_back(std::make_unique<VideoCard>(at(path).toString() + fresh));
                tiles.back()->resize(120, 160);
                tiles.back()->show();
            }
            QTest::qWait(20 + int(random.bounded(longestWaitMs)));
            // The first round's figure counts the media library and its decoders, loaded once
            // for the run: its playable clip plays before it is left.
            if (round == 0)
                QTRY_VERIFY_WITH_TIMEOUT(tiles.front()->phase() == VideoCard::Phase::ready, 20000);
            for (const std::unique_ptr<VideoCard> &tile : tiles) {
                if (tile->phase() == VideoCard::Phase::ready && random.bounded(2) == 0)
                    played = tile->tap() || played;
            }
            QTest::qWait(int(random.bounded(longestWaitMs / 2)));
            tiles.clear();
            if (round == 0 || round == rounds - 1) {
                // The video thread's work of the round is done before memory is read.
                QTest::qWait(1500);
            }
            const qint64 resident = testing_support::residentKiB();
            largest = std::max(largest, resident);
            if (round == 0)
                firstRound = resident;
        }
        const qint64 last = testing_support::residentKiB();
        qInfo("resident memory: first round %lld KiB, largest %lld KiB, last %lld KiB (played: %d)", firstRound,
              largest, last, int(played));
#ifndef __SANITIZE_ADDRESS__
        // Under the address sanitizer freed memory waits in its quarantine: only crashes count there.
        QVERIFY2(last < firstRound + 48 * 1024, "memory did not come back near the first round's figure");
#endif
        VideoView::endVideoThread();
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    VideoTeardownTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "video_teardown_test.moc"
