#pragma once
// A page pushed from inside a page dialog stands over that dialog: the dialog steps
// aside while the pushed page (or anything pushed over it) is on top, comes back when
// the router is back at the page it was shown over, and closes when that page has gone.
#include <QString>

class QWidget;

namespace app {

class AppRouter;

// Pushes `location` on `router` (the root router when null); false when it was not pushed.
bool pushOverDialog(QWidget *inside, const QString &location, AppRouter *router = nullptr);

}  // namespace app
