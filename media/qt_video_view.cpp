/*
 * Shows a muted, looping video by painting its frames in an ordinary widget. Frames go from the
 * player to the sink, are converted into m_picture, and update() then leads to paintEvent(), which
 * scales the picture to fit. After open(), the first conclusive status or error emits ready or
 * failed, and m_settled silences later ones until the next open().
 */
#include "media/qt_video_view.h"

#include "app/core/utils/quiet_warning.h"

#include <QAudioOutput>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace app {

QtVideoView::QtVideoView(QWidget *parent)
    : VideoView(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this)), m_sink(new QVideoSink(this))
{
    // Tells Qt not to clear the background first, which holds because paintEvent() fills the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_audio->setMuted(true);
    m_audio->setVolume(0);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        // Frames are copied out at once: one held past the player's pipeline corrupts the heap.
        if (!isVisible() || !frame.isValid())
            return;
        // Qt notes, on the first frame, that it converts on the processor: it always does here.
        runWithoutWarning(QLatin1String("QRhi* initializeRHI"), [&] { m_picture = frame.toImage(); });
        // Schedules a paint rather than painting now, so frames that arrive close together may
        // share one paint of the newest.
        update();
    });
    m_player->setLoops(QMediaPlayer::Infinite);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (m_settled)
            return;
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            m_settled = true;
            Q_EMIT ready();
        } else if (status == QMediaPlayer::InvalidMedia) {
            m_settled = true;
            Q_EMIT failed(m_player->errorString());
        }
    });
    // One failure can show up both here and as InvalidMedia; whichever comes first is told.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
        if (m_settled)
            return;
        m_settled = true;
        Q_EMIT failed(text);
    });
}

// The child objects are deleted later, by the base class, so playback is ended while m_picture
// still exists.
QtVideoView::~QtVideoView() { m_player->stop(); }

void QtVideoView::open(const QUrl &url)
{
    // Reset before setSource(), which may already change the status.
    m_settled = false;
    m_player->setSource(url);
}

void QtVideoView::play() { m_player->play(); }
void QtVideoView::pause() { m_player->pause(); }
bool QtVideoView::isPlaying() const { return m_player->playbackState() == QMediaPlayer::PlayingState; }
bool QtVideoView::isMuted() const { return m_audio->isMuted() && m_audio->volume() == 0; }
bool QtVideoView::isLooping() const { return m_player->loops() == QMediaPlayer::Infinite; }
qint64 QtVideoView::positionMs() const { return m_player->position(); }

void QtVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Letterboxed as the player's own view would be: black around the picture.
    painter.fillRect(rect(), Qt::black);
    if (m_picture.isNull())
        return;
    // A 1920x1080 picture in a 400x400 widget becomes 400x225, drawn 87 pixels from the top.
    const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_picture);
}

}  // namespace app
