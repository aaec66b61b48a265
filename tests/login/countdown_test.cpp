/*
 * Checks a countdown against a clock moved by hand, then once against the system clock. Advancing
 * the manual clock runs the due ticks inside the call, so the recorded list can be compared at
 * once. The remaining seconds follow the time elapsed, not the number of wake-ups, and a callback
 * may restart, cancel or destroy its own countdown.
 */
#include "app/core/utils/countdown.h"
#include "tests/login/login_tests.h"

#include <QList>
#include <QTest>

#include <utility>

using namespace app;

void CountdownTest::ticksFollowTheClock()
{
    auto clock = std::make_shared<ManualMonotonicClock>();
    Countdown countdown(clock);
    QList<int> ticks;
    countdown.start(60, [&](int left) { ticks.append(left); });
    QCOMPARE(ticks, QList<int>{60});
    QVERIFY(countdown.isRunning());

    clock->advance(999);
    QCOMPARE(ticks, QList<int>{60});
    clock->advance(1);
    QCOMPARE(ticks.last(), 59);

    // A stalled loop wakes once and reads the time, it does not lag behind.
    ticks.clear();
    // One second has passed so far; the stall makes it 11.5 s, so 11 whole seconds are gone and
    // the single tick reads 60 - 11 = 49. Half a second more completes the twelfth and gives 48.
    clock->stall(10'500);
    QCOMPARE(ticks, QList<int>{49});
    clock->advance(500);
    QCOMPARE(ticks, (QList<int>{49, 48}));
    clock->advance(47'000);
    QCOMPARE(ticks.last(), 1);
    QVERIFY(countdown.isRunning());
    clock->advance(1000);
    QCOMPARE(ticks.last(), 0);
    QVERIFY(!countdown.isRunning());
    const qsizetype count = ticks.size();
    clock->advance(5000);
    QCOMPARE(ticks.size(), count);  // nothing after 0
}

void CountdownTest::tickMayRestartCancelOrDelete()
{
    auto clock = std::make_shared<ManualMonotonicClock>();
    QList<int> ticks;

    // Restart from inside a tick: the old run ends, the new one counts from its own start.
    Countdown restarted(clock);
    bool again = false;
    std::function<void(int)> tick = [&](int left) {
        ticks.append(left);
        // std::exchange returns the old flag, so just the first 2 restarts; the second run passes
        // 2 as well and must go on to 0.
        if (left == 2 && !std::exchange(again, true))
            restarted.start(3, tick);
    };
    restarted.start(3, tick);
    clock->advance(1000);
    QCOMPARE(ticks, (QList<int>{3, 2, 3}));
    clock->advance(3000);
    QCOMPARE(ticks, (QList<int>{3, 2, 3, 2, 1, 0}));

    // Cancel from inside a tick.
    ticks.clear();
    Countdown cancelled(clock);
    cancelled.start(5, [&](int left) {
        ticks.append(left);
        if (left == 4)
            cancelled.cancel();
    });
    clock->advance(10'000);
    QCOMPARE(ticks, (QList<int>{5, 4}));
    QVERIFY(!cancelled.isRunning());

    // Delete from inside a tick.
    ticks.clear();
    auto owned = std::make_unique<Countdown>(clock);
    // `owned` is captured by reference: the reset destroys the countdown while its callback is
    // still on the stack, so the ticking code must not touch the object afterwards.
    owned->start(5, [&](int left) {
        ticks.append(left);
        if (left == 3)
            owned.reset();
    });
    clock->advance(10'000);
    QCOMPARE(ticks, (QList<int>{5, 4, 3}));
}

void CountdownTest::systemClockReachesZero()
{
    Countdown countdown(MonotonicClock::system());
    QList<int> ticks;
    countdown.start(1, [&](int left) { ticks.append(left); });
    QTRY_COMPARE(ticks, (QList<int>{1, 0}));
    QVERIFY(!countdown.isRunning());
}
