#pragma once
#include "app/routes/app_router.h"

#include <functional>

namespace app::profile {

// Installs "/profile", "/avatar_management", "/charge_mode" and "/avatar_decoration"
// through `replace` (path, builder). The routes never set the from-chat flag.
void addProfileRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace);

}  // namespace app::profile
