#pragma once
// The speech player's output through WASAPI: a shared-mode stream of 16 kHz
// mono 16-bit PCM on the default render endpoint. No Qt here.

#include "runner/speech/audio_device.h"

#include <map>
#include <mutex>

struct IMMDeviceEnumerator;
struct IMMDevice;
struct IAudioClient;
struct IAudioRenderClient;

namespace runner {

class WasapiAudioDevice : public speech::AudioDevice {
public:
    ~WasapiAudioDevice() override;

    std::string Open() override;
    void Close() override;
    bool Start() override;
    void Stop() override;
    void Flush() override;
    std::optional<std::uint32_t> QueuedFrames() override;
    std::uint32_t BufferFrames() override;
    bool Write(const std::uint8_t *pcm, std::uint32_t frames) override;
    void BeginThread() override;
    void EndThread() override;

private:
    void ReleaseInterfacesLocked();
    // COM is initialised per thread; each success is undone on its own thread.
    bool InitializeComOnThisThread();
    void BalanceComOnThisThread();

    std::mutex lock_;
    IMMDeviceEnumerator *enumerator_ = nullptr;
    IMMDevice *device_ = nullptr;
    IAudioClient *audioClient_ = nullptr;
    IAudioRenderClient *renderClient_ = nullptr;
    std::map<unsigned long, int> comInits_;  // thread id -> successful CoInitializeEx calls
    // Held while the objects were made in the multithreaded apartment: the
    // thread that made them (a render thread) may leave it before they go.
    void *mtaUsage_ = nullptr;
};

}  // namespace runner
