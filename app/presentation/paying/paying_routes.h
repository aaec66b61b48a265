#pragma once
#include "app/routes/app_router.h"

#include <functional>

namespace app {

// Installs "/qr_scan", "/create_empty_avatar" and "/member" through `replace` (path, builder).
void addPayingRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace);

}  // namespace app
