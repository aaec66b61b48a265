/*
 * Provides cancellable wake-ups on a real or manually moved clock, and a countdown built on them.
 * A Run owns the handle of its next wake-up, while the callback refers back to the Run only
 * weakly, so dropping the Run ends the chain. Each wake-up recomputes the seconds left, schedules
 * the next if needed, then calls the tick.
 */
#include "app/core/utils/countdown.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace app {

namespace {

class SystemMonotonicClock : public MonotonicClock {
public:
    SystemMonotonicClock() { m_timer.start(); }

    qint64 elapsedMs() const override { return m_timer.elapsed(); }

    Wakeup callAt(qint64 atMs, std::function<void()> callback) override
    {
        // Cleared when the handle goes, so the callback cannot run in the time before the timer
        // object is deleted.
        auto alive = std::make_shared<bool>(true);
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [alive, callback = std::move(callback)] {
            if (*alive)
                callback();
        });
        timer->start(int(std::clamp<qint64>(atMs - elapsedMs(), 0, 24 * 3600 * 1000)));
        // The handle may go inside its own callback: the timer leaves later.
        return Wakeup(alive.get(), [alive, timer](void *) {
            *alive = false;
            timer->stop();
            timer->deleteLater();
        });
    }

private:
    QElapsedTimer m_timer;
};

}  // namespace

std::shared_ptr<MonotonicClock> MonotonicClock::system()
{
    static const auto clock = std::make_shared<SystemMonotonicClock>();
    return clock;
}

MonotonicClock::Wakeup ManualMonotonicClock::callAt(qint64 atMs, std::function<void()> callback)
{
    auto handle = std::make_shared<int>(0);
    // The sequence number keeps wake-ups due at the same time in the order they were requested.
    m_pending.emplace(std::make_pair(atMs, m_sequence++), Entry{handle, std::move(callback)});
    return handle;
}

void ManualMonotonicClock::advance(qint64 ms)
{
    const qint64 target = m_now + ms;
    while (!m_pending.empty() && m_pending.begin()->first.first <= target) {
        // Taken out of the queue before it runs, because the callback may add wake-ups; those due
        // by `target` run in this same loop.
        auto node = m_pending.extract(m_pending.begin());
        m_now = std::max(m_now, node.key().first);
        if (!node.mapped().alive.expired())
            node.mapped().callback();
    }
    m_now = target;
}

void ManualMonotonicClock::stall(qint64 ms)
{
    // Moving the time first makes callbacks see the late time. On a fresh 5-second countdown,
    // stall(3000) gives one tick of 2, while advance(3000) gives 4, 3 and 2.
    m_now += ms;
    advance(0);
}

struct Countdown::Run {
    std::shared_ptr<MonotonicClock> clock;
    qint64 startMs = 0;
    int seconds = 0;
    Tick tick;
    MonotonicClock::Wakeup wakeup;
};

Countdown::Countdown(std::shared_ptr<MonotonicClock> clock) : m_clock(std::move(clock)) {}

void Countdown::start(int seconds, Tick tick)
{
    auto run = std::make_shared<Run>();
    run->clock = m_clock;
    run->startMs = m_clock->elapsedMs();
    run->seconds = std::max(seconds, 0);
    run->tick = std::move(tick);
    m_run = run;
    const Tick first = run->tick;
    if (run->seconds == 0) {
        m_run.reset();
        first(0);
        return;
    }
    // Scheduled before the first tick, so a cancel or restart inside the tick drops this wake-up
    // as well.
    schedule(run);
    first(run->seconds);
}

bool Countdown::isRunning() const
{
    // A finished run stays in m_run without a wake-up, so both are checked.
    return m_run && m_run->wakeup;
}

void Countdown::cancel()
{
    m_run.reset();
}

void Countdown::schedule(const std::shared_ptr<Run> &run)
{
    const qint64 passed = (run->clock->elapsedMs() - run->startMs) / 1000;
    // Aims at whole seconds from the start, so lateness does not add up: started at 5000 and now
    // at 7300, `passed` is 2 and the next wake-up is at 8000.
    const qint64 next = run->startMs + (passed + 1) * 1000;
    // A strong pointer would make the run and its wake-up keep each other alive, and cancel()
    // would not stop the ticks.
    std::weak_ptr<Run> weak = run;
    run->wakeup = run->clock->callAt(next, [weak] {
        const std::shared_ptr<Run> run = weak.lock();
        if (!run)
            return;
        const qint64 passed = (run->clock->elapsedMs() - run->startMs) / 1000;
        const int left = int(std::max<qint64>(run->seconds - passed, 0));
        const Tick tick = run->tick;
        if (left > 0)
            schedule(run);
        else
            run->wakeup.reset();
        tick(left);
    });
}

}  // namespace app
