/*
 * Plays PCM through a QAudioSink that is used on one thread only. Each device call wraps its work
 * in a lambda and blocks until that thread has run it, so sink_ and io_ need no lock. Open creates
 * the sink, Start opens the stream that Write fills, and Flush and Close drop that stream again.
 */
#include "runner/speech_qt/qt_audio_device.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>

namespace speech {

// The caller cannot go on before the work has run, so lambdas may capture its locals by reference.
// Calling this on the sink thread itself would deadlock, waiting for its own event loop.
template <typename F>
auto QtAudioDevice::OnSinkThread(F &&work)
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(host_, std::forward<F>(work), Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(
            host_, [&] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

QtAudioDevice::QtAudioDevice() : thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral("speech-audio"));
    host_ = new QObject;
    host_->moveToThread(thread_.get());
    thread_->start();
}

QtAudioDevice::~QtAudioDevice()
{
    Close();
    // Needs the event loop still running, so it comes before quit.
    OnSinkThread([this] { delete host_; });
    thread_->quit();
    thread_->wait();
}

std::string QtAudioDevice::Open()
{
    return OnSinkThread([this]() -> std::string {
        // The empty text means success: opening twice keeps the first sink.
        if (sink_)
            return {};
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull())
            return "Failed to get default audio device";
        QAudioFormat format;
        format.setSampleRate(int(kSampleRate));
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!output.isFormatSupported(format))
            return "Failed to initialize audio client";
        sink_ = new QAudioSink(output, format, host_);
        // About one second, as the device buffer of the Windows output.
        sink_->setBufferSize(int(kSampleRate * kBytesPerFrame));
        return {};
    });
}

void QtAudioDevice::Close()
{
    OnSinkThread([this] {
        if (!sink_)
            return;
        sink_->stop();
        delete sink_;
        sink_ = nullptr;
        // The stream belongs to the sink and is gone with it.
        io_ = nullptr;
    });
}

bool QtAudioDevice::Start()
{
    return OnSinkThread([this] {
        if (!sink_)
            return false;
        if (!io_) {
            // The first start after Open or Flush gets a stream from the sink; after Stop, io_ is
            // still set and the sink only resumes.
            io_ = sink_->start();
            return io_ != nullptr && sink_->error() != QAudio::OpenError;
        }
        sink_->resume();
        return sink_->error() != QAudio::OpenError;
    });
}

void QtAudioDevice::Stop()
{
    OnSinkThread([this] {
        // Suspending keeps the queued samples, so a later Start goes on where playback halted.
        if (sink_ && io_)
            sink_->suspend();
    });
}

void QtAudioDevice::Flush()
{
    // A stopped sink lets go of its queue; the next Start opens a fresh one.
    OnSinkThread([this] {
        if (sink_ && io_)
            sink_->stop();
        io_ = nullptr;
    });
}

std::optional<std::uint32_t> QtAudioDevice::QueuedFrames()
{
    return OnSinkThread([this]() -> std::optional<std::uint32_t> {
        if (!sink_ || !io_)
            return std::nullopt;
        const qsizetype queued = sink_->bufferSize() - sink_->bytesFree();
        // With two-byte frames, a 1000-byte buffer with 400 free holds 300 frames. The clamp keeps
        // a negative difference from becoming a huge unsigned count.
        return std::uint32_t(std::max<qsizetype>(queued, 0) / kBytesPerFrame);
    });
}

std::uint32_t QtAudioDevice::BufferFrames()
{
    return OnSinkThread([this]() -> std::uint32_t {
        return sink_ ? std::uint32_t(sink_->bufferSize() / int(kBytesPerFrame)) : 0;
    });
}

bool QtAudioDevice::Write(const std::uint8_t *pcm, std::uint32_t frames)
{
    return OnSinkThread([&]() -> bool {
        if (!io_)
            return false;
        const qint64 bytes = qint64(frames) * kBytesPerFrame;
        return io_->write(reinterpret_cast<const char *>(pcm), bytes) == bytes;
    });
}

}  // namespace speech
