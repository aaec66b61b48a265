#pragma once
// Running the services' coroutines to completion in a test, and catching their toasts.

#include "app/core/services/download/shell_hooks.h"
#include "tests/support/patient_waits.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace shelltest {

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out, std::shared_ptr<bool> done)
{
    out->emplace(co_await std::move(task));
    *done = true;
}

// Spins the event loop until the task ends; the services' tasks never throw.
template <typename T>
T run(QCoro::Task<T> task, int timeoutMs = MIRELO_WAIT_MS)
{
    auto out = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    collect(std::move(task), out, done);
    if (!QTest::qWaitFor([&] { return *done; }, timeoutMs))
        qWarning("task did not end within %d ms", timeoutMs);
    return out->value_or(T{});
}

inline QCoro::Task<bool> finish(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

inline void runVoid(QCoro::Task<> task, int timeoutMs = MIRELO_WAIT_MS)
{
    QVERIFY(run(finish(std::move(task)), timeoutMs));
}

// Toasts shown while it lives.
struct ToastRecorder {
    QStringList errors;
    QStringList successes;
    app::ShellHooks saved = app::ShellHooks::current();

    ToastRecorder()
    {
        app::ShellHooks::current().showError = [this](const QString &text) { errors << text; };
        app::ShellHooks::current().showSuccess = [this](const QString &text) { successes << text; };
    }
    ~ToastRecorder() { app::ShellHooks::current() = saved; }
};

}  // namespace shelltest
