/*
 * Builds the payment sheet and carries one purchase from the click to its result. A click creates
 * an order through the cubit and opens the payment page for it; a paid message from that page
 * closes it and has the order verified. The outcome comes back as a state change, which render()
 * turns into an error toast or into closing the sheet and calling onResult. The coroutine and the
 * page's callbacks can outlive the view, so they hold it by QPointer and check it before use.
 */
#include "app/presentation/paying/pay_view.h"

#include "app/core/config/app_settings.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/utils/trace_log.h"
#include "app/presentation/paying/paying_holders.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/login/login_widgets.h"
#include "app/presentation/paying/paying_widgets.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/webview/custom_desktop_web_view.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantMap>

namespace app {

namespace {

// The amount here repeats the total in the price box, which is also a literal: 10000 − 9000 =
// 1000. A change of price has to touch all of them.
QString payButtonText() { return QStringLiteral("¥1000.00 立即支付"); }
QString cancelledText() { return QStringLiteral("用户取消支付"); }

// One benefit line of the sheet: a check mark and the text.
QWidget *benefitRow(const QString &icon, const QString &text)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // The icon has no stretch and the text has 1, so the text takes the width that is left and the
    // icons line up from row to row.
    line->addWidget(new ui::IconView(icon, 20, QColor::fromRgba(ui::palette::primary)));
    line->addWidget(frameLabel(text, 14, 400, ui::palette::onSurface), 1);
    return row;
}

// A box painted behind its rows: a fill (or a gradient from the top left to the bottom
// right), an optional border and rounded corners.
class PayBox : public QWidget {
public:
    // Passing the same colour twice gives a flat fill, and a border with alpha 0 means no border.
    PayBox(QColor from, QColor to, QColor border) : m_from(from), m_to(to), m_border(border) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path, so the box is pulled in by half a pixel. A box 100
        // wide runs from 0.5 to 99.5 and its border covers exactly the first and the last pixel
        // column instead of blurring over two.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(r.topLeft(), r.bottomRight());
        fill.setColorAt(0, m_from);
        fill.setColorAt(1, m_to);
        p.setBrush(fill);
        p.setPen(m_border.alpha() ? QPen(m_border, 1) : Qt::NoPen);
        p.drawRoundedRect(r, 12, 12);
    }

private:
    QColor m_from;
    QColor m_to;
    QColor m_border;
};

// The row takes over `value` through its layout. The label turns bold above size 14, so the total
// (16) gets weight 700 and the ordinary lines (14) get 400.
QWidget *priceLine(const QString &label, QLabel *value, int labelSize = 14)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(frameLabel(label, labelSize, labelSize > 14 ? 700 : 400, ui::palette::onSurface));
    line->addStretch();
    line->addWidget(value);
    return row;
}

}  // namespace

// The cubit may be passed in or null. The button is created before any layout exists and gets its
// parent when the column takes it in below.
PayView::PayView(PayViewArgs args, PayCubit *cubit, QWidget *parent)
    : QWidget(parent), m_args(std::move(args)), m_cubit(cubit), m_pay(new PillButton(payButtonText()))
{
    setObjectName(QStringLiteral("payView"));
    if (!m_cubit)
        m_cubit = makePayCubit().release();
    // A cubit that already has a parent keeps its owner; one without becomes a child and is
    // deleted with the view. The destructor closes it in both cases.
    if (m_cubit && !m_cubit->parent())
        m_cubit->setParent(this);
    // The type changes only the title, the subtitle and the service name below; the benefits and
    // the amounts are the same for both.
    const bool renewal = m_args.type == PaymentType::memberSubscription;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 10, 24, 24);
    column->setSpacing(0);
    auto *handle = new QWidget;
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:#E0E0E0;border-radius:2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    QAbstractButton *close = sheetCloseButton();
    connect(close, &QAbstractButton::clicked, this, [this] { closeHost(this); });
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(close);
    column->addLayout(closeRow);

    column->addWidget(frameLabel(renewal ? QStringLiteral("会员续费") : QStringLiteral("创建数字分身"), 22, 700,
                                 ui::palette::titleText));
    column->addSpacing(6);
    column->addWidget(frameLabel(renewal ? QStringLiteral("续费会员权益，畅享更多功能") : QStringLiteral("专属AI分身，智能对话体验"),
                                 14, 400, ui::palette::textGrey));
    column->addSpacing(20);
    const QColor grey = QColor::fromRgba(ui::palette::bannerGrey);
    auto *features = new PayBox(grey, grey, Qt::transparent);
    features->setObjectName(QStringLiteral("payFeatureBox"));
    auto *featureColumn = new QVBoxLayout(features);
    featureColumn->setContentsMargins(16, 14, 16, 14);
    featureColumn->setSpacing(12);
    const std::pair<const char *, const char *> benefits[] = {{"pay_chat_bubble", "AI智能对话"},
                                                              {"pay_school", "个性化训练"},
                                                              {"pay_clock", "24小时在线"},
                                                              {"pay_support_agent", "专属客服"}};
    // The icon names are plain ASCII while the texts are UTF-8 bytes, so each needs its own
    // conversion; reading the texts as Latin-1 would garble the Chinese.
    for (const auto &[icon, text] : benefits)
        featureColumn->addWidget(benefitRow(QString::fromLatin1(icon), QString::fromUtf8(text)));
    column->addWidget(features);
    column->addSpacing(16);

    auto *box = new PayBox(QColor::fromRgba(ui::palette::payPriceFrom), QColor::fromRgba(ui::palette::payPriceTo),
                           QColor::fromRgba(ui::palette::payPriceBorder));
    box->setObjectName(QStringLiteral("payPriceBox"));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 14, 16, 14);
    boxColumn->setSpacing(10);
    boxColumn->addWidget(priceLine(QStringLiteral("服务名称"),
                                   frameLabel(renewal ? QStringLiteral("会员订阅服务") : QStringLiteral("创建专属数字分身"), 14,
                                              500, ui::palette::onSurface)));
    QLabel *original = frameLabel(QStringLiteral("¥10000.00"), 14, 400, ui::palette::symbolGrey);
    // Strike-out is set on a copy of the label's own font, so the size and weight chosen by
    // frameLabel stay.
    QFont struck = original->font();
    struck.setStrikeOut(true);
    original->setFont(struck);
    boxColumn->addWidget(priceLine(QStringLiteral("原价"), original));
    boxColumn->addWidget(priceLine(QStringLiteral("限时优惠"), frameLabel(QStringLiteral("-¥9000.00"), 14, 500, ui::palette::error)));
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    // The divider is a 1 px high widget filled with its palette's Window colour, so both the auto
    // fill and the palette change are needed for it to show.
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, QColor::fromRgba(ui::palette::payPriceBorder));
    divider->setPalette(line);
    boxColumn->addWidget(divider);
    boxColumn->addWidget(priceLine(QStringLiteral("实付金额"), frameLabel(QStringLiteral("¥1000.00"), 20, 700, ui::palette::moneyOrange), 16));
    column->addWidget(box);
    // Takes up the spare height, which keeps the terms and the pay button at the bottom of the
    // sheet.
    column->addStretch(1);

    column->addWidget(agreementLine(), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    m_pay->setFixedHeight(PillButton::kHeight);
    m_pay->setAccessibleName(payButtonText());
    connect(m_pay, &PillButton::clicked, this, [this] { payNow(); });
    column->addWidget(m_pay);
    fillBackground(this, ui::palette::white);

    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    // Shows the state the cubit has already, since `changed` reports only what happens from now
    // on.
    render();
}

// Children are deleted later, in the base destructor, so an owned cubit still exists here and is
// closed before it is deleted. The QPointer covers a cubit whose other owner deleted it first.
PayView::~PayView()
{
    if (m_cubit)
        m_cubit->close();
}

void PayView::open(PayViewArgs args)
{
    PlatformUtils::showPage(new PayView(std::move(args)), kWidth, kHeight);
}

// Tries the dialog around `inside` first. Only when there is none to pop is the widget taken as a
// routed page, and the root router goes back one step.
void PayView::closeHost(QWidget *inside, const QVariant &value)
{
    if (PageDialog::pop(inside, value))
        return;
    if (AppRouter *router = AppRouter::root())
        router->pop();
}

// Runs on each state change. A failure leaves the sheet open for another try, while a result
// closes it once.
void PayView::render()
{
    if (!m_cubit)
        return;
    const PayState &s = m_cubit->state();
    // Comes before the early returns, so the button follows isSubmitting in failed and finished
    // states too.
    m_pay->setBusy(s.isSubmitting);
    if (m_finished)
        return;
    if (s.status == PayStatus::failed && s.error) {
        ToastUtil::showError(*s.error);
        return;
    }
    if (const std::optional<PayResult> result = m_cubit->result()) {
        // Set before closing, because a later state change would find the same result and close a
        // second host.
        m_finished = true;
        // The callback and the result are copied to locals since closing can take this view down;
        // nothing after closeHost may read a member.
        std::function<void(const PayResult &)> onResult = m_args.onResult;
        const PayResult copy = *result;
        closeHost(this, QVariantMap{{QStringLiteral("isProcessing"), copy.isProcessing},
                                    {QStringLiteral("orderNo"), copy.orderNo.value_or(QString())}});
        if (onResult)
            onResult(copy);
    }
}

// Runs from the click until the payment page has closed. It suspends twice, for the order and for
// the page, and the view may be gone after either.
QCoro::Task<> PayView::payNow()
{
    QPointer<PayView> self(this);
    // A click while an order is being submitted is ignored, so it doesn't place a second order.
    if (!m_cubit || m_cubit->state().isSubmitting)
        co_return;
    PayRequest request{.type = m_args.type, .inviteCode = m_args.inviteCode, .soulForgeRequest = m_args.soulForgeRequest,
                       .avatarCode = m_args.avatarCode};
    const std::optional<QString> orderNo = co_await m_cubit->createOrder(std::move(request));
    // Without an order number there is no page to open; a failure reaches the user through the
    // cubit's state and render().
    if (!self || !orderNo)
        co_return;
    const QString url = PayCubit::paymentPageUrl(*orderNo);
    qCDebug(lcTrace).noquote() << "桌面端打开支付页面: " << url;
    const QString order = *orderNo;
    // The page's callbacks need the page, which exists only after they are handed over.
    auto pageRef = std::make_shared<QPointer<QWidget>>();
    // Set when the page closed through its back button or a payment: any other way out
    // (Esc, the barrier) still has to give the pay button back.
    auto settled = std::make_shared<bool>(false);
    auto onBack = [self, pageRef, settled] {
        if (self && *pageRef) {
            *settled = true;
            self->onPageBack(*pageRef);
        }
    };
    auto onMessage = [self, pageRef, order, settled](const QString &text) {
        if (!self || !*pageRef || !self->m_cubit)
            return;
        // Messages of any other kind leave the page open, with `settled` still false.
        if (self->m_cubit->handlePageMessage(text).kind != PayPageAction::paid)
            return;
        *settled = true;
        closeHost(*pageRef);
        self->m_cubit->verifyAndUpdatePaymentStatus(order);
    };
    auto *page = new ui::CustomDesktopWebViewPage(url, QStringLiteral("支付"), QColor::fromRgba(ui::palette::webPageBackground),
                                                  onBack, onMessage);
    *pageRef = page;
    QWidget *root = PlatformUtils::rootWidget();
    // The page takes the size of the root widget, or 1100 × 760 when there is none.
    co_await PlatformUtils::showPage(page, root ? root->width() : 1100, root ? root->height() : 760);
    // Reached once the page is closed. If the user pressed Esc, neither callback ran, `settled` is
    // still false and the cancellation is reported here; after the back button it is true, so the
    // cancellation isn't reported twice.
    if (self && !*settled && self->m_cubit)
        self->m_cubit->reportPageFailure(cancelledText());
}

// Called by the page's back callback, which has already set `settled`. The failure is reported
// first, then the page is closed; the sheet itself stays open.
void PayView::onPageBack(QWidget *page)
{
    if (m_cubit)
        m_cubit->reportPageFailure(cancelledText());
    closeHost(page);
}

}  // namespace app
