/*
 * Gives the records one vocabulary for JSON: readers that return an optional per key, and writers
 * that turn an optional back into a value or null. The templates rely on a convention, not a base
 * class: a record type needs a static fromJson to be read and a const toJson to be written.
 */
#pragma once
// Small helpers the chat records use to read and write their members.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/core/network/json_read.h"
#include "app/core/utils/json_text.h"

namespace app::record {

// Keys are taken as Latin-1, so a key outside that range would come out wrong.
inline QString k(const char *key) { return QString::fromLatin1(key); }

inline std::optional<QString> text(const QJsonObject &o, QStringView key) { return json::optString(o, key); }
inline std::optional<QString> textForm(const QJsonObject &o, QStringView key) { return jsonTextForm(o.value(key)); }
inline std::optional<qint64> whole(const QJsonObject &o, QStringView key) { return json::optInt(o, key); }
inline std::optional<bool> truth(const QJsonObject &o, QStringView key) { return json::optBool(o, key); }

// An empty result covers a member without an object; errors thrown by T::fromJson pass through to
// the caller.
template <typename T>
std::optional<T> objectOf(const QJsonObject &o, QStringView key)
{
    const std::optional<QJsonObject> v = json::optObject(o, key);
    if (!v) return std::nullopt;
    return T::fromJson(*v);
}

// objectReader adapts T::fromJson to the element reader that optList expects.
template <typename T>
std::optional<QList<T>> arrayOf(const QJsonObject &o, QStringView key)
{
    return json::optList<T>(o, key, json::objectReader(&T::fromJson));
}

// A default QJsonValue is null, not undefined. That matters because inserting an undefined value
// into a QJsonObject removes the key.
inline QJsonValue value(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); }
inline QJsonValue value(const std::optional<qint64> &v) { return v ? QJsonValue(*v) : QJsonValue(); }
inline QJsonValue value(const std::optional<bool> &v) { return v ? QJsonValue(*v) : QJsonValue(); }
inline QJsonValue value(const std::optional<QJsonObject> &v) { return v ? QJsonValue(*v) : QJsonValue(); }
// This plain overload must stay: a QStringList is a QList<QString> in Qt 6, and the list template
// below would call toJson on a QString.
inline QJsonValue value(const std::optional<QStringList> &v) { return v ? QJsonValue(QJsonArray::fromStringList(*v)) : QJsonValue(); }

template <typename T>
QJsonValue value(const std::optional<T> &v)
{
    return v ? QJsonValue(v->toJson()) : QJsonValue();
}

// More specialised than the template above, so overload resolution picks it for lists. An empty
// list gives [], no list gives null.
template <typename T>
QJsonValue value(const std::optional<QList<T>> &v)
{
    if (!v) return QJsonValue();
    QJsonArray a;
    for (const T &item : *v) a.append(item.toJson());
    return a;
}

template <typename T>
QJsonArray array(const QList<T> &items)
{
    QJsonArray a;
    for (const T &item : items) a.append(item.toJson());
    return a;
}

// "Name{a: 1, b: null}" for logs.
QString describe(const char *name, const QJsonObject &fields, const QStringList &order);

}  // namespace app::record
