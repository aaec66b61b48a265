#pragma once
#include "app/data/entity/chat_message.h"
#include "engine/messenger.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace app {

// Which stream a play request reads: one message's text, or the group's
// continuous voice stream. The index travels on the channel.
enum class TtsRequestType { single = 0, anchor = 1 };

// A channel call that the native side refused or does not know.
class AudioChannelException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads answers aloud through the runner's native speech player.
class AudioPlayService {
public:
    using StatusCallback = std::function<void(AudioPlaybackStatus)>;
    using ErrorCallback = std::function<void(const QString &)>;

    virtual ~AudioPlayService() = default;

    // Never fails: failures go to onError.
    virtual QCoro::Task<void> playTextToVoice(QString avatarCode, bool isLoggedIn, QString sessionId, QString text,
                                              TtsRequestType requestType = TtsRequestType::single,
                                              std::optional<QString> groupId = std::nullopt) = 0;
    // These three throw AudioChannelException when the native side fails them.
    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> resume() = 0;
    // Preparations a native side may ignore; never fail.
    virtual QCoro::Task<void> setAudioSessionActive(bool active) = 0;
    virtual QCoro::Task<void> configureBackgroundPlayback(bool enabled) = 0;

    // The state holder that sets these last receives every later report.
    virtual void setOnStatus(StatusCallback callback) = 0;
    virtual void setOnError(ErrorCallback callback) = 0;
};

class NativeAudioPlayerService : public AudioPlayService {
public:
    // The stored access token, or "" when there is none.
    using TokenReader = std::function<QCoro::Task<QString>()>;
    // The service's base URL followed by "/api/v2".
    using RestBase = std::function<QString()>;

    NativeAudioPlayerService(engine::MethodChannel channel, TokenReader readToken, RestBase restBase);
    ~NativeAudioPlayerService() override;

    QCoro::Task<void> playTextToVoice(QString avatarCode, bool isLoggedIn, QString sessionId, QString text,
                                      TtsRequestType requestType = TtsRequestType::single,
                                      std::optional<QString> groupId = std::nullopt) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> setAudioSessionActive(bool active) override;
    QCoro::Task<void> configureBackgroundPlayback(bool enabled) override;

    void setOnStatus(StatusCallback callback) override { onStatus_ = std::move(callback); }
    void setOnError(ErrorCallback callback) override { onError_ = std::move(callback); }

    // Installs the handler for the native side's reports.
    void installHandler();

private:
    void handleMethodCall(const engine::MethodCall &call, engine::MethodResult result);
    QCoro::Task<void> callOrThrow(QString method, QVariant arguments = {});

    engine::MethodChannel channel_;
    TokenReader readToken_;
    RestBase restBase_;
    StatusCallback onStatus_;
    ErrorCallback onError_;
    // Cleared on destruction; coroutines check it after each suspension.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class AudioPlayServiceFactory {
public:
    // A new service whose handler for the native side's reports is installed.
    static std::unique_ptr<AudioPlayService> create(engine::MethodChannel channel,
                                                    NativeAudioPlayerService::TokenReader readToken,
                                                    NativeAudioPlayerService::RestBase restBase);
};

}  // namespace app
