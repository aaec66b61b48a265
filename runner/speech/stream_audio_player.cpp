#include "runner/speech/stream_audio_player.h"

#include "runner/speech/stream_format.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace speech {

namespace {

constexpr int kTickMs = 10;
constexpr int kPausedTickMs = 50;
constexpr int kEndGraceMs = 100;

}  // namespace

StreamAudioPlayer::StreamAudioPlayer(std::unique_ptr<AudioDevice> device, std::unique_ptr<SseStreamClient> client,
                                     std::size_t ringCapacity)
    : ring_(ringCapacity), client_(std::move(client)), device_(std::move(device))
{
}

StreamAudioPlayer::~StreamAudioPlayer()
{
    ResetPlayback();
    device_->Close();
    initialized_ = false;
    status_.Set(nullptr);
    error_.Set(nullptr);
}

void StreamAudioPlayer::SetStatusCallback(TextCallback callback) { status_.Set(std::move(callback)); }

void StreamAudioPlayer::SetErrorCallback(TextCallback callback) { error_.Set(std::move(callback)); }

bool StreamAudioPlayer::Initialize()
{
    std::string failure;
    {
        std::lock_guard guard(initLock_);
        if (initialized_)
            return true;
        failure = device_->Open();
        if (failure.empty()) {
            initialized_ = true;
            return true;
        }
    }
    ReportError(failure);
    return false;
}

void StreamAudioPlayer::PlayTextToVoice(const std::string &text, const std::string &url, const std::string &token,
                                        const std::string &sessionId, std::int32_t requestType,
                                        const std::string &groupId)
{
    ResetPlayback();
    client_->SetDataCallback([this](const std::string &payload) { OnStreamData(payload); });
    client_->SetErrorCallback([this](const std::string &message) { OnStreamError(message); });
    client_->SetStatusCallback([this](const std::string &word) { OnStreamStatus(word); });
    // Set before the download starts: its end may come at once and must clear it.
    streaming_ = true;
    const bool downloading = requestType == 1 ? client_->StartGroupRequest(url, token, sessionId, groupId)
                                              : client_->StartTextRequest(url, token, text, sessionId);
    if (!downloading) {
        // Nothing will arrive: a render thread would wait for it for ever.
        streaming_ = false;
        ReportError("Failed to send request");
        return;
    }
    {
        std::lock_guard guard(wakeLock_);
        renderStop_ = false;
    }
    renderThread_ = std::thread([this] { RenderLoop(); });
}

// The reports go out after the lock is left: a listener may call straight back
// into the player.
void StreamAudioPlayer::Pause()
{
    {
        std::lock_guard guard(lock_);
        if (state_ != PlayerState::Playing)
            return;
        paused_ = true;
        state_ = PlayerState::Paused;
        device_->Stop();
    }
    ReportStatus("paused");
}

void StreamAudioPlayer::Resume()
{
    {
        std::lock_guard guard(lock_);
        if (state_ != PlayerState::Paused || !paused_)
            return;
        paused_ = false;
        state_ = PlayerState::Playing;
        device_->Start();
    }
    ReportStatus("playing");
}

void StreamAudioPlayer::Stop()
{
    ResetPlayback();
    ReportStatus("idle");
}

void StreamAudioPlayer::Release()
{
    ResetPlayback();
    std::lock_guard guard(initLock_);
    device_->Close();
    initialized_ = false;
}

void StreamAudioPlayer::ResetPlayback()
{
    // The render thread goes first: seeing the flags cleared below, it would
    // take the request for finished and report "idle". The download is
    // aborted, not waited out, so neither join holds up the caller.
    StopRenderThread();
    client_->StopStream();
    paused_ = false;
    streaming_ = false;
    state_ = PlayerState::Idle;
    ring_.Clear();
    if (clientStarted_.exchange(false))
        device_->Stop();
    // Up to a second of the ended answer may still sit in the device; left
    // there, it would play at the start of the next request.
    device_->Flush();
}

void StreamAudioPlayer::StopRenderThread()
{
    {
        std::lock_guard guard(wakeLock_);
        renderStop_ = true;
    }
    wake_.notify_all();
    if (renderThread_.joinable())
        renderThread_.join();
    std::lock_guard guard(wakeLock_);
    renderStop_ = false;
}

bool StreamAudioPlayer::WaitForStop(int ms)
{
    std::unique_lock guard(wakeLock_);
    return wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return renderStop_; });
}

bool StreamAudioPlayer::StartPlayback()
{
    bool deviceStarted = false;
    {
        std::lock_guard guard(lock_);
        if (state_ == PlayerState::Playing)
            return true;
        deviceStarted = device_->Start();
        if (deviceStarted) {
            state_ = PlayerState::Playing;
            clientStarted_ = true;
        }
    }
    if (!deviceStarted) {
        ReportError("Failed to start audio playback");
        return false;
    }
    ReportStatus("playing");
    return true;
}

void StreamAudioPlayer::FeedDevice(std::size_t available, std::uint8_t *scratch)
{
    const auto queued = device_->QueuedFrames();
    if (!queued)
        return;
    const std::uint32_t size = device_->BufferFrames();
    if (size <= *queued)
        return;
    const std::size_t request = std::min<std::size_t>(std::size_t(size - *queued) * 2, kMaxBytesPerTick);
    // Whole frames only: an odd trailing byte waits for the next payload.
    const std::size_t want = std::min(request, available) & ~std::size_t(1);
    const std::size_t taken = ring_.Read(scratch, want);
    if (taken > 0)
        device_->Write(scratch, static_cast<std::uint32_t>(taken / 2));
}

bool StreamAudioPlayer::DrainDevice()
{
    // Stopping the device at once would cut off what it still holds (up to a
    // second of the answer's end), so let it play out first.
    const int limitMs = int(device_->BufferFrames() * 1000 / AudioDevice::kSampleRate) + 1000;
    // Time spent paused does not count: nothing plays out meanwhile.
    for (int waited = 0; waited < limitMs || paused_;) {
        const auto queued = device_->QueuedFrames();
        if (!queued || *queued == 0)
            return true;
        if (WaitForStop(kTickMs))
            return false;
        if (!paused_)
            waited += kTickMs;
    }
    return true;
}

void StreamAudioPlayer::FinishPlayback(bool started)
{
    {
        std::lock_guard guard(lock_);
        // An error was already reported; the app keeps showing it.
        if (state_ == PlayerState::Error)
            return;
        if (started && clientStarted_.exchange(false))
            device_->Stop();
        state_ = PlayerState::Idle;
    }
    ReportStatus("idle");
}

void StreamAudioPlayer::RenderLoop()
{
    device_->BeginThread();
    if (!Initialize()) {
        ReportError("Failed to initialize audio player");
        device_->EndThread();
        return;
    }
    std::vector<std::uint8_t> scratch(kMaxBytesPerTick);
    bool started = false;
    while (true) {
        int pauseMs = kPausedTickMs;
        if (!paused_) {
            std::size_t available = ring_.Available();
            if (available > 0 && !started) {
                // A device that will not start now is not tried again for
                // this request: the failure was reported, the request ends.
                if (!StartPlayback())
                    break;
                started = true;
            }
            if ((available > 0 || started) && !paused_)
                FeedDevice(available, scratch.data());
            // A lone trailing byte is half a sample: once the download has
            // ended it can never be played, so it does not hold playback open.
            if (available < AudioDevice::kBytesPerFrame && !streaming_) {
                // The download has ended and everything it brought was handed on.
                if (started) {
                    if (WaitForStop(kEndGraceMs))
                        break;
                    available = ring_.Available();
                }
                if (available < AudioDevice::kBytesPerFrame) {
                    if (!started || DrainDevice())
                        FinishPlayback(started);
                    break;
                }
            }
            pauseMs = kTickMs;
        }
        if (WaitForStop(pauseMs))
            break;
    }
    device_->EndThread();
}

void StreamAudioPlayer::OnStreamData(const std::string &payload)
{
    const std::vector<std::uint8_t> bytes = PercentDecode(payload);
    if (!bytes.empty())
        ring_.Write(bytes.data(), bytes.size());  // what does not fit is dropped
}

void StreamAudioPlayer::OnStreamError(const std::string &text)
{
    streaming_ = false;
    ReportError(text);
}

void StreamAudioPlayer::OnStreamStatus(const std::string &text)
{
    if (text == "disconnected")
        streaming_ = false;
    ReportStatus(text);
}

void StreamAudioPlayer::ReportError(const std::string &text)
{
    state_ = PlayerState::Error;
    error_(text);
}

void StreamAudioPlayer::ReportStatus(const std::string &text) { status_(text); }

}  // namespace speech
