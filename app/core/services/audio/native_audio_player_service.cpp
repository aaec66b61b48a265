/*
 * Drives a speech player at the other end of a method channel: requests go out as channel calls,
 * and progress comes back as calls that a handler turns into status and error callbacks. Starting
 * speech takes two calls in order, initialize and then playTextToVoice, with the access token read
 * between them. Failures on that path go to the error callback, while stop, pause and resume throw
 * them. A shared flag, cleared by the destructor, tells a suspended playTextToVoice that its
 * object is gone.
 */
#include "app/core/services/audio/native_audio_player_service.h"

#include <QVariantMap>

namespace app {

namespace {

// Falls back to the error code when the message is empty, so the exception built from this text
// still says something about the failure.
QString FailureText(const engine::MethodResponse &response)
{
    if (response.kind == engine::MethodResponse::Kind::NotImplemented)
        return QStringLiteral("not implemented");
    return response.errorMessage.isEmpty() ? response.errorCode : response.errorMessage;
}

// Texts are made outside the coroutines: g++ 12 rejects string literals bound
// to array references inside a coroutine frame.
QString Text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

QVariantMap Flag(const char *key, bool value)
{
    return {{Text(key), value}};
}

QVariantMap InitializeArguments()
{
    return {{QStringLiteral("sampleRate"), 16000}, {QStringLiteral("channelCount"), 1}};
}

// An anchor request is decided first: it ignores the login state and leaves the avatar code out of
// the path. With base "B" and avatar "a1", a logged-in single request gives
// "B/a1/ai/chat/text-to-voice" and a guest one "B/a1/ai/chat/guest/text-to-voice".
QString TextToVoiceUrl(const QString &restBase, TtsRequestType requestType, bool isLoggedIn, const QString &avatarCode)
{
    if (requestType == TtsRequestType::anchor)
        return restBase + QStringLiteral("/zego/group-chat/group/voice-stream");
    if (isLoggedIn)
        return restBase + u'/' + avatarCode + QStringLiteral("/ai/chat/text-to-voice");
    return restBase + u'/' + avatarCode + QStringLiteral("/ai/chat/guest/text-to-voice");
}

QVariantMap PlayArguments(const QString &avatarCode, const QString &text, const QString &sessionId, const QString &url,
                          const QString &token, TtsRequestType requestType, const std::optional<QString> &groupId)
{
    // An absent groupId is sent as a null value rather than left out, so the native side finds the
    // same seven keys in each request.
    return {
        {QStringLiteral("avatarCode"), avatarCode},
        {QStringLiteral("text"), text},
        {QStringLiteral("sessionId"), sessionId},
        {QStringLiteral("url"), url},
        {QStringLiteral("token"), token},
        {QStringLiteral("requestType"), int(requestType)},
        {QStringLiteral("groupId"), groupId ? QVariant(*groupId) : QVariant()},
    };
}

QString PlayFailureText(const std::exception &failure)
{
    return QStringLiteral("播放失败: ") + QString::fromUtf8(failure.what());
}

}  // namespace

NativeAudioPlayerService::NativeAudioPlayerService(engine::MethodChannel channel, TokenReader readToken,
                                                   RestBase restBase)
    : channel_(std::move(channel)), readToken_(std::move(readToken)), restBase_(std::move(restBase))
{
}

NativeAudioPlayerService::~NativeAudioPlayerService()
{
    *alive_ = false;
    // The handler captures this, so it is replaced by an empty one before the members go away.
    channel_.setMethodCallHandler({});
}

void NativeAudioPlayerService::installHandler()
{
    channel_.setMethodCallHandler([this](const engine::MethodCall &call, engine::MethodResult result) {
        handleMethodCall(call, std::move(result));
    });
}

void NativeAudioPlayerService::handleMethodCall(const engine::MethodCall &call, engine::MethodResult result)
{
    // Answered before any check, so the sender gets a success even for an unknown method or an
    // argument that is ignored.
    result.success();
    // A report whose argument is not a text changes nothing.
    if (call.arguments.typeId() != QMetaType::QString)
        return;
    const QString argument = call.arguments.toString();
    if (call.method == QLatin1String("onStatusChanged")) {
        static const std::pair<const char *, AudioPlaybackStatus> words[] = {
            {"loading", AudioPlaybackStatus::loading}, {"playing", AudioPlaybackStatus::playing},
            {"paused", AudioPlaybackStatus::paused},   {"idle", AudioPlaybackStatus::idle},
            {"error", AudioPlaybackStatus::error},
        };
        // A word that is not in the table, "stopped" for one, reaches no callback and leaves the
        // last reported status standing.
        for (const auto &[word, status] : words) {
            if (argument == QLatin1String(word)) {
                if (onStatus_)
                    onStatus_(status);
                return;
            }
        }
    } else if (call.method == QLatin1String("onError")) {
        if (onError_)
            onError_(argument);
    }
}

// Turns an unsuccessful response into an exception. The parameters are taken by value because the
// coroutine frame must own them across the suspension.
QCoro::Task<void> NativeAudioPlayerService::callOrThrow(QString method, QVariant arguments)
{
    const engine::MethodResponse response = co_await channel_.call(method, std::move(arguments));
    if (!response.isSuccess())
        throw AudioChannelException(FailureText(response).toStdString());
}

QCoro::Task<void> NativeAudioPlayerService::playTextToVoice(QString avatarCode, bool isLoggedIn, QString sessionId,
                                                            QString text, TtsRequestType requestType,
                                                            std::optional<QString> groupId)
{
    // This copy lives in the coroutine frame, so the flag can still be read after the service is
    // destroyed, when alive_ itself is gone.
    const std::shared_ptr<bool> alive = alive_;
    try {
        co_await callOrThrow(Text("initialize"), InitializeArguments());
        // No member may be touched after a suspension until this check has passed; readToken_ and
        // restBase_ are both used further down.
        if (!*alive)
            co_return;
        QString token;
        // Without a reader the request still goes out, with an empty token.
        if (readToken_)
            token = co_await readToken_();
        if (!*alive)
            co_return;
        const QString url = TextToVoiceUrl(restBase_(), requestType, isLoggedIn, avatarCode);
        co_await callOrThrow(Text("playTextToVoice"),
                             PlayArguments(avatarCode, text, sessionId, url, token, requestType, groupId));
    } catch (const std::exception &failure) {
        // Failures of both channel calls and of the token read end here. Once the service is
        // destroyed the callback is gone too, so the failure is dropped.
        if (*alive && onError_)
            onError_(PlayFailureText(failure));
    }
}

QCoro::Task<void> NativeAudioPlayerService::stop() { co_await callOrThrow(Text("stop")); }

QCoro::Task<void> NativeAudioPlayerService::pause() { co_await callOrThrow(Text("pause")); }

QCoro::Task<void> NativeAudioPlayerService::resume() { co_await callOrThrow(Text("resume")); }

QCoro::Task<void> NativeAudioPlayerService::setAudioSessionActive(bool active)
{
    // The response is not looked at, unlike in callOrThrow, so a native side that does not
    // implement this call causes no exception.
    co_await channel_.call(Text("setAudioSessionActive"), Flag("active", active));
}

QCoro::Task<void> NativeAudioPlayerService::configureBackgroundPlayback(bool enabled)
{
    co_await channel_.call(Text("configureBackgroundPlayback"),
                           Flag("enabled", enabled));
}

std::unique_ptr<AudioPlayService> AudioPlayServiceFactory::create(engine::MethodChannel channel,
                                                                  NativeAudioPlayerService::TokenReader readToken,
                                                                  NativeAudioPlayerService::RestBase restBase)
{
    auto service =
        std::make_unique<NativeAudioPlayerService>(std::move(channel), std::move(readToken), std::move(restBase));
    // Installed only now that the service sits at its final heap address, which the handler
    // captures.
    service->installHandler();
    return service;
}

}  // namespace app
