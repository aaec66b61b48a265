#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace speech {

// The speech player's output: a shared-mode stream of 16 kHz mono 16-bit PCM on
// the default output device, holding about one second of audio. Implementations
// are safe to call from the player's threads (the UI thread and its render thread).
class AudioDevice {
public:
    static constexpr std::uint32_t kSampleRate = 16000;
    static constexpr std::uint32_t kBytesPerFrame = 2;

    virtual ~AudioDevice() = default;

    // Empty on success, otherwise the failure text ("Failed to ...").
    virtual std::string Open() = 0;
    // Frees everything Open made; the next Open starts again.
    virtual void Close() = 0;

    virtual bool Start() = 0;
    // Stops playback; what is queued stays queued.
    virtual void Stop() = 0;
    // Drops what is queued and not yet played. Called while stopped.
    virtual void Flush() = 0;

    // Frames written and not yet played; nothing when the device cannot tell.
    virtual std::optional<std::uint32_t> QueuedFrames() = 0;
    virtual std::uint32_t BufferFrames() = 0;
    // False when the device would not take the frames; they are then lost.
    virtual bool Write(const std::uint8_t *pcm, std::uint32_t frames) = 0;

    // The render thread calls these first and last (per-thread set-up such as COM).
    virtual void BeginThread() {}
    virtual void EndThread() {}
};

}  // namespace speech
