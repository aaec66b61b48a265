#pragma once
// Keeps a signed-out user away from the screens that need a login. Runs before
// every navigation; answers where to go instead, or nothing to proceed.

#include "app/core/auth/auth_state.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace app {

// The locations anyone may open, matched as plain prefixes of the whole location.
const QStringList &publicRoutePrefixes();

std::optional<QString> routeGuard(AuthStatus status, const QString &location);

}  // namespace app
