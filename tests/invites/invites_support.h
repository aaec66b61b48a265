#pragma once
// What the invitation tests share: the loopback service with the account and wallet
// samples (the withdrawals fresh before each test), a signed-in client, holders over it,
// a window with a toast host as the dialog root, and running tasks to their end.
#include "app/presentation/invites/invite_cubit.h"
#include "app/presentation/invites/withdraw_cubit.h"
#include "fakeservice/fake_service.h"

#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include <memory>

#include <qcoro/qcorotask.h>

class QWidget;
namespace app {
class HttpClient;
class ToastOverlayHost;
}

namespace invitestest {

class Environment {
public:
    Environment();
    ~Environment();

    bool start();
    // Before each test: the samples again with the seeded withdrawals, a new window.
    void reset();
    void finish();

    fakeservice::FakeService &fake() { return *m_fake; }
    QWidget *window() const { return m_window.get(); }
    std::shared_ptr<app::HttpClient> client() const { return m_client; }
    // "error: text", "warning: text" … for each toast shown, oldest first.
    QStringList toasts() const;

    app::InviteCubit *inviteCubit() const;
    app::WithdrawCubit *withdrawCubit() const;

    // "/api/v2" followed by the path.
    static QString api(const char *path);
    // Answers `path` (any method given) with `data` inside the envelope, signed in or not.
    void answer(const QByteArray &method, const char *path, const QJsonValue &data, int code = 0,
                const QString &message = QStringLiteral("success"));

    // Answers `path` with HTTP 500.
    void fail(const QByteArray &method, const char *path);

private:
    std::unique_ptr<fakeservice::FakeService> m_fake;
    std::unique_ptr<QWidget> m_window;
    app::ToastOverlayHost *m_host = nullptr;
    std::shared_ptr<app::HttpClient> m_client;
};

Environment &env();

// An application in a review and payment state (id 7, ¥150.50, a card number and a
// creation time), for the text tables.
app::WithdrawRecord sampleRecord(qint64 approved, qint64 payment, std::optional<QString> remark = std::nullopt,
                                 std::optional<QString> paymentTime = std::nullopt);

template <typename T>
QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(task));
}

inline QCoro::Task<> keepVoid(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Runs the task to its end (the service runs on this event loop).
template <typename T>
T run(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    keep(std::move(task), out);
    if (!QTest::qWaitFor([&] { return out->has_value(); }, 10000))
        qFatal("task did not end");
    return **out;
}

inline void run(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    keepVoid(std::move(task), done);
    if (!QTest::qWaitFor([&] { return *done; }, 10000))
        qFatal("task did not end");
}

}  // namespace invitestest
