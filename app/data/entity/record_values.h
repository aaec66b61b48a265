#pragma once
// Reading and writing helpers of the avatar, library and code-table records, beyond
// record_json.h: numbers the service may send with a fraction, text lists, raw members,
// and writers that keep a key as null or leave it out.
#include "app/core/network/json_read.h"
#include "app/core/utils/json_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace app::record {

// A JSON number made whole by dropping its fraction; an integer stays exact to 64 bits.
inline qint64 asTruncated(const QJsonValue &v)
{
    if (jsonIsInteger(v))
        return v.toInteger();
    const double d = json::asDouble(v);
    if (!std::isfinite(d) || std::abs(d) >= 9.2e18)
        throw json::JsonTypeError(QStringLiteral("数值超出范围"));
    return qint64(std::trunc(d));
}

inline std::optional<qint64> truncated(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return asTruncated(v);
}

// A JSON array whose elements must all be texts.
inline std::optional<QStringList> textList(const QJsonObject &o, QStringView key)
{
    const std::optional<QList<QString>> list = json::optList<QString>(o, key, json::asString);
    if (!list)
        return std::nullopt;
    return QStringList(*list);
}

// The member as received; absent reads as null.
inline QJsonValue raw(const QJsonObject &o, QStringView key)
{
    const QJsonValue v = o.value(key);
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

template <typename T>
struct IsQList : std::false_type {};
template <typename T>
struct IsQList<QList<T>> : std::true_type {};

// One held value as JSON: plain values as they are, lists element by element,
// records through their own writer.
template <typename T>
QJsonValue jsonOf(const T &v)
{
    if constexpr (std::is_same_v<T, QStringList>) {
        return QJsonArray::fromStringList(v);
    } else if constexpr (IsQList<T>::value) {
        QJsonArray a;
        for (const auto &item : v)
            a.append(jsonOf(item));
        return a;
    } else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, qint64> || std::is_same_v<T, bool>
                         || std::is_same_v<T, double> || std::is_same_v<T, QJsonObject>
                         || std::is_same_v<T, QJsonArray> || std::is_same_v<T, QJsonValue>) {
        return QJsonValue(v);
    } else {
        return QJsonValue(v.toJson());
    }
}

// The key written with the value, or with null when there is none.
template <typename T>
void put(QJsonObject &o, const QString &key, const std::optional<T> &v)
{
    o.insert(key, v ? jsonOf(*v) : QJsonValue(QJsonValue::Null));
}

// The key written only when there is a value.
template <typename T>
void putSet(QJsonObject &o, const QString &key, const std::optional<T> &v)
{
    if (v)
        o.insert(key, jsonOf(*v));
}

}  // namespace app::record
