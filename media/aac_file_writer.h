#pragma once
// 16-bit PCM in, an AAC-LC track in an MPEG-4 file out, encoded as the audio
// arrives so stopping only flushes the last frames.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace app {

class AacFileWriter {
public:
    AacFileWriter();
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter &) = delete;
    AacFileWriter &operator=(const AacFileWriter &) = delete;

    // Whether this build can encode AAC at all.
    static bool available();

    // Creates the file; an empty text when it is open, else why not.
    QString open(const QString &path, int sampleRate, int channels, int bitRate);
    // Interleaved 16-bit samples; false once writing failed.
    bool write(const QByteArray &pcm);
    // Flushes and closes the file; an empty text when the file is complete.
    QString finish();
    // Drops the file half written.
    void abandon();

    bool isOpen() const { return format_ != nullptr; }
    qint64 encodedBytes() const { return encodedBytes_; }

private:
    bool encodeFrame(bool flush);
    bool drain();
    void release();

    AVFormatContext *format_ = nullptr;
    AVCodecContext *codec_ = nullptr;
    AVStream *stream_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
    std::vector<float> pending_;  // interleaved samples not yet a whole frame
    qint64 nextPts_ = 0;
    qint64 encodedBytes_ = 0;
    QString path_;
    QString error_;
};

}  // namespace app
