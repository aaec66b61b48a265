#pragma once
// The speech recognition endpoint: it answers the PCM it hears with scripted
// partial and final texts and drops the connection after a long talk.

#include "fake_service.h"

namespace fakeservice::samples {

inline constexpr qint64 kVoiceBytesPerSecond = 16000 * 2;  // 16 kHz, 16-bit, mono

struct VoiceScriptStep {
    qint64 afterBytes;  // once this much PCM has arrived
    QString type;       // "partial", "final" or "error"
    QString text;
};

// Partial 你好, final 你好, partial 世界, final 世界, 0.2 s of audio apart.
QList<VoiceScriptStep> voiceScript();
// Goes through `script` once per connection; after `dropAfterBytes` of PCM the
// connection is closed as going away (0: never).
WebSocketHandler recognitionEndpoint(QList<VoiceScriptStep> script, qint64 dropAfterBytes = 0);

QString voicePath();  // "/api/v2/voice/text"

}  // namespace fakeservice::samples
