#include "tests/walk/check_tab_reach.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTabBar>

namespace walk {

void checkTabReach(Report &report, Scene &scene, const QList<Target> &census, const QList<QPointer<QWidget>> &stops,
                   QWidget *root)
{
    const auto walksWithin = [&](const QWidget *stop, const QWidget *control) {
        // A list and a menu walked by arrows hold their controls within one stop; a text
        // field's own buttons (its clearing cross) are its keys' to do.
        for (const QWidget *at = stop; at && at != root; at = at->parentWidget()) {
            if ((qobject_cast<const QAbstractItemView *>(at) || qobject_cast<const QTabBar *>(at)
                 || qobject_cast<const QLineEdit *>(at) || at->property("walksWithArrows").toBool())
                && at->isAncestorOf(control))
                return true;
        }
        return false;
    };
    for (const Target &t : census) {
        QWidget *c = t.widget;
        if (!c || !c->isVisible())
            continue;
        const bool reached = std::any_of(stops.begin(), stops.end(), [&](const QPointer<QWidget> &s) {
            return s && (s == c || c->isAncestorOf(s) || c->focusProxy() == s || walksWithin(s, c));
        });
        if (!reached)
            report.broke(QStringLiteral("unreachable ") + identityOf(c),
                         QStringLiteral("%1 takes a click but no Tab stop reaches it (nor arrows within one) on %2")
                             .arg(identityOf(c), scene.screenKey()));
    }
}

}  // namespace walk
