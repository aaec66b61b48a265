/*
 * Turns one withdrawal record into colours, texts and a painted card. The review state is read
 * first, and the payment state counts only once that is 1 (approved). layout() and paint() walk
 * down the card separately with the same constants, fonts and remark lines, so a change to the
 * vertical steps of one has to be made in the other, or the text drifts from the rectangles.
 * Nothing is kept between calls: paint() works out the geometry afresh from the record and the
 * width.
 */
#include "app/presentation/invites/withdraw_record_card.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/kit_icons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace app {

namespace {

// A missing remark and one of nothing but whitespace both come back as none, so callers test one
// condition before they add a remark.
std::optional<QString> trimmedRemark(const WithdrawRecord &record)
{
    if (!record.remark)
        return std::nullopt;
    const QString text = record.remark->trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The card's measures.
constexpr int kPad = 16;
// layout() and paint() both add up these measures. Changing a value moves both together, while
// adding a new band needs a step in each.
constexpr int kTopRow = 26;
constexpr int kRule = 12;  // space on each side of a divider
constexpr int kInfoRow = 22;
constexpr int kInfoGap = 6;
constexpr int kRemarkTop = 8;
constexpr int kRemarkGap = 4;
constexpr int kDetailHeight = 30;

// Fonts and fixed texts sit in functions so that the width measured in layout() and the glyphs
// drawn in paint() come from the same source.
QFont amountFont() { return ui::AppFonts::font(18, 700); }
QFont statusFont() { return ui::AppFonts::font(13, 500); }
QFont smallFont() { return ui::AppFonts::font(12); }
QFont infoFont() { return ui::AppFonts::font(13); }
QFont detailFont() { return ui::AppFonts::font(13, 500); }
QString cancelText() { return QStringLiteral("撤销申请"); }
QString detailText() { return QStringLiteral("查看详情"); }

// Height of the remark block including the space above it, matching the steps paint() takes. Two
// lines of 16 px each give 8 + 16 + 16 + 4 = 44.
int remarkHeight(const QStringList &lines, int textWidth)
{
    // No lines means no top space either, so a card without remarks closes up.
    if (lines.isEmpty())
        return 0;
    const QFontMetrics metrics(smallFont());
    int height = kRemarkTop;
    // The 10000 is just a height large enough not to limit the wrapping; the width alone decides
    // where lines break.
    for (const QString &line : lines)
        height += metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, line).height();
    return height + kRemarkGap * int(lines.size() - 1);
}

// The line takes 1 px below y, which is why the callers count kRule + 1 + kRule for a divider.
void drawDivider(QPainter &p, int left, int right, int y)
{
    p.fillRect(QRect(left, y, right - left, 1), QColor::fromRgba(ui::palette::navBorder));
}

}  // namespace

// Cancelled and refused are picked out by value; under review, approved and any value outside the
// table share the blue.
QRgb withdrawStatusColour(const WithdrawRecord &record)
{
    if (record.isApproved == 3)
        return ui::palette::reviewGrey;
    if (record.isApproved == 2)
        return ui::palette::reviewRed;
    return ui::palette::reviewBlue;
}

// paymentText() does not look at the review state, so the check here keeps an unapproved record
// from showing a payment status.
std::optional<QString> shownPaymentText(const WithdrawRecord &record)
{
    return record.isApproved == 1 ? record.paymentText() : std::nullopt;
}

// The three review states exclude each other, so at most one group of lines is added. An approved
// record can give two: the payment line first, then the remark. Under review gives none, even when
// a remark exists.
QStringList withdrawRemarkLines(const WithdrawRecord &record)
{
    const std::optional<QString> remark = trimmedRemark(record);
    QStringList lines;
    if (record.isApproved == 2 && remark)
        lines.append(QStringLiteral("拒绝原因：") + *remark);
    if (record.isApproved == 3) {
        const QString back = QStringLiteral("提现金额已退回到您的可提现余额");
        // The refund sentence stands alone without a remark, and otherwise the remark follows it
        // after a colon.
        lines.append(remark ? QString(back + QStringLiteral(": ") + *remark) : back);
    }
    if (record.isApproved == 1) {
        // The sentence is built around the payment time, so a paid record without one gets no such
        // line.
        if (record.paymentStatus == 2 && record.paymentTime)
            lines.append(QStringLiteral("已于 ") + withdrawTimeText(*record.paymentTime) + QStringLiteral(" 完成打款"));
        if (record.paymentStatus == 1)
            lines.append(QStringLiteral("正在打款中，请耐心等待"));
        // For a failed payment the remark itself is the reason and replaces the default text. The
        // next test excludes status 3 so that the same remark is not listed twice.
        if (record.paymentStatus == 3)
            lines.append(remark.value_or(QStringLiteral("打款失败，请联系客服")));
        if (record.paymentStatus != 3 && remark)
            lines.append(QStringLiteral("用途/备注：") + *remark);
    }
    return lines;
}

// The first matching case wins, so the paid and failed cases must stay above the general approved
// one, which would otherwise catch them.
WithdrawBanner withdrawBannerConfig(const WithdrawRecord &r)
{
    const QString dir = QStringLiteral("assets/images/mine/");
    const bool noRemark = !r.remark || r.remark->isEmpty();
    if (r.isApproved == 3)
        return {dir + QStringLiteral("icon_scan_cancel.png"), QStringLiteral("已撤销"), QStringLiteral("提现金额已退回到您的可提现余额"),
                ui::palette::bannerGrey, ui::palette::reviewGrey};
    if (r.isApproved == 2)
        return {dir + QStringLiteral("icon_scan_no.png"), QStringLiteral("审核未通过"),
                noRemark ? QStringLiteral("提现申请被拒绝") : *r.remark, ui::palette::bannerRed, ui::palette::reviewRed};
    if (r.isApproved == 1 && r.paymentStatus == 2)
        return {dir + QStringLiteral("icon_scan_safe.png"), QStringLiteral("审批通过"), QStringLiteral("提现金额已入账"),
                ui::palette::bannerBlue, ui::palette::reviewBlue};
    if (r.isApproved == 1 && r.paymentStatus == 3)
        return {dir + QStringLiteral("icon_scan_no.png"), QStringLiteral("打款失败"),
                r.remark.value_or(QStringLiteral("打款失败，请联系客服")), ui::palette::bannerRed, ui::palette::reviewRed};
    // Reached for an approved record whose payment is neither done nor failed: status 1 reads as
    // paying, anything else as waiting.
    if (r.isApproved == 1)
        return {dir + QStringLiteral("icon_scan_time.png"), QStringLiteral("审批通过"),
                r.paymentStatus == 1 ? QStringLiteral("正在打款中，请耐心等待") : QStringLiteral("等待打款"),
                ui::palette::bannerAmber, ui::palette::reviewAmber};
    // Every review value other than 1, 2 and 3 ends here, 0 among them.
    return {dir + QStringLiteral("icon_scan_time.png"), QStringLiteral("审核中"), QStringLiteral("预计1-3个工作日内完成审核"),
            ui::palette::bannerAmber, ui::palette::reviewAmber};
}

// Without remarks the steps add up to 16 + 51 + 78 + 25 = 170 for the top of the detail pill, and
// 170 + 30 + 16 = 216 for the height. Remark lines push both down by remarkHeight().
WithdrawRecordCard::Geometry WithdrawRecordCard::layout(const WithdrawRecord &record, int width)
{
    Geometry g;
    int y = kPad;
    // A record that can be cancelled is not approved, so it has no payment text, and only the
    // status width has to be taken off the right edge.
    if (record.canCancel()) {
        const QFontMetrics small(smallFont());
        const int right = width - kPad;
        int x = right;
        x -= QFontMetrics(statusFont()).horizontalAdvance(record.statusText());
        const int w = small.horizontalAdvance(cancelText()) + 20;
        // The control is 24 high and centred in the 26 row, so it starts 1 px below the row's top.
        g.cancel = QRect(x - 12 - w, y + (kTopRow - 24) / 2, w, 24);
    }
    y += kTopRow + kRule + 1 + kRule;
    // Three info rows have two gaps between them; a fourth row in paint() needs both numbers
    // raised.
    y += 3 * kInfoRow + 2 * kInfoGap;
    y += remarkHeight(withdrawRemarkLines(record), width - 2 * kPad);
    y += kRule + 1 + kRule;
    const int w = QFontMetrics(detailFont()).horizontalAdvance(detailText()) + 28;
    g.detail = QRect(width - kPad - w, y, w, kDetailHeight);
    g.height = y + kDetailHeight + kPad;
    return g;
}

// Draws from the top down in card coordinates. Only the position and width of `card` are used; the
// height comes from layout(), so the caller should size the row from the same call.
void WithdrawRecordCard::paint(QPainter &p, const QRect &card, const WithdrawRecord &record, bool cancelling, int spinnerPhase,
                               Part hovered, bool focused)
{
    const Geometry g = layout(record, card.width());
    // Translation, pens, fonts and brushes changed below are undone by the restore() at the end,
    // which lets a list paint card after card with one painter.
    p.save();
    p.translate(card.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const int width = card.width();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, width, g.height), 12, 12);
    p.fillPath(shape, QColor::fromRgba(ui::palette::white));
    // The pen is 1.5 wide and centred on its path, so an inset of 0.75 keeps the whole stroke
    // inside the card.
    if (focused) {
        p.setPen(QPen(QColor::fromRgba(ui::palette::primary), 1.5));
        p.drawRoundedRect(QRectF(0.75, 0.75, width - 1.5, g.height - 1.5), 12, 12);
    }

    // Amount, then from the right: payment text, status, cancel control.
    int y = kPad;
    const int right = width - kPad;
    int x = right;
    if (const std::optional<QString> payment = shownPaymentText(record)) {
        p.setFont(smallFont());
        const int w = QFontMetrics(smallFont()).horizontalAdvance(*payment);
        p.setPen(QColor::fromRgba(record.paymentStatus == 3 ? ui::palette::reviewRed : ui::palette::reviewBlue));
        p.drawText(QRect(x - w, y, w, kTopRow), Qt::AlignVCenter | Qt::AlignRight, *payment);
        // x is the free right edge of the top row: each item drawn moves it left, and what remains
        // goes to the amount.
        x -= w + 8;
    }
    p.setFont(statusFont());
    const int statusWidth = QFontMetrics(statusFont()).horizontalAdvance(record.statusText());
    p.setPen(QColor::fromRgba(withdrawStatusColour(record)));
    p.drawText(QRect(x - statusWidth, y, statusWidth, kTopRow), Qt::AlignVCenter | Qt::AlignRight, record.statusText());
    x -= statusWidth;
    QRect cancel = g.cancel;
    if (!cancel.isEmpty()) {
        cancel.moveRight(x - 12);
        if (cancelling) {
            const QRectF arc(cancel.center().x() - 7, cancel.center().y() - 7, 14, 14);
            p.setPen(QPen(QColor::fromRgba(ui::palette::stateGrey), 2));
            // Qt counts angles in sixteenths of a degree, counter-clockwise, so the minus turns
            // the arc clockwise. Each phase is 6 degrees: phase 15 starts at -90, and phase 60 is
            // back at 0. The arc spans three quarters of a circle.
            p.drawArc(arc, -(spinnerPhase * 6 % 360) * 16, 270 * 16);
        } else {
            const QColor grey = QColor::fromRgba(ui::palette::textGrey);
            if (hovered == Part::cancel)
                p.setBrush(ui::AppColors::black05());
            else
                p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor::fromRgba(ui::palette::barBorder), 1));
            p.drawRoundedRect(QRectF(cancel).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            p.setPen(grey);
            p.setFont(smallFont());
            p.drawText(cancel, Qt::AlignCenter, cancelText());
        }
        x = cancel.left() - 12;
    }
    p.setFont(amountFont());
    p.setPen(QColor::fromRgba(ui::palette::moneyOrange));
    // On a narrow card the items on the right can pass the left padding, and the width is then
    // held at 0 instead of going negative.
    p.drawText(QRect(kPad, y, std::max(0, x - kPad), kTopRow), Qt::AlignVCenter | Qt::AlignLeft, yuanText(record.amount));
    y += kTopRow + kRule;
    drawDivider(p, kPad, right, y);
    y += 1 + kRule;

    // Info rows.
    const QFontMetrics info(infoFont());
    const struct {
        const char *icon;
        const char *label;
        QString value;
    } rows[] = {{"invites_clock", "申请时间", withdrawTimeText(record.createdAt)},
                {"invites_bank", "收款银行", record.bankName},
                {"invites_user", "账户名", record.accountName}};
    p.setFont(infoFont());
    for (const auto &row : rows) {
        ui::KitIcons::paint(p, QRectF(kPad, y + (kInfoRow - 14) / 2.0, 14, 14), QString::fromLatin1(row.icon),
                            QColor::fromRgba(ui::palette::symbolGrey));
        const QString label = QString::fromUtf8(row.label);
        const int labelWidth = info.horizontalAdvance(label);
        p.setPen(QColor::fromRgba(ui::palette::textGrey));
        p.drawText(QRect(kPad + 20, y, labelWidth, kInfoRow), Qt::AlignVCenter | Qt::AlignLeft, label);
        // The value starts after the icon column, the label and a 16 px gap: a label 40 wide gives
        // 16 + 20 + 40 + 16 = 92.
        const int valueLeft = kPad + 20 + labelWidth + 16;
        p.setPen(QColor::fromRgba(ui::palette::onSurface));
        // Long values lose their middle, so the start and end of a bank or account name stay
        // readable.
        p.drawText(QRect(valueLeft, y, right - valueLeft, kInfoRow), Qt::AlignVCenter | Qt::AlignRight,
                   info.elidedText(row.value, Qt::ElideMiddle, right - valueLeft));
        y += kInfoRow + kInfoGap;
    }
    // The loop adds a gap after the last row too; taking it back keeps y in step with the two gaps
    // counted in layout().
    y -= kInfoGap;

    // Remarks, wrapped.
    const QStringList lines = withdrawRemarkLines(record);
    if (!lines.isEmpty()) {
        y += kRemarkTop;
        p.setFont(smallFont());
        p.setPen(QColor::fromRgba(ui::palette::textGrey));
        const QFontMetrics small(smallFont());
        for (const QString &line : lines) {
            // Measured with the same font, flags and width as in remarkHeight(), so the wrapped
            // lines fill exactly the height reserved for them.
            const QRect box = small.boundingRect(QRect(kPad, y, right - kPad, 10000), Qt::TextWordWrap, line);
            p.drawText(QRect(kPad, y, right - kPad, box.height()), Qt::TextWordWrap | Qt::AlignLeft, line);
            y += box.height() + kRemarkGap;
        }
        y -= kRemarkGap;
    }
    y += kRule;
    drawDivider(p, kPad, right, y);

    // "查看详情" pill.
    const QRectF pill = QRectF(g.detail).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor blue = QColor::fromRgba(ui::palette::reviewBlue);
    if (hovered == Part::detail) {
        QColor tint = blue;
        tint.setAlphaF(0.08);
        p.setBrush(tint);
    } else {
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(QPen(blue, 1));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setFont(detailFont());
    p.drawText(g.detail, Qt::AlignCenter, detailText());
    p.restore();
}

}  // namespace app
