#pragma once
#include "runner/speech/audio_device.h"
#include "runner/speech/audio_ring_buffer.h"
#include "runner/speech/sse_stream_client.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace speech {

enum class PlayerState : std::int32_t { Idle = 0, Playing = 1, Paused = 2, Error = 3 };

// Plays a text-to-voice answer while it is still arriving: the stream client's
// payloads are decoded into the ring buffer, and a render thread per request
// moves them into the audio device. Commands come from the UI thread and never
// wait on the network: stopping aborts the download before joining its thread.
class StreamAudioPlayer {
public:
    static constexpr std::size_t kRingCapacity = 10485760;
    static constexpr std::size_t kMaxBytesPerTick = 16000;

    StreamAudioPlayer(std::unique_ptr<AudioDevice> device, std::unique_ptr<SseStreamClient> client,
                      std::size_t ringCapacity = kRingCapacity);
    ~StreamAudioPlayer();
    StreamAudioPlayer(const StreamAudioPlayer &) = delete;
    StreamAudioPlayer &operator=(const StreamAudioPlayer &) = delete;

    bool Initialize();
    void PlayTextToVoice(const std::string &text, const std::string &url, const std::string &token,
                         const std::string &sessionId, std::int32_t requestType, const std::string &groupId);
    void Pause();
    void Resume();
    void Stop();
    void Release();

    // Status words: "playing", "paused", "idle", and the stream client's
    // "connected" and "disconnected". Called on any of the player's threads.
    void SetStatusCallback(TextCallback callback);
    void SetErrorCallback(TextCallback callback);

    PlayerState state() const { return state_; }
    bool streaming() const { return streaming_; }
    const AudioRingBuffer &ringBuffer() const { return ring_; }

private:
    void ResetPlayback();
    void StopRenderThread();
    // False when the device would not start (reported).
    bool StartPlayback();
    void RenderLoop();
    void FeedDevice(std::size_t available, std::uint8_t *scratch);
    bool DrainDevice();
    void FinishPlayback(bool started);
    // Sleeps up to `ms`; true when the render thread is asked to end.
    bool WaitForStop(int ms);
    void OnStreamData(const std::string &payload);
    void OnStreamError(const std::string &text);
    void OnStreamStatus(const std::string &text);
    void ReportError(const std::string &text);
    void ReportStatus(const std::string &text);

    AudioRingBuffer ring_;
    std::unique_ptr<SseStreamClient> client_;
    std::unique_ptr<AudioDevice> device_;

    std::atomic<PlayerState> state_{PlayerState::Idle};
    std::atomic<bool> paused_{false};
    std::atomic<bool> streaming_{false};
    std::atomic<bool> clientStarted_{false};
    std::atomic<bool> initialized_{false};

    std::mutex initLock_;
    std::mutex lock_;  // Pause, Resume and the state changes of the render thread; never held while reporting
    SharedTextCallback status_;
    SharedTextCallback error_;

    std::thread renderThread_;
    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool renderStop_ = false;
};

}  // namespace speech
