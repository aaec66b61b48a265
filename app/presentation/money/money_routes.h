#pragma once
#include "app/routes/app_router.h"

#include <functional>

namespace app::money {

// Installs "/withdraw", "/invite" and "/setting/points-detail" through `replace` (path, builder).
void addMoneyRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace);

}  // namespace app::money
