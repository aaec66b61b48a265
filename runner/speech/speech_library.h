#pragma once
// The speech player's Qt Multimedia and Qt Network forms live in a library of their
// own (data/speech.so beside the program), loaded by the first read-aloud: the
// program starts without mapping either, nor the sound system's libraries.

#include "runner/speech/audio_device.h"
#include "runner/speech/sse_stream_client.h"

#include <QString>

namespace speech {

struct SpeechLibraryEntries {
    using AudioDeviceMaker = AudioDevice *(*)();
    using StreamClientMaker = SseStreamClient *(*)();
    AudioDeviceMaker createAudioDevice = nullptr;
    StreamClientMaker createStreamClient = nullptr;
};

inline constexpr char kSpeechAudioDeviceEntry[] = "mirelo_speech_create_audio_device";
inline constexpr char kSpeechStreamClientEntry[] = "mirelo_speech_create_stream_client";

// $MIRELO_SPEECH_LIBRARY, else data/speech.so beside the program.
QString SpeechLibraryPath();

}  // namespace speech
