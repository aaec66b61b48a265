/*
 * Converts JSON values to C++ types and fails with a JsonTypeError that names the wanted and the
 * found kind. The opt functions all go through one template, which settles absent and null members
 * itself and hands other values to a strict converter. An error from the converter is caught there
 * and thrown again with the member's key in front, so the converters need not know where a value
 * came from.
 */
#include "app/core/network/json_read.h"

#include <QCborValue>

namespace app::json {

// The text is kept as UTF-8, which text() decodes again, so non-ASCII keys and values survive in
// messages.
JsonTypeError::JsonTypeError(const QString &text) : std::runtime_error(text.toStdString()) {}

namespace {

bool isInteger(const QJsonValue &value)
{
    // QJsonValue reports one type, Double, for all numbers; the CBOR form tells integers from the
    // rest.
    return value.isDouble() && QCborValue::fromJsonValue(value).isInteger();
}

[[noreturn]] void fail(const QJsonValue &value, const char *wanted)
{
    throw JsonTypeError(QStringLiteral("expected %1, got %2").arg(QLatin1String(wanted), kindName(value)));
}

QJsonValue member(const QJsonObject &object, QStringView key)
{
    return object.value(key);
}

template <typename T, typename Convert>
std::optional<T> optional(const QJsonObject &object, QStringView key, Convert convert)
{
    const QJsonValue value = member(object, key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    try {
        return convert(value);
    } catch (const JsonTypeError &e) {
        // For {"id": 2.5}, optInt gives: "id": expected an integer, got real number. Both
        // arguments are filled in at once, so a "%2" inside the key stays as it is.
        throw JsonTypeError(QStringLiteral("\"%1\": %2").arg(key.toString(), e.text()));
    }
}

}  // namespace

QString kindName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("boolean");
    case QJsonValue::Double: return isInteger(value) ? QStringLiteral("integer") : QStringLiteral("real number");
    case QJsonValue::String: return QStringLiteral("text");
    case QJsonValue::Array: return QStringLiteral("array");
    case QJsonValue::Object: return QStringLiteral("object");
    // An absent member read directly by a converter is reported as "nothing", distinct from
    // "null".
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

qint64 asInt(const QJsonValue &value)
{
    // Needed before toInteger(), which would quietly give 0 for 2.5.
    if (!isInteger(value))
        fail(value, "an integer");
    return value.toInteger();
}

double asDouble(const QJsonValue &value)
{
    if (!value.isDouble())
        fail(value, "a number");
    // Integers are accepted too, but beyond 2^53 they may be rounded; asInt keeps them exact.
    return value.toDouble();
}

QString asString(const QJsonValue &value)
{
    if (!value.isString())
        fail(value, "a text");
    return value.toString();
}

bool asBool(const QJsonValue &value)
{
    if (!value.isBool())
        fail(value, "a boolean");
    return value.toBool();
}

QJsonObject asObject(const QJsonValue &value)
{
    if (!value.isObject())
        fail(value, "an object");
    return value.toObject();
}

QJsonArray asArray(const QJsonValue &value)
{
    if (!value.isArray())
        fail(value, "an array");
    return value.toArray();
}

std::optional<qint64> optInt(const QJsonObject &object, QStringView key)
{
    return optional<qint64>(object, key, asInt);
}

std::optional<double> optDouble(const QJsonObject &object, QStringView key)
{
    return optional<double>(object, key, asDouble);
}

std::optional<QString> optString(const QJsonObject &object, QStringView key)
{
    return optional<QString>(object, key, asString);
}

std::optional<bool> optBool(const QJsonObject &object, QStringView key)
{
    return optional<bool>(object, key, asBool);
}

std::optional<QJsonObject> optObject(const QJsonObject &object, QStringView key)
{
    return optional<QJsonObject>(object, key, asObject);
}

std::optional<QJsonArray> optArray(const QJsonObject &object, QStringView key)
{
    return optional<QJsonArray>(object, key, asArray);
}

std::optional<qint64> optId(const QJsonObject &object, QStringView key)
{
    return optional<qint64>(object, key, [](const QJsonValue &value) -> qint64 {
        if (!value.isString())
            return asInt(value);
        bool ok = false;
        // Parsed straight to 64 bits, never through a double. An empty text, "12a" or a number
        // past the qint64 range clears `ok` and throws, and the template adds the key to that
        // message as well.
        const qint64 id = value.toString().toLongLong(&ok);
        if (!ok)
            throw JsonTypeError(QStringLiteral("expected an id, got the text \"%1\"").arg(value.toString()));
        return id;
    });
}

}  // namespace app::json
