/*
 * Turns text stamps into the moment a membership ends, and prints such a moment as a date. A
 * non-empty expiry stamp decides alone; otherwise the creation time, or `now` when that is absent
 * or unreadable, goes through the anniversary step. Text counts as a number only if the whole
 * trimmed string parses as a 64-bit integer.
 */
#include "app/core/utils/membership_expiry.h"

#include "app/core/utils/date_time_util.h"

namespace app {

namespace {

std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

QDate anniversaryNextYear(const QDate &date)
{
    // QDate::addYears clamps 29 February to the 28th; the membership runs a day longer.
    const QDate same(date.year() + 1, date.month(), date.day());
    if (same.isValid())
        return same;
    // 29 February 2024 has no match in 2025, so 1 February 2025 plus one month gives 1 March 2025.
    return QDate(date.year() + 1, date.month(), 1).addMonths(1);
}

QDateTime membershipExpiry(const std::optional<QString> &expiryTime, const std::optional<QString> &createTime,
                           const QDateTime &now)
{
    if (expiryTime && !expiryTime->isEmpty()) {
        // An expiry that is present but not a number ends the membership at `now`; the creation
        // time is not consulted.
        if (!wholeNumber(*expiryTime))
            return now;
        return DateTimeUtil::timestampToDateTime(*expiryTime);
    }
    QDateTime created = now;
    if (createTime && !createTime->isEmpty()) {
        if (wholeNumber(*createTime)) {
            created = DateTimeUtil::timestampToDateTime(*createTime);
        } else {
            // The date is taken after conversion to local time, since a late UTC stamp may already
            // belong to the next local day.
            const QDateTime iso = QDateTime::fromString(*createTime, Qt::ISODateWithMs);
            if (iso.isValid())
                created = iso.toLocalTime();
        }
    }
    return QDateTime(anniversaryNextYear(created.date()), QTime(0, 0), Qt::LocalTime);
}

QString formatExpiryDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return QStringLiteral("----年--月--日");
    const QDate d = date->date();
    return QString::number(d.year()) + u'年' + QString::number(d.month()) + u'月' + QString::number(d.day()) + u'日';
}

}  // namespace app
