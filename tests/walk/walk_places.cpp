/*
 * Turns the current route and the layers that are not pages into lines, printing a line only when
 * this object has not met it before.
 */
#include "tests/walk/walk_places.h"

#include "app/my_app.h"
#include "app/routes/app_router.h"

namespace walk {

void Places::note(const Report &report, const Scene &scene, const QList<Layer> &stack)
{
    QStringList places;
    // The query is cut off: "/a?x=1" and "/a?x=2" both give "ROUTE /a".
    if (app::AppRouter *router = scene.window()->router())
        places << QStringLiteral("ROUTE ") + router->currentLocation().section(u'?', 0, 0);
    for (const Layer &layer : stack) {
        if (!layer.page)
            places << QStringLiteral("LAYER ") + layer.name;
    }
    for (const QString &place : places) {
        if (!m_seen.contains(place)) {
            m_seen.insert(place);
            report.print(place);
        }
    }
}

}  // namespace walk
