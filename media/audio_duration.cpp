/*
 * Opens a file with libavformat under a narrow list of formats and protocols and gives the length
 * of its best audio stream in milliseconds, or the container's length when the stream states none.
 */
#include "media/audio_duration.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace app {

std::optional<qint64> audioDurationMs(const QString &path)
{
    av_log_set_level(AV_LOG_ERROR);
    // Only the sample formats the sheets accept, read from the file itself: a playlist
    // or a reference to another file or host is not followed.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", "wav,mp3,aac,mov,mp4,m4a", 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext *context = nullptr;
    // The explicit prefix keeps a colon in the path from being read as a protocol name.
    const QByteArray file = QByteArray("file:") + QFile::encodeName(path);
    const int opened = avformat_open_input(&context, file.constData(), nullptr, &options);
    // Entries that were not used remain in the dictionary. A failed open has already freed the
    // context, so the early return owes nothing more.
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;
    std::optional<qint64> length;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream *stream = context->streams[index];
            // In ticks of the stream's own time base: 441000 ticks of 1/44100 s give 10000 ms.
            if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                length = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
            else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
                length = av_rescale_q(context->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, 1000});
        }
    }
    avformat_close_input(&context);
    return length;
}

}  // namespace app
