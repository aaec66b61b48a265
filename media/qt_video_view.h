#pragma once
// The network video view: a QMediaPlayer whose frames this widget paints itself, muted and
// looping. A QVideoWidget would make its window and every ancestor native, and those native
// windows keep painting and taking clicks over whatever the window shows later.
#include "app/core/services/media/video_view.h"

#include <QImage>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace app {

class QtVideoView : public VideoView {
    Q_OBJECT
public:
    explicit QtVideoView(QWidget *parent = nullptr);
    ~QtVideoView() override;

    void open(const QUrl &url) override;
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    bool isMuted() const override;
    bool isLooping() const override;
    qint64 positionMs() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    QVideoSink *m_sink;
    QImage m_picture;  // the newest frame
    bool m_settled = false;  // ready or failed was told
};

}  // namespace app
