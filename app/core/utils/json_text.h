#pragma once
// The "text form" of a JSON value, as records and stream events read members that may
// arrive as any kind: a text as it is, a number as its digits, true/false, objects and
// arrays as compact JSON; absent or null as none.

#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace app {

std::optional<QString> jsonTextForm(const QJsonValue &value);
// A JSON number with a whole value. The parsed value cannot tell 5 from 5.0 or 5e0: where
// the JSON text must have written an integer, check it with jsonMemberWrittenAsInteger too.
bool jsonIsInteger(const QJsonValue &value);
// False when the member `key` of the JSON object `json` is a number written with a fraction
// or an exponent ("1.0", "1e3"); true otherwise (absent, another kind, or an integer).
bool jsonMemberWrittenAsInteger(QByteArrayView json, QLatin1String key);

}  // namespace app
