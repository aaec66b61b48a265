#pragma once
// The "text form" of a JSON value, as records and stream events read members that may
// arrive as any kind: a text as it is, a number as its digits, true/false, objects and
// arrays as compact JSON; absent or null as none.

#include <QJsonValue>
#include <QString>

#include <optional>

namespace app {

std::optional<QString> jsonTextForm(const QJsonValue &value);
// A JSON number that was written without fraction or exponent.
bool jsonIsInteger(const QJsonValue &value);

}  // namespace app
