/*
 * Builds the phone's order page, a navigation bar over an OrderListArea in phone mode, and
 * registers the two order routes. A card's action travels from the list's actionRequested signal
 * to act(), which pushes the matching page on the root router. The screen, the area and the list
 * all work on one cubit, which the screen adopts as its child.
 */
#include "app/presentation/orders/order_management_screen.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/services/toast/toast_util.h"
#include "app/presentation/orders/coupon_views.h"
#include "app/presentation/orders/pdf_preview_screen.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/navigation.h"

#include <QVBoxLayout>

namespace app {

// m_area is built from m_cubit, so m_cubit has to stay declared before it in the class.
OrderManagementScreen::OrderManagementScreen(OrderManagementCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : OrderManagementCubit::create()), m_area(new OrderListArea(m_cubit, true))
{
    m_cubit->setParent(this);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::CustomNavigationBar({.title = QStringLiteral("订单管理"), .backButtonType = ui::BackButtonType::circle}));
    auto *inset = new QVBoxLayout;
    inset->setContentsMargins(16, 8, 16, 0);
    inset->addWidget(m_area);
    column->addLayout(inset, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ui::CustomBgView(page, QStringLiteral("assets/images/page_bg.png"),
                                          QColor::fromRgba(ui::palette::webPageBackground)));
    connect(m_area->list(), &OrderListView::actionRequested, this, [this](const BillingRecord &record) { act(record); });
}

// Closed here while the child cubit still exists; QWidget's destructor deletes it afterwards.
OrderManagementScreen::~OrderManagementScreen() { m_cubit->close(); }

void OrderManagementScreen::act(const BillingRecord &record)
{
    AppRouter *router = AppRouter::root();
    switch (record.action()) {
    case BillingRecord::Action::applyInvoice:
        // Nothing is awaited here: the list reloads when the cubit hears the repository's
        // applied-invoice event.
        if (router)
            router->pushPage(new InvoiceApplyScreen({record}));
        break;
    case BillingRecord::Action::viewInvoice:
        // The address is checked before the router, so the notice appears even without a router.
        if (!record.invoiceDownloadUrl || record.invoiceDownloadUrl->isEmpty())
            ui::SnackBar::showIn(this, ui::plainSnack(QStringLiteral("暂无发票下载地址"), std::chrono::seconds(4)));
        else if (router)
            router->pushPage(new PdfPreviewScreen(*record.invoiceDownloadUrl, QStringLiteral("发票预览")));
        break;
    case BillingRecord::Action::issuing:
    case BillingRecord::Action::none: break;
    }
}

void addOrderRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    // Each build makes a new screen, whose default holder loads page 1 again.
    replace(QStringLiteral("/order_management"), [](const RouteState &, RouteScope &) -> QWidget * { return new OrderManagementScreen; });
    replace(QStringLiteral("/coupon"), [](const RouteState &, RouteScope &) -> QWidget * { return new CouponScreen; });
}

}  // namespace app
