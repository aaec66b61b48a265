#pragma once
// Splits work over [0, count) into ranges run at once on the calling thread and on threads
// of their own (never the pool, whose threads may be the caller's and waiting). For work
// long enough that a few new threads cost nothing beside it.
#include <QtGlobal>

#include <functional>

namespace app {

// How many ranges of at least `minimum` items `count` items make, one per core at most.
int partsFor(qsizetype count, qsizetype minimum);

// Runs `fn(part, from, to)` for each of `parts` near-equal ranges of [0, count), each once,
// also when no thread can be made (the caller runs them then). What a range throws is
// thrown here, once every range is done.
void runInParts(int parts, qsizetype count, const std::function<void(int part, qsizetype from, qsizetype to)> &fn);

// For tests: making a thread fails, as at a task limit, once each run has made `threads`
// of them; a negative count lifts the limit.
void limitInPartsThreadsForTest(int threads);

}  // namespace app
