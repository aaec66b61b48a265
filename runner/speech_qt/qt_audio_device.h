#pragma once
#include "runner/speech/audio_device.h"

#include <memory>

class QThread;
class QObject;
class QAudioSink;
class QIODevice;

namespace speech {

// The audio device through Qt Multimedia's QAudioSink in push mode. The sink
// lives on a thread of its own, so the UI thread and the render thread can both
// use it; every call runs there and waits for its answer.
class QtAudioDevice : public AudioDevice {
public:
    QtAudioDevice();
    ~QtAudioDevice() override;

    std::string Open() override;
    void Close() override;
    bool Start() override;
    void Stop() override;
    void Flush() override;
    std::optional<std::uint32_t> QueuedFrames() override;
    std::uint32_t BufferFrames() override;
    bool Write(const std::uint8_t *pcm, std::uint32_t frames) override;

private:
    template <typename F>
    auto OnSinkThread(F &&work);

    std::unique_ptr<QThread> thread_;
    QObject *host_ = nullptr;  // lives on thread_
    QAudioSink *sink_ = nullptr;
    QIODevice *io_ = nullptr;
};

}  // namespace speech
