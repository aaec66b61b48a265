#pragma once
// Keyboard walks over a screen: the controls Tab reaches, what assistive technology reads
// for each of them and whether each shows its ring.
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QTest>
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

// `w` described for a failure message: its class, name and its parent's class.
inline QString describeWidget(const QWidget *w)
{
    if (!w)
        return QStringLiteral("no widget");
    return QStringLiteral("%1 \"%2\" in %3")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
             w->parentWidget() ? QString::fromLatin1(w->parentWidget()->metaObject()->className()) : QString());
}

// The Tab stops under `root` that have no accessible name, described for a failure message.
inline QStringList unnamedTabStops(QWidget *root)
{
    QStringList unnamed;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (isTabStop(w) && accessibleNameOf(w).isEmpty())
            unnamed << describeWidget(w);
    }
    return unnamed;
}

// Presses Tab from the focused control until focus comes back to a control it reached
// before (or stays put, or `limit` presses): the controls reached, in order.
inline QList<QWidget *> walkTabChain(int limit = 300)
{
    QList<QWidget *> reached;
    for (int i = 0; i < limit; ++i) {
        QWidget *from = QApplication::focusWidget();
        if (!from)
            break;
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget *to = QApplication::focusWidget();
        if (!to || reached.contains(to))
            break;
        reached.append(to);
    }
    return reached;
}

// Presses Tab, then Backtab, `presses` times each from the focused control: the first
// control reached outside `layer` (one shown over a page that holds the keyboard),
// described, else empty.
inline QString leftLayerFor(QWidget *layer, int presses)
{
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget *at = QApplication::focusWidget();
            if (at != layer && !layer->isAncestorOf(at))
                return at ? describeWidget(at) : QStringLiteral("nothing");
        }
    }
    return QString();
}

// Whether the focused `stop` shows where the keyboard is: it looks different while the keyboard
// moved focus last in its window than after a press of the mouse put the rings away.
inline bool showsFocusRing(QWidget *stop)
{
    QWidget *window = stop->window();
    const bool keyboard = window->testAttribute(Qt::WA_KeyboardFocusChange);
    window->setAttribute(Qt::WA_KeyboardFocusChange, true);
    const QImage ring = stop->grab().toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage plain = stop->grab().toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, keyboard);
    return ring != plain;
}

// Of `stops`, those without an accessible name, described.
inline QStringList unnamedOf(const QList<QWidget *> &stops)
{
    QStringList unnamed;
    for (QWidget *w : stops) {
        if (accessibleNameOf(w).isEmpty())
            unnamed << describeWidget(w);
    }
    return unnamed;
}

}  // namespace testing_support
