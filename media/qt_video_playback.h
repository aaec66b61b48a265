#pragma once
// The network video's player: a QMediaPlayer into a QVideoSink, muted and looping, on the
// thread that makes it (the video thread). Each frame is copied to a picture as it comes.
#include "app/core/services/media/video_playback.h"

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace app {

class QtVideoPlayback : public VideoPlayback {
public:
    QtVideoPlayback();
    ~QtVideoPlayback() override;

    void open(const QUrl &url) override;
    void play() override;
    void pause() override;

private:
    void report();
    void startOver();

    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    QVideoSink *m_sink;
    QUrl m_url;
    bool m_settled = false;  // ready or failed was told
    bool m_wanted = false;  // play was asked last, not pause
    bool m_pictured = false;  // a frame came since the source was (re)opened
    bool m_startingOver = false;
};

}  // namespace app
