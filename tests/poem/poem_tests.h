#pragma once
// The poem and first-run test classes, and running a task to its end.
#include <QTest>

#include <memory>

#include <qcoro/qcorotask.h>

int runPoemTests(int argc, char **argv);
int runOnboardingTests(int argc, char **argv);
int runSplashTests(int argc, char **argv);

namespace poemtest {

inline QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Starts the task; the flag turns true when it has ended.
inline std::shared_ptr<bool> start(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    markDone(std::move(task), done);
    return done;
}

// Spins the event loop until the task ends.
inline bool finish(QCoro::Task<> task)
{
    auto done = start(std::move(task));
    return QTest::qWaitFor([&] { return *done; });
}

}  // namespace poemtest
