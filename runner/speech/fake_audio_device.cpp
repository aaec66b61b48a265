/*
 * Simulates playback by arithmetic, without a thread. Calls that read or change the queue first
 * run AdvanceLocked, which turns the time since the last update into played frames. The clock is
 * read while lock_ is held, so it must not call back into the device.
 */
#include "runner/speech/fake_audio_device.h"

#include <algorithm>

namespace speech {

FakeAudioDevice::FakeAudioDevice(Clock clock, std::uint32_t bufferFrames)
    : clock_(std::move(clock)), bufferFrames_(bufferFrames)
{
}

void FakeAudioDevice::AdvanceLocked()
{
    const std::int64_t now = clock_();
    if (state_.started) {
        carryMicros_ += now - lastUpdate_;
        // A frame lasts 62.5 microseconds. After 100, one frame is due, 62 are taken off and 38
        // stay in the carry, so frequent short steps do not lose playing time.
        const std::int64_t due = carryMicros_ * kSampleRate / 1000000;
        carryMicros_ -= due * 1000000 / kSampleRate;
        const std::int64_t played = std::min<std::int64_t>(due, state_.queuedFrames);
        // A queue that is already empty is not counted again, so a long dry spell adds at most
        // one.
        if (due > played && state_.queuedFrames > 0)
            ++state_.underruns;
        state_.queuedFrames -= static_cast<std::uint32_t>(played);
        state_.playedFrames += static_cast<std::uint64_t>(played);
    }
    lastUpdate_ = now;
}

std::string FakeAudioDevice::Open()
{
    std::lock_guard guard(lock_);
    if (!openFailure_.empty())
        return openFailure_;
    state_.open = true;
    ++state_.opens;
    return {};
}

void FakeAudioDevice::Close()
{
    std::lock_guard guard(lock_);
    AdvanceLocked();
    // Only the live state is reset; the counters and the written bytes survive a close.
    state_.open = false;
    state_.started = false;
    state_.queuedFrames = 0;
}

bool FakeAudioDevice::Start()
{
    std::lock_guard guard(lock_);
    if (failStart_ || !state_.open)
        return false;
    // On a stopped device this just moves lastUpdate_ to now, so the time spent stopped is not
    // played.
    AdvanceLocked();
    state_.started = true;
    carryMicros_ = 0;
    ++state_.starts;
    return true;
}

void FakeAudioDevice::Stop()
{
    std::lock_guard guard(lock_);
    AdvanceLocked();
    state_.started = false;
    ++state_.stops;
}

void FakeAudioDevice::Flush()
{
    std::lock_guard guard(lock_);
    AdvanceLocked();
    state_.queuedFrames = 0;
}

std::optional<std::uint32_t> FakeAudioDevice::QueuedFrames()
{
    std::lock_guard guard(lock_);
    if (!state_.open)
        return std::nullopt;
    AdvanceLocked();
    return state_.queuedFrames;
}

bool FakeAudioDevice::Write(const std::uint8_t *pcm, std::uint32_t frames)
{
    std::lock_guard guard(lock_);
    AdvanceLocked();
    // All or nothing: with room for 16000 frames and 15900 queued, a write of 200 is refused
    // whole.
    if (!state_.open || state_.queuedFrames + frames > bufferFrames_)
        return false;
    // AdvanceLocked has just set lastUpdate_ to the current time; -1 means nothing was written
    // yet.
    if (state_.firstWriteAt < 0)
        state_.firstWriteAt = lastUpdate_;
    state_.written.insert(state_.written.end(), pcm, pcm + std::size_t(frames) * kBytesPerFrame);
    state_.queuedFrames += frames;
    return true;
}

void FakeAudioDevice::FailOpenWith(std::string text)
{
    std::lock_guard guard(lock_);
    openFailure_ = std::move(text);
}

void FakeAudioDevice::FailStart(bool fail)
{
    std::lock_guard guard(lock_);
    failStart_ = fail;
}

FakeAudioDevice::Snapshot FakeAudioDevice::snapshot()
{
    std::lock_guard guard(lock_);
    AdvanceLocked();
    return state_;
}

std::int64_t VirtualClock::now() const
{
    std::lock_guard guard(lock_);
    return micros_;
}

void VirtualClock::advanceMs(std::int64_t ms)
{
    std::lock_guard guard(lock_);
    micros_ += ms * 1000;
}

FakeAudioDevice::Clock VirtualClock::clock()
{
    // The returned function points at this clock, which must therefore outlive every device using
    // it.
    return [this] { return now(); };
}

}  // namespace speech
