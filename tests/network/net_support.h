#pragma once
// Running coroutines to completion in a test, and the loopback service they talk to.

#include "app/core/network/app_exception.h"
#include "fakeservice/fake_service.h"
#include "tests/support/patient_waits.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace nettest {

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;

    // The thrown AppException; fails the test when something else ended the task.
    app::AppException appError() const
    {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const app::AppException &e) {
            return e;
        } catch (const std::exception &e) {
            qWarning("not an AppException: %s", e.what());
        }
        return app::AppException(app::AppException::Kind::Business, QStringLiteral("<no AppException>"));
    }
};

template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Spins the event loop (the fake service runs on it) until the task ends.
template <typename T>
Outcome<T> run(QCoro::Task<T> task, int timeoutMs = MIRELO_WAIT_MS)
{
    auto out = std::make_shared<Outcome<T>>();
    collect(std::move(task), out);
    if (!QTest::qWaitFor([&] { return out->done; }, timeoutMs))
        qWarning("task did not end within %d ms", timeoutMs);
    return *out;
}

// The POSTs to `path` whose JSON body names the group `groupId`.
inline int groupPosts(const fakeservice::FakeService &service, const QString &path, const QString &groupId)
{
    int posts = 0;
    for (const fakeservice::Request &request : service.requests("POST", path))
        posts += request.json().toObject().value(QStringLiteral("groupId")).toString() == groupId ? 1 : 0;
    return posts;
}

inline QString apiBase(const fakeservice::FakeService &service)
{
    return service.baseUrl().toString() + QStringLiteral("/api/v2");
}

// One loopback service per test class, emptied before each test.
class ServiceFixture : public QObject {
    Q_OBJECT

protected:
    fakeservice::FakeService service;
    virtual void addRoutes() {}

private Q_SLOTS:
    void initTestCase() { QVERIFY(service.start()); }
    void init()
    {
        service.clearRoutes();
        service.clearLog();
        addRoutes();
    }
};

}  // namespace nettest
