/*
 * Pushes a location and, when the call comes from inside a page dialog, hides that dialog and
 * watches the router's location changes. The watch ends in one of two ways: the dialog is shown
 * again when its page is back on top, or finished without a result when that page has left the
 * router's view.
 */
#include "app/routes/push_over_dialog.h"

#include "app/core/utils/page_dialog.h"
#include "app/routes/app_router.h"

#include <QPointer>
#include <QStackedWidget>

#include <memory>
#include <optional>

namespace app {

bool pushOverDialog(QWidget *inside, const QString &location, AppRouter *router)
{
    if (!router)
        router = AppRouter::root();
    if (!router)
        return false;
    const QPointer<PageDialog> dialog = inside ? PageDialog::of(inside) : nullptr;
    // Has to be read before the push, because afterwards the current page is the new one.
    const QPointer<QWidget> below = router->currentPage();
    if (!router->push(location))
        return false;
    // The push succeeded, but there is no dialog to hide or the page on top did not change, so the
    // dialog stays as it is.
    if (!dialog || !below || router->currentPage() == below)
        return true;
    dialog->hide();
    // The lambda must disconnect itself, yet it is created before connect() returns the handle.
    // The shared pointer lets it read the handle that is assigned afterwards.
    auto watch = std::make_shared<QMetaObject::Connection>();
    const QPointer<AppRouter> routes(router);
    *watch = QObject::connect(router, &AppRouter::locationChanged, dialog, [dialog, below, routes, watch] {
        if (!dialog || !routes)
            return;
        if (!below || !routes->view() || routes->view()->indexOf(below) < 0) {
            QObject::disconnect(*watch);
            dialog->finish(std::nullopt);
            return;
        }
        // Another page is still on top, perhaps one pushed over the first, so the watch goes on.
        if (routes->currentPage() != below)
            return;
        QObject::disconnect(*watch);
        dialog->show();
        dialog->raise();
        dialog->focusFirst();
    });
    return true;
}

}  // namespace app
