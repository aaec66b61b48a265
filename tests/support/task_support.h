#pragma once
// Running a coroutine to its end inside a test.
#include "tests/network/net_support.h"

#include <QTest>

#include <qcoro/qcorotask.h>

namespace testing_support {

inline QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// Runs the task to its end; the test fails when it does not end.
inline void run(QCoro::Task<> task)
{
    QVERIFY(nettest::run(finished(std::move(task))).value);
}

// The task's value, or T{} when it threw.
template <typename T>
T value(QCoro::Task<T> task)
{
    auto outcome = nettest::run(std::move(task));
    return outcome.value ? *outcome.value : T{};
}

// A UTF-8 literal as text.
inline QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace testing_support
