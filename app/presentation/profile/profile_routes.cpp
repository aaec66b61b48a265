/*
 * Binds four paths to builders, each of which creates a new page widget for the avatar code found
 * in the route state.
 */
#include "app/presentation/profile/profile_routes.h"

#include "app/presentation/avatar_management/avatar_decoration_screen.h"
#include "app/presentation/avatar_management/avatar_management_screen.h"
#include "app/presentation/avatar_management/charge_mode_screen.h"
#include "app/presentation/profile/profile_screen.h"

namespace app::profile {

void addProfileRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    // The key is captured by value, since a builder can run after this function has returned and
    // its locals are gone.
    const QString code = QStringLiteral("avatarCode");
    // The second argument is the from-chat flag. With false, the page's chat button closes the
    // page and asks for a switch to the conversation, instead of only closing.
    replace(QStringLiteral("/profile"), [code](const RouteState &state, RouteScope &) -> QWidget * {
        return new ProfileScreen(state.value(code), false);
    });
    replace(QStringLiteral("/avatar_management"), [code](const RouteState &state, RouteScope &) -> QWidget * {
        return new AvatarManagementScreen(state.value(code), false);
    });
    replace(QStringLiteral("/charge_mode"), [code](const RouteState &state, RouteScope &) -> QWidget * {
        return new ChargeModeScreen(state.value(code));
    });
    replace(QStringLiteral("/avatar_decoration"), [code](const RouteState &state, RouteScope &) -> QWidget * {
        return new AvatarDecorationScreen(state.value(code));
    });
}

}  // namespace app::profile
