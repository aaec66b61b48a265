#pragma once
// Keyboard walks over a screen: the controls Tab reaches and what assistive technology
// reads for each of them.
#include <QAccessible>
#include <QStringList>
#include <QWidget>

namespace testing_support {

// Whether some of `w` is on screen in its window (not scrolled or clipped away).
inline bool isOnScreen(const QWidget *w)
{
    QRect r = w->rect();
    for (const QWidget *at = w; !at->isWindow(); at = at->parentWidget()) {
        r = r.translated(at->pos()).intersected(at->parentWidget()->rect());
        if (r.isEmpty())
            return false;
    }
    return true;
}

// Whether Tab can stop on `w` now.
inline bool isTabStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisible() && isOnScreen(w);
}

// The name assistive technology reads for `w`.
inline QString accessibleNameOf(QWidget *w)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// The Tab stops under `root` that have no accessible name, described for a failure message.
inline QStringList unnamedTabStops(QWidget *root)
{
    QStringList unnamed;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (isTabStop(w) && accessibleNameOf(w).isEmpty())
            unnamed << QStringLiteral("%1 \"%2\" in %3")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                w->parentWidget() ? QString::fromLatin1(w->parentWidget()->metaObject()->className())
                                                  : QString());
    }
    return unnamed;
}

}  // namespace testing_support
