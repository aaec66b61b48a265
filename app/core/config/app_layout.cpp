/*
 * Chooses the layout from the arguments or the environment and keeps it in one process-wide
 * variable. appMain sets it before it sizes the window, and homeLocation reads it later.
 */
#include "app/core/config/app_layout.h"

namespace app {
namespace {

AppLayout g_layout = AppLayout::desktop;

AppLayout named(const QString &name)
{
    // Blanks around the name and its case do not matter: " Phone " is the phone layout.
    return name.trimmed().compare(QLatin1String("phone"), Qt::CaseInsensitive) == 0 ? AppLayout::phone
                                                                                   : AppLayout::desktop;
}

}  // namespace

AppLayout layoutFrom(const QStringList &arguments, const QProcessEnvironment &environment)
{
    const QString option = QStringLiteral("--layout");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The first match wins. A "--layout" at the very end has no name after it, so the
        // environment decides.
        if (arguments.at(i) == option && i + 1 < arguments.size())
            return named(arguments.at(i + 1));
        // "--layout" has 8 characters, so mid(9) of "--layout=phone" gives "phone".
        if (arguments.at(i).startsWith(option + u'='))
            return named(arguments.at(i).mid(option.size() + 1));
    }
    return named(environment.value(QStringLiteral("MIRELO_LAYOUT")));
}

AppLayout currentLayout() { return g_layout; }

void setCurrentLayout(AppLayout layout) { g_layout = layout; }

QString homeLocation()
{
    return g_layout == AppLayout::phone ? QStringLiteral("/mainTab") : QStringLiteral("/mainPage");
}

LayoutWindow layoutWindow(AppLayout layout)
{
    if (layout == AppLayout::phone)
        return {QSize(390, 844), QSize(320, 568)};
    return {QSize(1200, 800), QSize(900, 600)};
}

}  // namespace app
