#include "runner/speech/speech_backends.h"

#include "runner/speech/qt_audio_device.h"
#include "runner/speech/qt_sse_stream_client.h"

namespace speech {

std::unique_ptr<AudioDevice> CreatePlatformAudioDevice() { return std::make_unique<QtAudioDevice>(); }

std::unique_ptr<SseStreamClient> CreatePlatformStreamClient() { return std::make_unique<QtSseStreamClient>(); }

}  // namespace speech
