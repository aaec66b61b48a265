#include "tests/walk/check_tab_reach.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTabBar>

namespace walk {

void checkTabReach(Report &report, Scene &scene, const QList<Target> &census, const QList<QPointer<QWidget>> &stops,
                   QWidget *root, bool closed)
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
    const auto takesTab = [](const QWidget *c) {
        const QWidget *t = c->focusProxy() ? c->focusProxy() : c;
        return (t->focusPolicy() & Qt::TabFocus) && t->isEnabled() && t->isVisible();
    };
    QStringList outside;  // controls that take Tab, left out of a closed round
    for (const Target &t : census) {
        QWidget *c = t.widget;
        if (!c || !c->isVisible())
            continue;
        const bool reached = std::any_of(stops.begin(), stops.end(), [&](const QPointer<QWidget> &s) {
            return s && (s == c || c->isAncestorOf(s) || c->focusProxy() == s || walksWithin(s, c));
        });
        if (reached)
            continue;
        if (closed && takesTab(c))
            outside.append(identityOf(c));
        else
            report.broke(QStringLiteral("unreachable ") + identityOf(c),
                         QStringLiteral("%1 takes a click but no Tab stop reaches it (nor arrows within one) on %2")
                             .arg(identityOf(c), scene.screenKey()));
    }
    if (outside.isEmpty())
        return;
    // The round's own stops: those after the one it started from.
    QStringList cycle;
    for (qsizetype i = 1; i < stops.size(); ++i)
        cycle.append(stops[i] ? identityOf(stops[i]) : QStringLiteral("(gone)"));
    report.broke(QStringLiteral("tab-cycle ") + outside.first(),
                 QStringLiteral("the Tab round is trapped in a cycle of %1 stops (%2) on %3: it never reaches %4 "
                                "controls that take Tab (%5)")
                     .arg(cycle.size())
                     .arg(cycle.join(QStringLiteral(" → ")), scene.screenKey())
                     .arg(outside.size())
                     .arg(outside.join(QStringLiteral(", "))));
}

}  // namespace walk
