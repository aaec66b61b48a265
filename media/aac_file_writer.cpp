/*
 * Turns interleaved 16-bit samples into AAC packets and muxes them into a file through FFmpeg.
 * open() builds the muxer, encoder, frame and packet; write() queues samples as floats and has
 * encodeFrame() send each whole frame, whose packets drain() moves into the file. finish() encodes
 * the remainder and writes the trailer, while abandon() deletes the unfinished file, and both free
 * the FFmpeg objects through release(). The first failure while writing stays in error_, which
 * blocks later writes and makes finish() remove the file.
 */
#include "media/aac_file_writer.h"

#include <QFile>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace app {

namespace {

QString avText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

}  // namespace

AacFileWriter::AacFileWriter() = default;

AacFileWriter::~AacFileWriter()
{
    abandon();
}

bool AacFileWriter::available()
{
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are no news
    return avcodec_find_encoder(AV_CODEC_ID_AAC) != nullptr;
}

QString AacFileWriter::open(const QString &path, int sampleRate, int channels, int bitRate)
{
    // Must come before path_ changes: abandoning a file that is still open deletes whatever path_
    // names, and that has to be the old file.
    abandon();
    path_ = path;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return QStringLiteral("no AAC encoder");
    const QByteArray name = QFile::encodeName(path);
    // The "ipod" muxer writes the M4A flavour of MPEG-4.
    if (const int code = avformat_alloc_output_context2(&format_, nullptr, "ipod", name.constData()); code < 0) {
        format_ = nullptr;
        return avText(code);
    }
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !frame_ || !packet_) {
        release();
        return QStringLiteral("out of memory");
    }
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->sample_rate = sampleRate;
    codec_->bit_rate = bitRate;
    codec_->time_base = AVRational{1, sampleRate};
    av_channel_layout_default(&codec_->ch_layout, channels);
    // Has to be decided before avcodec_open2(): the encoder then puts its setup data in the
    // context while opening, and avcodec_parameters_from_context() copies it to the stream for the
    // header.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(codec_, codec, nullptr);
    if (code >= 0) {
        stream_ = avformat_new_stream(format_, nullptr);
        code = stream_ ? avcodec_parameters_from_context(stream_->codecpar, codec_) : AVERROR(ENOMEM);
    }
    if (code >= 0) {
        stream_->time_base = codec_->time_base;
        code = avio_open(&format_->pb, name.constData(), AVIO_FLAG_WRITE);
    }
    if (code >= 0)
        code = avformat_write_header(format_, nullptr);
    if (code >= 0) {
        // frame_size is known only once the encoder is open, and av_frame_get_buffer() needs the
        // format, sample count and layout set first.
        frame_->format = codec_->sample_fmt;
        frame_->nb_samples = codec_->frame_size;
        frame_->sample_rate = sampleRate;
        code = av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
        if (code >= 0)
            code = av_frame_get_buffer(frame_, 0);
    }
    if (code < 0) {
        abandon();
        return avText(code);
    }
    pending_.clear();
    nextPts_ = 0;
    encodedBytes_ = 0;
    error_.clear();
    return {};
}

bool AacFileWriter::write(const QByteArray &pcm)
{
    if (!format_ || !error_.isEmpty())
        return false;
    // An odd last byte is dropped: 5 bytes give 2 samples.
    const qsizetype count = pcm.size() / qsizetype(sizeof(qint16));
    const std::size_t start = pending_.size();
    pending_.resize(start + std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        qint16 sample;
        std::memcpy(&sample, pcm.constData() + i * 2, sizeof sample);
        // Maps -32768 to -1.0 and 32767 to just under 1.0.
        pending_[start + std::size_t(i)] = float(sample) / 32768.0f;
    }
    // Counted in floats over all channels. With a frame_size of 1024 and two channels a frame
    // takes 2048, so 5000 queued samples give two frames and leave 904 for the next call or
    // finish().
    const std::size_t whole = std::size_t(codec_->frame_size) * std::size_t(codec_->ch_layout.nb_channels);
    while (pending_.size() >= whole) {
        if (!encodeFrame(false))
            return false;
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(whole));
    }
    return true;
}

// Sends one frame from the front of pending_ without removing it: write() erases what was sent,
// finish() clears the rest. With flush the frame may be shorter than frame_size, or left out when
// nothing is queued, and the null frame after it ends the encoder's input.
bool AacFileWriter::encodeFrame(bool flush)
{
    const int channels = codec_->ch_layout.nb_channels;
    const int samples = std::min<int>(codec_->frame_size, int(pending_.size()) / channels);
    if (!flush || samples > 0) {
        // The encoder may still hold the buffer of the last frame; in that case frame_ gets its
        // own copy, so refilling it does not alter samples waiting to be encoded.
        if (const int code = av_frame_make_writable(frame_); code < 0) {
            error_ = avText(code);
            return false;
        }
        frame_->nb_samples = samples;
        for (int c = 0; c < channels; ++c) {
            auto *plane = reinterpret_cast<float *>(frame_->data[c]);
            for (int i = 0; i < samples; ++i)
                plane[i] = pending_[std::size_t(i * channels + c)];
        }
        // Counted in samples per channel, to match the 1/sampleRate time base: frames of 1024
        // start at 0, 1024, 2048.
        frame_->pts = nextPts_;
        nextPts_ += samples;
        if (const int code = avcodec_send_frame(codec_, frame_); code < 0) {
            error_ = avText(code);
            return false;
        }
        if (!drain())
            return false;
    }
    if (flush) {
        if (const int code = avcodec_send_frame(codec_, nullptr); code < 0) {
            error_ = avText(code);
            return false;
        }
        return drain();
    }
    return true;
}

bool AacFileWriter::drain()
{
    for (;;) {
        const int code = avcodec_receive_packet(codec_, packet_);
        // EAGAIN means the encoder wants more input, EOF that a flush has given its last packet;
        // both end the loop normally.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0) {
            error_ = avText(code);
            return false;
        }
        // avformat_write_header() may have replaced the stream's time base, so the encoder's times
        // are converted to it.
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        // Has to be read before the write, which takes over the packet's data and leaves it blank.
        encodedBytes_ += packet_->size;
        const int written = av_interleaved_write_frame(format_, packet_);
        av_packet_unref(packet_);
        if (written < 0) {
            error_ = avText(written);
            return false;
        }
    }
}

QString AacFileWriter::finish()
{
    if (!format_)
        return QStringLiteral("not open");
    bool ok = error_.isEmpty() && encodeFrame(true);
    pending_.clear();
    if (ok) {
        if (const int code = av_write_trailer(format_); code < 0) {
            error_ = avText(code);
            ok = false;
        }
    }
    // Buffered output can fail without a muxer call returning it, so the I/O context's own error
    // is read before closing discards it.
    if (ok && format_->pb && format_->pb->error < 0) {
        error_ = avText(format_->pb->error);
        ok = false;
    }
    // Closing flushes the last bytes: its failure is a failed file.
    if (const int code = avio_closep(&format_->pb); code < 0 && ok) {
        error_ = avText(code);
        ok = false;
    }
    const QString failure = error_;
    release();
    if (!ok)
        QFile::remove(path_);
    return failure;
}

void AacFileWriter::abandon()
{
    if (!format_ && !codec_)
        return;
    // Noted before avio_closep() sets pb to null. If avio_open() failed, whatever already stands
    // at path_ is left alone.
    const bool created = format_ && format_->pb;
    if (format_)
        avio_closep(&format_->pb);
    release();
    if (created)
        QFile::remove(path_);
}

void AacFileWriter::release()
{
    if (format_) {
        if (format_->pb)
            avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }
    avcodec_free_context(&codec_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    stream_ = nullptr;
}

}  // namespace app
