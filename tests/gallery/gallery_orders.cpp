// The settings dialog's orders page (loading, failed, empty, several statuses, a further
// page loading, long texts) and the invoice application dialog (private, company, long
// texts), over a service that never answers; the phone's order screen and invoice page;
// coupons on both layouts (signed out, empty, filled); the PDF preview's states (loading,
// failed, damaged, a two-page invoice shown).

#include "tests/gallery/gallery.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/billing_repository.h"
#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/text_controller.h"
#include "app/data/repositories/payment_repository.h"
#include "app/presentation/orders/coupon_views.h"
#include "app/presentation/orders/order_management_screen.h"
#include "app/presentation/orders/orders_page.h"
#include "app/presentation/orders/pdf_preview_screen.h"
#include "fakeservice/fake_service.h"

#include <QBuffer>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using namespace app;

namespace gallery_orders {

// Puts the order, invoice, coupon and PDF preview widgets into fixed states and registers each as
// a gallery entry with a name and a size. The helpers follow one pattern: build a cubit over a
// repository whose client talks to a service that stalls, then emit a made-up state or fill in
// fields, so a picture does not depend on a reply. The PDF entries instead fetch real bytes from a
// small local service, and most of them wait for a predicate on the preview's state. All
// registration happens in the initializer of ordersEntries, while the widgets are built inside the
// lambdas handed over there.
QString silentService()
{
    // Static, so the stalling service is asked for once, on the first call, and later clients
    // share its base address.
    static const QString base = gallery::stallingService({{"GET", "/api/v2/*/*/*"}, {"POST", "/api/v2/*/*"}});
    return base;
}

// Derives the varying fields from n, so orders differ from each other but come out the same on
// every run.
BillingRecord order(int n, qint64 type, qint64 invoice, const char *channel, bool longTexts = false)
{
    BillingRecord r;
    r.id = n;
    // Pads n to eight digits: n = 1 gives PO202600000001.
    r.paymentOrderNo = QStringLiteral("PO2026%1").arg(n, 8, 10, QLatin1Char('0'));
    r.orderType = type;
    r.amount = type == 1 ? 9900 : 2990;
    r.paymentChannel = QString::fromLatin1(channel);
    // Only n = 4, 9, 14 and so on get status 4; among the six sample orders that is just order 4.
    r.paymentStatus = n % 5 == 4 ? 4 : 1;
    // The remainders keep the text a valid date for any n from zero up: days run 1 to 28 and
    // minutes 0 to 59. n = 1 gives 2026-12-02T10:01:00.
    r.paymentTime = QStringLiteral("2026-12-%1T10:%2:00").arg(n % 28 + 1, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0'));
    // Long subjects alternate by parity: odd n takes the Chinese text, even n the English one.
    r.subject = longTexts ? (n % 2 ? gallery::longChinese() : gallery::longEnglish())
                          : (type == 1 ? QStringLiteral("创建数字分身") : QStringLiteral("会员续费"));
    r.invoiceStatus = invoice;
    return r;
}

// Covers invoice statuses 0 to 3, both order types and differently spelled payment channels in one
// list. With longTexts only orders 1 (Chinese) and 4 (English) grow, so long and normal rows can
// be compared in one picture.
QList<BillingRecord> sampleOrders(bool longTexts)
{
    return {order(1, 2, 0, "wx_pub_qr", longTexts), order(2, 2, 1, "alipay"),      order(3, 1, 0, "WECHAT"),
            order(4, 2, 2, "bank", longTexts),      order(5, 2, 3, "alipay_qr"),   order(6, 2, 0, "redemption")};
}

// The shaped state is emitted after the page is built, so it is the last word over anything
// construction put into the cubit. shape receives the current state, which lets an entry change
// only the members it cares about. The concrete type is returned because one entry needs list() to
// scroll.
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
    // Twelve records against six loaded orders: the list is deliberately incomplete, which the
    // loading-more picture relies on. An entry that wants a finished list must overwrite this.
    s.totalRecords = 12;
    s.currentPage = 1;
    s.isLoadingMore = loadingMore;
    return s;
}

// values fills the fields by position and may be shorter than the number of fields; the remaining
// ones stay as the dialog made them. An empty list therefore shows the untouched form.
QWidget *invoiceDialog(bool company, const QStringList &values)
{
    auto *dialog = new InvoiceApplyDialog({order(1, 2, 0, "wechat"), order(2, 2, 0, "wechat")});
    dialog->resize(InvoiceApplyDialog::kWidth, InvoiceApplyDialog::kHeight);
    if (company)
        dialog->setHeaderType(InvoiceForm::corporate());
    // The index is cast straight to Field, so the order of values must follow that enum, and a
    // list longer than the enum would ask for a field that does not exist.
    for (int f = 0; f < values.size(); ++f)
        dialog->field(InvoiceApplyDialog::Field(f))->setText(values.at(f));
    return dialog;
}

// Takes the same steps as ordersPage for the phone layout; the concrete type is returned so that
// an entry can reach the list through area().
OrderManagementScreen *orderScreen(const std::function<OrderManagementState(OrderManagementState)> &shape)
{
    auto *cubit = new OrderManagementCubit(std::make_shared<BillingRepositoryImpl>(std::make_shared<HttpClient>(silentService())));
    auto *screen = new OrderManagementScreen(cubit);
    cubit->emit(shape(cubit->state()));
    return screen;
}

// With company false the screen is shown just as constructed; with true only the name is filled,
// with the long text, and the other fields stay as they were.
QWidget *invoiceScreen(bool company)
{
    auto *screen = new InvoiceApplyScreen({order(1, 2, 0, "wechat"), order(2, 2, 0, "wechat")});
    if (company) {
        screen->setHeaderType(InvoiceForm::corporate());
        // The phone screen is addressed with the dialog's Field values, so a change to that enum
        // affects both layouts.
        screen->field(InvoiceApplyDialog::name)->setText(gallery::longChinese());
    }
    return screen;
}

// A nullopt expiry leaves the coupon without an expiry time, which is a different case from an old
// one.
Coupon coupon(qint64 type, std::optional<QString> expiry)
{
    Coupon c;
    c.type = type;
    c.code = QStringLiteral("RDM2026");
    c.expiryTime = std::move(expiry);
    return c;
}

// Emits a freshly made CouponState rather than altering the current one, so members not set here
// have their defaults. The typed code lives in the text controller and not in the state, hence the
// separate step after emit.
CouponCubit *couponCubit(bool filled, const QString &code = {})
{
    auto *cubit = new CouponCubit(std::make_shared<PaymentRepository>(std::make_shared<HttpClient>(silentService())));
    CouponState s;
    // Mixes three types with and without an expiry; type 1 appears both ways so the two renderings
    // can be compared.
    if (filled)
        s.coupons = {coupon(1, QStringLiteral("1798732800000")), coupon(2, std::nullopt), coupon(1, std::nullopt),
                     coupon(3, QStringLiteral("1767196799000"))};
    cubit->emit(s);
    cubit->codeController()->setText(code);
    return cubit;
}

// The holder is the parent of both the auth cubit and the screen, so the two live equally long and
// go away with the returned widget.
QWidget *couponScreen(bool signedIn, bool filled, const QString &code = {})
{
    auto *holder = new QWidget;
    auto *auth = new AuthCubit(holder);
    // The sign-in state is settled before the screen exists, so the screen already finds it when
    // it is constructed.
    auth->emit(signedIn ? AuthState::authenticated(QStringLiteral("gallery"), std::nullopt) : AuthState::unauthenticated());
    // The screen takes a factory instead of a finished cubit. filled and code are captured by
    // value because the factory may be called after this function has returned.
    auto *screen = new CouponScreen(auth, [filled, code] { return couponCubit(filled, code); }, holder);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    return holder;
}

// A two-page invoice in the way an issuer lays one out: a red title, the parties, a table
// of lines and a total; the second page continues the table.
QByteArray invoiceDocument()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // A5 landscape without margins at 72 dots per inch makes one unit one point, so the page is
    // about 595 by 420 units. The fixed coordinates below depend on this: changing the size,
    // margins or resolution shifts or cuts the drawing.
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    QPainter p(&writer);
    const qreal w = writer.width();
    const QColor brown(0x9a, 0x5b, 0x2b);
    const auto font = [](int size, bool bold = false) {
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPixelSize(size);
        f.setBold(bold);
        return f;
    };
    for (int page = 0; page < 2; ++page) {
        // The painter starts on a first page of its own, so a new page is needed only before the
        // second; asking for one at page 0 would leave a blank sheet in front.
        if (page > 0)
            writer.newPage();
        // Pens and fonts are set again on each pass, because the painter keeps the ones left from
        // the foot of the previous page.
        p.setPen(QColor(0xc0, 0x30, 0x30));
        p.setFont(font(22, true));
        p.drawText(QRectF(0, 28, w, 32), Qt::AlignCenter, QStringLiteral("电子发票（普通发票）"));
        p.setPen(brown);
        p.setFont(font(10));
        p.drawText(QPointF(w - 190, 80), QStringLiteral("发票号码：2631200000%1").arg(4178 + page));
        p.drawText(QPointF(w - 190, 96), QStringLiteral("开票日期：2026年12月16日"));
        p.drawRect(QRectF(30, 110, w - 60, 60));
        p.setPen(Qt::black);
        p.drawText(QPointF(42, 132), QStringLiteral("购买方名称：镜像科技（上海）有限公司"));
        p.drawText(QPointF(42, 152), QStringLiteral("统一社会信用代码：91310000MA1FL8XQ2K"));
        p.setPen(brown);
        // The frame spans 180 to 350 and the heading rule lies at 202; the six row baselines run
        // from 222 to 322, so they fit. More rows need a taller frame and a lower total line.
        p.drawRect(QRectF(30, 180, w - 60, 170));
        p.drawLine(QPointF(30, 202), QPointF(w - 30, 202));
        const qreal columns[] = {42, 260, 340, 420, 500};
        const char *heads[] = {"项目名称", "数量", "单价", "金额", "税额"};
        for (int c = 0; c < 5; ++c)
            p.drawText(QPointF(columns[c], 196), QString::fromUtf8(heads[c]));
        p.setPen(Qt::black);
        for (int row = 0; row < 6; ++row) {
            const qreal y = 222 + row * 20;
            // The number continues over the pages: 1 to 6 on the first, 7 to 12 on the second. The
            // prices depend on the row alone and so repeat.
            p.drawText(QPointF(columns[0], y), QStringLiteral("*信息技术服务*会员订阅（%1个月）").arg(row + 1 + page * 6));
            p.drawText(QPointF(columns[1], y), QStringLiteral("1"));
            p.drawText(QPointF(columns[2], y), QStringLiteral("%1.00").arg(30 * (row + 1)));
            p.drawText(QPointF(columns[3], y), QStringLiteral("%1.00").arg(30 * (row + 1)));
            p.drawText(QPointF(columns[4], y), QStringLiteral("%1").arg(1.8 * (row + 1), 0, 'f', 2));
        }
        p.setPen(brown);
        p.drawText(QPointF(42, 372), QStringLiteral("价税合计（小写）"));
        p.setPen(Qt::black);
        p.setFont(font(12, true));
        p.drawText(QPointF(160, 372), QStringLiteral("¥ 630.00"));
        p.setFont(font(9));
        p.drawText(QRectF(0, writer.height() - 30, w, 20), Qt::AlignCenter, QStringLiteral("第 %1 页 / 共 2 页").arg(page + 1));
    }
    // Ending the painter completes the PDF in the buffer; reading the data earlier would give a
    // truncated file.
    p.end();
    return buffer.data();
}

// A service for the preview: a document, an empty one, a damaged one, and one that never comes.
QString pdfService(const char *name)
{
    // Built once on the first call and kept for the rest of the process, so its address stays
    // valid for every preview. Drawing the invoice needs fonts and thus a running application
    // object, so call this from the entry lambdas and not directly during static initialization.
    static fakeservice::FakeService *service = [] {
        auto *s = new fakeservice::FakeService;
        s->start();
        s->route("GET", QStringLiteral("/doc.pdf"), fakeservice::Response::text(invoiceDocument(), 200, "application/pdf"));
        // Just a header and an end marker with no objects between them: the download succeeds, and
        // the failure comes only when the document is opened.
        s->route("GET", QStringLiteral("/damaged.pdf"), fakeservice::Response::text("%PDF-1.4\n%%EOF\n", 200, "application/pdf"));
        // A successful status with no bytes, so the preview has to notice the missing content
        // itself.
        s->route("GET", QStringLiteral("/empty.pdf"), fakeservice::Response::text(QByteArray(), 200, "application/pdf"));
        fakeservice::Response never;
        never.stall = true;
        s->route("GET", QStringLiteral("/stall.pdf"), never);
        return s;
    }();
    // name must be the file part of a route above, without the leading slash.
    return service->baseUrl().toString() + QLatin1Char('/') + QString::fromLatin1(name);
}

}  // namespace gallery_orders

namespace {

using namespace gallery_orders;

// The value itself carries nothing; the constant exists so that its initializer runs the
// registrations at program start.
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
        // The scroll waits until the page has been laid out, since the bar's maximum is not
        // meaningful before. Passing p as the context drops the callback if the page is deleted
        // first.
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

    const QSize phone(390, 760);
    gallery::add("orders", "screen_filled", phone, [] {
        return orderScreen([](OrderManagementState s) { return filled(s, false, false); });
    });
    gallery::add("orders", "screen_long_texts_all_loaded", phone, [] {
        OrderManagementScreen *screen = orderScreen([](OrderManagementState s) {
            s = filled(s, true, false);
            // Replaces the 12 set by filled with the 6 orders present, so nothing remains to be
            // loaded.
            s.totalRecords = s.orders.size();
            return s;
        });
        QTimer::singleShot(30, screen, [screen] {
            QScrollBar *bar = screen->area()->list()->verticalScrollBar();
            bar->setValue(bar->maximum());
        });
        return screen;
    }, 80);
    gallery::add("orders", "screen_empty", phone, [] { return orderScreen([](OrderManagementState s) { return s; }); });
    gallery::add("orders", "screen_failed", phone, [] {
        return orderScreen([](OrderManagementState s) { return s.copyWith({.error = QStringLiteral("网络连接失败，请检查网络设置后重试")}); });
    });
    gallery::add("orders", "invoice_screen_private", phone, [] { return invoiceScreen(false); });
    gallery::add("orders", "invoice_screen_company_long", phone, [] { return invoiceScreen(true); });

    const QSize page2(668, 560);
    gallery::add("orders", "coupons_page_empty", page2, [] { return new CouponsPage(couponCubit(false)); });
    gallery::add("orders", "coupons_page_filled", page2, [] { return new CouponsPage(couponCubit(true, gallery::longEnglish())); });
    gallery::add("orders", "coupon_screen_signed_out", phone, [] { return couponScreen(false, false); });
    gallery::add("orders", "coupon_screen_empty", phone, [] { return couponScreen(true, false); });
    gallery::add("orders", "coupon_screen_filled", phone, [] { return couponScreen(true, true, gallery::longChinese()); });

    // Plain add is enough here, because the stalled download gives no later state to wait for.
    gallery::add("orders", "pdf_loading", phone, [] { return new PdfPreviewScreen(pdfService("stall.pdf"), QStringLiteral("发票预览"), std::make_shared<HttpClient>(silentService())); });
    // Makes the readiness test for addWhenReady. The state is captured by value because the inner
    // lambda outlives this call, and the view tested must contain a PdfPreviewScreen, as the
    // result of find is used directly.
    const auto shows = [](PdfPreviewScreen::Shown shown) {
        return [shown](QWidget *view) { return gallery::find<PdfPreviewScreen>(view)->shown() == shown; };
    };
    gallery::addWhenReady("orders", "pdf_failed", phone, [] {
        return new PdfPreviewScreen(pdfService("empty.pdf"), QStringLiteral("发票预览"), std::make_shared<HttpClient>(silentService()));
    }, shows(PdfPreviewScreen::Shown::error), 100);
    gallery::addWhenReady("orders", "pdf_damaged", phone, [] {
        return new PdfPreviewScreen(pdfService("damaged.pdf"), QStringLiteral("发票预览"), std::make_shared<HttpClient>(silentService()));
    }, shows(PdfPreviewScreen::Shown::error), 100);
    // The pages are drawn on a worker after the first paint.
    gallery::addWhenReady("orders", "pdf_document", phone, [] {
        return new PdfPreviewScreen(pdfService("doc.pdf"), QStringLiteral("发票预览"), std::make_shared<HttpClient>(silentService()));
    }, shows(PdfPreviewScreen::Shown::document), 1500);
    return true;
}();

}  // namespace
