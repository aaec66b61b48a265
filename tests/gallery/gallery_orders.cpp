// The settings dialog's orders page (loading, failed, empty, several statuses, a further
// page loading, long texts) and the invoice application dialog (private, company, long
// texts), over a service that never answers.

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/billing_repository.h"
#include "app/presentation/orders/orders_page.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

#include <functional>

using namespace app;

namespace gallery_orders {

QString silentService()
{
    static const QString base = gallery::stallingService({{"GET", "/api/v2/*/*/*"}, {"POST", "/api/v2/*/*"}});
    return base;
}

BillingRecord order(int n, qint64 type, qint64 invoice, const char *channel, bool longTexts = false)
{
    BillingRecord r;
    r.id = n;
    r.paymentOrderNo = QStringLiteral("PO2026%1").arg(n, 8, 10, QLatin1Char('0'));
    r.orderType = type;
    r.amount = type == 1 ? 9900 : 2990;
    r.paymentChannel = QString::fromLatin1(channel);
    r.paymentStatus = n % 5 == 4 ? 4 : 1;
    r.paymentTime = QStringLiteral("2026-12-%1T10:%2:00").arg(n % 28 + 1, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0'));
    r.subject = longTexts ? (n % 2 ? gallery::longChinese() : gallery::longEnglish())
                          : (type == 1 ? QStringLiteral("创建数字分身") : QStringLiteral("会员续费"));
    r.invoiceStatus = invoice;
    return r;
}

QList<BillingRecord> sampleOrders(bool longTexts)
{
    return {order(1, 2, 0, "wx_pub_qr", longTexts), order(2, 2, 1, "alipay"),      order(3, 1, 0, "WECHAT"),
            order(4, 2, 2, "bank", longTexts),      order(5, 2, 3, "alipay_qr"),   order(6, 2, 0, "redemption")};
}

OrdersPage *ordersPage(const std::function<OrderManagementState(OrderManagementState)> &shape)
{
    auto *cubit = new OrderManagementCubit(std::make_shared<BillingRepositoryImpl>(std::make_shared<HttpClient>(silentService())));
    auto *page = new OrdersPage(cubit);
    cubit->emit(shape(cubit->state()));
    return page;
}

OrderManagementState filled(OrderManagementState s, bool longTexts, bool loadingMore)
{
    s.orders = sampleOrders(longTexts);
    s.totalRecords = 12;
    s.currentPage = 1;
    s.isLoadingMore = loadingMore;
    return s;
}

QWidget *invoiceDialog(bool company, const QStringList &values)
{
    auto *dialog = new InvoiceApplyDialog({order(1, 2, 0, "wechat"), order(2, 2, 0, "wechat")});
    dialog->resize(InvoiceApplyDialog::kWidth, InvoiceApplyDialog::kHeight);
    if (company)
        dialog->setHeaderType(InvoiceForm::corporate());
    for (int f = 0; f < values.size(); ++f)
        dialog->field(InvoiceApplyDialog::Field(f))->setText(values.at(f));
    return dialog;
}

}  // namespace gallery_orders

namespace {

using namespace gallery_orders;

const bool ordersEntries = [] {
    const QSize page(668, 560);
    gallery::add("orders", "page_loading", page, [] {
        return ordersPage([](OrderManagementState s) { return s.copyWith({.isInitialLoading = true}); });
    });
    gallery::add("orders", "page_failed", page, [] {
        return ordersPage([](OrderManagementState s) { return s.copyWith({.error = QStringLiteral("网络连接失败，请检查网络设置后重试")}); });
    });
    gallery::add("orders", "page_empty", page, [] { return ordersPage([](OrderManagementState s) { return s; }); });
    gallery::add("orders", "page_filled", page, [] {
        return ordersPage([](OrderManagementState s) { return filled(s, false, false); });
    });
    gallery::add("orders", "page_long_texts", page, [] {
        return ordersPage([](OrderManagementState s) { return filled(s, true, false); });
    });
    gallery::add("orders", "page_loading_more", page, [] {
        OrdersPage *p = ordersPage([](OrderManagementState s) { return filled(s, false, true); });
        QTimer::singleShot(30, p, [p] { p->list()->verticalScrollBar()->setValue(p->list()->verticalScrollBar()->maximum()); });
        return p;
    }, 80);
    const QSize dialog(InvoiceApplyDialog::kWidth, InvoiceApplyDialog::kHeight);
    gallery::add("orders", "invoice_private", dialog, [] { return invoiceDialog(false, {}); });
    gallery::add("orders", "invoice_company", dialog, [] {
        return invoiceDialog(true, {QStringLiteral("镜像科技（上海）有限公司"), QStringLiteral("91310000MA1FL8XQ2K"),
                                    QStringLiteral("finance@example.com"), QStringLiteral("021-55550123"),
                                    QStringLiteral("招商银行上海分行营业部"), QStringLiteral("6225880123456789")});
    });
    gallery::add("orders", "invoice_long_texts", dialog, [] {
        return invoiceDialog(true, {gallery::longChinese(), gallery::longEnglish(), gallery::longEnglish()});
    });
    return true;
}();

}  // namespace
