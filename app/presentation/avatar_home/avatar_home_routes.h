#pragma once
#include "app/routes/app_router.h"

#include <functional>

namespace app {

// Installs "/edit_avatar_base", "/my_resource" and "/create_resource" through `replace`.
void addAvatarHomeRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace);

}  // namespace app
