#pragma once
// The network video view: a QMediaPlayer drawing into a QVideoWidget, muted and looping.
#include "app/core/services/media/video_view.h"

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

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
    void resizeEvent(QResizeEvent *event) override;

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    QVideoWidget *m_video;
    bool m_settled = false;  // ready or failed was told
};

}  // namespace app
