#pragma once
// Field readers and writers for the account, device and payment records.
// Lenient about absence, strict about kind: an absent or null member gives no
// value; a member of another JSON kind throws RecordReadError, whose text the
// repositories report as the parse failure.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace app::record {

class RecordReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void typeError(const QString &key, const char *expected);

std::optional<QString> text(const QJsonObject &o, const QString &key);
std::optional<qint64> integer(const QJsonObject &o, const QString &key);
std::optional<double> real(const QJsonObject &o, const QString &key);
std::optional<bool> boolean(const QJsonObject &o, const QString &key);
std::optional<QVariantMap> object(const QJsonObject &o, const QString &key);
std::optional<QJsonArray> array(const QJsonObject &o, const QString &key);
std::optional<QStringList> texts(const QJsonObject &o, const QString &key);
// Any value as text: a string unchanged, a number in decimal, other kinds as JSON.
std::optional<QString> textForm(const QJsonObject &o, const QString &key);
// `key` when it is present and not null, else `fallback`: the key to read.
QString firstKey(const QJsonObject &o, const QString &key, const QString &fallback);

// A list of records read element by element; a non-object element fails.
template <typename R>
std::optional<QList<R>> records(const QJsonObject &o, const QString &key)
{
    auto items = array(o, key);
    if (!items)
        return std::nullopt;
    QList<R> out;
    out.reserve(items->size());
    for (const QJsonValue &item : *items) {
        if (!item.isObject())
            typeError(key, "an array of objects");
        out.append(R::fromJson(item.toObject()));
    }
    return out;
}

// Writers: null for an empty optional.
template <typename T>
QJsonValue value(const std::optional<T> &v)
{
    if (!v)
        return QJsonValue(QJsonValue::Null);
    if constexpr (std::is_same_v<T, QVariantMap>)
        return QJsonObject::fromVariantMap(*v);
    else if constexpr (std::is_same_v<T, QStringList>)
        return QJsonArray::fromStringList(*v);
    else
        return QJsonValue(*v);
}

}  // namespace app::record
