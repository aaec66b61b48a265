#include "app/core/utils/give_back_memory.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

namespace {

// Long enough for what was handed to deleteLater and the pool's last work on the data.
constexpr int kAfterMs = 500;

#if defined(__GLIBC__)
// Left to itself, the allocator raises its trim threshold with the largest block freed (to
// 64 MB after a long history), and keeps that much free at the end of every thread's arena
// for good: no malloc_trim reaches the end of an arena but the main one. Fixed, an arena
// gives back its end once 2 MB of it is free; blocks below 32 MB still come from the arenas.
// An arena trims its end only when a free joins it, and small blocks went to fast bins, which
// join nothing: a closed chat's last frees, all small, left each decode thread's arena with
// megabytes free at its end. Without fast bins (the per-thread caches stay) every free joins.
const bool kLimitsFixed = [] {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 2 * 1024 * 1024);
    mallopt(M_MXFAST, 0);
    return true;
}();
#endif

}  // namespace

void giveBackFreedMemorySoon()
{
#if defined(__GLIBC__)
    (void)kLimitsFixed;
    if (!QCoreApplication::instance())
        return;
    // The free pages between blocks still in use, on a worker: it walks every arena.
    QTimer::singleShot(kAfterMs, QCoreApplication::instance(), [] {
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
    });
#endif
}

}  // namespace app
