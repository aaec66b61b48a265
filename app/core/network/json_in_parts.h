#pragma once
// A long JSON text (a long conversation's history) decoded on several threads: its
// longest array is cut between elements into pieces decoded at once, then put back.
#include <QByteArray>
#include <QJsonValue>

#include <optional>

namespace app::json {

// The document `body` holds (an object or an array), as QJsonDocument reads it; nullopt
// when it has no array long enough to share out, or when a piece does not read (the caller
// then reads it whole, for the whole text's error).
std::optional<QJsonValue> decodeInParts(const QByteArray &body);

}  // namespace app::json
