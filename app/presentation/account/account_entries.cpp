/*
 * Connects the account area's views to the two places that show them. For the phone layout it
 * passes one builder per path to the caller's replace function; a builder makes a fresh screen
 * each time it runs. For the desktop settings dialog it maps a menu entry to a new page, which the
 * caller has to place.
 */
#include "app/presentation/account/account_entries.h"

#include "app/presentation/account/account_screens.h"
#include "app/presentation/account/feedback_views.h"
#include "app/presentation/account/profile_views.h"
#include "app/presentation/account/setting_screen.h"
#include "app/presentation/account/terms_page.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/webview/custom_desktop_web_view.h"

namespace app::account {

void addAccountRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    replace(QStringLiteral("/settings"), [](const RouteState &, RouteScope &) -> QWidget * { return new SettingScreen; });
    replace(QStringLiteral("/account-setting"),
            [](const RouteState &, RouteScope &) -> QWidget * { return new AccountSettingScreen; });
    replace(QStringLiteral("/account-cancel"),
            [](const RouteState &, RouteScope &) -> QWidget * { return new AccountCancelScreen; });
    replace(QStringLiteral("/edit-profile"), [](const RouteState &, RouteScope &scope) -> QWidget * {
        // The cubit goes through the route's scope on its way to the screen, whereas the other
        // screens here are built without arguments.
        return new ProfileEditScreen(scope.own(makeProfileCubit()));
    });
    replace(QStringLiteral("/feedback"), [](const RouteState &, RouteScope &) -> QWidget * { return new FeedbackScreen; });
}

QWidget *accountSettingPage(SettingMenuItem item)
{
    switch (item) {
    case SettingMenuItem::profile: return new ProfilePage;
    case SettingMenuItem::account: return new AccountPage;
    case SettingMenuItem::terms: return new TermsPage;
    case SettingMenuItem::feedback: return new FeedbackPage;
    case SettingMenuItem::help:
        return new ui::CustomDesktopWebViewPage(SettingPage::helpUrl(), QStringLiteral("帮助中心"),
                                                QColor::fromRgba(ui::palette::webPageBackground));
    // Null tells the caller that the entry is not an account page, so it must be checked before
    // use.
    default: return nullptr;
    }
}

}  // namespace app::account
