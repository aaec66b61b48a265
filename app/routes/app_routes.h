#pragma once
// The app's route table: every location the router resolves, in the order it tries them.

#include "app/routes/app_router.h"

#include <vector>

namespace app {

std::vector<AppRouter::Route> appRoutes();

}  // namespace app
