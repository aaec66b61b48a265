#pragma once
// Second-by-second countdowns (the SMS resend waits) on a monotonic clock.
//
// The seconds left are read from the clock at each wake-up rather than counted
// down per tick, so a busy event loop or a changed wall clock never stretches
// the wait. Tests hand in a ManualMonotonicClock and advance it.
#include <QtCore/qglobal.h>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace app {

class MonotonicClock {
public:
    // Dropping the handle cancels the wake-up.
    using Wakeup = std::shared_ptr<void>;

    virtual ~MonotonicClock() = default;
    virtual qint64 elapsedMs() const = 0;
    // Calls `callback` on the event loop once `elapsedMs()` has reached `atMs`.
    virtual Wakeup callAt(qint64 atMs, std::function<void()> callback) = 0;

    // The steady clock of the process, waking through the event loop.
    static std::shared_ptr<MonotonicClock> system();
};

// Time moves only when a test says so; due wake-ups run inside `advance`, in time order.
class ManualMonotonicClock : public MonotonicClock {
public:
    qint64 elapsedMs() const override { return m_now; }
    Wakeup callAt(qint64 atMs, std::function<void()> callback) override;
    void advance(qint64 ms);
    // Time passes while the loop is busy: what fell due runs afterwards, late.
    void stall(qint64 ms);

private:
    struct Entry {
        std::weak_ptr<void> alive;
        std::function<void()> callback;
    };
    qint64 m_now = 0;
    quint64 m_sequence = 0;
    std::multimap<std::pair<qint64, quint64>, Entry> m_pending;
};

// `co_await ClockWait(clock, ms)` resumes once the clock has moved on by `ms`.
class ClockWait {
public:
    ClockWait(std::shared_ptr<MonotonicClock> clock, qint64 ms) : m_clock(std::move(clock)), m_ms(ms) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_wakeup = m_clock->callAt(m_clock->elapsedMs() + m_ms, [handle] { handle.resume(); });
    }
    void await_resume() { m_wakeup.reset(); }

private:
    std::shared_ptr<MonotonicClock> m_clock;
    qint64 m_ms;
    MonotonicClock::Wakeup m_wakeup;
};

class Countdown {
public:
    using Tick = std::function<void(int secondsLeft)>;

    explicit Countdown(std::shared_ptr<MonotonicClock> clock);

    // (Re)starts: `tick(seconds)` at once, then the seconds left at each whole
    // second, the last call with 0. A tick may cancel, restart or delete its countdown.
    void start(int seconds, Tick tick);
    void cancel();
    bool isRunning() const;

private:
    struct Run;
    static void schedule(const std::shared_ptr<Run> &run);

    std::shared_ptr<MonotonicClock> m_clock;
    std::shared_ptr<Run> m_run;
};

}  // namespace app
