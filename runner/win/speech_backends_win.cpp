/*
 * Binds the speech player's device and stream client factories to WASAPI and WinHTTP; the caller
 * owns each new object.
 */
#include "runner/speech/speech_backends.h"

#include "runner/win/wasapi_audio_device.h"
#include "runner/win/winhttp_sse_stream_client.h"

namespace speech {

std::unique_ptr<AudioDevice> CreatePlatformAudioDevice() { return std::make_unique<runner::WasapiAudioDevice>(); }

std::unique_ptr<SseStreamClient> CreatePlatformStreamClient()
{
    return std::make_unique<runner::WinHttpSseStreamClient>();
}

}  // namespace speech
