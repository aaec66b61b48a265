#pragma once

namespace app {

// The speech state of one message.
enum class AudioPlaybackStatus { idle, loading, playing, paused, stopped, error };

}  // namespace app
