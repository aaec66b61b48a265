/*
 * Decodes a local video file and emits its pictures at their due times, looping at the end. open()
 * shows the first picture even while paused; from then on scheduleNext() decodes one picture ahead
 * and sets the timer, and showDue() emits it and calls scheduleNext() again. Times run on a
 * timeline that continues across loops, measured by m_clock from m_playedFromMs. All of this,
 * decoding included, happens on the object's own thread.
 */
#include "media/clip_playback.h"

#include <QFile>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

namespace app {

namespace {

QString errorText(const char *what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(text));
}

// Well past a frame's due time (the thread was held): the clip goes on from now rather
// than rushing through what it missed.
constexpr qint64 kBehindMs = 500;

}  // namespace

ClipPlayback::ClipPlayback()
{
    // Each picture sets the wait for the next one, so the timer fires once per start. The default
    // coarse timer may be some percent off, which would show as uneven motion.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ClipPlayback::showDue);
}

ClipPlayback::~ClipPlayback() { close(); }

void ClipPlayback::open(const QUrl &url)
{
    close();
    QString error = url.isLocalFile() ? openFile(url.toLocalFile()) : QStringLiteral("not a file on this computer: ") + url.toString();
    if (error.isEmpty()) {
        QImage first;
        qint64 atMs = 0;
        if (decodeNext(first, atMs)) {
            m_open = true;
            m_positionMs = atMs;
            m_shownThisLoop = 1;
            Q_EMIT pictured(first);
            report();
            Q_EMIT ready();
            // m_playing survives close(), so a play() called before open() takes effect here.
            if (m_playing) {
                m_clock.start();
                m_playedFromMs = m_positionMs;
                scheduleNext();
            }
            return;
        }
        error = QStringLiteral("the clip holds no picture");
    }
    close();
    Q_EMIT failed(error);
}

void ClipPlayback::play()
{
    if (m_playing)
        return;
    m_playing = true;
    if (m_open) {
        // The clock restarts from zero at the current point of the timeline, so time spent paused
        // does not count. A picture decoded before the pause is still in m_next and is shown
        // first.
        m_clock.start();
        m_playedFromMs = m_loopStartMs + m_positionMs;
        scheduleNext();
    }
    report();
}

void ClipPlayback::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_timer.stop();
    report();
}

QString ClipPlayback::openFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (const int r = avformat_open_input(&m_format, name.constData(), nullptr, nullptr); r < 0)
        return errorText("cannot open the clip", r);
    if (const int r = avformat_find_stream_info(m_format, nullptr); r < 0)
        return errorText("cannot read the clip", r);
    const AVCodec *decoder = nullptr;
    m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_stream < 0 || !decoder)
        return QStringLiteral("the clip has no video that can be shown");
    const AVStream *stream = m_format->streams[m_stream];
    m_codec = avcodec_alloc_context3(decoder);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_codec || !m_packet || !m_frame)
        return QStringLiteral("out of memory");
    if (const int r = avcodec_parameters_to_context(m_codec, stream->codecpar); r < 0)
        return errorText("cannot read the clip's video", r);
    // A page shows several clips at once: two threads each keep every core from one clip.
    m_codec->thread_count = 2;
    if (const int r = avcodec_open2(m_codec, decoder, nullptr); r < 0)
        return errorText("cannot decode the clip", r);
    // 25 frames a second give 40 ms, and 30000/1001 gives 33. The lower limit of 1 keeps the step
    // above zero at very high rates.
    const AVRational rate = av_guess_frame_rate(m_format, const_cast<AVStream *>(stream), nullptr);
    if (rate.num > 0 && rate.den > 0)
        m_frameMs = std::max<qint64>(1, av_rescale(1000, rate.den, rate.num));
    return {};
}

// Works on a half-built state as well, since openFile() may stop at any step: the free functions
// accept null and, except for sws_freeContext(), reset the pointer themselves.
void ClipPlayback::close()
{
    m_timer.stop();
    m_open = false;
    m_hasNext = false;
    m_next = QImage();
    m_draining = false;
    m_lastMs = -1;
    m_loopStartMs = 0;
    m_positionMs = 0;
    m_shownThisLoop = 0;
    m_stream = -1;
    sws_freeContext(m_scale);
    m_scale = nullptr;
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

// Asks the decoder for a picture first and feeds it a packet only when it wants more, as one
// packet may yield no picture or several.
bool ClipPlayback::decodeNext(QImage &picture, qint64 &atMs)
{
    for (;;) {
        const int received = avcodec_receive_frame(m_codec, m_frame);
        if (received == 0) {
            const AVStream *stream = m_format->streams[m_stream];
            // Times count from the stream's start: with a 1/90000 time base, pts 93600 and start
            // 90000 give 40 ms. A frame without a timestamp is placed one frame length after the
            // last.
            const int64_t pts = m_frame->best_effort_timestamp;
            const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
            qint64 ms = pts == AV_NOPTS_VALUE ? m_lastMs + m_frameMs
                                              : av_rescale_q(pts - start, stream->time_base, AVRational{1, 1000});
            // Within a loop, time only goes on.
            ms = std::max(ms, m_lastMs + 1);
            // Starts at -1 in each loop, so a first picture at 0 ms passes the limit above
            // unchanged.
            m_lastMs = ms;
            picture = toImage(m_frame);
            av_frame_unref(m_frame);
            if (picture.isNull())
                return false;
            atMs = ms;
            return true;
        }
        // While draining no more input can be given, so any answer but a picture is the end.
        if (received != AVERROR(EAGAIN) || m_draining)
            return false;
        if (av_read_frame(m_format, m_packet) < 0) {
            // The file's end: what the decoder still holds comes out.
            m_draining = true;
            // A null packet tells the decoder that no more input comes, so it releases the
            // pictures it held back for reordering.
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        // Packets of other streams, such as sound, are dropped and count as sent.
        const int sent = m_packet->stream_index == m_stream ? avcodec_send_packet(m_codec, m_packet) : 0;
        av_packet_unref(m_packet);
        // A damaged packet is skipped and reading goes on with the next; other errors end the
        // clip.
        if (sent < 0 && sent != AVERROR_INVALIDDATA)
            return false;
    }
}

bool ClipPlayback::rewind()
{
    const AVStream *stream = m_format->streams[m_stream];
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // Backward lets the seek land on a key frame at or before the start, from which decoding can
    // begin.
    if (av_seek_frame(m_format, m_stream, start, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // After draining, the decoder takes no new packets until it is flushed. m_lastMs has to go
    // back too, or the new loop's first times would be pushed past the old loop's last.
    avcodec_flush_buffers(m_codec);
    m_draining = false;
    m_lastMs = -1;
    return true;
}

QImage ClipPlayback::toImage(const AVFrame *frame)
{
    if (frame->width <= 0 || frame->height <= 0)
        return {};
    // Keeps the same scaler while size and pixel format stay the same, and replaces it when they
    // change. Source and target sizes are equal, so only the colour format is converted.
    m_scale = sws_getCachedContext(m_scale, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                   frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scale)
        return {};
    QImage picture(frame->width, frame->height, QImage::Format_RGB32);
    if (picture.isNull())
        return {};
    uint8_t *planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
    sws_scale(m_scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return picture;
}

void ClipPlayback::scheduleNext()
{
    if (!m_playing || !m_open)
        return;
    if (!m_hasNext) {
        qint64 atMs = 0;
        if (!decodeNext(m_next, atMs)) {
            // The end: the clip starts over, unless all it has is the picture shown.
            if (m_shownThisLoop <= 1 || !rewind() || !decodeNext(m_next, atMs))
                return;
            // The new loop begins one frame length after the last picture shown: with that at 960
            // ms and 40 ms frames, the next loop's time 0 falls at 1000.
            m_loopStartMs += m_positionMs + m_frameMs;
            m_shownThisLoop = 0;
        }
        m_nextMs = m_loopStartMs + atMs;
        m_hasNext = true;
    }
    // A picture due at 1040, with the clock started at 1000 and 25 ms elapsed, waits 15 ms. One
    // that is late by up to kBehindMs is shown at once, so short delays are caught up.
    qint64 wait = m_nextMs - m_playedFromMs - m_clock.elapsed();
    if (wait < -kBehindMs) {
        // Moves the timeline so that this picture is due now. Due at 1040 after 2000 ms from 0, it
        // sets the start to -960, and a picture at 1080 then waits 40 ms again.
        m_playedFromMs = m_nextMs - m_clock.elapsed();
        wait = 0;
    }
    m_timer.start(int(std::max<qint64>(0, wait)));
}

void ClipPlayback::showDue()
{
    if (!m_hasNext)
        return;
    // Cleared before the signals, so scheduleNext() below decodes a new picture instead of waiting
    // for this one again.
    m_hasNext = false;
    m_positionMs = m_nextMs - m_loopStartMs;
    ++m_shownThisLoop;
    const QImage picture = std::exchange(m_next, QImage());
    Q_EMIT pictured(picture);
    report();
    scheduleNext();
}

void ClipPlayback::report() { Q_EMIT reported(m_playing, m_positionMs, true, true); }

}  // namespace app
