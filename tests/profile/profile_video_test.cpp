// The time-mark video through the media library: the sample clip from the loopback
// service plays muted and loops.
#include "app/core/services/media/video_view.h"
#include "app/presentation/avatar_management/video_card.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/clips.h"
#include "fakeservice/samples/samples.h"

#include <QApplication>
#include <QTest>
#include <QtEndian>

using namespace app;

class ProfileVideoTest : public QObject {
    Q_OBJECT
private:
    fakeservice::FakeService service;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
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
        // The one-second clip starts over: the position goes back.
        qint64 furthest = 0;
        QTRY_VERIFY([&] {
            const qint64 now = view->positionMs();
            const bool wrapped = furthest > 300 && now < furthest - 200;
            furthest = std::max(furthest, now);
            return wrapped;
        }());
        QVERIFY(card.tap());
        QTRY_VERIFY(!view->isPlaying());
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
