#include "app/core/services/media/media_library.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/record/recorder_backend.h"
#include "app/core/services/voice_player/mp3_player_backend.h"
#include "app/core/utils/background.h"
#include "app/core/utils/replaceable_maker.h"
#include "app/core/utils/side_library.h"

#include <QDebug>

namespace app {

namespace {

constexpr SideLibrary kMediaLibrary{"media.so", "MIRELO_MEDIA_LIBRARY", MIRELO_MEDIA_ENTRY};

QString noMicrophoneMessage() { return QStringLiteral("未找到可用的麦克风"); }
QString unplayableMessage() { return QStringLiteral("无法播放该音频"); }

// Stands in when the media library cannot be loaded: it fails as a machine without
// a microphone does.
class UnavailableRecorder : public RecorderBackend {
public:
    void startStream(const RecordSettings &) override { throw BusinessException(noMicrophoneMessage()); }
    QCoro::Task<> startFile(RecordSettings, QString) override
    {
        throw BusinessException(noMicrophoneMessage());
        // Never reached, but it makes this a coroutine: the exception is kept in the task and
        // rethrown to whoever awaits it, while startStream() throws straight from the call.
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    std::optional<RecordAmplitude> amplitude() override { return std::nullopt; }
    void dispose() override {}
};

// Opens, but plays nothing: every play fails as an unplayable file does.
class UnavailableMp3Player : public Mp3PlayerBackend {
public:
    QCoro::Task<> open() override { co_return; }
    void setProgressInterval(std::chrono::milliseconds) override {}
    QCoro::Task<> play(QUrl, std::function<void()>) override
    {
        throw BusinessException(unplayableMessage());
        co_return;
    }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    void close() override {}
};

}  // namespace

const MediaLibraryEntries *mediaLibrary()
{
    QString error;
    // The cast is unchecked: the exported function must have exactly this signature, or the call
    // below is undefined behaviour.
    const auto entry = reinterpret_cast<MireloMediaLibraryEntries>(resolveSideLibrary(kMediaLibrary, &error));
    if (!entry) {
        qWarning().noquote() << "Cannot load the media library:" << error;
        return nullptr;
    }
    return entry();
}

std::unique_ptr<RecorderBackend> RecorderBackend::create()
{
    return ReplaceableMaker<RecorderBackend>::make([]() -> std::unique_ptr<RecorderBackend> {
        if (const MediaLibraryEntries *media = mediaLibrary())
            return std::unique_ptr<RecorderBackend>(media->createRecorder());
        return std::make_unique<UnavailableRecorder>();
    });
}

void RecorderBackend::setMaker(Maker maker)
{
    ReplaceableMaker<RecorderBackend>::replace(std::move(maker));
}

std::unique_ptr<Mp3PlayerBackend> Mp3PlayerBackend::create()
{
    return ReplaceableMaker<Mp3PlayerBackend>::make([]() -> std::unique_ptr<Mp3PlayerBackend> {
        if (const MediaLibraryEntries *media = mediaLibrary())
            return std::unique_ptr<Mp3PlayerBackend>(media->createMp3Player());
        return std::make_unique<UnavailableMp3Player>();
    });
}

void Mp3PlayerBackend::setMaker(Maker maker)
{
    ReplaceableMaker<Mp3PlayerBackend>::replace(std::move(maker));
}

QCoro::Task<std::optional<std::chrono::milliseconds>> audioDuration(QString path)
{
    const MediaLibraryEntries *media = mediaLibrary();  // loaded on this thread
    if (!media)
        co_return std::nullopt;
    const auto read = media->audioDurationMs;
    // The lambda owns copies of the function pointer and path, so the worker never reads this
    // coroutine's frame.
    QFuture<std::optional<qint64>> reading = runInBackground([read, path] { return read(path); });
    const std::optional<qint64> ms = co_await reading;
    if (!ms)
        co_return std::nullopt;
    co_return std::chrono::milliseconds(*ms);
}

}  // namespace app
