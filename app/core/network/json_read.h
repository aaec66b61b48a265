#pragma once
// Reading JSON members for records: lenient about absence, strict about kind.
// An absent member or JSON null gives std::nullopt; a member of another JSON kind throws
// `JsonTypeError`, which the answer styles of the repositories turn into a failure.
//
// Integers: Qt keeps every integer that fits in 64 bits exactly, so ids survive a round
// trip up to 2^63-1. A number with a fraction is not an integer; Qt's parser cannot tell
// 1.0 from 1, so a whole number written with ".0" is read as an integer.
//
//   rec.id = json::optInt(obj, u"id");
//   rec.tags = json::optList<QString>(obj, u"tags", json::asString);
//   rec.items = json::optList<Item>(obj, u"items", json::objectReader(&Item::fromJson));

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include "app/core/utils/in_parts.h"

#include <optional>
#include <vector>
#include <stdexcept>

namespace app::json {

class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const QString &text);
    QString text() const { return QString::fromUtf8(what()); }
};

// "text", "integer", "object"... for messages.
QString kindName(const QJsonValue &value);

// Strict conversions of one value (null included in the failure).
qint64 asInt(const QJsonValue &value);
double asDouble(const QJsonValue &value);   // any number
QString asString(const QJsonValue &value);
bool asBool(const QJsonValue &value);
QJsonObject asObject(const QJsonValue &value);
QJsonArray asArray(const QJsonValue &value);

// The member `key`: nullopt when absent or null; JsonTypeError when of another kind.
std::optional<qint64> optInt(const QJsonObject &object, QStringView key);
std::optional<double> optDouble(const QJsonObject &object, QStringView key);
std::optional<QString> optString(const QJsonObject &object, QStringView key);
std::optional<bool> optBool(const QJsonObject &object, QStringView key);
std::optional<QJsonObject> optObject(const QJsonObject &object, QStringView key);
std::optional<QJsonArray> optArray(const QJsonObject &object, QStringView key);

// An id the service may send as a number or as a text; either way the digits stay exact.
std::optional<qint64> optId(const QJsonObject &object, QStringView key);

// Wraps a `T fromJson(const QJsonObject &)` into a reader of values that must be objects.
template <typename F>
auto objectReader(F fromJson)
{
    return [fromJson](const QJsonValue &value) { return fromJson(asObject(value)); };
}

// A list member: nullopt when absent or null; each element through `read`.
template <typename T, typename Read>
std::optional<QList<T>> optList(const QJsonObject &object, QStringView key, Read read)
{
    const std::optional<QJsonArray> array = optArray(object, key);
    if (!array)
        return std::nullopt;
    QList<T> out;
    out.reserve(array->size());
    for (const QJsonValue &element : *array)
        out.append(read(element));
    return out;
}

// optList for a long list: its elements are read on several threads at once (`read` runs
// on any of them).
template <typename T, typename Read>
std::optional<QList<T>> optListInParts(const QJsonObject &object, QStringView key, Read read)
{
    const std::optional<QJsonArray> array = optArray(object, key);
    if (!array)
        return std::nullopt;
    const qsizetype count = array->size();
    const int parts = partsFor(count, 500);
    std::vector<QList<T>> pieces(static_cast<size_t>(parts));
    runInParts(parts, count, [&](int part, qsizetype from, qsizetype to) {
        QList<T> &piece = pieces[size_t(part)];
        piece.reserve(to - from);
        for (qsizetype i = from; i < to; ++i)
            piece.append(read(array->at(i)));
    });
    if (parts == 1)
        return std::move(pieces.front());
    QList<T> out;
    out.reserve(count);
    for (QList<T> &piece : pieces)
        out.append(std::move(piece));
    return out;
}

}  // namespace app::json
