#pragma once
// A long JSON text (a long conversation's history) decoded on several threads: its
// longest array is cut between elements into pieces decoded at once, then put back.
#include <QByteArray>
#include <QJsonValue>

#include <optional>

namespace app::json {

// The document `body` holds (an object or an array, white space around it trimmed), the
// same value one QJsonDocument reading of it gives. nullopt when it has no array long
// enough to share out, or when that one reading would refuse it (the caller then reads it
// whole, for the whole text's error): a piece that reads is never taken for a text that does not.
std::optional<QJsonValue> decodeInParts(const QByteArray &body);

}  // namespace app::json
