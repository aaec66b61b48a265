#pragma once
// The length of an audio file, read from its headers by libavformat without playing it.

#include <QString>

#include <optional>

namespace app {

// Milliseconds; nothing when the file is no audio this can read or tells no length.
// Blocking: call it off the UI thread.
std::optional<qint64> audioDurationMs(const QString &path);

}  // namespace app
