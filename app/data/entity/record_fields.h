#pragma once
// What the account, device and payment records need beyond record_json.h:
// either-or keys, required members, and writers that keep null keys.
#include "app/core/network/json_read.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace app::record {

// `key` when it is present and not null, else `fallback`: the key to read.
inline QStringView firstKey(const QJsonObject &o, QStringView key, QStringView fallback)
{
    const QJsonValue v = o.value(key);
    return (v.isUndefined() || v.isNull()) ? fallback : key;
}

// A required member: JsonTypeError when it is absent or null.
template <typename T>
T required(const std::optional<T> &v, QStringView key)
{
    if (!v)
        throw json::JsonTypeError(QStringLiteral("缺少字段 ") + key.toString());
    return *v;
}

// The value, or JSON null: the key is written either way.
template <typename T>
QJsonValue orNull(const std::optional<T> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

}  // namespace app::record
