/*
 * Checks the paid-orders list and the sending of invoice applications against the fake HTTP
 * service. The list's cubit loads page by page up to the total the service reports. Applications
 * go through submitInvoice() and not through the cubit, yet an accepted one makes the cubit
 * reload, because both use the same repository object. Tests of that link therefore have to create
 * one repository and share it. The environment is reset before each test, and again within a test
 * to take back a failure or answer set earlier.
 */
#include "tests/invites/invites_support.h"
#include "tests/orders/orders_tests.h"

#include "app/data/repositories/billing_repository.h"
#include "app/presentation/orders/invoice_form.h"
#include "app/presentation/orders/order_management_cubit.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSignalSpy>

using namespace app;
using invitestest::env;
using invitestest::run;

namespace {

// Makes a new repository on each call; two calls give two objects that do not hear of each other's
// applications.
std::shared_ptr<BillingRepository> repository() { return std::make_shared<BillingRepositoryImpl>(env().client()); }

// Fills in the name alone and leaves the form's other fields at their defaults, which the service
// accepts in these tests.
InvoiceParamsEntity applicationFor(const BillingRecord &order)
{
    InvoiceForm form;
    form.name = QStringLiteral("张三");
    return invoiceParams(form, {order});
}

}  // namespace

void OrderManagementTest::initTestCase() { QVERIFY(env().start()); }

void OrderManagementTest::init() { env().reset(); }

void OrderManagementTest::cleanup() { env().finish(); }

void OrderManagementTest::pagesToTheTotal()
{
    OrderManagementCubit cubit(repository());
    QVERIFY(cubit.state().isEmpty());
    run(cubit.loadOrders());
    // The service holds 12 orders and hands out 10 at a time, so the second page brings the last
    // 2.
    QCOMPARE(cubit.state().orders.size(), 10);
    QCOMPARE(cubit.state().totalRecords, 12);
    QVERIFY(cubit.state().hasMore());
    QCOMPARE(cubit.state().orders.first().amountText(), QStringLiteral("¥29.90"));

    // A second call while one page is on its way asks for nothing more.
    cubit.loadMoreOrders();
    QVERIFY(cubit.state().isLoadingMore);
    run(cubit.loadMoreOrders());
    // The call waited for above was the second one, which may end at once; the page itself comes
    // with the first call.
    QTRY_VERIFY(!cubit.state().isLoadingMore);
    QCOMPARE(cubit.state().orders.size(), 12);
    QCOMPARE(cubit.state().orders.last().paymentOrderNo, QStringLiteral("PO20260012"));
    QVERIFY(!cubit.state().hasMore());

    // With the log emptied, any request at all after the last page would show up below.
    env().fake().clearLog();
    run(cubit.loadMoreOrders());
    QVERIFY(env().fake().requests().isEmpty());
}

void OrderManagementTest::failureKeepsOrders()
{
    OrderManagementCubit cubit(repository());
    run(cubit.loadOrders());
    env().fail("GET", "/recharge/transactions/page-paid");
    // A failed reload must not replace the 10 orders already loaded; it only sets the error.
    run(cubit.loadOrders());
    QCOMPARE(cubit.state().orders.size(), 10);
    QVERIFY(cubit.state().error && !cubit.state().error->isEmpty());
    run(cubit.loadMoreOrders());
    QCOMPARE(cubit.state().orders.size(), 10);
    QVERIFY(cubit.state().error);

    // Takes back the failure, so the retry reaches a working service and has to clear the error as
    // well.
    env().reset();
    run(cubit.retryLoad());
    QCOMPARE(cubit.state().error, std::nullopt);
    QCOMPARE(cubit.state().orders.size(), 10);
}

void OrderManagementTest::reloadsAfterAcceptedApplicationOnly()
{
    const std::shared_ptr<BillingRepository> shared = repository();
    auto cubit = std::make_unique<OrderManagementCubit>(shared);
    run(cubit->loadOrders());
    // Loads both pages on purpose: a reload starts again at page 1, so the fall from 12 orders to
    // 10 is what reveals it later.
    run(cubit->loadMoreOrders());
    QCOMPARE(cubit->state().orders.size(), 12);
    const BillingRecord first = cubit->state().orders.first();
    QCOMPARE(first.action(), BillingRecord::Action::applyInvoice);

    // A refusal by its code, with empty data, is no acceptance and reloads nothing.
    env().answer("POST", "/invoice/batch-create", QJsonObject{}, 4001, QStringLiteral("开票信息有误"));
    // Counts state changes from here on, after loading is over, so a single one would mean that
    // the refusal caused a reload.
    QSignalSpy changes(cubit.get(), &StateHolder::changed);
    const InvoiceSubmission refused = run(submitInvoice(shared, applicationFor(first)));
    QCOMPARE(refused.accepted, false);
    QCOMPARE(refused.message, QStringLiteral("开票信息有误"));
    // A notice would have been posted before the answer came back.
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 0);

    env().reset();
    const InvoiceSubmission accepted = run(submitInvoice(shared, applicationFor(first)));
    QVERIFY(accepted.accepted);
    QCOMPARE(accepted.message, QStringLiteral("开票申请已提交"));
    // The reload runs on its own after the notice, hence the waiting; the first order's new action
    // shows that the data is fresh.
    QTRY_COMPARE(cubit->state().orders.size(), 10);
    QTRY_COMPARE(cubit->state().orders.first().action(), BillingRecord::Action::issuing);

    // A closed holder leaves the shared repository and its notice usable.
    cubit->close();
    cubit.reset();
    // This cubit is never told to load, so its 10 orders can come only from the notice of the
    // accepted application.
    OrderManagementCubit next(shared);
    BillingRecord second;
    second.paymentOrderNo = QStringLiteral("PO20260002");
    QVERIFY(run(submitInvoice(shared, applicationFor(second))).accepted);
    QTRY_COMPARE(next.state().orders.size(), 10);
}

void OrderManagementTest::refusedApplicationsStayOpen()
{
    const std::shared_ptr<BillingRepository> shared = repository();
    BillingRecord order;
    order.paymentOrderNo = QStringLiteral("PO20260001");
    const struct {
        QJsonObject data;
        QString message;
    } rows[] = {{QJsonObject{{QStringLiteral("allSuccess"), false}}, QStringLiteral("开票失败")},
                {QJsonObject{{QStringLiteral("allSuccess"), false}, {QStringLiteral("errorMessage"), QStringLiteral("该订单已申请发票")}},
                 QStringLiteral("该订单已申请发票")},
                {QJsonObject{}, QStringLiteral("开票失败")}};
    for (const auto &row : rows) {
        env().answer("POST", "/invoice/batch-create", row.data);
        const InvoiceSubmission outcome = run(submitInvoice(shared, applicationFor(order)));
        QCOMPARE(outcome.accepted, false);
        QCOMPARE(outcome.message, row.message);
    }
    // A failed request also ends as an outcome that is not accepted, so the caller has one result
    // to check.
    env().fail("POST", "/invoice/batch-create");
    QVERIFY(!run(submitInvoice(shared, applicationFor(order))).accepted);
}

void OrderManagementTest::lateFurtherPagesAreDropped()
{
    // Three pages of 10 rows. The rows shared with the coupon test lack fields of an order, so
    // these are added, all with the value 1.
    env().pages("GET", "/recharge/transactions/page-paid", 3, 10, [](int page, int index) {
        QJsonObject order = invitestest::pageRow(page, index);
        for (const char *field : {"userId", "orderType", "amount", "paymentStatus", "invoiceStatus"})
            order.insert(QLatin1String(field), 1);
        return order;
    });
    // The third page comes 300 ms late, so that a refresh can overtake it.
    env().delayPage("GET", "/recharge/transactions/page-paid", 3, 300);
    OrderManagementCubit cubit(repository());
    invitestest::checkLatePages({.refresh = [&] { return cubit.loadOrders(); },
                                 .more = [&] { return cubit.loadMoreOrders(); },
                                 .pages = [&] { return invitestest::pagesShown(cubit.state().orders); },
                                 .currentPage = [&] { return cubit.state().currentPage; },
                                 .loading = [&] { return cubit.state().isLoadingMore || cubit.state().isInitialLoading; },
                                 .blank = [&] { return cubit.state() == OrderManagementState{}; }});
}
