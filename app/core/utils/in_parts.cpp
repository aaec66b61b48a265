#include "app/core/utils/in_parts.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace app {

int partsFor(qsizetype count, qsizetype minimum)
{
    const qsizetype most = std::clamp(QThread::idealThreadCount(), 1, 8);
    return int(std::clamp<qsizetype>(count / std::max<qsizetype>(minimum, 1), 1, most));
}

void runInParts(int parts, qsizetype count, const std::function<void(int part, qsizetype from, qsizetype to)> &fn)
{
    parts = std::max(parts, 1);
    std::vector<std::exception_ptr> failures(static_cast<size_t>(parts));
    const auto run = [&](int part) {
        try {
            fn(part, count * part / parts, count * (part + 1) / parts);
        } catch (...) {
            failures[size_t(part)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(parts - 1));
    for (int part = 1; part < parts; ++part)
        threads.emplace_back(run, part);
    run(0);
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

}  // namespace app
