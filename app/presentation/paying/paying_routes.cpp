/*
 * Maps three paths to the screens they open, turning route values into constructor arguments.
 */
#include "app/presentation/paying/paying_routes.h"

#include "app/presentation/paying/create_empty_avatar_screen.h"
#include "app/presentation/paying/member_screen.h"
#include "app/presentation/paying/qr_scan_screen.h"
#include "app/routes/route_args.h"

namespace app {

// Only the builders are handed over here; a screen is created when its builder runs, so each run
// gives a new screen with the arguments of that route state.
void addPayingRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    replace(QStringLiteral("/qr_scan"), [](const RouteState &, RouteScope &) -> QWidget * { return new QRScanScreen; });
    replace(QStringLiteral("/create_empty_avatar"), [](const RouteState &state, RouteScope &) -> QWidget * {
        const CreateAvatarRouteArgs args = CreateAvatarRouteArgs::from(state);
        return new CreateEmptyAvatarScreen(args.code, args.redeemCode);
    });
    replace(QStringLiteral("/member"), [](const RouteState &state, RouteScope &) -> QWidget * {
        // The membership screen takes a single value, read straight from the route by its key.
        return new MemberScreen(state.value(QStringLiteral("avatarCode")));
    });
}

}  // namespace app
