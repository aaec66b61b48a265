/*
 * Gives tests a loopback service, a client logged in to it and a window for toasts and dialogs,
 * held by the one Environment that env() returns. start() must succeed first, since reset() works
 * on the service it creates; reset() then opens a test and finish() closes it. The client and its
 * token outlast a single test, while routes, wallet state, request log and window are made anew by
 * reset(). answer(), fail(), pages() and delayPage() put a route in place of a sample one until
 * the next reset().
 */
#include "tests/invites/invites_support.h"

#include "app/core/auth/account_scope.h"
#include "app/core/network/http_client.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/withdraw_repository.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/wallet.h"
#include "tests/network/net_support.h"
#include "tests/support/toast_support.h"

#include <QJsonArray>
#include <QWidget>

using namespace app;
using namespace std::chrono_literals;

namespace invitestest {

// Defined here, where QWidget is a complete type: the header only forward-declares it, and
// destroying the unique_ptr to it needs the full class.
Environment::Environment() = default;
Environment::~Environment() = default;

Environment &env()
{
    // This static outlives a QApplication on main's stack, so finish() has to drop the window
    // before main returns.
    static Environment environment;
    return environment;
}

WithdrawRecord sampleRecord(qint64 approved, qint64 payment, std::optional<QString> remark, std::optional<QString> paymentTime)
{
    WithdrawRecord r;
    r.id = 7;
    r.amount = 150.5;
    r.isApproved = approved;
    r.paymentStatus = payment;
    r.remark = std::move(remark);
    r.paymentTime = std::move(paymentTime);
    r.createdAt = QStringLiteral("1764637200000");
    r.cardNumber = QStringLiteral("6225880123456789");
    return r;
}

QString Environment::api(const char *path) { return QStringLiteral("/api/v2") + QString::fromLatin1(path); }

bool Environment::start()
{
    m_fake = std::make_unique<fakeservice::FakeService>();
    if (!m_fake->start())
        return false;
    fakeservice::samples::account::registerAccountSamples(*m_fake);
    m_client = std::make_shared<HttpClient>(nettest::apiBase(*m_fake));
    auto login = nettest::run(AuthUserRepository(m_client).login(QString::fromLatin1(fakeservice::samples::account::kPhone),
                                                                 QString::fromLatin1(fakeservice::samples::account::kSmsCode)));
    if (!login.value || !login.value->isSuccess())
        return false;
    const QByteArray token = login.value->data().accessToken->toUtf8();
    // Holders built later share this client, so their JSON requests go out signed in without a
    // login of their own.
    m_client->jsonOptions().headers.append({QByteArray("Authorization"), QByteArray(QByteArray("Bearer ") + token)});
    return true;
}

void Environment::reset()
{
    // Also drops what the previous test put in with answer(), fail(), pages() or delayPage(),
    // which is why the samples are registered again below.
    m_fake->clearRoutes();
    // The wallet's routes hold its state: drop both and register them anew.
    delete m_fake->findChild<QObject *>(QStringLiteral("walletSamples"), Qt::FindDirectChildrenOnly);
    fakeservice::samples::account::registerAccountSamples(*m_fake);
    fakeservice::samples::wallet::registerWalletSamples(*m_fake);
    m_fake->clearLog();

    m_window = std::make_unique<QWidget>();
    m_host = testing_support::addToastHost(m_window.get(), {1100, 760});
    PlatformUtils::setRootWidget(m_host);
    m_window->show();
}

void Environment::finish()
{
    QTest::qWait(20);  // let started-and-not-awaited work end inside its test
    // Deletes the screens parented to the window too, such as one whose test left at a failed
    // check before its own delete.
    m_window.reset();
    m_host = nullptr;
    PlatformUtils::setRootWidget(nullptr);
}

QStringList Environment::toasts() const
{
    return testing_support::toastTexts(m_host);
}

InviteCubit *Environment::inviteCubit() const
{
    // The caller owns the holder, for instance by giving it the screen that shows it as parent.
    return new InviteCubit(std::make_shared<AuthUserRepository>(m_client), std::make_shared<WithdrawRepositoryImpl>(m_client));
}

WithdrawCubit *Environment::withdrawCubit() const
{
    return new WithdrawCubit(std::make_shared<WithdrawRepositoryImpl>(m_client));
}

void Environment::answer(const QByteArray &method, const char *path, const QJsonValue &data, int code, const QString &message)
{
    m_fake->route(method, api(path), fakeservice::Response::envelope(data, code, message));
}

}  // namespace invitestest

namespace invitestest {

void Environment::fail(const QByteArray &method, const char *path)
{
    // The body is a bare object with no envelope, unlike a refusal made with answer(), whose code
    // travels inside the envelope.
    m_fake->route(method, api(path), fakeservice::Response::json(QJsonObject{{QStringLiteral("msg"), QStringLiteral("服务繁忙")}}, 500));
}

}  // namespace invitestest

namespace invitestest {

namespace {

int pageOf(const fakeservice::Request &request)
{
    // For each key the query is tried before the body. "?pageNo=2" fails the round for pageNum and
    // returns 2 in the next; a request with neither key counts as page 1.
    for (const QString &key : {QStringLiteral("pageNum"), QStringLiteral("pageNo")}) {
        if (request.query.hasQueryItem(key))
            return request.query.queryItemValue(key).toInt();
        const QJsonValue inBody = request.json().toObject().value(key);
        if (!inBody.isUndefined())
            return inBody.toInt();
    }
    return 1;
}

}  // namespace

// Row 5 of page 2 gets id 205. The index must stay below 100, or ids run into the next page: index
// 100 of page 1 would be 200.
QJsonObject pageRow(int page, int index) { return QJsonObject{{QStringLiteral("id"), page * 100 + index}}; }

QString pagesShown(const QList<qint64> &ids)
{
    QStringList pages;
    for (const qint64 id : ids) {
        const QString page = QString::number(id / 100);
        // Only neighbours are merged: ids 100, 101, 200 give "1 2", while 100, 200, 101 give "1 2
        // 1", so rows out of order show in the result.
        if (pages.isEmpty() || pages.last() != page)
            pages.append(page);
    }
    return pages.join(u' ');
}

void Environment::pages(const QByteArray &method, const char *path, int pages, int perPage,
                        std::function<QJsonObject(int page, int index)> row)
{
    m_fake->route(method, api(path), [pages, perPage, row](const fakeservice::Request &request) {
        const int page = pageOf(request);
        QJsonArray records;
        // Asked for page 4 of 3, the loop does not start and the records stay empty, while the
        // total is still pages * perPage.
        for (int i = 0; page <= pages && i < perPage; ++i)
            records.append(row(page, i));
        return fakeservice::Response::envelope(QJsonObject{{QStringLiteral("records"), records},
                                                           {QStringLiteral("total"), pages * perPage},
                                                           {QStringLiteral("size"), perPage},
                                                           {QStringLiteral("current"), page},
                                                           {QStringLiteral("pages"), pages}});
    });
}

void Environment::delayPage(const QByteArray &method, const char *path, int page, int delayMs)
{
    // Takes the handler in place at this moment, so the route must be set up first. The new route
    // calls this copy and changes only the delay of the chosen page.
    const fakeservice::Handler served = m_fake->handler(method, api(path));
    QVERIFY(served);
    m_fake->route(method, api(path), [served, page, delayMs](const fakeservice::Request &request) {
        fakeservice::Response answer = served(request);
        if (pageOf(request) == page)
            answer.delayMs = delayMs;
        return answer;
    });
}

}  // namespace invitestest

namespace invitestest {

void checkLatePages(const PagedList &list)
{
    run(list.refresh());
    run(list.more());
    QCOMPARE(list.pages(), QStringLiteral("1 2"));

    // A refresh (a pull-down, the tab shown anew, a reload on an event) meets page 3.
    QCoro::Task<> late = list.more();
    // A task starts when it is called, so page 3 is already asked for. The refresh ends first;
    // running the late task to its end afterwards shows that its rows are dropped.
    run(list.refresh());
    run(std::move(late));
    QCOMPARE(list.pages(), QStringLiteral("1"));
    QCOMPARE(list.currentPage(), 1);
    QVERIFY(!list.loading());
    run(list.more());
    QCOMPARE(list.pages(), QStringLiteral("1 2"));
    QCOMPARE(list.currentPage(), 2);

    // Two pages are in again, so this asks for page 3 once more, and moveOn() changes the account
    // scope before the delayed answer comes.
    QCoro::Task<> signedOut = list.more();
    app::AccountScope::moveOn();
    run(std::move(signedOut));
    QVERIFY(list.blank());
}

}  // namespace invitestest
