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

#include <functional>
#include <memory>
#include <type_traits>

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
    // Answers `path` with `pages` pages of `perPage` rows, row i of page p being `row(p, i)`,
    // the page read from "pageNum" or "pageNo" in the query or the body.
    void pages(const QByteArray &method, const char *path, int pages, int perPage,
               std::function<QJsonObject(int page, int index)> row);
    // The answer to `page` of the route now serving `path` comes `delayMs` late.
    void delayPage(const QByteArray &method, const char *path, int page, int delayMs);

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

// Row i of page p of a list served by Environment::pages, known by its id p * 100 + i.
QJsonObject pageRow(int page, int index);
// The pages the rows came from, in order ("1 2"), read from those ids.
QString pagesShown(const QList<qint64> &ids);

template <typename Row>
QString pagesShown(const QList<Row> &rows)
{
    QList<qint64> ids;
    for (const Row &row : rows) {
        if constexpr (std::is_same_v<decltype(row.id), qint64>)
            ids.append(row.id);
        else
            ids.append(row.id.value_or(0));
    }
    return pagesShown(ids);
}

// A paged list as a holder shows it, for checkLatePages.
struct PagedList {
    std::function<QCoro::Task<>()> refresh;
    std::function<QCoro::Task<>()> more;
    std::function<QString()> pages;  // pagesShown of its rows
    std::function<qint64()> currentPage;
    std::function<bool()> loading;
    std::function<bool()> blank;  // the holder's first state: nothing of an account
};

// Over a service whose page 3 of 3 answers late (delayPage): a refresh while page 3 is on
// its way shows page 1 alone, a pull-up then brings page 2; a sign-out while page 3 is on
// its way leaves the list blank.
void checkLatePages(const PagedList &list);

// Runs the task to its end (the service runs on this event loop).
template <typename T>
T run(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    keep(std::move(task), out);
    if (!QTest::qWaitFor([&] { return out->has_value(); }))
        qFatal("task did not end");
    return **out;
}

inline void run(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    keepVoid(std::move(task), done);
    if (!QTest::qWaitFor([&] { return *done; }))
        qFatal("task did not end");
}

}  // namespace invitestest
