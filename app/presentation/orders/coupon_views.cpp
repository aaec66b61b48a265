/*
 * Draws coupons as tickets in a list under a redemption field, and places that list in a desktop
 * page and a phone screen. CouponList sends edits, clicks and paging to the CouponCubit, and
 * render() copies the changed state back into the model. A click on the pill or Enter on a card
 * emits useRequested, which both hosts pass to useCoupon(). The hosts become the cubit's Qt parent
 * and close it; the phone screen makes one on sign-in and drops it on sign-out.
 */
#include "app/presentation/orders/coupon_views.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/text_controller.h"
#include "app/di/service_locator.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace app {

namespace {

// The gap is part of the row height, below the card. Painting, the click test and
// CouponList::useRect() each take it off the row rectangle again, and must agree on that or the
// clickable area shifts away from the drawn pill.
constexpr int kCouponGap = 12;
constexpr int kUseWidth = 64;
constexpr int kUseHeight = 28;

QColor couponColour(QRgb c) { return QColor::fromRgba(c); }

// Gives the list callbacks a finished task to return when the cubit is gone.
QCoro::Task<> nothingToLoad() { co_return; }

}  // namespace

// ---- card ----

QRect CouponCard::useRect(const QRect &card)
{
    // QRect::right() is the last pixel inside, hence the + 1. For a card at 0 with width 400,
    // right() is 399 and the pill starts at 399 - 16 - 64 + 1 = 320, so it covers 320 to 383 and
    // leaves 16 pixels free. Painting and hit testing both call this, which keeps them in line.
    return QRect(card.right() - 16 - kUseWidth + 1, card.center().y() - kUseHeight / 2, kUseWidth, kUseHeight);
}

void CouponCard::paint(QPainter &p, const QRect &card, const Coupon &coupon, bool focused)
{
    // The painter is the one the view hands to the delegate, so the pen, font and render hint set
    // here are undone at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The ticket: rounded, with a half-circle bite above and below the tear line.
    const QRectF r(card);
    const qreal tear = r.left() + kStub;
    const qreal corner = 10;
    const qreal bite = 7;
    QPainterPath ticket;
    ticket.moveTo(r.left() + corner, r.top());
    ticket.lineTo(tear - bite, r.top());
    // Qt measures arc angles counter-clockwise from three o'clock. From 180 a sweep of +180 passes
    // 270, the lowest point, and so dips into the ticket; the outline then goes on to the right of
    // the tear line.
    ticket.arcTo(QRectF(tear - bite, r.top() - bite, 2 * bite, 2 * bite), 180, 180);
    ticket.lineTo(r.right() - corner, r.top());
    // The outline runs clockwise, so the corners sweep by -90: this one from the top of its
    // circle, 90, to the right side, 0.
    ticket.arcTo(QRectF(r.right() - 2 * corner, r.top(), 2 * corner, 2 * corner), 90, -90);
    ticket.lineTo(r.right(), r.bottom() - corner);
    ticket.arcTo(QRectF(r.right() - 2 * corner, r.bottom() - 2 * corner, 2 * corner, 2 * corner), 0, -90);
    ticket.lineTo(tear + bite, r.bottom());
    // The bottom edge is walked from right to left, so this bite starts at 0 and passes 90, the
    // highest point, to bulge upwards into the ticket.
    ticket.arcTo(QRectF(tear - bite, r.bottom() - bite, 2 * bite, 2 * bite), 0, 180);
    ticket.lineTo(r.left() + corner, r.bottom());
    ticket.arcTo(QRectF(r.left(), r.bottom() - 2 * corner, 2 * corner, 2 * corner), 270, -90);
    ticket.lineTo(r.left(), r.top() + corner);
    ticket.arcTo(QRectF(r.left(), r.top(), 2 * corner, 2 * corner), 180, -90);
    ticket.closeSubpath();
    p.fillPath(ticket, couponColour(ui::palette::white));
    // A plain rectangle cut with the ticket outline: the blue part takes over the rounded left
    // corners and its half of each bite.
    QPainterPath stub;
    stub.addRect(QRectF(r.left(), r.top(), kStub, r.height()));
    QLinearGradient blue(r.topLeft(), QPointF(tear, r.bottom()));
    blue.setColorAt(0, couponColour(ui::palette::gradientStart));
    blue.setColorAt(1, couponColour(ui::palette::gradientEnd));
    p.fillPath(ticket.intersected(stub), blue);
    p.setPen(QPen(couponColour(ui::palette::navBorder), 1, Qt::DashLine));
    // The half pixel puts the one-pixel line on pixel centres, and the inset of 10 keeps its ends
    // clear of the bites, which reach 7 deep.
    p.drawLine(QPointF(tear + 0.5, r.top() + 10), QPointF(tear + 0.5, r.bottom() - 10));

    p.setPen(couponColour(ui::palette::white));
    p.setFont(ui::AppFonts::font(16, 600));
    p.drawText(QRectF(r.left(), r.top(), kStub, r.height()), Qt::AlignCenter, QStringLiteral("兑换券"));

    const QRect use = useRect(card);
    const int textLeft = int(tear) + 16;
    // The texts end 12 pixels before the pill; longer ones are elided to this width and not drawn
    // under it.
    const int textWidth = use.left() - 12 - textLeft;
    const QFont title = ui::AppFonts::font(15, 600);
    p.setFont(title);
    p.setPen(couponColour(ui::palette::titleText));
    p.drawText(QRect(textLeft, card.top() + 22, textWidth, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(CouponCubit::titleOf(coupon), Qt::ElideRight, textWidth));
    const QFont small = ui::AppFonts::font(12);
    p.setFont(small);
    p.setPen(couponColour(ui::palette::textGrey));
    p.drawText(QRect(textLeft, card.top() + 52, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(CouponCubit::validityOf(coupon), Qt::ElideRight, textWidth));

    QPainterPath pill;
    pill.addRoundedRect(QRectF(use), kUseHeight / 2.0, kUseHeight / 2.0);
    p.fillPath(pill, couponColour(ui::palette::reviewBlue));
    p.setPen(couponColour(ui::palette::white));
    p.setFont(ui::AppFonts::font(13, 500));
    p.drawText(use, Qt::AlignCenter, QStringLiteral("去使用"));
    if (focused)
        ui::paintFocusRing(p, r, 10);
    p.restore();
}

// ---- dashed field ----

DashedCodeField::DashedCodeField(QWidget *parent) : QWidget(parent), m_field(new QLineEdit)
{
    setFixedHeight(36);
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setPlaceholderText(QStringLiteral("请输入您的卡券兑换码"));
    m_field->setAccessibleName(QStringLiteral("卡券兑换码"));
    m_field->setFont(ui::AppFonts::font(14));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #13161F; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    // The field was made without a parent; adding it to this layout makes it a child of this
    // widget, which then deletes it.
    row->addWidget(m_field);
    ui::addFocusRingLayer(m_field, 8);
}

void DashedCodeField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = couponColour(ui::palette::ink);
    ink.setAlphaF(0.4f);
    QPen pen(ink, 1);
    // 5 on, 5 off, counted in pen widths.
    pen.setDashPattern({5, 5});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The inset of half a pixel keeps the whole stroke inside the widget. The radius is capped at
    // half the height, 18 at the fixed height of 36.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), qMin(kRadius, height() / 2.0), qMin(kRadius, height() / 2.0));
}

// ---- list ----

class CouponListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void set(const QList<Coupon> &coupons)
    {
        // States that differ only in their loading flags arrive with the same coupons. Skipping
        // the reset then keeps the current row, which a model reset would clear in the view.
        if (coupons == m_coupons)
            return;
        beginResetModel();
        m_coupons = coupons;
        endResetModel();
    }
    const QList<Coupon> &coupons() const { return m_coupons; }

    // A list has no nested rows, so a valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_coupons.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The delegate reads the coupons straight from the model, so this role is the only one
        // answered here: it gives assistive tools the text that is otherwise just painted.
        if (role == Qt::AccessibleTextRole && index.row() < m_coupons.size()) {
            const Coupon &c = m_coupons.at(index.row());
            return QString(CouponCubit::titleOf(c) + QLatin1Char(' ') + CouponCubit::validityOf(c));
        }
        return {};
    }

private:
    QList<Coupon> m_coupons;
};

namespace {

class CouponDelegate : public QStyledItemDelegate {
public:
    // The view is the delegate's parent and deletes it.
    CouponDelegate(CouponListModel *model, QListView *view) : QStyledItemDelegate(view), m_model(model), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, CouponCard::kHeight + kCouponGap}; }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The row is tested against the current list before at() is called, which needs a valid
        // index.
        if (index.row() >= m_model->coupons().size())
            return;
        const bool focused = m_view->currentIndex() == index && ui::showsFocusRing(m_view);
        CouponCard::paint(*p, option.rect.adjusted(0, 0, 0, -kCouponGap), m_model->coupons().at(index.row()), focused);
    }

private:
    CouponListModel *m_model;
    QListView *m_view;
};

// Clicks land on "去使用" only; Enter on a row is the same as a click on it.
class CouponListView : public ui::KitListView {
public:
    std::function<void(int)> onUse;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        // visualRect() covers the whole row; without the gap it is the card rectangle the delegate
        // paints. onUse is tested because calling an empty std::function throws.
        if (index.isValid() && event->button() == Qt::LeftButton && onUse &&
            CouponCard::useRect(visualRect(index).adjusted(0, 0, 0, -kCouponGap)).contains(event->position().toPoint()))
            onUse(index.row());
        ui::KitListView::mouseReleaseEvent(event);
    }
};

}  // namespace

CouponList::CouponList(CouponCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_model(new CouponListModel(this)), m_code(new DashedCodeField),
      m_redeem(new GradientButton(QStringLiteral("兑换"), 14))
{
    auto *view = new CouponListView;
    view->setAccessibleName(QStringLiteral("卡券列表"));
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; }") + seeThroughScrollStyle());
    m_list = new ui::BaseListView(m_model, nullptr, nullptr, view);
    view->setItemDelegate(new CouponDelegate(m_model, view));
    view->onUse = [this](int row) {
        if (row < m_model->coupons().size())
            Q_EMIT useRequested(m_model->coupons().at(row));
    };
    // Enter on a card is its "去使用"; a click counts only on the control itself.
    connect(view, &ui::KitListView::entered, this, [this](const QModelIndex &index) {
        if (index.row() < m_model->coupons().size())
            Q_EMIT useRequested(m_model->coupons().at(index.row()));
    });

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 4, 0, 0);
    headerColumn->setSpacing(16);
    auto *redeemRow = new QHBoxLayout;
    redeemRow->setSpacing(12);
    redeemRow->addWidget(m_code, 1);
    m_redeem->setFixedSize(80, 36);
    redeemRow->addWidget(m_redeem);
    headerColumn->addLayout(redeemRow);
    headerColumn->addWidget(frameLabel(QStringLiteral("兑换记录"), 16, 600, ui::palette::titleText));
    m_list->setHeaderView(header);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_list);
    m_list->setListPadding(QMargins(0, 12, 0, 0));

    TextController *code = m_cubit->codeController();
    // The controller may already hold text when a view is built over an existing cubit, so its
    // text is copied before the two are bound in both directions.
    m_code->field()->setText(code->text());
    connect(m_code->field(), &QLineEdit::textChanged, code, &TextController::setText);
    connect(code, &TextController::textChanged, m_code->field(), [this](const QString &text) {
        // Typing sets the controller, whose signal comes back here. Without this test the field
        // would be set to its own text again, and QLineEdit::setText() moves the cursor to the
        // end, even while the user edits in the middle.
        if (m_code->field()->text() != text)
            m_code->field()->setText(text);
    });
    // Enter goes through the button, so both ways of submitting reach the one bindRedemptionCode()
    // call below.
    connect(m_code->field(), &QLineEdit::returnPressed, m_redeem, &QPushButton::click);
    connect(m_redeem, &QPushButton::clicked, this, [this] { m_cubit->bindRedemptionCode(); });
    // The list keeps these callbacks and may call them when the cubit has been deleted; the
    // QPointer is null by then and the empty task is returned.
    const QPointer<CouponCubit> holder(m_cubit);
    m_list->setCallbacks([holder]() -> QCoro::Task<> { return holder ? holder->refreshCoupons() : nothingToLoad(); },
                         [holder]() -> QCoro::Task<> { return holder ? holder->loadMoreCoupons() : nothingToLoad(); });
    connect(m_cubit, &StateHolder::changed, this, &CouponList::render);
    // Picks up what the cubit emitted before the connection above, such as the loading flag of a
    // first load already under way.
    render();
}

// In the coordinates of the list view's viewport, and an empty rectangle for a row outside the
// list.
QRect CouponList::useRect(int row) const
{
    if (row < 0 || row >= m_model->coupons().size())
        return {};
    return CouponCard::useRect(m_list->listView()->visualRect(m_model->index(row)).adjusted(0, 0, 0, -kCouponGap));
}

void CouponList::render()
{
    const CouponState &s = m_cubit->state();
    m_model->set(s.coupons);
    m_list->setState({.isLoading = s.isLoading, .errorMessage = std::nullopt, .hasMore = s.hasMore});
}

void useCoupon(const Coupon &coupon, QWidget *from)
{
    // Worked out before the dialog closes: the coupon is a reference into the list's model, which
    // may go away together with the dialog. A coupon without a location leaves the dialog open.
    const std::optional<QString> location = CouponCubit::useLocation(coupon);
    if (!location)
        return;
    PageDialog::pop(from);
    if (AppRouter *router = AppRouter::root())
        router->push(*location);
}

// ---- desktop page ----

CouponsPage::CouponsPage(CouponCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : CouponCubit::create()), m_list(new CouponList(m_cubit))
{
    // A cubit passed in is taken over just like one made here: it is deleted with the page, so the
    // caller must not delete it as well.
    m_cubit->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    column->addWidget(frameLabel(QStringLiteral("我的卡券"), 18, 600, ui::palette::titleText));
    auto *panel = new RoundedPanel(ui::palette::invitesPanel, 12);
    auto *inside = new QVBoxLayout(panel);
    inside->setContentsMargins(16, 16, 16, 0);
    inside->addWidget(m_list);
    column->addWidget(panel, 1);
    connect(m_list, &CouponList::useRequested, this, [this](const Coupon &coupon) { useCoupon(coupon, this); });
}

// The destructor body runs before QObject deletes the children, so the cubit and the field bound
// to its text still exist while close() clears that text.
CouponsPage::~CouponsPage() { m_cubit->close(); }

// ---- phone screen ----

CouponScreen::CouponScreen(AuthCubit *auth, std::function<CouponCubit *()> make, QWidget *parent)
    : QWidget(parent), m_auth(auth ? auth : serviceLocator().find<AuthCubit>().get()),
      m_make(make ? std::move(make) : std::function<CouponCubit *()>([] { return CouponCubit::create(); })),
      m_stack(new QStackedWidget),
      m_signInHint(new ui::UnauthenticatedView(QStringLiteral("登录后查看您的卡券"), QStringLiteral("assets/images/mine/icon_my_coupon.png")))
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::CustomNavigationBar({.title = QStringLiteral("我的卡券"), .backButtonType = ui::BackButtonType::circle}));
    m_stack->addWidget(m_signInHint);
    column->addWidget(m_stack, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ui::CustomBgView(page, std::nullopt, couponColour(ui::palette::pageBackgroundLight)));
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, &CouponScreen::follow);
    // Applies the present sign-in status, as the signal reports later changes only. Without an
    // AuthCubit the hint stays.
    follow();
}

CouponScreen::~CouponScreen()
{
    // There is no cubit while signed out.
    if (m_cubit)
        m_cubit->close();
}

bool CouponScreen::showsSignInHint() const { return m_stack->currentWidget() == m_signInHint; }

void CouponScreen::follow()
{
    const bool signedIn = m_auth && m_auth->state().status == AuthStatus::authenticated;
    // Other auth changes must not rebuild the list, which would lose the typed code and load page
    // 1 again. Signed in but without a cubit goes on, so that one is made.
    if (signedIn == m_signedIn && (m_cubit || !signedIn))
        return;
    m_signedIn = signedIn;
    if (!signedIn) {
        m_stack->setCurrentWidget(m_signInHint);
        // removeWidget() only takes the list out of the stack and does not delete it. List and
        // cubit go by deleteLater() because the auth change may have been raised from inside one
        // of their own calls; the pointers are cleared at once, so the next sign-in starts afresh.
        if (m_list) {
            m_stack->removeWidget(m_list);
            m_list->deleteLater();
            m_list = nullptr;
        }
        if (m_cubit) {
            m_cubit->close();
            m_cubit->deleteLater();
            m_cubit = nullptr;
        }
        return;
    }
    // A new holder loads page 1 as it is made.
    m_cubit = m_make();
    // The factory has to return a cubit, as it is used without a null test. The screen becomes its
    // parent, and it is deleted at sign-out or with the screen.
    m_cubit->setParent(this);
    m_list = new CouponList(m_cubit);
    m_list->setContentsMargins(16, 8, 16, 0);
    m_stack->addWidget(m_list);
    m_stack->setCurrentWidget(m_list);
    // Each sign-in makes a new list, so the connection is made here and not in the constructor; it
    // ends when that list is deleted.
    connect(m_list, &CouponList::useRequested, this, [this](const Coupon &coupon) { useCoupon(coupon, this); });
}

}  // namespace app
