#include "app/core/services/media/video_view.h"

#include "app/core/lifetime_scope.h"
#include "app/core/services/media/clip_cache.h"
#include "app/core/services/media/media_library.h"
#include "app/core/services/media/video_playback.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <utility>

namespace app {

namespace {

std::function<VideoView *(QWidget *)> &viewMaker()
{
    static std::function<VideoView *(QWidget *)> maker;
    return maker;
}

std::function<VideoPlayback *()> &playbackMaker()
{
    static std::function<VideoPlayback *()> maker;
    return maker;
}

// The thread every video's player lives on. It ends, its players first, when the
// application does.
class VideoThread : public QObject {
public:
    static VideoThread *get()
    {
        if (!current()) {
            static const bool routine = (qAddPostRoutine(&VideoThread::end), true);
            Q_UNUSED(routine);
            current() = new VideoThread;
        }
        return current();
    }

    static void end() { delete std::exchange(current(), nullptr); }

    // `host`, made on the window's thread, lives and ends on this one from now on.
    void adopt(QObject *host)
    {
        host->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_root, [root = m_root, host] { host->setParent(root); });
    }

private:
    VideoThread() : m_root(new QObject)
    {
        m_root->moveToThread(&m_thread);
        // Players still open end on their thread after its last event.
        connect(&m_thread, &QThread::finished, m_root, [root = m_root] { delete root; }, Qt::DirectConnection);
        if (QCoreApplication *application = QCoreApplication::instance())
            connect(application, &QCoreApplication::aboutToQuit, this, [] { end(); });
        m_thread.setObjectName(QStringLiteral("video"));
        m_thread.start();
    }

    ~VideoThread() override
    {
        m_thread.quit();
        m_thread.wait();
    }

    static VideoThread *&current()
    {
        static VideoThread *thread = nullptr;
        return thread;
    }

    QThread m_thread;
    QObject *m_root;  // on m_thread; the players' hosts are its children
};

// A view's player on the video thread: the library's, made there on first use, so the
// library loads there too. A network clip is fetched whole first and played from its file.
class PlaybackHost : public VideoPlayback {
public:
    PlaybackHost() { m_lifetime.onEnd([this] { m_fetch.cancel(); }); }

    void open(const QUrl &url) override
    {
        m_fetch.cancel();
        m_fetch = CancelToken();
        m_playWanted = false;
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
            m_fetching = true;
            fetchThenOpen(url, m_fetch);
        } else if (VideoPlayback *player = inner()) {
            m_fetching = false;
            player->open(url);
        }
    }
    void play() override
    {
        m_playWanted = true;
        if (VideoPlayback *player = m_fetching ? nullptr : inner())
            player->play();
    }
    void pause() override
    {
        m_playWanted = false;
        if (VideoPlayback *player = m_fetching ? nullptr : inner())
            player->pause();
    }

private:
    QCoro::Task<> fetchThenOpen(QUrl url, CancelToken token)
    {
        const LifetimeScope::Guard alive = m_lifetime.guard();
        const ClipFile clip = co_await ClipCache::fetch(url, token);
        if (!alive || token.isCancelled())
            co_return;
        m_fetching = false;
        if (!clip.ok()) {
            Q_EMIT failed(clip.error);
            co_return;
        }
        if (VideoPlayback *player = inner()) {
            player->open(QUrl::fromLocalFile(clip.path));
            if (m_playWanted)
                player->play();
        }
    }

    VideoPlayback *inner()
    {
        if (m_inner || m_unavailable)
            return m_inner;
        if (playbackMaker()) {
            m_inner = playbackMaker()();
        } else if (const MediaLibraryEntries *media = mediaLibrary()) {
            m_inner = media->createVideoPlayback();
        }
        if (!m_inner) {
            m_unavailable = true;
            Q_EMIT failed(QStringLiteral("no video backend"));
            return nullptr;
        }
        m_inner->setParent(this);
        connect(m_inner, &VideoPlayback::ready, this, &VideoPlayback::ready);
        connect(m_inner, &VideoPlayback::failed, this, &VideoPlayback::failed);
        connect(m_inner, &VideoPlayback::pictured, this, &VideoPlayback::pictured);
        connect(m_inner, &VideoPlayback::reported, this, &VideoPlayback::reported);
        return m_inner;
    }

    VideoPlayback *m_inner = nullptr;
    bool m_unavailable = false;
    bool m_fetching = false;
    bool m_playWanted = false;  // play was asked while the clip was still on its way
    CancelToken m_fetch;
    LifetimeScope m_lifetime;
};

// Paints the newest picture its player sent. No video widget: a QVideoWidget would make its
// window and every ancestor native, and those native windows keep painting and taking
// clicks over whatever the window shows later.
class ThreadedVideoView : public VideoView {
public:
    explicit ThreadedVideoView(QWidget *parent) : VideoView(parent), m_thread(VideoThread::get()), m_host(new PlaybackHost)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(m_host, &VideoPlayback::ready, this, &VideoView::ready);
        connect(m_host, &VideoPlayback::failed, this, &VideoView::failed);
        connect(m_host, &VideoPlayback::pictured, this, [this](const QImage &picture) {
            if (!isVisible())
                return;
            m_picture = picture;
            update();
        });
        connect(m_host, &VideoPlayback::reported, this, [this](bool playing, qint64 positionMs, bool muted, bool looping) {
            m_playing = playing;
            m_positionMs = positionMs;
            m_muted = muted;
            m_looping = looping;
        });
        m_thread->adopt(m_host);
    }

    ~ThreadedVideoView() override
    {
        // Once the thread ended, so did the host.
        if (m_thread)
            m_host->deleteLater();
    }

    void open(const QUrl &url) override
    {
        send([url](VideoPlayback *player) { player->open(url); });
    }
    void play() override
    {
        send([](VideoPlayback *player) { player->play(); });
    }
    void pause() override
    {
        send([](VideoPlayback *player) { player->pause(); });
    }
    bool isPlaying() const override { return m_playing; }
    bool isMuted() const override { return m_muted; }
    bool isLooping() const override { return m_looping; }
    qint64 positionMs() const override { return m_positionMs; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Letterboxed as a player's own view would be: black around the picture.
        painter.fillRect(rect(), Qt::black);
        if (m_picture.isNull())
            return;
        const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                          m_picture);
    }

private:
    template <typename Command>
    void send(Command command)
    {
        if (m_thread)
            QMetaObject::invokeMethod(m_host, [host = m_host, command] { command(host); });
    }

    QPointer<VideoThread> m_thread;
    PlaybackHost *m_host;
    QImage m_picture;  // the newest frame
    bool m_playing = false;
    bool m_muted = false;
    bool m_looping = false;
    qint64 m_positionMs = 0;
};

}  // namespace

VideoView *VideoView::create(QWidget *parent)
{
    if (viewMaker())
        return viewMaker()(parent);
    return new ThreadedVideoView(parent);
}

void VideoView::setMaker(std::function<VideoView *(QWidget *)> maker) { viewMaker() = std::move(maker); }

void VideoView::endVideoThread() { VideoThread::end(); }

void VideoPlayback::setMaker(std::function<VideoPlayback *()> maker) { playbackMaker() = std::move(maker); }

}  // namespace app
