/*
 * Answers a view's layout and text questions; sizes come from the top-level window around the
 * widget, not the widget itself, which must not be null there.
 */
#include "app/core/utils/context_ext.h"

#include "app/l10n/app_localizations.h"

#include <QWidget>

namespace app::ContextExt {

double screenWidth(const QWidget *context)
{
    return context->window()->width();
}

double screenHeight(const QWidget *context)
{
    return context->window()->height();
}

double statusBarHeight(const QWidget *)
{
    return 0;
}

double bottomPadding(const QWidget *)
{
    return 0;
}

const AppLocalizations &strings(const QWidget *context)
{
    return AppLocalizations::resolve(context->locale());
}

}  // namespace app::ContextExt
