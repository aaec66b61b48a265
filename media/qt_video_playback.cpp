#include "media/qt_video_playback.h"

#include "app/core/utils/quiet_warning.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QVideoFrame>
#include <QVideoSink>

namespace app {

QtVideoPlayback::QtVideoPlayback()
    : m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this)), m_sink(new QVideoSink(this))
{
    m_audio->setMuted(true);
    m_audio->setVolume(0);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_sink);
    m_player->setLoops(QMediaPlayer::Infinite);
    // Frames are copied out at once, on this thread: one held past the player's pipeline
    // corrupts the heap.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (!frame.isValid())
            return;
        QImage picture;
        // Qt notes, on a thread's first frame, that it converts on the processor: it always does here.
        runWithoutWarning(QLatin1String("QRhi* initializeRHI"), [&] { picture = frame.toImage(); });
        m_pictured = true;
        Q_EMIT pictured(picture);
    }, Qt::DirectConnection);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { report(); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this] { report(); });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (m_settled)
            return;
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            m_settled = true;
            report();
            Q_EMIT ready();
        } else if (status == QMediaPlayer::InvalidMedia) {
            m_settled = true;
            Q_EMIT failed(m_player->errorString());
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
        if (!m_settled) {
            m_settled = true;
            Q_EMIT failed(text);
            return;
        }
        // A loop starts over by seeking to the start, which a server that takes no byte
        // ranges refuses: the video would stay on its last frame. Opened anew, it plays on.
        // A source that shows nothing since it was opened is not tried again.
        if (m_wanted && m_pictured && !m_startingOver) {
            m_startingOver = true;
            QMetaObject::invokeMethod(this, [this] { startOver(); }, Qt::QueuedConnection);
        }
    });
}

QtVideoPlayback::~QtVideoPlayback()
{
    m_player->stop();
    // Qt's sink keeps the last frame; it goes before the pipeline it came from.
    m_sink->setVideoFrame(QVideoFrame());
}

void QtVideoPlayback::open(const QUrl &url)
{
    m_url = url;
    m_settled = false;
    m_pictured = false;
    m_player->setSource(url);
}

void QtVideoPlayback::play()
{
    m_wanted = true;
    m_player->play();
}

void QtVideoPlayback::pause()
{
    m_wanted = false;
    m_player->pause();
}

void QtVideoPlayback::startOver()
{
    m_startingOver = false;
    if (!m_wanted)
        return;
    m_pictured = false;
    m_player->setSource(QUrl());
    m_player->setSource(m_url);
    m_player->play();
}

void QtVideoPlayback::report()
{
    Q_EMIT reported(m_player->playbackState() == QMediaPlayer::PlayingState, m_player->position(),
                    m_audio->isMuted() && m_audio->volume() == 0, m_player->loops() == QMediaPlayer::Infinite);
}

}  // namespace app
