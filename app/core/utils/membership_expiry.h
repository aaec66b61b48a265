#pragma once
// When an avatar's membership runs out: its expiry stamp, else a year after its
// creation (at local midnight; 29 February rolls over to 1 March).
#include <QDateTime>
#include <QString>

#include <optional>

namespace app {

// `expiryTime` and `createTime` as the service writes them (epoch milliseconds as
// text; the creation time also ISO 8601). `now` stands in for any missing time.
QDateTime membershipExpiry(const std::optional<QString> &expiryTime, const std::optional<QString> &createTime,
                           const QDateTime &now);
// The same month and day a year later, a day that year lacks rolling over.
QDate anniversaryNextYear(const QDate &date);
// "2026年3月1日"; "----年--月--日" without a date.
QString formatExpiryDate(const std::optional<QDateTime> &date);

}  // namespace app
