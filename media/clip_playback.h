#pragma once
// A clip played from its local file, decoded here. Qt's GStreamer player seeks to the start
// of each new source while the source's streams are still being linked on the pipeline's own
// threads; when the two meet (on a busy machine) they wait on each other for good, and the
// video thread with them. Decoding the file directly leaves no pipeline to deadlock.
#include "app/core/services/media/video_playback.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace app {

class ClipPlayback : public VideoPlayback {
    Q_OBJECT
public:
    ClipPlayback();
    ~ClipPlayback() override;

    void open(const QUrl &url) override;
    void play() override;
    void pause() override;

private:
    QString openFile(const QString &path);
    void close();
    // The next picture in the file and its time from the clip's start; false at its end
    // or on damaged data.
    bool decodeNext(QImage &picture, qint64 &atMs);
    bool rewind();
    QImage toImage(const AVFrame *frame);
    void showDue();
    void scheduleNext();
    void report();

    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    SwsContext *m_scale = nullptr;
    int m_stream = -1;
    bool m_draining = false;
    qint64 m_lastMs = -1;
    qint64 m_frameMs = 40;  // a frame's length where the file gives none

    QTimer m_timer;
    QElapsedTimer m_clock;
    // The clip plays on a timeline that runs on across loops: a frame is due at its loop's
    // start plus its own time.
    qint64 m_loopStartMs = 0;
    qint64 m_playedFromMs = 0;  // the timeline's time when the clock started
    QImage m_next;
    qint64 m_nextMs = 0;
    bool m_hasNext = false;
    qint64 m_positionMs = 0;
    bool m_open = false;
    bool m_playing = false;
    int m_shownThisLoop = 0;
};

}  // namespace app
