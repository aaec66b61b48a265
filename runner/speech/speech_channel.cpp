/*
 * Joins the app's method channel to the speech player in both directions. An incoming call is
 * matched by name, its arguments are read by type, and the player's method runs before the reply
 * is sent. Outgoing status words and errors become calls on the same channel. The handler keeps a
 * bare player pointer, so it has to be removed before the player is deleted, as
 * HostWindow::ReleasePlayer does.
 */
#include "runner/speech/speech_channel.h"

#include "runner/speech/stream_audio_player.h"

#include <QVariantMap>

namespace speech {

namespace {

std::string StringArgument(const QVariantMap &arguments, const char *key)
{
    const QVariant value = arguments.value(QLatin1String(key));
    // The type test stops toString from converting: a number 5 gives an empty string, not "5",
    // just like a missing key.
    return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
}

// Only a 32-bit integer counts; the codec sends small numbers that way.
std::int32_t Int32Argument(const QVariantMap &arguments, const char *key)
{
    const QVariant value = arguments.value(QLatin1String(key));
    // A 1 sent as a 64-bit integer or a double reads as 0, the same as a missing key.
    return value.typeId() == QMetaType::Int ? value.toInt() : 0;
}

}  // namespace

void HandleMethodCall(StreamAudioPlayer *player, const engine::MethodCall &call, engine::MethodResult result)
{
    const QString &method = call.method;
    if (method == QLatin1String("initialize")) {
        player->Initialize();
    } else if (method == QLatin1String("playTextToVoice")) {
        if (call.arguments.typeId() == QMetaType::QVariantMap) {
            const QVariantMap arguments = call.arguments.toMap();
            player->PlayTextToVoice(StringArgument(arguments, "text"), StringArgument(arguments, "url"),
                                    StringArgument(arguments, "token"), StringArgument(arguments, "sessionId"),
                                    Int32Argument(arguments, "requestType"), StringArgument(arguments, "groupId"));
        }
    } else if (method == QLatin1String("pause")) {
        player->Pause();
    } else if (method == QLatin1String("resume")) {
        player->Resume();
    } else if (method == QLatin1String("stop")) {
        player->Stop();
    } else if (method == QLatin1String("release")) {
        player->Release();
    } else {
        result.notImplemented();
        return;
    }
    // Success means the method name was known, not that speech is playing; errors the player
    // reports go out separately as "onError".
    result.success();
}

void InstallSpeechChannel(StreamAudioPlayer *player, const engine::MethodChannel &channel)
{
    channel.setMethodCallHandler(
        [player](const engine::MethodCall &call, engine::MethodResult result) {
            HandleMethodCall(player, call, std::move(result));
        });
    // The stream's own "connected" and "disconnected" mean nothing to the app.
    player->SetStatusCallback([channel](const std::string &word) {
        if (word == "playing" || word == "paused" || word == "idle")
            channel.invokeMethod(QStringLiteral("onStatusChanged"), QString::fromStdString(word));
    });
    player->SetErrorCallback([channel](const std::string &text) {
        // The text goes before the status, so the app has the reason when it learns of the error.
        channel.invokeMethod(QStringLiteral("onError"), QString::fromStdString(text));
        channel.invokeMethod(QStringLiteral("onStatusChanged"), QStringLiteral("error"));
    });
}

}  // namespace speech
