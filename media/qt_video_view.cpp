#include "media/qt_video_view.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPainter>
#include <QVideoSink>

namespace app {

QtVideoView::QtVideoView(QWidget *parent)
    : VideoView(parent), m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this)), m_sink(new QVideoSink(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_audio->setMuted(true);
    m_audio->setVolume(0);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        m_frame = frame;
        if (isVisible())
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
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
        if (m_settled)
            return;
        m_settled = true;
        Q_EMIT failed(text);
    });
}

QtVideoView::~QtVideoView() { m_player->stop(); }

void QtVideoView::open(const QUrl &url)
{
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
    QVideoFrame::PaintOptions options;
    options.aspectRatioMode = Qt::KeepAspectRatio;
    options.backgroundColor = Qt::black;
    if (m_frame.isValid())
        m_frame.paint(&painter, rect(), options);
    else
        painter.fillRect(rect(), Qt::black);
}

}  // namespace app
