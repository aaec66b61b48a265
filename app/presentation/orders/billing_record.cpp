/*
 * Turns billing entities into records and their codes into the texts, colours and action of an
 * order card. Entities enter through the two fromEntity() functions; the other methods compute
 * from the plain fields on each call and change nothing. Codes without a rule fall back to the raw
 * value, an empty text, grey or no action instead of failing.
 */
#include "app/presentation/orders/billing_record.h"

#include "app/data/entity/billing_entity.h"
#include "app/ui/kit/app_colors.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace app {

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    // Extended: 2026-12-01T10:00:05.123+08:00; basic: 20261201T100005Z.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-?(\d{2})-?(\d{2})(?:[T ](\d{2}):?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone. A group that
    // took no part is empty and converts to 0, which is how a date alone lands on midnight.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Three digits make the milliseconds: "5" is padded to "500", and "123456" is cut to "123",
    // not rounded.
    const QString fraction = m.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     m.captured(7).isEmpty() ? 0 : fraction.toInt());
    // The pattern checks digits only, so month 13 or hour 25 is turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time);
    int offset = 0;
    if (zone != QLatin1String("Z")) {
        // "+08:00" becomes "0800", then (8 * 60 + 0) * 60 = 28800 seconds; "-0530" gives -19800.
        // With "+08" the minutes are empty and count as 0.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        offset = (digits.left(2).toInt() * 60 + digits.mid(2).toInt()) * 60 * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, QTimeZone(offset));
}

BillingRecord BillingRecord::fromEntity(const BillingRecordEntity &e)
{
    // Filled by position, so the order must match the field declarations: two swapped fields of
    // the same type would still compile.
    return {e.id,      e.paymentOrderNo, e.orderType,     e.amount,           e.paymentChannel,    e.paymentStatus,
            e.paymentTime, e.subject,    e.body,          e.invoiceStatus,    e.invoiceStatusDesc, e.invoiceDownloadUrl};
}

QString BillingRecord::displayTitle() const
{
    if (subject && !subject->isEmpty())
        return *subject;
    if (body && !body->isEmpty())
        return *body;
    return QStringLiteral("未知订单");
}

QString BillingRecord::formattedChannel() const
{
    // Matched in lower case, but an unknown channel is returned as it was received.
    const QString code = paymentChannel.toLower();
    for (const char *c : {"alipay", "alipay_wap", "alipay_qr"})
        if (code == QLatin1String(c))
            return QStringLiteral("支付宝");
    for (const char *c : {"wechat", "wx_wap", "wx_pub", "wx_pub_qr"})
        if (code == QLatin1String(c))
            return QStringLiteral("微信支付");
    if (code == QLatin1String("bank"))
        return QStringLiteral("银行卡");
    if (code == QLatin1String("redemption"))
        return QStringLiteral("邀请码兑换");
    return paymentChannel;
}

QString BillingRecord::formattedTime() const
{
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    // ISO comes first, so eight digits such as "20261201" are read as a date and not as an epoch
    // number. A time with a zone is shown in that zone, not converted to local time.
    if (const std::optional<QDateTime> parsed = parseIsoDateTime(paymentTime))
        return parsed->toString(format);
    bool whole = false;
    const qint64 number = paymentTime.trimmed().toLongLong(&whole);
    if (whole) {
        // Smaller numbers are seconds, larger ones milliseconds: 1700000000 and 1700000000000 both
        // give the same moment in November 2023.
        const QDateTime at = number < 10000000001LL ? QDateTime::fromSecsSinceEpoch(number) : QDateTime::fromMSecsSinceEpoch(number);
        if (at.isValid())
            return at.toString(format);
    }
    return paymentTime.isEmpty() ? QStringLiteral("未知时间") : paymentTime;
}

QString BillingRecord::paymentStatusText() const
{
    switch (paymentStatus) {
    case 0: return QStringLiteral("待支付");
    case 1: return QStringLiteral("已完成");
    case 2: return QStringLiteral("支付失败");
    case 3: return QStringLiteral("已取消");
    case 4: return QStringLiteral("已退款");
    default: return {};
    }
}

QString BillingRecord::invoiceStatusText() const
{
    if (!invoiceStatusDesc.isEmpty())
        return invoiceStatusDesc;
    switch (invoiceStatus) {
    case 0: return QStringLiteral("未开发票");
    case 1: return QStringLiteral("开票中");
    case 2: return QStringLiteral("已开票");
    case 3: return QStringLiteral("开票失败");
    default: return {};
    }
}

QRgb BillingRecord::invoiceStatusColour() const
{
    switch (invoiceStatus) {
    case 1: return ui::palette::reviewBlue;
    case 2: return ui::palette::successGreen;
    case 3: return ui::palette::reviewRed;
    default: return ui::palette::reviewGrey;
    }
}

QString BillingRecord::amountText() const { return fenText(amount); }

bool BillingRecord::canApplyInvoice() const
{
    // Status 3 is included so that a failed invoice can be applied for again.
    return orderType == 2 && (invoiceStatus == 0 || invoiceStatus == 3) && paymentChannel != QLatin1String("redemption");
}

BillingRecord::Action BillingRecord::action() const
{
    // Statuses 2 and 1 decide before the order type or channel is looked at; the application rule
    // is asked only for the rest.
    if (invoiceStatus == 2)
        return Action::viewInvoice;
    if (invoiceStatus == 1)
        return Action::issuing;
    return canApplyInvoice() ? Action::applyInvoice : Action::none;
}

BillingPageData BillingPageData::fromEntity(const BillingPageDataEntity &entity)
{
    BillingPageData page{{}, entity.total, entity.current};
    page.records.reserve(entity.records.size());
    for (const BillingRecordEntity &record : entity.records)
        page.records.append(BillingRecord::fromEntity(record));
    return page;
}

// 1999 gives "¥19.99".
QString fenText(double fen) { return QStringLiteral("¥") + QString::number(fen / 100.0, 'f', 2); }

}  // namespace app
