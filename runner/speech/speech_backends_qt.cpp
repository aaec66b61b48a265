/*
 * Gives the player an audio device and a stream client that load no library until they are needed.
 * Each is a thin wrapper: the first Open or the first request loads the speech library, makes the
 * real object through an entry point and from then on passes calls to it. Both go through
 * LoadSpeechLibrary, which shares one cached pair of entry points. After a failed load the wrapper
 * stays empty, so the next attempt tries again.
 */
#include "runner/speech/speech_backends.h"

#include "runner/speech/speech_library.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibrary>

#include <atomic>
#include <mutex>

namespace speech {

namespace {

// On failure both entries are null and failure holds the loader's text, so callers test the maker
// they need.
struct LoadedEntries {
    SpeechLibraryEntries entries;
    std::string failure;
};

// The library stays loaded for the rest of the run: objects it made may still be
// alive. A failed load is tried again by the next caller.
LoadedEntries LoadSpeechLibrary()
{
    static std::mutex lock;
    static SpeechLibraryEntries loaded;
    std::lock_guard guard(lock);
    if (loaded.createAudioDevice && loaded.createStreamClient)
        return {loaded, {}};
    // QLibrary's destructor does not unload, so this local object can go while the library's code
    // stays in place.
    QLibrary library(SpeechLibraryPath());
    if (!library.load())
        return {{}, library.errorString().toStdString()};
    SpeechLibraryEntries found{
        reinterpret_cast<SpeechLibraryEntries::AudioDeviceMaker>(library.resolve(kSpeechAudioDeviceEntry)),
        reinterpret_cast<SpeechLibraryEntries::StreamClientMaker>(library.resolve(kSpeechStreamClientEntry))};
    if (!found.createAudioDevice || !found.createStreamClient)
        return {{}, library.errorString().toStdString()};
    // Stored only once both entries are found, so the cache never holds half a pair.
    loaded = found;
    return {loaded, {}};
}

// The Qt Multimedia device, made by the speech library on the first Open.
class LazyAudioDevice : public AudioDevice {
public:
    std::string Open() override
    {
        {
            // Two threads may reach the first Open together; the lock lets only one of them make
            // the device. It is released before the real Open runs, so a slow open does not hold
            // it.
            std::lock_guard guard(lock_);
            if (!device_) {
                const LoadedEntries library = LoadSpeechLibrary();
                if (!library.entries.createAudioDevice) {
                    qWarning().noquote() << "Cannot load the speech library:" << QString::fromStdString(library.failure);
                    return "Failed to load audio library";
                }
                owned_.reset(library.entries.createAudioDevice());
                // Published last, so the other methods can read the pointer without the lock. It
                // is never changed again, and stays good for as long as this wrapper lives.
                device_ = owned_.get();
            }
        }
        return device_.load()->Open();
    }
    void Close() override
    {
        // Before the first successful load there is nothing to close. The other calls follow the
        // same pattern, doing nothing or reporting failure, so stopping or releasing an unused
        // player does not load the library.
        if (AudioDevice *device = device_)
            device->Close();
    }
    bool Start() override
    {
        AudioDevice *device = device_;
        return device && device->Start();
    }
    void Stop() override
    {
        if (AudioDevice *device = device_)
            device->Stop();
    }
    void Flush() override
    {
        if (AudioDevice *device = device_)
            device->Flush();
    }
    std::optional<std::uint32_t> QueuedFrames() override
    {
        AudioDevice *device = device_;
        // Nothing means "cannot tell", which differs from 0, an empty queue.
        return device ? device->QueuedFrames() : std::nullopt;
    }
    std::uint32_t BufferFrames() override
    {
        AudioDevice *device = device_;
        return device ? device->BufferFrames() : 0;
    }
    bool Write(const std::uint8_t *pcm, std::uint32_t frames) override
    {
        AudioDevice *device = device_;
        return device && device->Write(pcm, frames);
    }
    void BeginThread() override
    {
        // Passed on only if the device exists by now: a render thread started before the first
        // Open would miss its set-up.
        if (AudioDevice *device = device_)
            device->BeginThread();
    }
    void EndThread() override
    {
        if (AudioDevice *device = device_)
            device->EndThread();
    }

private:
    std::mutex lock_;
    std::unique_ptr<AudioDevice> owned_;
    std::atomic<AudioDevice *> device_{nullptr};
};

// The Qt Network client, made by the speech library on the first request; its
// reports are handed on as this client's own.
class LazyStreamClient : public SseStreamClient {
public:
    // Stops the inner client while this object is still whole, since its callbacks point here. The
    // base destructor would be too late, as a virtual call there no longer reaches this class.
    ~LazyStreamClient() override { StopDownload(); }

protected:
    bool StartDownload(const StreamRequest &request) override
    {
        // Made and wired once; later requests reuse the same inner client and callbacks.
        if (!client_) {
            const LoadedEntries library = LoadSpeechLibrary();
            if (!library.entries.createStreamClient) {
                qWarning().noquote() << "Cannot load the speech library:" << QString::fromStdString(library.failure);
                return false;
            }
            client_.reset(library.entries.createStreamClient());
            client_->SetDataCallback([this](const std::string &payload) { ReportData(payload); });
            client_->SetErrorCallback([this](const std::string &text) { ReportError(text); });
            client_->SetStatusCallback([this](const std::string &text) {
                // The inner client's flag changes just before its report; this one follows it.
                connected_ = client_->connected();
                ReportStatus(text);
            });
        }
        // A request with a body sends the text to be read; one without it names a group instead,
        // so only one of text and groupId is passed on.
        return request.hasBody
            ? client_->StartTextRequest(request.url, request.token, request.text, request.sessionId)
            : client_->StartGroupRequest(request.url, request.token, request.sessionId, request.groupId);
    }
    void StopDownload() override
    {
        if (client_)
            client_->StopStream();
    }

private:
    std::unique_ptr<SseStreamClient> client_;
};

}  // namespace

QString SpeechLibraryPath()
{
    // A variable that is set but empty counts as unset. The fallback path needs the
    // QCoreApplication object to exist already.
    const QByteArray fromEnvironment = qgetenv("MIRELO_SPEECH_LIBRARY");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/speech.so");
}

std::unique_ptr<AudioDevice> CreatePlatformAudioDevice() { return std::make_unique<LazyAudioDevice>(); }

std::unique_ptr<SseStreamClient> CreatePlatformStreamClient() { return std::make_unique<LazyStreamClient>(); }

}  // namespace speech
