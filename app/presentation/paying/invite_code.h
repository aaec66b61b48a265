#pragma once
// What counts as an invitation in a scanned code: an "INVITE…" code, an invitation
// link, a JSON invitation, or a bare code of capitals and digits.
#include <QString>

#include <optional>

namespace app {

// The invite code `text` carries, else none. Case-sensitive.
std::optional<QString> parseInviteCode(const QString &text);

}  // namespace app
