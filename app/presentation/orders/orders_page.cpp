/*
 * Draws the order cards, lists them, and runs the desktop order page and the invoice form. State
 * flows one way: the cubit changes, OrderListArea::render picks a stack page and hands the orders
 * to OrderListView, whose delegate paints them through OrderCard. Input flows back as signals:
 * actionRequested goes to the page's act(), nearEnd to the cubit's next load. The invoice form
 * checks and sends through the functions of invoice_form.h, and its answer makes the desktop page
 * reload. Card geometry is shared by painting, sizing and hit testing, so these have to change
 * together.
 */
#include "app/presentation/orders/orders_page.h"
#include "app/ui/kit/snack_bar.h"

#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/billing_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/routes/app_router.h"

#include <QAbstractListModel>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

namespace app {

namespace {

// Card measures in pixels. height() adds them up, actionRect() counts from the card's bottom and
// paint() walks down from its top, so a new line in the card has to enter both height() and
// paint(), or the action control would overlap the rows.
constexpr int kPad = 16;
constexpr int kHeader = 28;
constexpr int kRule = 12;
constexpr int kRow = 22;
constexpr int kRowGap = 6;
constexpr int kAction = 30;
constexpr int kCardGap = 12;
constexpr int kSpinnerItem = 44;
// Pixels left below the viewport at which the next page is asked for, so loading starts before the
// end is reached.
constexpr int kNearEnd = 80;

QColor rgb(QRgb c) { return QColor::fromRgba(c); }
QString noInvoiceAddressText() { return QStringLiteral("暂无发票下载地址"); }
QString cannotOpenInvoiceText() { return QStringLiteral("无法打开发票链接"); }

// A finished task for the pull callbacks when the cubit is gone; both branches of their
// conditional need the same type.
QCoro::Task<> noOrdersToLoad() { co_return; }

void divider(QPainter &p, const QRect &card, int y)
{
    p.fillRect(QRect(card.left() + kPad, y, card.width() - 2 * kPad, 1), rgb(ui::palette::navBorder));
}

}  // namespace

// ---- card ----

int OrderCard::height(const BillingRecord &record)
{
    // Without an action: 16 + 28 + 24 + 1 + 88 + 18 + 16 = 191. With one, a gap, the divider, a
    // gap and the control add 12 + 1 + 12 + 30, giving 246.
    const int body = kPad + kHeader + 2 * kRule + 1 + 4 * kRow + 3 * kRowGap + kPad;
    return record.action() == BillingRecord::Action::none ? body : body + kRule + 1 + kRule + kAction;
}

QRect OrderCard::actionRect(const BillingRecord &record, const QRect &card)
{
    // A card without an action text gets an empty rectangle, which paint() reads as "no control"
    // and hit testing can never match.
    const QString text = actionText(record.action());
    if (text.isEmpty())
        return {};
    // Measured in the font paint() uses for the text, plus 16 px on either side. QRect's right and
    // bottom are inclusive, hence the + 1: in a card 400 wide, a text of 39 gives width 71 and
    // left 399 - 16 - 71 + 1 = 313, which leaves 16 px free at the right.
    const int width = QFontMetrics(ui::AppFonts::font(13, 500)).horizontalAdvance(text) + 32;
    return QRect(card.right() - kPad - width + 1, card.bottom() - kPad - kAction + 1, width, kAction);
}

// The text also decides whether a control exists. An action added without a text here would get
// the taller card from height() but no control in it.
QString OrderCard::actionText(BillingRecord::Action action)
{
    switch (action) {
    case BillingRecord::Action::applyInvoice: return QStringLiteral("开发票");
    case BillingRecord::Action::issuing: return QStringLiteral("开票中");
    case BillingRecord::Action::viewInvoice: return QStringLiteral("已开发票");
    case BillingRecord::Action::none: break;
    }
    return {};
}

void OrderCard::paint(QPainter &p, const QRect &card, const BillingRecord &record, bool focused)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 12, 12);
    p.fillPath(shape, rgb(ui::palette::white));

    // Header: icon, title; payment and invoice texts at the right.
    const int left = card.left() + kPad;
    // One past the last usable pixel, so that widths can be subtracted from it directly.
    const int right = card.right() - kPad + 1;
    int y = card.top() + kPad;
    ui::KitIcons::paint(p, QRectF(left, y + 2, 24, 24), QStringLiteral("assets/images/launch_icon.png"));
    const QFont statusFont = ui::AppFonts::font(12, 500);
    const QFontMetrics statusMetrics(statusFont);
    const QString invoice = record.invoiceStatusText();
    const QString payment = record.paymentStatusText();
    // The left edge of what the status texts have taken so far; they are laid from right to left
    // and the title gets the rest. With right at 300 and both texts 36 wide, the invoice text
    // starts at 264, the payment text at 218, and the title must end at 208. A missing text takes
    // no room, so the other moves up to the edge.
    int statusLeft = right;
    p.setFont(statusFont);
    if (!invoice.isEmpty()) {
        statusLeft -= statusMetrics.horizontalAdvance(invoice);
        p.setPen(rgb(record.invoiceStatusColour()));
        p.drawText(QRect(statusLeft, y, right - statusLeft, kHeader), Qt::AlignRight | Qt::AlignVCenter, invoice);
        statusLeft -= 10;
    }
    if (!payment.isEmpty()) {
        const int w = statusMetrics.horizontalAdvance(payment);
        p.setPen(rgb(ui::palette::textGrey));
        p.drawText(QRect(statusLeft - w, y, w, kHeader), Qt::AlignRight | Qt::AlignVCenter, payment);
        statusLeft -= w + 10;
    }
    const QFont titleFont = ui::AppFonts::font(15, 600);
    p.setFont(titleFont);
    p.setPen(rgb(ui::palette::titleText));
    const QRect titleRect(left + 32, y, statusLeft - left - 32, kHeader);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(record.displayTitle(), Qt::ElideRight, titleRect.width()));
    y += kHeader + kRule;
    divider(p, card, y);
    y += 1 + kRule;

    const struct {
        const char *icon;
        QString label;
        QString value;
    } rows[] = {{"assets/images/mine/icon_amount.png", QStringLiteral("支付金额"), record.amountText()},
                {"assets/images/mine/icon_time.png", QStringLiteral("订单时间"), record.formattedTime()},
                {"assets/images/mine/icon_way.png", QStringLiteral("支付方式"), record.formattedChannel()},
                {"assets/images/mine/icon_number.png", QStringLiteral("订单号"), record.paymentOrderNo}};
    const QFont labelFont = ui::AppFonts::font(13);
    const QFontMetrics labelMetrics(labelFont);
    p.setFont(labelFont);
    for (const auto &row : rows) {
        ui::KitIcons::paint(p, QRectF(left, y + 3, 16, 16), QString::fromLatin1(row.icon), rgb(ui::palette::symbolGrey));
        p.setPen(rgb(ui::palette::textGrey));
        p.drawText(QRect(left + 24, y, 80, kRow), Qt::AlignLeft | Qt::AlignVCenter, row.label);
        p.setPen(rgb(ui::palette::titleText));
        // The label column ends at left + 104, and the value starts 8 px after it. Eliding in the
        // middle keeps both ends of a long order number readable.
        const QRect valueRect(left + 112, y, right - left - 112, kRow);
        p.drawText(valueRect, Qt::AlignRight | Qt::AlignVCenter, labelMetrics.elidedText(row.value, Qt::ElideMiddle, valueRect.width()));
        y += kRow + kRowGap;
    }

    const QRect action = actionRect(record, card);
    if (!action.isEmpty()) {
        // Measured up from the control, this lands 12 px under the last row: in a 246 px card the
        // control starts at 200 and the line at 187, where the rows end at 175.
        divider(p, card, action.top() - kRule - 1);
        const bool blue = record.action() == BillingRecord::Action::applyInvoice;
        const QColor colour = rgb(blue ? ui::palette::reviewBlue : ui::palette::reviewGrey);
        p.setPen(QPen(colour, 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards, so the 1 px outline lies within the rectangle that takes the
        // click.
        p.drawRoundedRect(QRectF(action).adjusted(0.5, 0.5, -0.5, -0.5), kAction / 2.0, kAction / 2.0);
        p.setFont(ui::AppFonts::font(13, 500));
        p.setPen(colour);
        p.drawText(action, Qt::AlignCenter, actionText(record.action()));
    }
    // Drawn last, so the ring is not covered by the card's own painting.
    if (focused)
        ui::paintFocusRing(p, QRectF(card), 12);
    p.restore();
}

// ---- list ----

class OrderListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A full reset, even when a page was merely appended. It invalidates the view's current index,
    // which is why OrderListView::setOrders saves and restores the row around this call.
    void set(const QList<BillingRecord> &orders, bool loadingMore)
    {
        beginResetModel();
        m_orders = orders;
        m_loadingMore = loadingMore;
        endResetModel();
    }
    const QList<BillingRecord> &orders() const { return m_orders; }
    // The spinner is an extra row after the last order and has no record behind it. Check this
    // before using a row with orders().at(), which must not be given an index past the end.
    bool isSpinner(int row) const { return row >= m_orders.size(); }

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_orders.size()) + (m_loadingMore ? 1 : 0);
    }
    // Serves the accessible text alone. The delegate reads the records straight from the model, so
    // no display role is needed.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::AccessibleTextRole && !isSpinner(index.row())) {
            const BillingRecord &r = m_orders.at(index.row());
            return QString(r.displayTitle() + QLatin1Char(' ') + r.amountText() + QLatin1Char(' ') + r.invoiceStatusText());
        }
        return {};
    }

private:
    QList<BillingRecord> m_orders;
    bool m_loadingMore = false;
};

namespace {

class OrderDelegate : public QStyledItemDelegate {
public:
    OrderDelegate(OrderListModel *model, QListView *view) : QStyledItemDelegate(view), m_model(model), m_view(view) {}

    // Width 0 leaves the width to the view, which stretches a row across its viewport. The gap
    // between cards is part of the row's height, so paint() and actionRect() both cut kCardGap off
    // the bottom again to get the card itself.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (m_model->isSpinner(index.row()))
            return {0, kSpinnerItem};
        return {0, OrderCard::height(m_model->orders().at(index.row())) + kCardGap};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect item = option.rect;
        if (m_model->isSpinner(index.row())) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(rgb(ui::palette::reviewBlue), 2));
            // Qt counts arcs in sixteenths of a degree: three quarters of a circle,
            // counter-clockwise from the top.
            p->drawArc(QRectF(item.center().x() - 9, item.center().y() - 9, 18, 18), 90 * 16, 270 * 16);
            p->restore();
            return;
        }
        const bool focused = m_view->currentIndex() == index && ui::showsFocusRing(m_view);
        OrderCard::paint(*p, item.adjusted(0, 0, 0, -kCardGap), m_model->orders().at(index.row()), focused);
    }

private:
    OrderListModel *m_model;
    QListView *m_view;
};

}  // namespace

OrderListView::OrderListView(QWidget *parent) : QListView(parent), m_model(new OrderListModel(this))
{
    setModel(m_model);
    setItemDelegate(new OrderDelegate(m_model, this));
    setFrameShape(QFrame::NoFrame);
    // Scroll bar values are pixels in this mode, which checkNearEnd relies on when it compares
    // them with kNearEnd.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Rows differ in height: 203 or 258 px for an order with its gap, 44 for the spinner.
    setUniformItemSizes(false);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("订单列表"));
    setStyleSheet(QStringLiteral("QListView { background: transparent; }") + seeThroughScrollStyle());
    viewport()->setAutoFillBackground(false);
}

void OrderListView::setOrders(const QList<BillingRecord> &orders, bool loadingMore)
{
    // The scroll position and the current row are read before the reset loses them. The row is
    // kept by number, not by order, so after a refresh it may hold a different record.
    const int value = verticalScrollBar()->value();
    const int row = currentIndex().row();
    m_model->set(orders, loadingMore);
    // Laid out now, so the scroll range is the new one before anything reads it.
    doItemsLayout();
    // The bound is the number of orders, so neither a vanished row nor the spinner becomes
    // current.
    if (row >= 0 && row < orders.size())
        setCurrentIndex(m_model->index(row));
    // Set last, because making a row current can scroll the view to it. The scroll bar clamps the
    // value if the new list is shorter.
    verticalScrollBar()->setValue(value);
}

const QList<BillingRecord> &OrderListView::orders() const { return m_model->orders(); }

QRect OrderListView::actionRect(int row) const
{
    if (row < 0 || row >= orders().size())
        return {};
    // Starts from the same card rectangle as the delegate's paint(), so the area that takes the
    // click is the one drawn. It is in viewport coordinates, as are the mouse positions compared
    // with it.
    return OrderCard::actionRect(orders().at(row), visualRect(m_model->index(row)).adjusted(0, 0, 0, -kCardGap));
}

void OrderListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The spinner and cards without an action give an empty rectangle, so a release on them emits
    // nothing.
    if (index.isValid() && event->button() == Qt::LeftButton && actionRect(index.row()).contains(event->position().toPoint()))
        Q_EMIT actionRequested(orders().at(index.row()));
    QListView::mouseReleaseEvent(event);
}

void OrderListView::keyPressEvent(QKeyEvent *event)
{
    const int row = currentIndex().row();
    // Activation by key acts on the whole row, without asking whether its card has a control.
    // Receivers therefore have to ignore the actions `issuing` and `none`, as act() does.
    if (ui::isActivationKey(event) && row >= 0 && row < orders().size()) {
        Q_EMIT actionRequested(orders().at(row));
        return;
    }
    QListView::keyPressEvent(event);
}

void OrderListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    checkNearEnd();
}

// A list too short to scroll would not reach the check through scrolling, so a change of size runs
// it as well.
void OrderListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    checkNearEnd();
}

void OrderListView::checkNearEnd()
{
    const QScrollBar *bar = verticalScrollBar();
    // A list that fits its viewport has maximum and value 0 and so counts as near its end. The
    // signal repeats with each scroll step inside the last 80 px; the receiver has to filter it.
    if (!orders().isEmpty() && bar->maximum() - bar->value() <= kNearEnd)
        Q_EMIT nearEnd();
}

// ---- list area ----

OrderListArea::OrderListArea(OrderManagementCubit *cubit, bool phone, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_phone(phone), m_stack(new QStackedWidget),
      m_error(new ui::ErrorView), m_list(new OrderListView)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stack);

    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new ui::CircularProgress(32, 3), 0, Qt::AlignCenter);
    // The stack's pages are added in the order loading, error, empty, list. render() and shown()
    // convert between Shown and the stack's index by a plain cast, so this order has to match the
    // enum's values.
    m_stack->addWidget(loading);

    m_error->retryButton()->setObjectName(QStringLiteral("ordersRetry"));
    m_stack->addWidget(m_error);

    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    emptyColumn->addWidget(new ui::IconView(QStringLiteral("assets/images/mine/icon_order.png"), 56, rgb(ui::palette::reviewGrey)), 0,
                           Qt::AlignCenter);
    QLabel *emptyText = invitesLabel(QStringLiteral("暂无订单记录"), 14, 400, ui::palette::textGrey);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch();
    m_stack->addWidget(empty);

    if (phone) {
        // The callbacks live in the refresher and may run after the cubit is deleted; the guarded
        // pointer turns that case into a finished task.
        const QPointer<OrderManagementCubit> holder(cubit);
        m_refresher = new ui::PullToRefreshWidget(
            m_list, {.onRefresh = [holder]() -> QCoro::Task<> { return holder ? holder->loadOrders() : noOrdersToLoad(); },
                     .onLoading = [holder]() -> QCoro::Task<> { return holder ? holder->loadMoreOrders() : noOrdersToLoad(); }});
        m_stack->addWidget(m_refresher);
    } else {
        m_stack->addWidget(m_list);
        // Both conditions are needed: nearEnd comes many times during one scroll, and also when
        // all orders are in. With 10 of 25 orders held, the first signal starts page 2 and the
        // following ones stop at isLoadingMore.
        connect(m_list, &OrderListView::nearEnd, this, [this] {
            if (m_cubit->state().hasMore() && !m_cubit->state().isLoadingMore)
                m_cubit->loadMoreOrders();
        });
    }
    connect(m_error, &ui::ErrorView::retry, this, [this] { m_cubit->retryLoad(); });
    connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    // The signal reports later changes only. The cubit may already be loading when it arrives
    // here, so its present state is drawn once by hand.
    render();
}

QPushButton *OrderListArea::retryButton() const { return m_error->retryButton(); }

OrderListArea::Shown OrderListArea::shown() const { return Shown(m_stack->currentIndex()); }

void OrderListArea::render()
{
    // The order of the checks matters. Loading wins even when orders are held, and an error takes
    // the whole area only while there are none; a failed further page thus leaves the list in
    // view.
    const OrderManagementState &s = m_cubit->state();
    Shown shown = Shown::list;
    if (s.isInitialLoading)
        shown = Shown::loading;
    else if (s.error && s.orders.isEmpty())
        shown = Shown::error;
    else if (s.isEmpty())
        shown = Shown::empty;
    m_error->setMessage(s.error.value_or(QString()));
    // The spinner row is for the desktop list; on the phone the list sits in the pull-to-refresh
    // widget and gets none.
    m_list->setOrders(s.orders, !m_phone && s.isLoadingMore);
    if (m_phone) {
        m_refresher->setEnablePullUp(s.hasMore());
        // Once every order is in, a 16 px end closes the list.
        m_list->setEndGap(s.hasMore() ? 0 : 16);
    }
    m_stack->setCurrentIndex(int(shown));
}

// ---- page ----

OrdersPage::OrdersPage(OrderManagementCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : OrderManagementCubit::create()), m_area(new OrderListArea(m_cubit, false))
{
    // A cubit passed in is adopted too, so it is deleted with the page's other children.
    m_cubit->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    column->addWidget(frameLabel(QStringLiteral("我的订单"), 18, 600, ui::palette::titleText));
    auto *panel = new RoundedPanel(ui::palette::invitesPanel, 12);
    auto *inside = new QVBoxLayout(panel);
    inside->setContentsMargins(12, 12, 12, 12);
    inside->addWidget(m_area);
    column->addWidget(panel, 1);
    connect(m_area->list(), &OrderListView::actionRequested, this, [this](const BillingRecord &record) { act(record); });
}

// The cubit is a child and still exists at this point; closing it first makes a late page answer
// fall away.
OrdersPage::~OrdersPage() { m_cubit->close(); }

void OrdersPage::act(const BillingRecord &record)
{
    switch (record.action()) {
    case BillingRecord::Action::applyInvoice: applyInvoice(record); break;
    case BillingRecord::Action::viewInvoice:
        // An absent address and an empty one get the same notice; an address that is refused or
        // fails to open gets the other.
        if (!record.invoiceDownloadUrl || record.invoiceDownloadUrl->isEmpty())
            ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::plainSnack(noInvoiceAddressText(), std::chrono::seconds(4)));
        else if (!openInvoiceAddress(*record.invoiceDownloadUrl))
            ui::SnackBar::showIn(ui::snackBarPageOf(this), ui::plainSnack(cannotOpenInvoiceText(), std::chrono::seconds(4)));
        break;
    case BillingRecord::Action::issuing:
    case BillingRecord::Action::none: break;
    }
}

// The record is taken by value because the coroutine outlives the signal that passed it, and a
// reload meanwhile would replace the model's list it refers to.
QCoro::Task<> OrdersPage::applyInvoice(BillingRecord record)
{
    const QPointer<OrdersPage> self(this);
    QList<BillingRecord> orders;
    orders.append(std::move(record));
    const bool accepted = co_await InvoiceApplyDialog::open(std::move(orders));
    // The page can be destroyed while the dialog is open, so self is tested before m_cubit is
    // touched. A dismissed dialog gives false and causes no reload here.
    if (accepted && self)
        m_cubit->loadOrders();
}

bool openInvoiceAddress(const QString &address)
{
    // Strict parsing rejects malformed text instead of repairing it. A host and the scheme http or
    // https are required, so a bare file path returns false without reaching the desktop. The
    // scheme is lowered first, so the comparison ignores case.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

// ---- invoice dialog ----

namespace {

class HeaderChoice : public QPushButton {
public:
    explicit HeaderChoice(const QString &text) : QPushButton(text)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        setFont(ui::AppFonts::font(14));
    }
    // 26 px for the ring and its gap, where paintEvent starts the text, and 4 px spare at the
    // right.
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 30, 28}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(2, 6, 16, 16);
        const QColor blue = rgb(ui::palette::reviewBlue);
        p.setPen(QPen(isChecked() ? blue : rgb(ui::palette::reviewGrey), isChecked() ? 5 : 1.2));
        p.setBrush(Qt::NoBrush);
        // The outline is inset by half its pen width, so both states fill the same 16 px ring.
        // Checked, a 5 px pen leaves a hole of 6 px; unchecked, it is a thin 1.2 px circle.
        p.drawEllipse(ring.adjusted(isChecked() ? 2.5 : 0.6, isChecked() ? 2.5 : 0.6, isChecked() ? -2.5 : -0.6, isChecked() ? -2.5 : -0.6));
        p.setPen(rgb(ui::palette::titleText));
        p.drawText(rect().adjusted(26, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(rect()), 6);
    }
};

// Builds one labelled line of the form. labelOut hands the label back to a caller that rewrites it
// later, as relabel() does with the tax number's; the red star set here is for a row that is
// required whatever the header type.
QWidget *formRow(const QString &label, bool required, QWidget *input, QLabel **labelOut = nullptr)
{
    auto *row = new QWidget;
    row->setFixedHeight(48);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel *text = invitesLabel(label, 14, 400, ui::palette::titleText);
    text->setTextFormat(Qt::RichText);
    text->setFixedWidth(96);
    line->addWidget(text);
    line->addWidget(input, 1);
    if (labelOut)
        *labelOut = text;
    if (required)
        text->setText(label + QStringLiteral("<span style=\"color:#FF4D4F\"> *</span>"));
    return row;
}

QWidget *rule()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    fillBackground(line, ui::palette::navBorder);
    return line;
}

}  // namespace

InvoiceApplyDialog::InvoiceApplyDialog(QList<BillingRecord> orders, QWidget *parent)
    : InvoiceApplyDialog(std::move(orders), false, parent)
{
}

// Builds the form for both hosts: a full page with a navigation bar on the phone, a dialog column
// on the desktop. The rows are the same and differ only in their frame, the notice text and one
// placeholder. Inside this constructor `phone` is the parameter and hides the field index of that
// name, which form() uses.
InvoiceApplyDialog::InvoiceApplyDialog(QList<BillingRecord> orders, bool phone, QWidget *parent)
    : QWidget(parent), m_phone(phone), m_orders(std::move(orders)), m_headerType(InvoiceForm::personal()),
      m_corporate(new HeaderChoice(QStringLiteral("公司"))), m_personal(new HeaderChoice(QStringLiteral("个人/非企业单位"))),
      m_taxLabel(nullptr), m_submit(new GradientButton(QStringLiteral("提交"), 16))
{
    setObjectName(QStringLiteral("invoiceApplyDialog"));
    QVBoxLayout *outer = nullptr;
    auto *page = new QWidget;
    if (phone) {
        outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        outer->addWidget(new ui::CustomNavigationBar({.title = QStringLiteral("开具发票"), .backButtonType = ui::BackButtonType::circle}));
        auto *frame = new QVBoxLayout(this);
        frame->setContentsMargins(0, 0, 0, 0);
        frame->addWidget(new ui::CustomBgView(page, QStringLiteral("assets/images/page_bg.png"), rgb(ui::palette::webPageBackground)));
    } else {
        // The dialog column is laid out on this widget itself, so the page, which has no parent to
        // delete it, is freed here.
        delete page;
        outer = dialogColumn(this, QStringLiteral("开具发票"));
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(0);
    column->addWidget(invitesLabel(QStringLiteral("发票详情"), 15, 600, ui::palette::titleText));
    column->addSpacing(4);

    auto *choices = new QWidget;
    auto *choiceRow = new QHBoxLayout(choices);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(16);
    choiceRow->addWidget(m_corporate);
    choiceRow->addWidget(m_personal);
    choiceRow->addStretch();
    column->addWidget(formRow(QStringLiteral("抬头类型"), false, choices));

    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    // Fields and labels are walked with one index, and name, taxId, bankName and bankAccount are
    // positions in this same order. A new field has to enter both lists and those indices
    // together.
    m_fields = {formField(QString(), Qt::ImhNone, right, 14),           formField(QString(), Qt::ImhNone, right, 14),
                formField(QStringLiteral("请输入接收邮箱"), Qt::ImhEmailCharactersOnly, right, 14),
                formField(QStringLiteral("请输入联系电话"), Qt::ImhDialableCharactersOnly, right, 14),
                formField(QStringLiteral("请输入开户银行"), Qt::ImhNone, right, 14),
                formField(QStringLiteral("请输入银行账号"), Qt::ImhDigitsOnly, right, 14)};
    const QStringList labels{QStringLiteral("发票抬头"), QStringLiteral("发票税号"), QStringLiteral("邮箱"),
                             QStringLiteral("联系电话"), QStringLiteral("开户银行"), QStringLiteral("银行账号")};
    for (int i = 0; i < m_fields.size(); ++i) {
        auto *group = new QWidget;
        auto *groupColumn = new QVBoxLayout(group);
        groupColumn->setContentsMargins(0, 0, 0, 0);
        groupColumn->setSpacing(0);
        // The dividing line belongs to the group below it, so hiding a bank row hides its line too
        // and leaves no doubled rule.
        groupColumn->addWidget(rule());
        // The name is the one row starred for good. The tax number's label is kept, because its
        // star comes and goes with the header type.
        groupColumn->addWidget(formRow(labels[i], i == name, m_fields[i], i == taxId ? &m_taxLabel : nullptr));
        column->addWidget(group);
        if (i == bankName || i == bankAccount)
            m_companyRows.append(group);
    }
    column->addWidget(rule());
    column->addSpacing(16);

    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(invitesLabel(QStringLiteral("开票金额"), 14, 400, ui::palette::titleText));
    amountRow->addStretch();
    QLabel *amount = invitesLabel(invoiceAmountText(m_orders), 18, 600, ui::palette::reviewBlue);
    amount->setObjectName(QStringLiteral("invoiceAmount"));
    amountRow->addWidget(amount);
    column->addLayout(amountRow);
    column->addSpacing(12);
    if (!phone)
        column->addWidget(invitesLabel(QStringLiteral("开票注意事项：发票申请提交后，工作人员将于3-5个工作日内完成审核并开具发票，发票将发送至您填写的邮箱，"
                                                  "请注意查收。如有疑问请联系客服。"),
                                   12, 400, ui::palette::textGrey, true));
    column->addStretch();
    column->addSpacing(16);
    m_submit->setFixedHeight(44);
    column->addWidget(m_submit);
    if (phone) {
        // The form on a white card over the page's grey.
        auto *card = new RoundedPanel(ui::palette::white, 12);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(0, 12, 0, 0);
        cardColumn->addWidget(body);
        auto *holder = new QWidget;
        auto *holderColumn = new QVBoxLayout(holder);
        holderColumn->setContentsMargins(16, 8, 16, 16);
        holderColumn->addWidget(card);
        outer->addWidget(thinScrollArea(holder), 1);
    } else {
        outer->addWidget(thinScrollArea(body), 1);
    }

    // A click on the choice already made unchecks that button first; setHeaderType then sets both
    // buttons again, so exactly one stays checked.
    connect(m_corporate, &QPushButton::clicked, this, [this] { setHeaderType(InvoiceForm::corporate()); });
    connect(m_personal, &QPushButton::clicked, this, [this] { setHeaderType(InvoiceForm::personal()); });
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    // Has to come after the loop above, since it uses m_fields, m_taxLabel and m_companyRows.
    relabel();
}

QCoro::Task<bool> InvoiceApplyDialog::open(QList<BillingRecord> orders)
{
    // Finishes when the dialog closes. Closing without a result gives no value, which counts as
    // false, just like a result that is not true.
    const std::optional<QVariant> result = co_await PlatformUtils::showPage(new InvoiceApplyDialog(std::move(orders)), kWidth, kHeight);
    co_return result && result->toBool();
}

void InvoiceApplyDialog::setHeaderType(const QString &type)
{
    m_headerType = type;
    relabel();
}

// Brings the buttons, placeholders, the tax number's star and the bank rows in line with
// m_headerType. The star follows the rule in invoiceFormError, so the two have to change together.
// Hidden bank fields keep their text and show it again when the user switches back.
void InvoiceApplyDialog::relabel()
{
    const bool company = m_headerType == InvoiceForm::corporate();
    m_corporate->setChecked(company);
    m_personal->setChecked(!company);
    m_fields[name]->setPlaceholderText(company ? QStringLiteral("请输入公司名称") : QStringLiteral("请输入个人姓名"));
    m_fields[taxId]->setPlaceholderText(company ? QStringLiteral("请输入纳税人识别号")
                                                : (m_phone ? QStringLiteral("请输入个人身份证号") : QStringLiteral("请输入个人身份证")));
    m_taxLabel->setText(company ? QStringLiteral("发票税号<span style=\"color:#FF4D4F\"> *</span>") : QStringLiteral("发票税号"));
    for (QWidget *row : m_companyRows)
        row->setVisible(company);
}

InvoiceForm InvoiceApplyDialog::form() const
{
    // The values are matched to InvoiceForm's members by position, and all are strings, so a
    // swapped pair would still compile. The order differs from the screen's: phone comes before
    // the bank fields, email last. Texts from hidden bank rows are included; invoiceParams leaves
    // them out for a personal header.
    return {m_headerType,           m_fields[name]->text(),     m_fields[taxId]->text(),       m_fields[phone]->text(),
            m_fields[bankName]->text(), m_fields[bankAccount]->text(), m_fields[email]->text()};
}

void InvoiceApplyDialog::keyPressEvent(QKeyEvent *event)
{
    // Handles Enter that the focused child leaves unaccepted. It bypasses the submit button, so a
    // busy button alone would not stop a second request.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> InvoiceApplyDialog::submit()
{
    // One request at a time, whether it comes from the button or from Enter. The flag is set
    // before the await and cleared after it.
    if (m_submitting)
        co_return;
    const InvoiceForm current = form();
    if (const std::optional<QString> refusal = invoiceFormError(current)) {
        ToastUtil::showError(*refusal);
        co_return;
    }
    // The form can be closed while the request runs. The request still finishes, but its outcome
    // is then shown nowhere and no member is touched.
    const QPointer<InvoiceApplyDialog> self(this);
    m_submitting = true;
    m_submit->setBusy(true);
    const InvoiceSubmission outcome =
        co_await submitInvoice(serviceLocator().get<BillingRepository>(), invoiceParams(current, m_orders));
    if (!self)
        co_return;
    // This is reached on failure too, because submitInvoice turns exceptions into an outcome; the
    // form can then be corrected and sent again.
    m_submitting = false;
    m_submit->setBusy(false);
    if (!outcome.accepted) {
        ToastUtil::showError(outcome.message);
        co_return;
    }
    ToastUtil::showSuccess(outcome.message);
    // In a dialog, the true passed here is the result open() waits for. On the phone the form is a
    // router page, and it is popped only while it is still the current one; otherwise a page
    // opened above it would be closed instead.
    if (!PageDialog::pop(this, true) && m_phone) {
        // The phone's list reloads through the repository's notice, not from here.
        if (AppRouter *router = AppRouter::root(); router && router->currentPage() == this)
            router->pop();
    }
}

}  // namespace app
