/*
 * Plays PCM through a WASAPI render client and keeps COM balanced on the threads that use it. Open
 * builds the chain from enumerator to endpoint, audio client and render client; the playback calls
 * then work on the last two, and Close drops them all. One lock guards the interfaces and the
 * per-thread COM counts, so calls may come from different threads. Without an open stream the
 * playback calls do nothing or return a failure value.
 */
#include "runner/win/wasapi_audio_device.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <objbase.h>

#include <cstring>

namespace runner {

namespace {

// Passed to Initialize as the requested buffer length; the size actually granted is read through
// BufferFrames.
constexpr REFERENCE_TIME kOneSecond = 10000000;  // in 100-nanosecond units

// Clearing the pointer makes a second release harmless and lets the null checks in the other
// methods stand for "not open".
template <typename T>
void SafeRelease(T *&object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

WAVEFORMATEX PcmFormat()
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = speech::AudioDevice::kSampleRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = speech::AudioDevice::kBytesPerFrame;
    // The byte rate has to match the other fields: 16000 frames of 2 bytes make 32000 bytes a
    // second.
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    format.cbSize = 0;
    return format;
}

}  // namespace

WasapiAudioDevice::~WasapiAudioDevice()
{
    Close();
    BalanceComOnThisThread();
}

bool WasapiAudioDevice::InitializeComOnThisThread()
{
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_FALSE, for a thread already initialised in this mode, counts as success too and needs its
    // own CoUninitialize.
    if (SUCCEEDED(hr)) {
        std::lock_guard guard(lock_);
        ++comInits_[GetCurrentThreadId()];
        return true;
    }
    // The UI thread is already a single-threaded apartment: that will do.
    return hr == RPC_E_CHANGED_MODE;
}

// Undoes only the calling thread's initialisations, since CoUninitialize acts on the thread that
// calls it. The entry is taken out under the lock and the COM calls follow outside it, so other
// threads are not held up by apartment teardown.
void WasapiAudioDevice::BalanceComOnThisThread()
{
    int count = 0;
    {
        std::lock_guard guard(lock_);
        const auto it = comInits_.find(GetCurrentThreadId());
        if (it == comInits_.end())
            return;
        count = it->second;
        comInits_.erase(it);
    }
    while (count-- > 0)
        CoUninitialize();
}

void WasapiAudioDevice::BeginThread()
{
    // If Open later runs on this thread it adds to the same count, and EndThread undoes both.
    InitializeComOnThisThread();
}

void WasapiAudioDevice::EndThread()
{
    BalanceComOnThisThread();
}

// Returns an empty string on success, or when the stream is already open, and otherwise the
// failure text. Each call that initialises COM adds to the thread's count, even if a later step
// fails, until Close or EndThread runs on that thread.
std::string WasapiAudioDevice::Open()
{
    if (!InitializeComOnThisThread())
        return "Failed to initialize COM";
    std::lock_guard guard(lock_);
    if (renderClient_)
        return {};
    const char *failure = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void **>(&enumerator_)))) {
        failure = "Failed to create device enumerator";
    } else if (FAILED(enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, &device_))) {
        failure = "Failed to get default audio device";
    } else if (FAILED(device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                        reinterpret_cast<void **>(&audioClient_)))) {
        failure = "Failed to activate audio client";
    } else {
        const WAVEFORMATEX format = PcmFormat();
        UINT32 bufferFrames = 0;
        if (FAILED(audioClient_->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kOneSecond, 0, &format, nullptr)))
            failure = "Failed to initialize audio client";
        else if (FAILED(audioClient_->GetBufferSize(&bufferFrames)))
            failure = "Failed to get buffer size";
        else if (FAILED(audioClient_->GetService(__uuidof(IAudioRenderClient),
                                                 reinterpret_cast<void **>(&renderClient_))))
            failure = "Failed to get render client";
    }
    if (failure) {
        // A step that fails midway leaves the earlier interfaces set, so they are released here
        // and a later Open starts from nothing.
        ReleaseInterfacesLocked();
        return failure;
    }
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    // Only objects made in the multithreaded apartment need this hold; for a single-threaded one
    // the type test skips it.
    if (SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && type == APTTYPE_MTA &&
        SUCCEEDED(CoIncrementMTAUsage(&cookie)))
        mtaUsage_ = cookie;
    return {};
}

void WasapiAudioDevice::ReleaseInterfacesLocked()
{
    SafeRelease(renderClient_);
    SafeRelease(audioClient_);
    SafeRelease(device_);
    SafeRelease(enumerator_);
    // The apartment may end with this call, so it comes after the last interface is released.
    if (mtaUsage_) {
        CoDecrementMTAUsage(static_cast<CO_MTA_USAGE_COOKIE>(mtaUsage_));
        mtaUsage_ = nullptr;
    }
}

void WasapiAudioDevice::Close()
{
    {
        std::lock_guard guard(lock_);
        ReleaseInterfacesLocked();
    }
    // Comes after the interfaces are gone, because COM must still be initialised while they are
    // released.
    BalanceComOnThisThread();
}

bool WasapiAudioDevice::Start()
{
    std::lock_guard guard(lock_);
    if (!audioClient_)
        return false;
    const HRESULT hr = audioClient_->Start();
    // A stream that is already running counts as started.
    return SUCCEEDED(hr) || hr == AUDCLNT_E_NOT_STOPPED;
}

void WasapiAudioDevice::Stop()
{
    std::lock_guard guard(lock_);
    if (audioClient_)
        audioClient_->Stop();
}

// Drops the frames still queued. WASAPI refuses a reset while the stream runs, so Stop has to come
// first; the result is not passed on.
void WasapiAudioDevice::Flush()
{
    std::lock_guard guard(lock_);
    if (audioClient_)
        audioClient_->Reset();
}

// No value means the count could not be read, which differs from 0, an empty queue.
std::optional<std::uint32_t> WasapiAudioDevice::QueuedFrames()
{
    std::lock_guard guard(lock_);
    UINT32 padding = 0;
    if (!audioClient_ || FAILED(audioClient_->GetCurrentPadding(&padding)))
        return std::nullopt;
    return padding;
}

std::uint32_t WasapiAudioDevice::BufferFrames()
{
    std::lock_guard guard(lock_);
    UINT32 frames = 0;
    if (!audioClient_ || FAILED(audioClient_->GetBufferSize(&frames)))
        return 0;
    return frames;
}

// Takes all the frames or none. GetBuffer fails if they exceed the free space, so the caller keeps
// them within BufferFrames minus QueuedFrames.
bool WasapiAudioDevice::Write(const std::uint8_t *pcm, std::uint32_t frames)
{
    std::lock_guard guard(lock_);
    BYTE *target = nullptr;
    if (!renderClient_ || FAILED(renderClient_->GetBuffer(frames, &target)))
        return false;
    std::memcpy(target, pcm, std::size_t(frames) * kBytesPerFrame);
    renderClient_->ReleaseBuffer(frames, 0);
    return true;
}

}  // namespace runner
