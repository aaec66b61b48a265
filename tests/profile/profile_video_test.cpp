// The time-mark video through the media library: the sample clip from the loopback
// service (which takes no byte ranges) plays muted and loops.
#include "app/core/services/media/clip_cache.h"
#include "app/core/services/media/media_library.h"
#include "app/core/services/media/video_playback.h"
#include "app/core/services/media/video_view.h"
#include "app/presentation/avatar_management/video_card.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/clips.h"
#include "fakeservice/samples/samples.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

using namespace app;

namespace {

// Which of the sample clip's eight frames the view shows, by the colour at its middle (the
// frame's green falls by 20 from 200 with each frame); -1 for none of them.
int frameShown(VideoView *view)
{
    const QImage shown = view->grab().toImage();
    const int green = qGreen(shown.pixel(shown.width() / 2 + shown.width() / 5, shown.height() / 2));
    const int frame = (200 - green + 10) / 20;
    return frame >= 0 && frame < 8 && std::abs(200 - 20 * frame - green) <= 4 ? frame : -1;
}

}  // namespace

class ProfileVideoTest : public QObject {
    Q_OBJECT
private:
    fakeservice::FakeService service;
    QTemporaryDir clips;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        QVERIFY(clips.isValid());
        ClipCache::setFolder(clips.path());
        fakeservice::samples::registerAll(service);
    }

    void clipPlaysMutedAndLoops()
    {
        VideoCard card(service.baseUrl().toString() + fakeservice::samples::clips::clipPath());
        card.resize(120, 160);
        card.show();
        QTRY_VERIFY(card.phase() != VideoCard::Phase::starting);
        if (card.phase() == VideoCard::Phase::failed)
            QSKIP("no video backend here decodes the sample clip");
        VideoView *view = card.view();
        QVERIFY(view->isMuted());
        QVERIFY(view->isLooping());
        QVERIFY(!view->isPlaying());
        QVERIFY(card.tap());
        QTRY_VERIFY(view->isPlaying());
        QVERIFY(card.isPlaying());
        // The one-second clip starts over: after its last frame the first shows again, and
        // the position goes back.
        QTRY_COMPARE(frameShown(view), 7);
        qint64 furthest = view->positionMs();
        QTRY_COMPARE(frameShown(view), 0);
        QTRY_VERIFY(view->positionMs() < furthest - 200);
        QTRY_COMPARE(frameShown(view), 7);
        QTRY_COMPARE(frameShown(view), 0);
        QVERIFY(card.tap());
        QTRY_VERIFY(!view->isPlaying());
    }

    // What is no clip, or only the start of one, ends in `failed` with a reason: never in
    // `ready`, and never a picture.
    void aFileThatIsNoClipFails_data()
    {
        const QByteArray clip = fakeservice::samples::clips::sampleClip();
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("onDisk");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("text") << QByteArray("<html>not found</html>") << true;
        QTest::newRow("cut after its header") << clip.left(300) << true;
    }

    void aFileThatIsNoClipFails()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, onDisk);
        const MediaLibraryEntries *media = mediaLibrary();
        QVERIFY(media);
        const QString path = clips.filePath(QStringLiteral("broken.avi"));
        QFile::remove(path);
        if (onDisk) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush());
        }
        std::unique_ptr<VideoPlayback> player(media->createVideoPlayback());
        QSignalSpy ready(player.get(), &VideoPlayback::ready);
        QSignalSpy failed(player.get(), &VideoPlayback::failed);
        QSignalSpy pictured(player.get(), &VideoPlayback::pictured);
        player->open(QUrl::fromLocalFile(path));
        player->play();
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
        QTest::qWait(100);
        QCOMPARE(ready.count(), 0);
        QCOMPARE(pictured.count(), 0);
    }

    void clipIsServedWhole()
    {
        const QByteArray clip = fakeservice::samples::clips::sampleClip();
        QVERIFY(clip.startsWith("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(clip.constData() + 4), quint32(clip.size() - 8));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ProfileVideoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "profile_video_test.moc"
