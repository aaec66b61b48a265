// Every video's player lives on the video thread: made, driven, stopped and ended there,
// never on the window's thread, also when the application ends with a video still open.
#include "app/core/services/media/video_playback.h"
#include "app/core/services/media/video_view.h"

#include <QApplication>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace app;

namespace {

// Where a player was made, driven and ended.
struct Trace {
    // Guards threads, which players append to on the video thread while the test reads it from its
    // own.
    QMutex lock;
    QList<QThread *> threads;
    std::atomic<int> made{0};
    std::atomic<int> ended{0};

    void note()
    {
        const QMutexLocker hold(&lock);
        threads.append(QThread::currentThread());
    }
    bool allOn(QThread *thread)
    {
        const QMutexLocker hold(&lock);
        // An empty list gives false, so a player that was never made cannot pass as one that kept
        // to its thread.
        return !threads.isEmpty() && std::all_of(threads.begin(), threads.end(), [&](QThread *t) { return t == thread; });
    }
    QThread *first()
    {
        const QMutexLocker hold(&lock);
        return threads.value(0);
    }
};

// Stands in for a real player and notes the current thread in its constructor, destructor and
// every override. It answers at once by signals: open() reports a stopped video and then ready(),
// and play() reports position 40, which the test later reads back from the view.
class ProbePlayback : public VideoPlayback {
public:
    explicit ProbePlayback(Trace *trace) : m_trace(trace)
    {
        m_trace->note();
        ++m_trace->made;
    }
    ~ProbePlayback() override
    {
        m_trace->note();
        ++m_trace->ended;
    }
    void open(const QUrl &) override
    {
        m_trace->note();
        Q_EMIT reported(false, 0, true, true);
        Q_EMIT ready();
    }
    void play() override
    {
        m_trace->note();
        Q_EMIT reported(true, 40, true, true);
    }
    void pause() override
    {
        m_trace->note();
        Q_EMIT reported(false, 40, true, true);
    }

private:
    // Not owned. The Trace must outlive the player, whose destructor still writes to it.
    Trace *m_trace;
};

}  // namespace

class VideoThreadTest : public QObject {
    Q_OBJECT
    std::shared_ptr<Trace> trace;

    std::unique_ptr<VideoView> openedView()
    {
        std::unique_ptr<VideoView> view(VideoView::create(nullptr));
        QSignalSpy ready(view.get(), &VideoView::ready);
        view->open(QUrl::fromLocalFile(QStringLiteral("/nowhere/clip.avi")));
        // wait() only counts a signal that arrives while it waits, so one that came earlier is
        // found through the spy's list. A timeout with no signal gives null.
        return ready.wait() || !ready.isEmpty() ? std::move(view) : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        trace = std::make_shared<Trace>();
        VideoPlayback::setMaker([t = trace.get()] { return new ProbePlayback(t); });
    }

    void cleanup()
    {
        // The thread ends first, while the trace is still there for the destructors of players
        // that a failed test left open. Only then is the maker removed.
        VideoView::endVideoThread();
        VideoPlayback::setMaker({});
    }

    void playersLiveOffTheWindowThread()
    {
        std::unique_ptr<VideoView> view = openedView();
        QVERIFY(view);
        QVERIFY(view->isMuted() && view->isLooping() && !view->isPlaying());
        view->play();
        QTRY_VERIFY(view->isPlaying());
        QCOMPARE(view->positionMs(), 40);
        view->pause();
        QTRY_VERIFY(!view->isPlaying());
        QThread *videoThread = trace->first();
        view.reset();
        // Dropping the view does not mean that its player is gone yet, so the count is polled.
        QTRY_COMPARE(trace->ended.load(), 1);
        QVERIFY(videoThread != QApplication::instance()->thread());
        QVERIFY(trace->allOn(videoThread));
    }

    // The application's end stops the players of views still open, on their thread, before
    // it ends; those views go later without touching them, and a new view starts it again.
    void openPlayersEndWithTheApplication()
    {
        std::unique_ptr<VideoView> first = openedView();
        std::unique_ptr<VideoView> second = openedView();
        QVERIFY(first && second);
        first->play();
        QTRY_VERIFY(first->isPlaying());
        QThread *videoThread = trace->first();
        VideoView::endVideoThread();
        // Compared without polling: both players must have ended by the time endVideoThread()
        // returns.
        QCOMPARE(trace->ended.load(), 2);
        QVERIFY(videoThread != QApplication::instance()->thread());
        QVERIFY(trace->allOn(videoThread));
        first->pause();
        first.reset();
        second.reset();

        std::unique_ptr<VideoView> later = openedView();
        QVERIFY(later);
        // Two players from before the end and one made for the later view.
        QCOMPARE(trace->made.load(), 3);
    }

    void noPlayerFails()
    {
        VideoPlayback::setMaker([] { return nullptr; });
        std::unique_ptr<VideoView> view(VideoView::create(nullptr));
        QSignalSpy failed(view.get(), &VideoView::failed);
        view->open(QUrl::fromLocalFile(QStringLiteral("/nowhere/clip.avi")));
        QTRY_COMPARE(failed.size(), 1);
    }
};

QTEST_MAIN(VideoThreadTest)
#include "video_thread_test.moc"
