#pragma once
#include "engine/messenger.h"

#include <QString>

namespace speech {

class StreamAudioPlayer;

inline const QString kSpeechChannelName = QStringLiteral("com.mirelo.audio/streamplayer");

// Turns one call of the app into one player command and answers it.
void HandleMethodCall(StreamAudioPlayer *player, const engine::MethodCall &call, engine::MethodResult result);

// Installs the handler and sends the player's reports back to the app as
// "onStatusChanged" (playing, paused, idle, error) and "onError" calls; the
// messenger queues them onto its thread.
void InstallSpeechChannel(StreamAudioPlayer *player, const engine::MethodChannel &channel);

}  // namespace speech
