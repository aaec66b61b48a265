#pragma once
// Where a message goes once its page has closed: the page the router shows now.
#include "app/routes/app_router.h"
#include "app/ui/kit/snack_bar.h"

#include <QApplication>

namespace app {

// The router's current page (under any dialog), else the active window.
inline QWidget *currentSnackBarPage()
{
    if (AppRouter *router = AppRouter::root(); router && router->currentPage())
        return ui::snackBarPageOf(router->currentPage());
    return QApplication::activeWindow();
}

}  // namespace app
