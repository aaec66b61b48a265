#pragma once
// Where the account area's views are shown: its phone screens at their routes, and its
// pages in the desktop settings dialog.
#include "app/presentation/frame/setting_page.h"
#include "app/routes/app_router.h"

#include <functional>

namespace app::account {

// Installs "/settings", "/account-setting", "/account-cancel", "/edit-profile" and
// "/feedback" through `replace` (path, builder).
void addAccountRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace);

// The settings dialog's page for profile, account, terms, feedback and help; null for
// the entries of other areas.
QWidget *accountSettingPage(SettingMenuItem item);

}  // namespace app::account
