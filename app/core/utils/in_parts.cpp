#include "app/core/utils/in_parts.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace app {

namespace {

std::atomic<int> threadsAllowed = -1;

std::thread startThread(int made, const std::function<void()> &work)
{
    const int allowed = threadsAllowed.load();
    if (allowed >= 0 && made >= allowed)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(work);
}

}  // namespace

int partsFor(qsizetype count, qsizetype minimum)
{
    const qsizetype most = std::clamp(QThread::idealThreadCount(), 1, 8);
    return int(std::clamp<qsizetype>(count / std::max<qsizetype>(minimum, 1), 1, most));
}

void runInParts(int parts, qsizetype count, const std::function<void(int part, qsizetype from, qsizetype to)> &fn)
{
    parts = std::max(parts, 1);
    std::vector<std::exception_ptr> failures(static_cast<size_t>(parts));
    // Parts are taken in turn by whichever thread is free, so one that could not be made
    // leaves its share to the others and to the caller.
    std::atomic<int> next = 0;
    const std::function<void()> work = [&] {
        for (int part = next++; part < parts; part = next++) {
            try {
                fn(part, count * part / parts, count * (part + 1) / parts);
            } catch (...) {
                failures[size_t(part)] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(parts - 1));
    for (int made = 0; made < parts - 1; ++made) {
        try {
            threads.push_back(startThread(made, work));
        } catch (...) {
            break;  // at a process's or a container's task limit
        }
    }
    work();
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

void limitInPartsThreadsForTest(int threads)
{
    threadsAllowed = threads;
}

}  // namespace app
