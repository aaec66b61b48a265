/*
 * Drives the order list, the invoice dialog and the phone screen through their widgets, with the
 * invites suite's shared environment supplying window, client and fake service. openPage starts a
 * load without waiting for it, so the tests poll with the QTRY macros for the state they need.
 * initTestCase registers the repository and the client that pages later take from the locator, so
 * it has to run before the first page is built. Within a test, failures and special answers are
 * laid over the sample routes, and serveSamples takes them back.
 */
#include "tests/invites/invites_support.h"
#include "app/ui/kit/snack_bar.h"
#include "tests/support/toast_support.h"
#include "tests/orders/orders_tests.h"

#include "app/core/network/http_client.h"
#include "app/core/utils/page_dialog.h"
#include "app/data/repositories/billing_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/orders/order_management_screen.h"
#include "app/presentation/orders/orders_page.h"
#include "app/presentation/orders/pdf_preview_screen.h"
#include "app/routes/app_router.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/wallet.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

using namespace app;
using invitestest::env;
using invitestest::run;

namespace {

// The load starts after show and is not awaited. The caller gets the page while the first request
// is still open, which is what lets a test see the loading state.
OrdersPage *openPage()
{
    auto *cubit = new OrderManagementCubit(serviceLocator().get<BillingRepository>());
    auto *page = new OrdersPage(cubit, env().window());
    page->resize(668, 560);
    page->show();
    cubit->loadOrders();
    return page;
}

// Takes back a test's own answers; unlike env().reset() it keeps the window, and with
// it the page under test (a reset mid-test left the page dangling and crashed the run).
void serveSamples()
{
    // Clearing has to come first: done after the two registrations, it would leave the service
    // with no answers.
    env().fake().clearRoutes();
    fakeservice::samples::account::registerAccountSamples(env().fake());
    fakeservice::samples::wallet::registerWalletSamples(env().fake());
}

}  // namespace

void OrdersPageTest::initTestCase()
{
    QVERIFY(env().start());
    // env().client() is read when the locator runs the lambda, not at the time of registration.
    serviceLocator().registerLazySingleton<BillingRepository>(
        []() -> std::shared_ptr<BillingRepository> { return std::make_shared<BillingRepositoryImpl>(env().client()); });
    // The invoice preview's client: the signed-in one.
    serviceLocator().registerFactory<HttpClient>([] { return std::make_unique<HttpClient>(*env().client()); });
}

void OrdersPageTest::init() { env().reset(); }

void OrdersPageTest::cleanup() { env().finish(); }

void OrdersPageTest::listStatesAndNextPage()
{
    OrdersPage *page = openPage();
    // Holds because the event loop has not run since loadOrders, so no answer can have arrived
    // yet.
    QCOMPARE(page->shown(), OrdersPage::Shown::loading);
    QTRY_COMPARE(page->shown(), OrdersPage::Shown::list);
    // The samples hold 12 paid orders at 10 a page: the first load gives 10, the next adds the
    // remaining 2.
    QCOMPARE(page->list()->orders().size(), 10);

    // Scrolled near the end: the next page, and nothing after the last.
    QScrollBar *bar = page->list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_COMPARE(page->list()->orders().size(), 12);
    // Waiting for the flag to fall makes sure that the next scroll is turned down for want of
    // further pages and not because a load is still running.
    QTRY_VERIFY(!page->cubit()->state().isLoadingMore);
    bar->setValue(bar->maximum());
    QVERIFY(!page->cubit()->state().isLoadingMore);
    // Two requests are the first page and the second. A third would mean that scrolling at the end
    // still asks the service.
    QCOMPARE(env().fake().count("GET", invitestest::Environment::api("/recharge/transactions/page-paid")), 2);

    // A failed reload with orders shown keeps them; without orders it offers "重试".
    env().fail("GET", "/recharge/transactions/page-paid");
    run(page->cubit()->loadOrders());
    QCOMPARE(page->shown(), OrdersPage::Shown::list);
    // The failing answer is still in place, but a new page has no orders to fall back on, so the
    // same failure now shows the error state.
    delete page;
    page = openPage();
    QTRY_COMPARE(page->shown(), OrdersPage::Shown::error);
    // The samples must be back before the click, as the retry asks the same route again.
    serveSamples();
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    QTRY_COMPARE(page->shown(), OrdersPage::Shown::list);

    // An accepted answer with no records differs from a failure: it replaces the orders on the
    // page.
    env().answer("GET", "/recharge/transactions/page-paid",
                 QJsonObject{{QStringLiteral("records"), QJsonArray{}}, {QStringLiteral("total"), 0}, {QStringLiteral("size"), 10},
                             {QStringLiteral("current"), 1}, {QStringLiteral("pages"), 0}});
    run(page->cubit()->loadOrders());
    QCOMPARE(page->shown(), OrdersPage::Shown::empty);
}

// Hands act records made by hand instead of loaded ones. The status stays at 2 throughout, so the
// address alone decides which message comes: none at all gives the first, and the schemes file and
// javascript give the second.
void OrdersPageTest::issuedInvoiceAddresses()
{
    OrdersPage *page = openPage();
    BillingRecord issued;
    issued.invoiceStatus = 2;
    // Each answer is a 4-second snack bar on the page, the newest in place of the one before.
    const auto said = [page] {
        // An empty text stands for no bar or for one with another duration, so a wrong duration
        // fails the text comparisons too.
        const ui::SnackBar *bar = ui::SnackBar::of(ui::snackBarPageOf(page));
        return bar && bar->options().duration == std::chrono::seconds(4) ? bar->text() : QString();
    };
    page->act(issued);
    QCOMPARE(said(), QStringLiteral("暂无发票下载地址"));
    issued.invoiceDownloadUrl = QStringLiteral("file:///etc/passwd");
    page->act(issued);
    QCOMPARE(said(), QStringLiteral("无法打开发票链接"));
    issued.invoiceDownloadUrl = QStringLiteral("javascript:alert(1)");
    page->act(issued);
    QCOMPARE(said(), QStringLiteral("无法打开发票链接"));
    QCOMPARE(testing_support::snackBarTexts().size(), 1);
}

void OrdersPageTest::invoiceDialog()
{
    OrdersPage *page = openPage();
    QTRY_COMPARE(page->shown(), OrdersPage::Shown::list);
    const BillingRecord first = page->list()->orders().first();
    QCOMPARE(first.action(), BillingRecord::Action::applyInvoice);

    // The card's control opens the dialog.
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->list()->actionRect(0).center());
    InvoiceApplyDialog *dialog = nullptr;
    // The macro evaluates the assignment again on each try, so dialog ends up with the pointer
    // from the try that succeeded.
    QTRY_VERIFY((dialog = env().window()->findChild<InvoiceApplyDialog *>()));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("invoiceAmount"))->text(), QStringLiteral("29.90 元"));

    // Checked before anything is sent.
    const QString path = invitestest::Environment::api("/invoice/batch-create");
    // A corporate header needs a name and a tax number. Blanks count as no name, so the first
    // submit stops there; the second has a name and stops at the tax number.
    dialog->setHeaderType(InvoiceForm::corporate());
    dialog->field(InvoiceApplyDialog::name)->setText(QStringLiteral("   "));
    run(dialog->submit());
    dialog->field(InvoiceApplyDialog::name)->setText(QStringLiteral("镜像科技"));
    run(dialog->submit());
    QCOMPARE(env().fake().count("POST", path), 0);

    // Refused by the service's code: the dialog stays with the message.
    dialog->field(InvoiceApplyDialog::taxId)->setText(QStringLiteral("9131"));
    env().answer("POST", "/invoice/batch-create", QJsonObject{}, 4001, QStringLiteral("税号无效"));
    run(dialog->submit());
    QVERIFY(env().window()->findChild<InvoiceApplyDialog *>());
    QVERIFY(!dialog->submitButton()->isBusy());
    QTRY_COMPARE(env().toasts(), (QStringList{QStringLiteral("error: 请填写发票抬头"), QStringLiteral("error: 请填写纳税人识别号"),
                                              QStringLiteral("error: 税号无效")}));

    // Accepted: closed, and the list reloads with the order being issued.
    serveSamples();
    // The first dialog is closed and its end awaited, so that the later search can only find the
    // new one.
    PageDialog::pop(dialog);
    QTRY_VERIFY(!env().window()->findChild<InvoiceApplyDialog *>());
    dialog = nullptr;
    page->applyInvoice(first);
    QTRY_VERIFY((dialog = env().window()->findChild<InvoiceApplyDialog *>()));
    dialog->field(InvoiceApplyDialog::name)->setText(QStringLiteral("张三"));
    // This dialog is left at its initial header type, under which the bank name is not sent
    // although its field is filled in.
    dialog->field(InvoiceApplyDialog::bankName)->setText(QStringLiteral("招商银行"));
    run(dialog->submit());
    QTRY_VERIFY(!env().window()->findChild<InvoiceApplyDialog *>());
    const QJsonObject sent = env().fake().lastRequest("POST", path)->json().toObject();
    QVERIFY(!sent.contains(QStringLiteral("bankName")));
    // Read from the page again, since first is a copy made before the application.
    QTRY_COMPARE(page->list()->orders().first().action(), BillingRecord::Action::issuing);
    QCOMPARE(env().toasts().last(), QStringLiteral("success: 开票申请已提交"));
}

void OrdersPageTest::phoneScreen()
{
    // The router's page stack, with the screen as its route.
    OrderManagementScreen *screen = nullptr;
    // The builder fills screen through its reference capture, so the pointer is null until the
    // router has built the route.
    AppRouter router({{QStringLiteral("/order_management"),
                       [&](const RouteState &, RouteScope &) -> QWidget * {
                           auto *cubit = new OrderManagementCubit(serviceLocator().get<BillingRepository>());
                           cubit->loadOrders();
                           return screen = new OrderManagementScreen(cubit);
                       }}},
                     [](const QString &) { return std::nullopt; }, QStringLiteral("/order_management"));
    AppRouter::setRoot(&router);
    router.start();
    QTRY_COMPARE(screen->area()->shown(), OrderListArea::Shown::list);
    // The indices below rest on the order of the samples: 0 can apply for an invoice, 3 has an
    // issued one with a document, 6 an issued one without an address.
    const QList<BillingRecord> orders = screen->area()->list()->orders();
    QCOMPARE(orders.size(), 10);

    // "开发票" and "已开发票" push pages; an issued invoice without an address says so.
    screen->act(orders.at(0));
    QVERIFY(qobject_cast<InvoiceApplyScreen *>(router.currentPage()));
    QVERIFY(router.pop());
    QCOMPARE(router.currentPage(), screen);
    const BillingRecord issued = orders.at(3);
    QCOMPARE(issued.action(), BillingRecord::Action::viewInvoice);
    screen->act(issued);
    auto *preview = qobject_cast<PdfPreviewScreen *>(router.currentPage());
    QVERIFY(preview);
    QTRY_COMPARE(preview->shown(), PdfPreviewScreen::Shown::document);
    // The preview leaves its document in a file. It is removed before the pop, while the preview
    // can still be asked for the path.
    QFile::remove(*preview->file());
    QVERIFY(router.pop());
    screen->act(orders.at(6));
    QCOMPARE(router.currentPage(), screen);
    QCOMPARE(testing_support::snackBarTexts(), QStringList{QStringLiteral("暂无发票下载地址")});
    // The router is a local, so the root pointer must be cleared before the function returns.
    AppRouter::setRoot(nullptr);
}
