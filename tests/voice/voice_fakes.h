/*
 * Replaces the platform's recorder and player for the voice tests. A `FakeMaker` registers itself
 * with the backend class, and whenever that class calls its maker, the code under test gets a
 * fake. The fakes write down the calls they receive and answer or throw as their optional fields
 * say. A test reads them through the maker's `last` and plays the platform's part with `send`,
 * `report` and `onFinished`. The maker must be alive before the backend is made, and `prepare`
 * must be set by then if the first call is to fail.
 */
#pragma once
// Fakes of the platform recorder and player, counted as they are made.

#include "app/core/network/app_exception.h"
#include "app/core/services/record/recorder_backend.h"
#include "app/core/services/voice_player/mp3_player_backend.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace voicetest {

// What a recorder writes: MPEG-4 boxes, a type box and `audioBytes` of audio
// data (none: headers only, as a capture that heard nothing leaves).
inline QByteArray m4aFile(int audioBytes)
{
    // The length field counts the whole box: 4 bytes of length, 8 of text and 4 zeros make 16, or
    // 0x10.
    QByteArray file = QByteArray::fromHex("00000010") + "ftypM4A " + QByteArray(4, '\0');
    if (audioBytes > 0) {
        // The size includes its own 8-byte header and goes out highest byte first: 4096 audio
        // bytes give 4104, written as 00 00 10 08.
        const quint32 size = quint32(audioBytes + 8);
        file += char(size >> 24);
        file += char(size >> 16);
        file += char(size >> 8);
        file += char(size);
        file += "mdat" + QByteArray(audioBytes, 'a');
    }
    return file;
}

class FakeRecorder : public app::RecorderBackend {
public:
    QList<app::RecordSettings> streams;
    QList<std::pair<app::RecordSettings, QString>> files;
    int stops = 0;
    int disposals = 0;
    std::optional<QString> stopAnswer;           // what stop() returns
    std::optional<QString> stopFailure;          // stop() throws this
    std::optional<QString> startFileFailure;     // startFile() throws this
    std::optional<QString> startStreamFailure;   // startStream() throws this (no microphone)
    std::optional<app::RecordAmplitude> level = app::RecordAmplitude{0.25, 1.0};

    void startStream(const app::RecordSettings &settings) override
    {
        if (startStreamFailure)
            throw app::BusinessException(*startStreamFailure);
        streams.append(settings);
    }
    QCoro::Task<> startFile(app::RecordSettings settings, QString path) override
    {
        // This is a coroutine, so the exception is kept in the task and reaches whoever awaits it;
        // `startStream` throws straight at its caller. In both, a refused start leaves no entry in
        // the lists.
        if (startFileFailure)
            throw app::BusinessException(*startFileFailure);
        files.append({settings, path});
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        // Counted before the failure check, so a stop that throws counts too.
        ++stops;
        if (stopFailure)
            throw app::BusinessException(*stopFailure);
        co_return stopAnswer;
    }
    std::optional<app::RecordAmplitude> amplitude() override { return level; }
    void dispose() override { ++disposals; }

    void send(const QByteArray &pcm) { Q_EMIT chunk(pcm); }
};

class FakePlayer : public app::Mp3PlayerBackend {
public:
    std::optional<QString> openFailure;
    std::optional<QString> playFailure;
    QStringList calls;  // "open", "play <url>", "pause", "resume", "stop", "close"
    std::function<void()> onFinished;
    std::chrono::milliseconds interval{0};

    QCoro::Task<> open() override
    {
        calls << QStringLiteral("open");
        if (openFailure)
            throw app::BusinessException(*openFailure);
        co_return;
    }
    void setProgressInterval(std::chrono::milliseconds value) override { interval = value; }
    QCoro::Task<> play(QUrl url, std::function<void()> finished) override
    {
        calls << QStringLiteral("play ") + url.toString();
        // A refused play is already in `calls`, but `onFinished` still holds the callback of the
        // last play that succeeded.
        if (playFailure)
            throw app::BusinessException(*playFailure);
        onFinished = std::move(finished);
        co_return;
    }
    QCoro::Task<> pause() override
    {
        calls << QStringLiteral("pause");
        co_return;
    }
    QCoro::Task<> resume() override
    {
        calls << QStringLiteral("resume");
        co_return;
    }
    QCoro::Task<> stop() override
    {
        calls << QStringLiteral("stop");
        co_return;
    }
    void close() override { calls << QStringLiteral("close"); }

    void report(int positionMs, int durationMs)
    {
        Q_EMIT progress(std::chrono::milliseconds(positionMs), std::chrono::milliseconds(durationMs));
    }
};

// Installs itself as the maker of `Backend`s while it lives; keeps the last one made.
template <typename Backend, typename Fake>
struct FakeMaker {
    int made = 0;
    QPointer<Fake> last;
    std::function<void(Fake &)> prepare;

    FakeMaker()
    {
        // The registered function holds `this`, so the maker must stay where it was built, and the
        // destructor has to unregister it.
        Backend::setMaker([this] {
            auto fake = std::make_unique<Fake>();
            if (prepare)
                prepare(*fake);
            ++made;
            // The caller gets ownership; `last` only watches and turns null once the fake is
            // destroyed.
            last = fake.get();
            return fake;
        });
    }
    ~FakeMaker() { Backend::setMaker({}); }
};

using RecorderMaker = FakeMaker<app::RecorderBackend, FakeRecorder>;
using PlayerMaker = FakeMaker<app::Mp3PlayerBackend, FakePlayer>;

}  // namespace voicetest
