#include "app/core/utils/give_back_memory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

namespace {

#if defined(__GLIBC__)
// Long enough for what was handed to deleteLater and the pool's last work on the data.
constexpr int kAfterMs = 500;

// Left to itself, the allocator raises its trim threshold with the largest block freed (to
// 64 MB after a long history), and keeps that much free at the end of every thread's arena:
// no malloc_trim reaches the end of an arena but the main one. An arena trims its end only
// when a free of 64 KB or more (with the blocks it joins) reaches it, and small blocks went to
// fast bins, which join nothing. Without fast bins (the per-thread caches stay) every free
// joins; that costs nothing.
const bool kNoFastBins = [] {
    mallopt(M_MXFAST, 0);
    return true;
}();

// Once a long answer or a long conversation was read, each arena gives back its free end once
// 2 MB of it is free, and blocks below 32 MB come from the arenas. Not before: fixed as the program loads, the
// low threshold made every large block freed anywhere (a long streamed line) go back to the
// system and come again as fresh pages, in every session, long conversation or not.
constexpr int kMmapThreshold = 32 * 1024 * 1024;
constexpr int kTrimThreshold = 2 * 1024 * 1024;
constexpr size_t kNudgeBytes = 256 * 1024;

// Also before a long answer's buffered pieces are let go of: they sit in Qt's network thread's
// arena, which nothing else makes give back its end.
void fixThresholdsOnce()
{
    static const bool fixed = [] {
        mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
        return true;
    }();
    (void)fixed;
}

// A free of a block from this thread's arena, large enough to make the arena give back its end:
// what the pool's threads read and decoded before the thresholds were fixed.
void nudgeOwnArena()
{
    void *block = std::malloc(kNudgeBytes);
    if (!block)
        return;
    asm volatile("" : : "r"(block) : "memory");  // the pair must not be optimised away
    std::free(block);
}

// On each of the pool's threads at once (they wait for each other a little, so no thread takes
// two), then the free pages between blocks still in use, which walks every arena.
void giveBackOnThePool()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = std::max(1, pool->maxThreadCount());
    auto arrived = std::make_shared<std::atomic<int>>(0);
    auto left = std::make_shared<std::atomic<int>>(threads);
    for (int i = 0; i < threads; ++i) {
        pool->start([arrived, left, threads] {
            ++*arrived;
            const QDeadlineTimer patience(200);
            while (arrived->load() < threads && !patience.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            nudgeOwnArena();
            if (--*left == 0)
                malloc_trim(0);
        });
    }
}
#endif

}  // namespace

void giveBackFreedMemoryFromNowOn()
{
#if defined(__GLIBC__)
    fixThresholdsOnce();
#endif
}

void giveBackFreedMemorySoon()
{
#if defined(__GLIBC__)
    (void)kNoFastBins;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    fixThresholdsOnce();
    QTimer::singleShot(kAfterMs, application, [] { giveBackOnThePool(); });
#endif
}

}  // namespace app
