#pragma once
// The speech player's device and stream client for the platform the runner is
// built for: WASAPI and WinHTTP on Windows (runner/win/), the Qt forms elsewhere.

#include "runner/speech/audio_device.h"
#include "runner/speech/sse_stream_client.h"

#include <memory>

namespace speech {

std::unique_ptr<AudioDevice> CreatePlatformAudioDevice();
std::unique_ptr<SseStreamClient> CreatePlatformStreamClient();

}  // namespace speech
