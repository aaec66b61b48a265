#pragma once
// What the account, device and payment records need beyond app::json: the text
// form of any member, the either-or keys, and null-aware writers.
#include "app/core/network/json_read.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace app::record {

// Any value as text: a string unchanged, a number in decimal, other kinds as JSON.
std::optional<QString> textForm(const QJsonObject &o, QStringView key);
// `key` when it is present and not null, else `fallback`: the key to read.
QStringView firstKey(const QJsonObject &o, QStringView key, QStringView fallback);
// A required member: JsonTypeError when it is absent or null.
template <typename T>
T required(const std::optional<T> &v, QStringView key)
{
    if (!v)
        throw json::JsonTypeError(QStringLiteral("缺少字段 ") + key.toString());
    return *v;
}

template <typename T>
QJsonValue value(const std::optional<T> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

}  // namespace app::record
