#pragma once
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

namespace app {

// Time stamps of the service (epoch milliseconds as text) and the date, time,
// age and audio-length texts of the screens.
class DateTimeUtil {
public:
    // Local time of the stamp; now when it is absent, not a number, or beyond
    // the dates a calendar can hold.
    static QDateTime timestampToDateTime(const std::optional<QString> &timestamp);
    static QDateTime timestampToDateTimeWithDefault(const QString &timestamp);

    static QString formatFullDateTime(const QDateTime &dateTime);  // yyyy-MM-dd HH:mm:ss
    static QString formatDateOnly(const QDateTime &dateTime);      // yyyy-MM-dd
    static QString formatTimeOnly(const QDateTime &dateTime);      // HH:mm
    static QString formatTimeWithAmPm(const QDateTime &dateTime);  // 9:30AM
    // "formattedDate" and "formattedTime" of the stamp.
    static QMap<QString, QString> formatDateTime(const std::optional<QString> &timestamp);
    // 刚刚, N分钟前, N小时前, N天前, else the date.
    static QString formatRelativeTime(const QDateTime &dateTime);
    // The age of an ISO 8601 date-time text ("T" or a blank before the time; local time
    // without a zone) against the device clock: 刚刚 (under a minute or in the future),
    // N分钟前, N小时前, N天前 up to 7 whole days, else its date (yyyy-MM-dd). A text that does
    // not parse is answered unchanged; none gives the empty text.
    static QString formatSessionAge(const std::optional<QString> &text);
    // M/D and the time: 24-hour HH:mm, or h:mm with AM or PM.
    static QString formatMonthDayTime(const QDateTime &dateTime, bool twentyFourHour);

    // HH:MM:SS,mmm; zero when the text is not of that form.
    static std::chrono::milliseconds parseSrtTime(const QString &text);
    // The time of the four parts of a subtitle time; none when it does not fit 64 bits of
    // microseconds.
    static std::optional<std::chrono::microseconds> srtTime(qint64 hours, qint64 minutes, qint64 seconds,
                                                            qint64 milliseconds);
    // Minutes, ', seconds, " (3'5").
    static QString formatAudioDuration(std::chrono::milliseconds duration);

    // The audio length of the last subtitle entry's end time. Entries are
    // key-value tables (QVariantMap, QVariantHash, QJsonObject) with "endTime".
    static QString calculateAudioDurationFromEntities(const std::optional<QVariantList> &entities);
    // Entries of a record type with an `endTime` text field.
    template <typename Entry>
    static QString calculateAudioDurationFromEntities(const std::optional<QList<Entry>> &entities)
    {
        if (!entities || entities->isEmpty())
            return formatAudioDuration(std::chrono::milliseconds(0));
        return audioLengthOfEndTime(endTimeOf(entities->last().endTime));
    }

private:
    static std::optional<QString> endTimeOf(const QString &text) { return text; }
    static std::optional<QString> endTimeOf(const std::optional<QString> &text) { return text; }
    static QString audioLengthOfEndTime(const std::optional<QString> &endTime);
};

}  // namespace app
