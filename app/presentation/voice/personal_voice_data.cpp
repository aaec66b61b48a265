/*
 * Turns voice records from the API into PersonalVoiceData and formats their fields for display. A
 * record first becomes a JSON map in mapOf, and fromApiResponse then reads that map field by
 * field, checking the kind of each value it reads. The formatters put up with gaps: a missing
 * value gives an empty text or 00:00, and a time that can't be read is shown as it came. The free
 * functions at the end choose the message for a playback error and test a link's scheme.
 */
#include "app/presentation/voice/personal_voice_data.h"

#include "app/core/network/json_read.h"
#include "app/data/entity/voice_resource_entity.h"

#include <QDateTime>
#include <QJsonValue>
#include <QRegularExpression>

namespace app::voice {

namespace {

// Any value as its text: numbers as their decimal digits.
std::optional<QString> anyText(const QJsonObject &map, const QString &key)
{
    // An absent key reads as undefined, so absent and null both give no value.
    const QJsonValue v = map.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A whole number is written from its integer form, so 9007199254740993 keeps the last
        // digit that a double would round off. For 2.5 toInteger() falls back to 0, the comparison
        // fails and the line below writes "2.5".
        if (d == static_cast<double>(v.toInteger()))
            return QString::number(v.toInteger());
        return QString::number(d, 'g', 17);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Only arrays and objects get this far.
    throw json::JsonTypeError(key + QStringLiteral(": ") + json::kindName(v));
}

QJsonValue orNull(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); }

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

std::optional<QDateTime> readIso(const QString &text)
{
    // Takes "2024-05-01 08:30" or the form with T, with optional seconds, fraction and zone. The
    // fraction is matched but not used.
    static const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The pattern checks digits only, so 2024-02-30 passes it and is turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    // Without a zone the time is taken as local.
    if (zone.isEmpty())
        return QDateTime(date, time);
    int offset = 0;
    if (zone != QStringLiteral("Z")) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        // "+05:30" becomes "0530" and then 5 * 3600 + 30 * 60 = 19800 seconds; "+08" has no
        // minutes and gives 28800. A time of 08:30 at +05:30 is thus returned as 03:00 UTC.
        offset = digits.left(2).toInt() * 3600 + (digits.size() > 2 ? digits.mid(2).toInt() * 60 : 0);
        if (zone.startsWith(QLatin1Char('-')))
            offset = -offset;
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

}  // namespace

PersonalVoiceData PersonalVoiceData::fromApiResponse(const QJsonObject &map)
{
    PersonalVoiceData d;
    // The two ids and the creation time may come as numbers or strings and are kept as text; the
    // other fields must have their own kind.
    d.voiceConfigId = anyText(map, QStringLiteral("voiceConfigId"));
    d.voiceId = anyText(map, QStringLiteral("voiceId"));
    d.voiceName = json::optString(map, u"voiceName");
    d.voiceUrl = json::optString(map, u"voiceUrl");
    d.duration = json::optInt(map, u"duration");
    d.createTime = anyText(map, QStringLiteral("createTime"));
    d.voiceType = json::optString(map, u"voiceType");
    d.description = json::optString(map, u"description");
    d.fileSize = json::optDouble(map, u"fileSize");
    // Read for their kind only; the record keeps none of them.
    json::optString(map, u"coverUrl");
    json::optBool(map, u"isPlaying");
    return d;
}

// Absent fields become null, which fromApiResponse reads as no value. The file size is null for
// each record built here, so formattedFileSize gives an empty text for it.
QJsonObject PersonalVoiceData::mapOf(const PersonalVoiceConfigDO &c)
{
    return QJsonObject{{"voiceConfigId", orNull(c.id)},
                       {"voiceId", orNull(c.voiceId)},
                       {"voiceName", orNull(c.voiceName)},
                       {"voiceUrl", orNull(c.url)},
                       {"coverUrl", QJsonValue()},
                       {"duration", c.duration ? QJsonValue(*c.duration) : QJsonValue()},
                       {"createTime", orNull(c.createTime)},
                       {"updateTime", orNull(c.updateTime)},
                       {"voiceType", orNull(c.voiceType)},
                       {"description", orNull(c.description)},
                       {"isPlaying", false},
                       {"fileSize", QJsonValue()}};
}

QString PersonalVoiceData::formattedFileSize() const
{
    if (!fileSize)
        return {};
    const double size = *fileSize;
    // Units change at 1024 and 1048576: 1536 gives "1.5KB" and 1572864 gives "1.5MB". Below 1024 a
    // whole size has no decimals, as in "512B".
    if (size < 1024) {
        const qint64 whole = static_cast<qint64>(size);
        return (whole == size ? QString::number(whole) : QString::number(size)) + QStringLiteral("B");
    }
    if (size < 1048576)
        return QString::number(size / 1024, 'f', 1) + QStringLiteral("KB");
    return QString::number(size / 1048576, 'f', 1) + QStringLiteral("MB");
}

QString PersonalVoiceData::formattedCreateTime() const
{
    if (!createTime)
        return {};
    const QString &text = *createTime;
    static const QRegularExpression whole(QStringLiteral(R"(^-?\d+$)"));
    QDateTime at;
    // A text of digits alone, with or without a minus, is read as milliseconds since the epoch and
    // shown in local time; anything else is tried as an ISO date.
    if (whole.match(text.trimmed()).hasMatch()) {
        bool ok = false;
        const qint64 ms = text.trimmed().toLongLong(&ok);
        // More digits than 64 bits can hold: the text is shown unchanged.
        if (!ok)
            return text;
        at = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    } else if (const auto iso = readIso(text)) {
        at = *iso;
    } else {
        return text;
    }
    if (!at.isValid())
        return text;
    const QDate d = at.date();
    const QTime t = at.time();
    // Month, day, hour and minute are padded to two digits, as in "2024/05/01 08:30".
    return QString::number(d.year()) + QLatin1Char('/') + two(d.month()) + QLatin1Char('/') + two(d.day()) + QLatin1Char(' ')
           + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

QString PersonalVoiceData::formattedDuration() const
{
    return duration ? minutesSeconds(*duration) : QStringLiteral("00:00");
}

// Minutes are not split into hours, so 3725 seconds gives "62:05". Negative input counts as 0.
QString minutesSeconds(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The first match wins, so a text with both "403" and "NetworkError" gives the expired-link
// message. Matching is case-sensitive: "Timeout" gets the general message at the end.
QString playErrorMessage(const QString &error)
{
    if (error.contains(QStringLiteral("DarwinAudioError")))
        return QStringLiteral("音频格式不支持或文件损坏");
    if (error.contains(QStringLiteral("403")) || error.contains(QStringLiteral("Forbidden")))
        return QStringLiteral("音频链接已过期，请下拉刷新页面");
    if (error.contains(QStringLiteral("NetworkError")))
        return QStringLiteral("网络连接失败，请检查网络");
    if (error.contains(QStringLiteral("timeout")))
        return QStringLiteral("加载超时，请重试");
    return QStringLiteral("播放失败");
}

// Expects text already trimmed, as a leading space would make it fail; toggleVoicePlayback trims
// first. The scheme must be in lower case.
bool isPlayableUrl(const QString &trimmed)
{
    return trimmed.startsWith(QStringLiteral("http://")) || trimmed.startsWith(QStringLiteral("https://"));
}

}  // namespace app::voice
