/*
 * Draws the withdrawal records as painted cards and handles what can be done with one: open its
 * details or ask to cancel it. WithdrawRecordsTab copies the cubit's state into its own fields in
 * render() and feeds a painted list, whose delegates use PhoneWithdrawCard for size, picture and
 * click areas alike. A click or key leads either to WithdrawCancelDialog, which calls the cubit
 * and then closes, or to WithdrawDetailSheet, an overlay with its own copy of the record. Colours
 * and banner texts come from free functions of the record's review and payment status.
 */
#include "app/presentation/money/withdraw_records_view.h"

#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/invites/invites_widgets.h"
#include "app/presentation/invites/withdraw_cubit.h"
#include "app/presentation/money/money_widgets.h"
#include "app/presentation/money/withdraw_download.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/pull_to_refresh_widget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app::money {

using ui::palette::statusAmber;
using ui::palette::statusBlue;
using ui::palette::statusGreen;
using ui::palette::statusGrey;
using ui::palette::statusLightGrey;
using ui::palette::statusRed;

namespace {

// A missing remark and an empty one count as the same here, so the two tests are exact opposites.
bool remarkMissing(const WithdrawRecord &r) { return !r.remark || r.remark->isEmpty(); }
bool remarkShown(const WithdrawRecord &r) { return r.remark && !r.remark->isEmpty(); }

// The given alpha replaces the colour's own instead of being multiplied with it.
QColor tintOf(QRgb colour, qreal alpha)
{
    QColor c = QColor::fromRgba(colour);
    c.setAlphaF(alpha);
    return c;
}

}  // namespace

// Colours the card's left strip, its first badge and the sheet's status line. As the banner texts
// show, 0 is in review, 1 approved, 2 refused and 3 cancelled; an unknown value gets the neutral
// light grey.
QRgb reviewColour(const WithdrawRecord &record)
{
    switch (record.isApproved) {
    case 0:
        return statusAmber;
    case 1:
        return statusGreen;
    case 2:
        return statusRed;
    case 3:
        return statusGrey;
    default:
        return statusLightGrey;
    }
}

// The payment status counts only for an approved record; without a colour the card leaves out its
// second badge. For an approved one, 0 is waiting, 1 being paid, 2 paid and 3 failed.
std::optional<QRgb> paymentColour(const WithdrawRecord &record)
{
    if (record.isApproved != 1)
        return std::nullopt;
    switch (record.paymentStatus) {
    case 0:
        return statusAmber;
    case 1:
        return statusBlue;
    case 2:
        return statusGreen;
    case 3:
        return statusRed;
    default:
        return std::nullopt;
    }
}

// Goes from the review status down to the payment status. Several records get no banner: one in
// review, an approved one still waiting for payment, a paid one without a payment time and a
// refused one whose remark is absent. The card's layout() and paint() both call this, so a case
// changed here moves the buttons as well.
std::optional<MoneyBanner> cardBanner(const WithdrawRecord &r)
{
    if (r.isApproved == 2 && r.remark)
        return MoneyBanner{.icon = QStringLiteral("error_outline"), .heading = QStringLiteral("拒绝原因"), .text = *r.remark,
                           .colour = statusRed};
    if (r.isApproved == 3)
        return MoneyBanner{.icon = QStringLiteral("money_block"), .text = QStringLiteral("提现金额已退回到您的可提现余额"),
                           .note = remarkShown(r) ? r.remark : std::nullopt, .colour = statusGrey};
    // Past this test the record is approved, so the payment status alone decides.
    if (r.isApproved != 1)
        return std::nullopt;
    if (r.paymentStatus == 2 && r.paymentTime && !r.paymentTime->isEmpty())
        return MoneyBanner{.icon = QStringLiteral("check_circle"),
                           .text = QStringLiteral("已于 ") + withdrawTimeText(*r.paymentTime) + QStringLiteral(" 完成打款"),
                           .colour = statusGreen};
    if (r.paymentStatus == 1)
        return MoneyBanner{.spinner = true, .text = QStringLiteral("正在打款中，请耐心等待"), .colour = statusBlue};
    if (r.paymentStatus == 3)
        return MoneyBanner{.icon = QStringLiteral("error"),
                           .text = remarkMissing(r) ? QStringLiteral("打款失败，请联系客服") : *r.remark,
                           .colour = statusRed};
    return std::nullopt;
}

// Covers more than cardBanner(): each known status has a banner, with a fixed text where the
// remark or the payment time is missing. Only an unknown status gives none.
std::optional<MoneyBanner> sheetBanner(const WithdrawRecord &r)
{
    switch (r.isApproved) {
    case 0:
        return MoneyBanner{.icon = QStringLiteral("invites_clock"),
                           .text = QStringLiteral("正在审核中,我们将尽快完成审核,审核通过后两个工作日内打款"), .colour = statusAmber};
    case 2:
        return MoneyBanner{.icon = QStringLiteral("money_cancel"), .heading = QStringLiteral("审核未通过"),
                           .text = remarkMissing(r) ? QStringLiteral("未提供拒绝原因") : *r.remark, .colour = statusRed};
    case 3:
        return MoneyBanner{.icon = QStringLiteral("money_block"), .text = QStringLiteral("提现申请已撤销,金额已退回到您的可提现余额中"),
                           .note = remarkShown(r) ? r.remark : std::nullopt, .colour = statusGrey};
    // An approved record leaves this switch, and the payment status below chooses its banner.
    case 1:
        break;
    default:
        return std::nullopt;
    }
    switch (r.paymentStatus) {
    case 0:
        return MoneyBanner{.icon = QStringLiteral("money_verified"),
                           .text = QStringLiteral("审批通过：您的提现申请已审核通过,两个工作日内打款"), .colour = statusBlue};
    case 1:
        return MoneyBanner{.spinner = true, .text = QStringLiteral("正在打款中,请耐心等待"), .colour = statusBlue};
    case 2:
        return MoneyBanner{.icon = QStringLiteral("check_circle"),
                           .text = r.paymentTime && !r.paymentTime->isEmpty()
                                       ? QString(QStringLiteral("打款成功：已于 ") + withdrawTimeText(*r.paymentTime) + QStringLiteral(" 完成打款"))
                                       : QStringLiteral("打款成功：款项已转入您的银行账户"),
                           .colour = statusGreen};
    case 3:
        return MoneyBanner{.icon = QStringLiteral("error"),
                           .text = remarkMissing(r) ? QStringLiteral("打款过程中出现问题,请联系客服处理") : *r.remark, .colour = statusRed};
    default:
        return std::nullopt;
    }
}

// Blank addresses are dropped before numbering, so the numbers have no holes: of "a", " " and "b",
// the first becomes "发票 1" and the last "发票 2". A single address gets no number. The address is
// passed on as it came; downloadWithdrawDocument() trims it.
QList<std::pair<QString, QString>> invoiceButtons(const QStringList &urls)
{
    QStringList kept;
    for (const QString &url : urls) {
        if (!url.trimmed().isEmpty())
            kept.append(url);
    }
    QList<std::pair<QString, QString>> buttons;
    for (int i = 0; i < kept.size(); ++i) {
        const QString label = kept.size() > 1 ? QStringLiteral("发票 ") + QString::number(i + 1) : QStringLiteral("发票 ");
        buttons.append({label, kept.at(i)});
    }
    return buttons;
}

// ---- the card

namespace {

// layout() and paint() both place things by these sizes, so a change here moves the drawing and
// the click areas together.
constexpr int kCardPad = 16;
constexpr int kBorder = 4;
constexpr int kBadgeHeight = 22;
constexpr int kInfoRowHeight = 24;
constexpr int kInfoPad = 10;
constexpr int kGap = 12;
constexpr int kButtonHeight = 36;
constexpr int kBannerPad = 10;
constexpr int kBannerIcon = 16;

QFont cardAmountFont() { return ui::AppFonts::font(22, 700); }
QFont badgeFont() { return ui::AppFonts::font(12, 500); }
QFont cardInfoFont() { return ui::AppFonts::font(13); }
QFont bannerFont() { return ui::AppFonts::font(13); }
QFont bannerHeadingFont() { return ui::AppFonts::font(13, 600); }
QFont noteFont() { return ui::AppFonts::font(12); }
QFont buttonFont() { return ui::AppFonts::font(14, 500); }

// The height of 100000 leaves the wrapped text practically unbounded, and the width is kept at 1
// or more so that a very narrow card still gives a valid rectangle.
int wrappedHeight(const QFont &font, const QString &text, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text).height();
}

// The banner's height at a width, and its picture.
int bannerHeight(const MoneyBanner &b, int width)
{
    // The text gets what the padding, the icon and a gap of 8 leave over: at width 300 that is 300
    // - 20 - 16 - 8 = 256.
    const int textWidth = width - 2 * kBannerPad - kBannerIcon - 8;
    int h = 0;
    if (b.heading)
        h += wrappedHeight(bannerHeadingFont(), *b.heading, textWidth) + 4;
    h += wrappedHeight(bannerFont(), b.text, textWidth);
    if (b.note)
        h += 4 + wrappedHeight(noteFont(), *b.note, textWidth);
    // The icon's 16 is the least content height. A heading 18 high over a text 17 high makes 18 +
    // 4 + 17 = 39, and 59 with the padding.
    return std::max(h, kBannerIcon) + 2 * kBannerPad;
}

// Paints the stack that bannerHeight() adds up: heading, 4, text, 4, note. The two must change
// together, or the text no longer fits the box reserved for it.
void paintBanner(QPainter &p, const QRect &box, const MoneyBanner &b, int spinnerPhase)
{
    p.setPen(Qt::NoPen);
    p.setBrush(tintOf(b.colour, 0.1));
    p.drawRoundedRect(QRectF(box), 8, 8);
    const QColor ink = QColor::fromRgba(b.colour);
    const QRectF icon(box.left() + kBannerPad, box.top() + kBannerPad + 1, kBannerIcon, kBannerIcon);
    if (b.spinner) {
        p.setPen(QPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree and counter-clockwise, hence the factor
        // 16 and the minus for a clockwise turn. One phase step is 6 degrees, so phase 15 starts
        // at -90 and phase 60 is back at 0.
        p.drawArc(icon.adjusted(2, 2, -2, -2), -(spinnerPhase * 6 % 360) * 16, 270 * 16);
    } else {
        ui::KitIcons::paint(p, icon, b.icon, ink);
    }
    const int left = int(icon.right()) + 8;
    const int width = box.right() - kBannerPad - left;
    int y = box.top() + kBannerPad;
    p.setPen(ink);
    if (b.heading) {
        p.setFont(bannerHeadingFont());
        const int h = wrappedHeight(bannerHeadingFont(), *b.heading, width);
        p.drawText(QRect(left, y, width, h), Qt::TextWordWrap, *b.heading);
        y += h + 4;
    }
    p.setFont(bannerFont());
    const int h = wrappedHeight(bannerFont(), b.text, width);
    p.drawText(QRect(left, y, width, h), Qt::TextWordWrap, b.text);
    y += h;
    if (b.note) {
        y += 4;
        p.setFont(noteFont());
        p.setPen(tintOf(b.colour, 0.8));
        p.drawText(QRect(left, y, width, wrappedHeight(noteFont(), *b.note, width)), Qt::TextWordWrap, *b.note);
    }
}

// The taller side wins: one badge needs 22, two with their gap need 22 + 4 + 22 = 48, and the
// amount needs its line height.
int topBlockHeight(const WithdrawRecord &r)
{
    const int badges = kBadgeHeight + (paymentColour(r) ? 4 + kBadgeHeight : 0);
    return std::max(QFontMetrics(cardAmountFont()).height(), badges);
}

// The pill grows leftwards from `right` with its text, 8 free at each end. The card's paint()
// works out the same width again to keep the amount clear of it, so the 16 here and there must
// agree.
void paintBadge(QPainter &p, int right, int top, const QString &text, QRgb colour)
{
    const int w = QFontMetrics(badgeFont()).horizontalAdvance(text) + 16;
    const QRectF pill(right - w, top, w, kBadgeHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(tintOf(colour, 0.12));
    p.drawRoundedRect(pill, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    p.setPen(QColor::fromRgba(colour));
    p.setFont(badgeFont());
    p.drawText(pill, Qt::AlignCenter, text);
}

void paintOutlined(QPainter &p, const QRect &r, const QString &text, QRgb colour, bool hovered)
{
    const QColor ink = QColor::fromRgba(colour);
    p.setBrush(hovered ? tintOf(colour, 0.08) : QColor(Qt::transparent));
    p.setPen(QPen(ink, 1));
    // Half a pixel inwards puts the 1-wide pen on the middle of the pixels, so the line stays
    // crisp and inside the rectangle.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setFont(buttonFont());
    p.drawText(r, Qt::AlignCenter, text);
}

}  // namespace

PhoneWithdrawCard::Geometry PhoneWithdrawCard::layout(const WithdrawRecord &record, int width)
{
    Geometry g;
    const int inner = width - kBorder - 2 * kCardPad;
    int y = kCardPad + topBlockHeight(record) + kGap + 3 * kInfoRowHeight + 2 * kInfoPad;
    if (const std::optional<MoneyBanner> banner = cardBanner(record))
        y += kGap + bannerHeight(*banner, inner);
    y += kGap;
    const int left = kBorder + kCardPad;
    // An inner width of 324 gives each button (324 - 12) / 2 = 156; with 325 the detail button
    // takes the extra pixel, as it gets whatever the other parts leave. For a record that cannot
    // be cancelled, g.cancel stays empty, which paint() tests and which contains no point.
    if (record.canCancel()) {
        const int half = (inner - kGap) / 2;
        g.cancel = QRect(left, y, half, kButtonHeight);
        g.detail = QRect(left + half + kGap, y, inner - half - kGap, kButtonHeight);
    } else {
        g.detail = QRect(left, y, inner, kButtonHeight);
    }
    g.height = y + kButtonHeight + kCardPad;
    return g;
}

// Goes down the card by the same steps that layout() added up, then takes the buttons from its
// rectangles. The painter is moved to the corner of `box`, so all positions are card-local, and
// `hover` has to be so too.
void PhoneWithdrawCard::paint(QPainter &p, const QRect &box, const WithdrawRecord &r, bool cancelling, int spinnerPhase, QPoint hover,
                              bool focused)
{
    const Geometry g = layout(r, box.width());
    p.save();
    p.translate(box.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, box.width(), g.height);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    p.fillPath(shape, QColor::fromRgba(ui::palette::white));
    // The coloured strip is a plain rectangle clipped to the rounded card, so it follows the
    // corners. The inner save and restore drop the clip again before the focus ring is painted.
    p.save();
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, kBorder, g.height), QColor::fromRgba(reviewColour(r)));
    p.restore();
    if (focused)
        ui::paintFocusRing(p, card, 12);

    const int left = kBorder + kCardPad;
    const int right = box.width() - kCardPad;
    int y = kCardPad;
    // Amount, and the badges at the right.
    paintBadge(p, right, y, r.statusText(), reviewColour(r));
    // The wider of the two badges decides how much room the amount gives up, so a long amount is
    // shortened before it runs under either of them.
    int badgeWidth = QFontMetrics(badgeFont()).horizontalAdvance(r.statusText()) + 16;
    if (const std::optional<QRgb> payment = paymentColour(r)) {
        const QString text = r.paymentText().value_or(QString());
        paintBadge(p, right, y + kBadgeHeight + 4, text, *payment);
        badgeWidth = std::max(badgeWidth, QFontMetrics(badgeFont()).horizontalAdvance(text) + 16);
    }
    p.setFont(cardAmountFont());
    p.setPen(QColor::fromRgba(ui::palette::titleText));
    const int amountWidth = std::max(0, right - badgeWidth - 8 - left);
    p.drawText(QRect(left, y, amountWidth, QFontMetrics(cardAmountFont()).height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(cardAmountFont()).elidedText(yuanText(r.amount), Qt::ElideRight, amountWidth));
    y += topBlockHeight(r) + kGap;

    // The grey info box.
    const QRect info(left, y, right - left, 3 * kInfoRowHeight + 2 * kInfoPad);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(ui::palette::infoBoxFill));
    p.drawRoundedRect(QRectF(info), 8, 8);
    // The labels hold UTF-8 and need fromUtf8(), while fromLatin1() is enough for the plain icon
    // names. The box height and layout() both count on three rows, so a fourth needs the 3 *
    // kInfoRowHeight changed in both places.
    const struct {
        const char *icon;
        const char *label;
        QString value;
    } rows[] = {{"invites_clock", "申请时间", withdrawTimeText(r.createdAt)},
                {"invites_bank", "收款银行", r.bankName},
                {"invites_user", "账户名", r.accountName}};
    const QFontMetrics metrics(cardInfoFont());
    p.setFont(cardInfoFont());
    int rowY = info.top() + kInfoPad;
    for (const auto &row : rows) {
        const int x = info.left() + 10;
        ui::KitIcons::paint(p, QRectF(x, rowY + (kInfoRowHeight - 14) / 2.0, 14, 14), QString::fromLatin1(row.icon),
                            QColor::fromRgba(ui::palette::symbolGrey));
        const QString label = QString::fromUtf8(row.label) + QStringLiteral("：");
        const int labelWidth = metrics.horizontalAdvance(label);
        p.setPen(QColor::fromRgba(ui::palette::textGrey));
        p.drawText(QRect(x + 20, rowY, labelWidth, kInfoRowHeight), Qt::AlignVCenter | Qt::AlignLeft, label);
        // The value gets the space after the icon, the label and a gap of 8, so a long bank name
        // is cut at its end instead of being drawn over the label.
        const int valueLeft = x + 20 + labelWidth + 8;
        const int valueWidth = std::max(0, info.right() - 10 - valueLeft);
        p.setPen(QColor::fromRgba(ui::palette::titleText));
        p.drawText(QRect(valueLeft, rowY, valueWidth, kInfoRowHeight), Qt::AlignVCenter | Qt::AlignRight,
                   metrics.elidedText(row.value, Qt::ElideRight, valueWidth));
        rowY += kInfoRowHeight;
    }
    // QRect::bottom() is the last pixel line inside the box, so + 1 gives the first one below it,
    // which agrees with the sum in layout().
    y = info.bottom() + 1;

    if (const std::optional<MoneyBanner> banner = cardBanner(r)) {
        y += kGap;
        const int h = bannerHeight(*banner, right - left);
        paintBanner(p, QRect(left, y, right - left, h), *banner, spinnerPhase);
    }

    if (!g.cancel.isEmpty()) {
        // While the request runs, a faded outline and a spinner stand in for the button and the
        // hover fill is left out. The arc turns by the same phase as the one in paintBanner().
        if (cancelling) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(tintOf(statusRed, 0.4), 1));
            p.drawRoundedRect(QRectF(g.cancel).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            const QPointF c = QRectF(g.cancel).center();
            p.setPen(QPen(QColor::fromRgba(statusRed), 2));
            p.drawArc(QRectF(c.x() - 8, c.y() - 8, 16, 16), -(spinnerPhase * 6 % 360) * 16, 270 * 16);
        } else {
            paintOutlined(p, g.cancel, QStringLiteral("撤销申请"), statusRed, g.cancel.contains(hover));
        }
    }
    paintOutlined(p, g.detail, QStringLiteral("查看详情"), statusBlue, g.detail.contains(hover));
    p.restore();
}

// ---- the records tab

WithdrawRecordsTab::WithdrawRecordsTab(WithdrawCubit *cubit, QWidget *parent) : QWidget(parent), m_cubit(cubit), m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("withdrawRecordsTab"));
    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new ui::CircularProgress(32, 3), 0, Qt::AlignHCenter);
    loadingColumn->addStretch();

    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("recordsEmpty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch();
    emptyColumn->addWidget(new ui::IconView(QStringLiteral("frame_document"), 64, QColor::fromRgba(ui::palette::statusLightGrey)), 0,
                           Qt::AlignHCenter);
    emptyColumn->addSpacing(8);
    QLabel *emptyTitle = frameLabel(QStringLiteral("暂无提现记录"), 16, 500, ui::palette::textGrey);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle);
    QLabel *emptyText = frameLabel(QStringLiteral("您还没有提现申请记录"), 13, 400, ui::palette::symbolGrey);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch();

    // The delegates index m_records, so the list must not be given a higher count than it holds;
    // render() sets both.
    PaintedRowList::Delegate delegate;
    delegate.height = [this](int row, int width) { return PhoneWithdrawCard::layout(m_records.at(row), width).height; };
    delegate.paint = [this](QPainter &p, const QRect &box, int row, QPoint hover, bool focused) {
        const WithdrawRecord &record = m_records.at(row);
        // Only the record whose id is being cancelled shows the spinner. Without a running cancel
        // m_cancellingId is empty and equals no id.
        PhoneWithdrawCard::paint(p, box, record, m_cancellingId == record.id, m_spinnerPhase, hover, focused);
    };
    delegate.activate = [this](int row, QPoint point) {
        // A copy, not a reference: what follows can lead to render(), which replaces m_records and
        // would leave a reference dangling.
        const WithdrawRecord record = m_records.at(row);
        // Worked out again at the row's width, so the click is tested against the same rectangles
        // that paint() draws.
        const PhoneWithdrawCard::Geometry g = PhoneWithdrawCard::layout(record, m_list->rowRect(row).width());
        // The point is card-local. (-1, -1) lies outside both buttons and stands for opening
        // without a position, so it leads to the details; a click elsewhere on the card does
        // nothing. While this record's cancel runs, a click on its cancel area is ignored.
        if (g.cancel.contains(point)) {
            if (m_cancellingId != record.id)
                confirmCancel(record);
        } else if (g.detail.contains(point) || point == QPoint(-1, -1)) {
            openDetail(record);
        }
    };
    // Delete asks to cancel the current card, as its "撤销申请" does.
    delegate.key = [this](int row, int key) {
        // Delete and Backspace count as handled even when the card cannot be cancelled or its
        // cancel already runs; for other keys the answer is false.
        if (key != Qt::Key_Delete && key != Qt::Key_Backspace)
            return false;
        const WithdrawRecord record = m_records.at(row);
        if (record.canCancel() && m_cancellingId != record.id)
            confirmCancel(record);
        return true;
    };
    m_list = new PaintedRowList(std::move(delegate));
    m_list->setObjectName(QStringLiteral("withdrawRecordList"));
    m_list->setToolTip(QStringLiteral("↑↓ 选择记录，Enter 查看详情，Delete 撤销申请"));
    m_list->setAccessibleName(QStringLiteral("提现记录"));
    m_list->setStyleSheet(seeThroughScrollStyle());
    QPointer<WithdrawRecordsTab> self(this);
    m_refresh = new ui::PullToRefreshWidget(
        m_list, {.onRefresh = [self]() -> QCoro::Task<> {
                     if (self && self->m_cubit)
                         co_await self->m_cubit->refreshRecords();
                 },
                 .onLoading = [self]() -> QCoro::Task<> {
                     if (!self || !self->m_cubit)
                         co_return;
                     // This copy sits in the coroutine's own frame and is tested again after the
                     // await, during which the cubit can be deleted.
                     QPointer<WithdrawCubit> cubit = self->m_cubit;
                     co_await cubit->loadMoreRecords();
                     if (!self || !cubit)
                         co_return;
                     const WithdrawState &s = cubit->state();
                     // Page 2 of 5 completes this pull and leaves room for another, page 5 of 5
                     // reports that nothing is left. Missing page numbers count as 0 of 0 and so
                     // as the end.
                     if (s.currentPage.value_or(0) < s.totalPages.value_or(0))
                         self->m_refresh->controller()->loadComplete();
                     else
                         self->m_refresh->controller()->loadNoData();
                 },
                 .enablePullUp = false});

    // The order of these three must match the values of Shown, since render() and shown() convert
    // between the enum and the stack's index.
    m_stack->addWidget(loading);
    m_stack->addWidget(empty);
    m_stack->addWidget(m_refresh);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    connect(m_cubit, &StateHolder::changed, this, &WithdrawRecordsTab::render);
    // Shows whatever the cubit holds already; the tab starts no first load itself.
    render();
}

WithdrawRecordsTab::Shown WithdrawRecordsTab::shown() const { return Shown(m_stack->currentIndex()); }

// Brings the visible page, the copied records, the pull-up and the spinner timer in line with the
// cubit's state, on each change of it.
void WithdrawRecordsTab::render()
{
    if (!m_cubit)
        return;
    const WithdrawState &s = m_cubit->state();
    const bool none = !s.records || s.records->isEmpty();
    // The loading page appears only without records, so a reload over existing rows leaves the
    // list in place. No records and no running load gives the empty page.
    m_stack->setCurrentIndex(int(none ? (s.isRecordsLoading ? Shown::loading : Shown::empty) : Shown::list));
    const QList<WithdrawRecord> records = s.records.value_or(QList<WithdrawRecord>{});
    const std::optional<qint64> cancelling = s.isCancelling ? s.cancellingId : std::nullopt;
    // The copies are stored before setRowCount(), as the delegates read them. A changed cancelling
    // id passes through here too, although the count stays the same, so that the list hears of it.
    if (records != m_records || cancelling != m_cancellingId) {
        m_records = records;
        m_cancellingId = cancelling;
        m_list->setRowCount(int(m_records.size()));
    }
    const bool more = s.currentPage.value_or(0) < s.totalPages.value_or(0);
    m_refresh->setEnablePullUp(more);
    // Spinners turn during a cancel and on an approved record that is being paid. The second test
    // is the one by which cardBanner() asks for a spinner, so the two have to stay alike, or the
    // arc would stand still.
    const bool spin = m_cancellingId.has_value() ||
                      std::any_of(m_records.begin(), m_records.end(), [](const WithdrawRecord &r) { return r.isApproved == 1 && r.paymentStatus == 1; });
    // m_spinnerTimer is 0 while no timer runs, so a repeated render() neither starts a second one
    // nor stops one that is not there.
    if (spin && !m_spinnerTimer)
        m_spinnerTimer = startTimer(50);
    else if (!spin && m_spinnerTimer) {
        killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
    }
}

// Each tick of 50 ms moves the phase on by 1, which is 6 degrees, so a full turn takes 60 ticks or
// 3 seconds. While the list is hidden the timer goes on, but the phase stands still and nothing is
// repainted. Timers other than this one go to the base class.
void WithdrawRecordsTab::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_spinnerTimer)
        return QWidget::timerEvent(event);
    if (!m_list->isVisible())
        return;
    ++m_spinnerPhase;
    m_list->repaintRows();
}

// The record is taken by value, because the coroutine can outlast the row it came from. Nothing is
// cancelled here yet; the request goes out only from the dialog's confirm button.
QCoro::Task<> WithdrawRecordsTab::confirmCancel(WithdrawRecord record)
{
    if (!m_cubit)
        co_return;
    co_await PlatformUtils::showPage(new WithdrawCancelDialog(m_cubit, std::move(record)), WithdrawCancelDialog::kWidth,
                                     WithdrawCancelDialog::kHeight);
}

// Lays the sheet over the nearest ancestor named "WithdrawScreen", or over the whole window if
// there is none. The sheet keeps its own record and deletes itself when closed, so no pointer to
// it is stored.
void WithdrawRecordsTab::openDetail(const WithdrawRecord &record)
{
    QWidget *host = window();
    for (QWidget *w = this; w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("WithdrawScreen")) {
            host = w;
            break;
        }
    }
    auto *sheet = new WithdrawDetailSheet(record, host);
    sheet->show();
    // With the focus on the sheet, its handling of Escape and Tab works from the start.
    sheet->setFocus(Qt::OtherFocusReason);
    // Closed, the keyboard comes back to the list.
    QPointer<PaintedRowList> list = m_list;
    // Passing this as the context cuts the connection if the tab goes first, and the QPointer
    // covers a list that is gone before the sheet. A hidden list is left without the focus.
    connect(sheet, &QObject::destroyed, this, [list] {
        if (list && list->isVisible())
            list->setFocus(Qt::OtherFocusReason);
    });
}

// ---- cancel dialog

namespace {

// The fill and the disabled ink are written as #AARRGGBB to keep their alpha; the normal ink and
// the focus border go in as #RRGGBB, without one.
QPushButton *dialogButton(const QString &text, QRgb fill, QRgb ink)
{
    auto *button = new QPushButton(text);
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ui::AppFonts::font(15, 500));
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; }"
                                         "QPushButton:disabled { color: %3; }"
                                         "QPushButton:focus { border: 2px solid %4; }")
                              .arg(QColor::fromRgba(fill).name(QColor::HexArgb), QColor::fromRgba(ink).name(),
                                   tintOf(ink, 0.5).name(QColor::HexArgb), QColor::fromRgba(ui::palette::primary).name()));
    return button;
}

QWidget *infoLine(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frameLabel(label, 13, 400, ui::palette::textGrey));
    layout->addStretch();
    layout->addWidget(frameLabel(value, 13, 500, ui::palette::titleText));
    return row;
}

}  // namespace

// Asks once more, with the amount and the time to recognise the record by. The dialog keeps its
// own copy, so a list that reloads underneath does not change which record gets cancelled.
WithdrawCancelDialog::WithdrawCancelDialog(WithdrawCubit *cubit, WithdrawRecord record, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_record(std::move(record))
{
    setObjectName(QStringLiteral("withdrawCancelDialog"));
    fillBackground(this, ui::palette::white);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    QLabel *title = frameLabel(QStringLiteral("确认撤销"), 17, 600, ui::palette::titleText);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(frameLabel(QStringLiteral("确定要撤销这笔提现申请吗?撤销后,提现金额将退回到您的可提现余额中。"), 14, 400,
                                 ui::palette::textGrey, true));
    auto *box = new RoundedPanel(ui::palette::infoBoxFill, 8);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 10, 12, 10);
    boxColumn->setSpacing(6);
    boxColumn->addWidget(infoLine(QStringLiteral("提现金额"), yuanText(m_record.amount)));
    boxColumn->addWidget(infoLine(QStringLiteral("申请时间"), withdrawTimeText(m_record.createdAt)));
    column->addWidget(box);
    column->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_back = dialogButton(QStringLiteral("取消"), ui::palette::statusLightGrey, ui::palette::titleText);
    m_back->setObjectName(QStringLiteral("cancelDialogBack"));
    m_confirm = dialogButton(QStringLiteral("确认撤销"), ui::palette::statusRed, ui::palette::white);
    m_confirm->setObjectName(QStringLiteral("cancelDialogConfirm"));
    // The spinner sits in a layout inside the confirm button and stays hidden until confirm()
    // clears the button's text and shows it in that place.
    auto *spinner = new ui::CircularProgress(16, 2);
    spinner->setColor(Qt::white);
    spinner->hide();
    auto *spinnerRow = new QHBoxLayout(m_confirm);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinnerRow->addWidget(spinner, 0, Qt::AlignCenter);
    m_spinner = spinner;
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_confirm, 1);
    column->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, [this] { PageDialog::pop(this); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    // A revoke cannot be taken back: the keyboard starts on "取消".
    ui::startFocusOn(m_back);
}

// m_busy and the disabled buttons let only one request go out. Neither is reset, because the
// dialog closes when the call returns, without looking at its outcome.
QCoro::Task<> WithdrawCancelDialog::confirm()
{
    if (m_busy || !m_cubit)
        co_return;
    m_busy = true;
    m_back->setEnabled(false);
    m_confirm->setEnabled(false);
    m_confirm->setText(QString());
    m_spinner->show();
    // The dialog can be destroyed while the request runs, so after the await it may be used only
    // if `self` is still set.
    QPointer<WithdrawCancelDialog> self(this);
    co_await m_cubit->cancelWithdraw(m_record.id);
    if (self)
        PageDialog::pop(self);
}

// ---- detail sheet

namespace {

// The widget form of the banner that paintBanner() draws on the card. The fields work alike in
// both: a spinner replaces the icon, and the heading and the fainter note appear only when set.
QWidget *bannerWidget(const MoneyBanner &b)
{
    auto *panel = new RoundedPanel(tintOf(b.colour, 0.1).rgba(), 10);
    panel->setObjectName(QStringLiteral("sheetBanner"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    if (b.spinner) {
        auto *spinner = new ui::CircularProgress(16, 2);
        spinner->setColor(QColor::fromRgba(b.colour));
        row->addWidget(spinner, 0, Qt::AlignTop);
    } else {
        row->addWidget(new ui::IconView(b.icon, 20, QColor::fromRgba(b.colour)), 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    if (b.heading)
        texts->addWidget(frameLabel(*b.heading, 14, 600, b.colour, true));
    texts->addWidget(frameLabel(b.text, 13, 400, b.colour, true));
    if (b.note)
        texts->addWidget(frameLabel(*b.note, 12, 400, tintOf(b.colour, 0.8).rgba(), true));
    row->addLayout(texts, 1);
    return panel;
}

// The fixed label width of 80 lines the values up from row to row. A value can be selected with
// the mouse, for copying.
QWidget *sheetRow(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    QLabel *name = frameLabel(label, 14, 400, ui::palette::textGrey);
    name->setFixedWidth(80);
    layout->addWidget(name, 0, Qt::AlignTop);
    QLabel *shown = frameLabel(value, 14, 500, ui::palette::titleText, true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(shown, 1);
    return row;
}

// Keeps a bank row readable when its value is empty, instead of leaving the row out.
QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; }

}  // namespace

// The labels and their order matter: the constructor looks for "开户行" to put the bank card heading
// before it, so the rows about the card have to stay together behind that one. Approval and
// payment times appear only once they are set.
QList<std::pair<QString, QString>> WithdrawDetailSheet::detailRows(const WithdrawRecord &r)
{
    QList<std::pair<QString, QString>> rows{{QStringLiteral("提现金额"), yuanText(r.amount)},
                                            {QStringLiteral("申请时间"), withdrawTimeText(r.createdAt)}};
    if (r.approvalTime)
        rows.append({QStringLiteral("审批时间"), withdrawTimeText(*r.approvalTime)});
    if (r.paymentTime)
        rows.append({QStringLiteral("打款时间"), withdrawTimeText(*r.paymentTime)});
    rows.append({QStringLiteral("开户行"), orDash(r.bankName)});
    rows.append({QStringLiteral("联行号"), orDash(r.bankNumber)});
    rows.append({QStringLiteral("账户名"), orDash(r.accountName)});
    // The card number is a secret: only its last four digits show.
    rows.append({QStringLiteral("卡号"), r.cardNumber.trimmed().isEmpty() ? QStringLiteral("-") : r.maskedCardNumber()});
    return rows;
}

// `host` must not be null: the sheet is its child, watches its size and covers it. Members are
// initialised in the order the class declares them, and m_rows and m_banner read m_record, so
// m_record has to be declared before them; the parameter `record` is moved from by then.
WithdrawDetailSheet::WithdrawDetailSheet(WithdrawRecord record, QWidget *host)
    : QWidget(host), m_record(std::move(record)), m_sheet(new QWidget(this)), m_rows(detailRows(m_record)), m_banner(sheetBanner(m_record))
{
    setObjectName(QStringLiteral("withdrawDetailSheet"));
    setFocusPolicy(Qt::StrongFocus);
    ui::keepFocusWithin(this);
    setAccessibleName(QStringLiteral("提现详情"));
    // The sheet is in no layout of the host, so it has to watch for the host's resizes itself. Qt
    // drops the filter when the sheet is destroyed.
    host->installEventFilter(this);
    m_sheet->setObjectName(QStringLiteral("sheetBody"));
    m_sheet->setAttribute(Qt::WA_StyledBackground);
    // The selector names sheetBody, so the white background and the round corners do not pass to
    // the widgets inside.
    m_sheet->setStyleSheet(QStringLiteral("QWidget#sheetBody { background: white; border-top-left-radius: 16px; border-top-right-radius: 16px; }"));
    auto *outer = new QVBoxLayout(m_sheet);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(0);
    auto *handle = new RoundedPanel(ui::palette::statusLightGrey, 2);
    handle->setFixedSize(40, 4);
    outer->addWidget(handle, 0, Qt::AlignHCenter);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(20, 12, 16, 12);
    head->addWidget(frameLabel(QStringLiteral("提现详情"), 18, 600, ui::palette::titleText));
    head->addStretch();
    QPushButton *close = dialogCloseButton();
    close->setObjectName(QStringLiteral("sheetClose"));
    // The button is a child of the sheet and still busy with its clicked signal, so the sheet must
    // not be deleted on the spot; deleteLater() waits for the event loop.
    connect(close, &QPushButton::clicked, this, &QObject::deleteLater);
    head->addWidget(close);
    outer->addLayout(head);
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    fillBackground(rule, ui::palette::statusLightGrey);
    outer->addWidget(rule);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(0);
    if (m_banner) {
        column->addWidget(bannerWidget(*m_banner));
        column->addSpacing(20);
    }
    QLabel *amount = frameLabel(yuanText(m_record.amount), 32, 700, ui::palette::titleText);
    amount->setAlignment(Qt::AlignCenter);
    column->addWidget(amount);
    QLabel *status = frameLabel(m_record.statusText(), 14, 500, reviewColour(m_record));
    status->setAlignment(Qt::AlignCenter);
    column->addWidget(status);
    column->addSpacing(20);
    column->addWidget(frameLabel(QStringLiteral("申请信息"), 15, 600, ui::palette::titleText));
    column->addSpacing(8);
    // Rows before the bank name stand under "申请信息"; on reaching "开户行" a second heading is put in,
    // and the remaining rows fall under that.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).first == QStringLiteral("开户行")) {
            column->addSpacing(16);
            column->addWidget(frameLabel(QStringLiteral("收款银行卡"), 15, 600, ui::palette::titleText));
            column->addSpacing(8);
        }
        column->addWidget(sheetRow(m_rows.at(i).first, m_rows.at(i).second));
    }
    if (!m_record.invoiceUrls.isEmpty()) {
        column->addSpacing(16);
        column->addWidget(frameLabel(QStringLiteral("已提交的发票"), 15, 600, ui::palette::titleText));
        column->addSpacing(8);
        for (const auto &[label, url] : money::invoiceButtons(m_record.invoiceUrls)) {
            auto *button = new QPushButton(label);
            // The icon is drawn for the current pixel ratio, so it stays sharp on a dense display.
            button->setIcon(QIcon(ui::KitIcons::pixmap(QStringLiteral("knowledge_download"), QSizeF(16, 16), devicePixelRatioF(),
                                                       QColor::fromRgba(statusBlue))));
            button->setFixedHeight(40);
            button->setCursor(Qt::PointingHandCursor);
            button->setFont(ui::AppFonts::font(14, 500));
            button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1; border-radius: 8px; }"
                                                 "QPushButton:focus { border: 2px solid %2; }")
                                      .arg(QColor::fromRgba(statusBlue).name(), QColor::fromRgba(ui::palette::primary).name()));
            // The button's label doubles as the file name: "发票 2" becomes "发票 2.pdf".
            const QString fileName = label + QStringLiteral(".pdf");
            const QString address = url;
            // Name and address are captured by value, as the loop's variables are gone by the time
            // of a click. m_snack is read only at the click, so it can be created after this loop.
            // The dropped task runs on by itself and reports in the snack area.
            connect(button, &QPushButton::clicked, this,
                    [this, fileName, address] { downloadWithdrawDocument(QPointer<SnackArea>(m_snack), fileName, address); });
            m_invoices.append(button);
            column->addWidget(button);
            column->addSpacing(8);
        }
    }
    column->addSpacing(20);
    column->addStretch();
    QScrollArea *scroll = thinScrollArea(body);
    scroll->setAccessibleName(QStringLiteral("提现详情内容"));
    outer->addWidget(scroll, 1);
    m_snack = new SnackArea(m_sheet);
    // Sets the first position; the event filter acts only on later resizes of the host.
    place();
}

// Acts on the host's resizes only and passes each event on, so the host still handles it. The host
// already has its new size when the event arrives, so place() can read it.
bool WithdrawDetailSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

// The overlay fills the host and the body takes the lower 80 percent: a host 1000 high gives a
// body of 800 that starts at 200. The top is derived from the rounded-down height, so the body
// ends exactly at the lower edge. raise() puts the overlay above the host's other children.
void WithdrawDetailSheet::place()
{
    QWidget *host = parentWidget();
    setGeometry(host->rect());
    const int height = int(host->height() * 0.8);
    m_sheet->setGeometry(0, host->height() - height, host->width(), height);
    raise();
}

// Dims the whole host; the body is a child and so is painted on top of this.
void WithdrawDetailSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(PageDialog::kBarrierColor));
}

// A press on the dimmed part closes the sheet. Presses on bare parts of the body bubble up to here
// as well, hence the test against its geometry.
void WithdrawDetailSheet::mousePressEvent(QMouseEvent *event)
{
    if (!m_sheet->geometry().contains(event->position().toPoint()))
        deleteLater();
}

// Keeps Tab and Shift+Tab inside the sheet. Qt passes a child's request up through its parents, so
// this override answers for the widgets inside the sheet too, and false means there is nowhere to
// go.
bool WithdrawDetailSheet::focusNextPrevChild(bool next)
{
    QList<QWidget *> stops;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // sheet. Widgets outside the sheet, hidden, disabled or not reachable by Tab are passed over.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            stops.append(w);
    }
    if (stops.isEmpty())
        return false;
    const qsizetype at = stops.indexOf(focusWidget());
    const qsizetype count = stops.size();
    // Adding count - 1 steps back without a negative number: with 3 stops, forward from 2 gives 3
    // % 3 = 0 and back from 0 gives 2 % 3 = 2. If none of the stops has the focus, as when the
    // sheet itself holds it, the step goes to the first or the last.
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Keys that a focused child leaves unused bubble up to here, so Escape also closes the sheet while
// one of its buttons has the focus.
void WithdrawDetailSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        deleteLater();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace app::money
