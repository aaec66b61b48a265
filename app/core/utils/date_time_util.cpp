/*
 * Converts timestamps and subtitle times from text, and formats dates, ages and audio lengths for
 * display. Ages and fallback values take the present from Clock, so a replaced clock source
 * affects them too. Input that cannot be read does not throw: timestamps become the current time,
 * subtitle times become zero, and session ages return the text they were given. The audio length
 * methods feed one another, from the entity list to the end time to the formatted duration.
 */
#include "app/core/utils/date_time_util.h"

#include "app/core/utils/clock.h"

#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

#include <cstdlib>

namespace app {

namespace {

// The span a calendar date can hold: 100,000,000 days either side of 1970.
constexpr qint64 kMaxEpochMs = 8'640'000'000'000'000LL;

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::LocalTime);
}

// Accepts blanks around the number but nothing else: " 42 " gives 42, while an empty text or "1.5"
// gives nothing.
std::optional<qint64> parseInteger(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString datePart(const QDateTime &dateTime)
{
    const QDate date = dateTime.date();
    // Month and day are padded to two digits and the year is not: 5 March 2024 becomes 2024-03-05.
    return QString::number(date.year()) + u'-' + twoDigits(date.month()) + u'-' + twoDigits(date.day());
}

}  // namespace

QDateTime DateTimeUtil::timestampToDateTime(const std::optional<QString> &timestamp)
{
    if (!timestamp)
        return now();
    const std::optional<qint64> ms = parseInteger(*timestamp);
    // Text that is no integer, or a value outside the calendar span, falls back to the current
    // time just as a missing timestamp does.
    if (!ms || std::llabs(*ms) > kMaxEpochMs)
        return now();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
    return local.isValid() ? local : now();
}

QDateTime DateTimeUtil::timestampToDateTimeWithDefault(const QString &timestamp)
{
    return timestampToDateTime(timestamp);
}

QString DateTimeUtil::formatFullDateTime(const QDateTime &dateTime)
{
    const QTime time = dateTime.time();
    return datePart(dateTime) + u' ' + twoDigits(time.hour()) + u':' + twoDigits(time.minute()) + u':'
        + twoDigits(time.second());
}

QString DateTimeUtil::formatDateOnly(const QDateTime &dateTime)
{
    return datePart(dateTime);
}

QString DateTimeUtil::formatTimeOnly(const QDateTime &dateTime)
{
    const QTime time = dateTime.time();
    return twoDigits(time.hour()) + u':' + twoDigits(time.minute());
}

QString DateTimeUtil::formatTimeWithAmPm(const QDateTime &dateTime)
{
    const QTime time = dateTime.time();
    // The 12-hour clock has no hour 0: 0 becomes 12AM, 12 becomes 12PM and 13 becomes 1PM.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::number(hour) + u':' + twoDigits(time.minute())
        + (time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QMap<QString, QString> DateTimeUtil::formatDateTime(const std::optional<QString> &timestamp)
{
    // Converted once so that both strings describe the same instant; two fallbacks to the current
    // time could fall on either side of midnight.
    const QDateTime dateTime = timestampToDateTime(timestamp);
    return {{QStringLiteral("formattedDate"), formatDateOnly(dateTime)},
            {QStringLiteral("formattedTime"), formatTimeOnly(dateTime)}};
}

QString DateTimeUtil::formatRelativeTime(const QDateTime &dateTime)
{
    // Divisions drop the remainder, so 119 seconds counts as 1 minute. A time in the future gives
    // a negative difference and lands in the first case, "刚刚".
    const qint64 difference = Clock::nowMs() - dateTime.toMSecsSinceEpoch();
    const qint64 minutes = difference / 60'000;
    if (minutes < 1)
        return QStringLiteral("刚刚");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("分钟前");
    const qint64 hours = difference / 3'600'000;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("小时前");
    const qint64 days = difference / 86'400'000;
    // 6 days and 23 hours still reads as 6 days; from 7 full days on the date is shown.
    if (days < 7)
        return QString::number(days) + QStringLiteral("天前");
    return formatDateOnly(dateTime);
}

// Reads hours:minutes:seconds,milliseconds, so "00:01:02,500" gives 62,500 ms. Any part that fails
// to parse makes the whole result zero, as does a count of colon-separated parts other than three.
std::chrono::milliseconds DateTimeUtil::parseSrtTime(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 3)
        return std::chrono::milliseconds(0);
    const QStringList secondsParts = parts[2].split(u',');
    const std::optional<qint64> hours = parseInteger(parts[0]);
    const std::optional<qint64> minutes = parseInteger(parts[1]);
    const std::optional<qint64> seconds = parseInteger(secondsParts[0]);
    // Without a comma the milliseconds are 0, but a comma with nothing after it fails to parse. A
    // dot is no separator: "00:00:01.500" fails on its seconds and gives zero.
    const std::optional<qint64> millis =
        secondsParts.size() > 1 ? parseInteger(secondsParts[1]) : std::optional<qint64>(0);
    if (!hours || !minutes || !seconds || !millis)
        return std::chrono::milliseconds(0);
    const auto time = srtTime(*hours, *minutes, *seconds, *millis);
    return time ? std::chrono::duration_cast<std::chrono::milliseconds>(*time) : std::chrono::milliseconds(0);
}

std::optional<std::chrono::microseconds> DateTimeUtil::srtTime(qint64 hours, qint64 minutes, qint64 seconds,
                                                               qint64 milliseconds)
{
    // Each unit is given in microseconds. Counts are not held to clock ranges, so 90 minutes
    // simply adds 5,400,000,000.
    const std::pair<qint64, qint64> parts[] = {
        {hours, 3'600'000'000}, {minutes, 60'000'000}, {seconds, 1'000'000}, {milliseconds, 1'000}};
    qint64 total = 0;
    for (const auto &[count, unit] : parts) {
        qint64 micros = 0;
        // Both the product and the running sum are checked, so a huge count yields no value
        // instead of a wrapped one.
        if (__builtin_mul_overflow(count, unit, &micros) || __builtin_add_overflow(total, micros, &total))
            return std::nullopt;
    }
    return std::chrono::microseconds(total);
}

QString DateTimeUtil::formatAudioDuration(std::chrono::milliseconds duration)
{
    // Part seconds are dropped and the seconds are not padded: 62,500 ms becomes 62 seconds, shown
    // as 1'2".
    const qint64 totalSeconds = duration.count() / 1000;
    return QString::number(totalSeconds / 60) + u'\'' + QString::number(totalSeconds % 60) + u'"';
}

QString DateTimeUtil::audioLengthOfEndTime(const std::optional<QString> &endTime)
{
    return formatAudioDuration(endTime ? parseSrtTime(*endTime) : std::chrono::milliseconds(0));
}

QString DateTimeUtil::calculateAudioDurationFromEntities(const std::optional<QVariantList> &entities)
{
    if (!entities || entities->isEmpty())
        return formatAudioDuration(std::chrono::milliseconds(0));
    // Only the last entry's end time is used as the length, so the order of the list matters.
    const QVariant &last = entities->last();
    const QString key = QStringLiteral("endTime");
    QVariant endTime;
    // An entry may be a JSON object or something convertible to a map; for other types `endTime`
    // stays invalid and the length comes out as 0'0".
    if (last.metaType() == QMetaType::fromType<QJsonObject>())
        endTime = last.toJsonObject().value(key).toVariant();
    else if (last.canConvert<QVariantMap>())
        endTime = last.toMap().value(key);
    // An end time that is not a text counts as none.
    const bool isText = endTime.metaType() == QMetaType::fromType<QString>();
    return audioLengthOfEndTime(isText ? std::optional<QString>(endTime.toString()) : std::nullopt);
}

QString DateTimeUtil::formatSessionAge(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return QString();
    QString iso = text->trimmed();
    // A blank between date and time is ISO's "T".
    if (iso.size() > 10 && iso.at(10) == u' ')
        iso[10] = u'T';
    QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // Ten characters is the length of a bare date such as 2024-03-05, which is taken as the start
    // of that day in local time.
    if (!at.isValid() && iso.size() == 10) {
        const QDate day = QDate::fromString(iso, Qt::ISODate);
        if (day.isValid())
            at = day.startOfDay();
    }
    // The caller's text goes back as it came, without the trimming or the inserted "T".
    if (!at.isValid())
        return *text;
    const qint64 age = Clock::nowMs() - at.toMSecsSinceEpoch();
    const qint64 minutes = age / 60000, hours = age / 3600000, days = age / 86400000;
    // Here exactly 7 days still reads as days and the date begins at 8, unlike
    // formatRelativeTime(), which switches at 7. The text may carry its own UTC offset, hence the
    // change to local time.
    if (days > 7)
        return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    if (days >= 1)
        return QString::number(days) + QStringLiteral("天前");
    if (hours >= 1)
        return QString::number(hours) + QStringLiteral("小时前");
    if (minutes >= 1)
        return QString::number(minutes) + QStringLiteral("分钟前");
    // Reached for ages under a minute and also for times in the future, whose counts are zero or
    // negative.
    return QStringLiteral("刚刚");
}

QString DateTimeUtil::formatMonthDayTime(const QDateTime &dateTime, bool twentyFourHour)
{
    // Month and day are left unpadded: 5 March at 14:07 gives "3/5 14:07", or "3/5 2:07PM" on the
    // 12-hour clock.
    const QString day = QString::number(dateTime.date().month()) + u'/' + QString::number(dateTime.date().day()) + u' ';
    return day + (twentyFourHour ? formatTimeOnly(dateTime) : formatTimeWithAmPm(dateTime));
}

}  // namespace app
