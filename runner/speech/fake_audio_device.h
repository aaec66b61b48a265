#pragma once
#include "runner/speech/audio_device.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace speech {

// An audio device for tests and benchmarks: plays its queue at 16 kHz by the
// clock it is given (a virtual one the test advances, or a real one) and keeps
// every byte written, with the time of the first write.
class FakeAudioDevice : public AudioDevice {
public:
    using Clock = std::function<std::int64_t()>;  // microseconds

    explicit FakeAudioDevice(Clock clock, std::uint32_t bufferFrames = kSampleRate);

    std::string Open() override;
    void Close() override;
    bool Start() override;
    void Stop() override;
    void Flush() override;
    std::optional<std::uint32_t> QueuedFrames() override;
    std::uint32_t BufferFrames() override { return bufferFrames_; }
    bool Write(const std::uint8_t *pcm, std::uint32_t frames) override;

    // What the device does on the next calls.
    void FailOpenWith(std::string text);
    void FailStart(bool fail);

    struct Snapshot {
        bool open = false;
        bool started = false;
        int opens = 0;
        int starts = 0;
        int stops = 0;
        std::uint32_t queuedFrames = 0;
        std::uint64_t playedFrames = 0;
        int underruns = 0;  // the queue ran dry while started
        std::int64_t firstWriteAt = -1;
        std::vector<std::uint8_t> written;
    };
    Snapshot snapshot();

private:
    void AdvanceLocked();

    const Clock clock_;
    const std::uint32_t bufferFrames_;
    std::mutex lock_;
    Snapshot state_;
    std::int64_t lastUpdate_ = 0;
    std::int64_t carryMicros_ = 0;
    std::string openFailure_;
    bool failStart_ = false;
};

// A clock that moves only when told to.
class VirtualClock {
public:
    std::int64_t now() const;
    void advanceMs(std::int64_t ms);
    FakeAudioDevice::Clock clock();

private:
    mutable std::mutex lock_;
    std::int64_t micros_ = 0;
};

}  // namespace speech
