// The entries of data/speech.so: the speech player's Qt forms, made on request.
#include "runner/speech/speech_library.h"
#include "runner/speech_qt/qt_audio_device.h"
#include "runner/speech_qt/qt_sse_stream_client.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT speech::AudioDevice *mirelo_speech_create_audio_device()
{
    return new speech::QtAudioDevice;
}

extern "C" Q_DECL_EXPORT speech::SseStreamClient *mirelo_speech_create_stream_client()
{
    return new speech::QtSseStreamClient;
}
