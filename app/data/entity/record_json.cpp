/*
 * Turns a JSON member of any type into text, and picks which of two keys to read by skipping one
 * that is absent or null.
 */
#include "app/data/entity/record_json.h"

#include <QJsonDocument>

#include <cmath>

namespace app::record {

std::optional<QString> textForm(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The limit lies just under 2^63, so the cast to qint64 cannot overflow. toInteger keeps a
        // stored integer exact where the double would round it: 9007199254740993 stays as it is.
        // 3.0 becomes "3", while 2.5 falls through to the 17-digit form.
        if (std::floor(d) == d && std::fabs(d) < 9.2e18)
            return QString::number(v.toInteger(qint64(d)));
        return QString::number(d, 'g', 17);
    }
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

QStringView firstKey(const QJsonObject &o, QStringView key, QStringView fallback)
{
    const QJsonValue v = o.value(key);
    return (v.isUndefined() || v.isNull()) ? fallback : key;
}

}  // namespace app::record
