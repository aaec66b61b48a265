/*
 * Gives JSON values a text form and tells whole numbers from others, both on parsed values and on
 * raw JSON bytes. The text form asks the integer test first, so whole numbers keep all their
 * digits. The raw scan moves one index through the members of the outermost object, with helpers
 * that step over whole strings and values. It does not validate: at the first byte it does not
 * expect, it answers with what it has found so far.
 */
#include "app/core/utils/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

namespace app {

bool jsonIsInteger(const QJsonValue &value)
{
    // toVariant yields LongLong for a number held as a 64-bit integer and a double otherwise, so
    // 2.5 gives false.
    return value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong;
}

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Index just past the string that opens at `i` (at its '"').
qsizetype skipString(QByteArrayView json, qsizetype i)
{
    for (++i; i < json.size(); ++i) {
        // The byte after a backslash is stepped over, so an escaped quote does not end the string.
        if (json[i] == '\\') ++i;
        else if (json[i] == '"') return i + 1;
    }
    // The size is returned rather than i, which is one past it when the text ends in a backslash.
    return json.size();
}

// Index just past the value that starts at `i`.
qsizetype skipValue(QByteArrayView json, qsizetype i)
{
    // Both bracket kinds share one count: over {"a":[1,2]} it goes 1, 2, 1, 0, and the inner comma
    // ends nothing.
    int depth = 0;
    while (i < json.size()) {
        const char c = json[i];
        if (c == '"') {
            i = skipString(json, i);
            if (depth == 0) return i;
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        else if (c == '}' || c == ']') {
            // This bracket closes the enclosing object, so the index stays on it for the caller.
            if (depth == 0) return i;
            if (--depth == 0) return i + 1;
        } else if (depth == 0 && (c == ',' || isJsonSpace(c))) {
            return i;
        }
        ++i;
    }
    return i;
}

bool keyEquals(QByteArrayView token, QLatin1String key)
{
    const QByteArrayView inner = token.sliced(1, token.size() - 2);
    if (!inner.contains('\\')) return inner == QByteArrayView(key.data(), key.size());
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + token.toByteArray() + "]");
    return doc.isArray() && doc.array().at(0).toString() == key;
}

}  // namespace

bool jsonMemberWrittenAsInteger(QByteArrayView json, QLatin1String key)
{
    qsizetype i = 0;
    auto skipSpace = [&] { while (i < json.size() && isJsonSpace(json[i])) ++i; };
    skipSpace();
    if (i >= json.size() || json[i] != '{') return true;
    ++i;
    bool integer = true;  // the last of repeated members wins, as in the parsed object
    while (true) {
        skipSpace();
        if (i >= json.size() || json[i] != '"') return integer;
        const qsizetype keyStart = i;
        i = skipString(json, i);
        const bool wanted = keyEquals(json.sliced(keyStart, i - keyStart), key);
        skipSpace();
        if (i >= json.size() || json[i] != ':') return integer;
        ++i;
        skipSpace();
        const qsizetype valueStart = i;
        // Nested values are skipped whole, so a member of the same name inside one is not
        // compared.
        i = skipValue(json, i);
        if (wanted) {
            const QByteArrayView literal = json.sliced(valueStart, i - valueStart);
            // The first byte decides whether this is a number; without that, the e in true or a
            // dot in a quoted text would count as a fraction or exponent.
            const bool number = !literal.isEmpty() && (literal[0] == '-' || (literal[0] >= '0' && literal[0] <= '9'));
            integer = !number || !(literal.contains('.') || literal.contains('e') || literal.contains('E'));
        }
        skipSpace();
        if (i >= json.size() || json[i] != ',') return integer;
        ++i;
    }
}

std::optional<QString> jsonTextForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Through a double, 9007199254740993 would lose its last digit and end in 2.
        if (jsonIsInteger(value)) return QString::number(value.toInteger());
        // The shortest form uses the fewest digits that read back as the same double, so 0.1 stays
        // 0.1.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

}  // namespace app
