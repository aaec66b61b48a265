#pragma once
// A restartable one-shot timer for trailing debounces: each start() replaces the pending
// call, so of a burst only the last one runs, `interval` after it. Holders take a maker,
// so tests can fire the timers by hand.
#include <chrono>
#include <functional>
#include <memory>

namespace app {

class DebounceTimer {
public:
    virtual ~DebounceTimer() = default;
    virtual void start(std::chrono::milliseconds interval, std::function<void()> onFire) = 0;
    virtual void stop() = 0;
};

using DebounceTimerMaker = std::function<std::unique_ptr<DebounceTimer>()>;

// The event loop's timer.
std::unique_ptr<DebounceTimer> makeEventLoopDebounceTimer();

}  // namespace app
