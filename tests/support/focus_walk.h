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

#include <algorithm>
#include <cstdlib>
#include <optional>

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

// Pixels where `ring` plainly differs from `plain` (by 64 or more in a channel); given `fill`,
// only where `plain` shows that colour, so a ring the colour of the fill under it, or one
// that only widens the fill's edge, counts for nothing.
inline int ringPixels(const QImage &ring, const QImage &plain, std::optional<QRgb> fill = std::nullopt)
{
    const QImage a = ring.convertToFormat(QImage::Format_ARGB32);
    const QImage b = plain.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size())
        return 0;
    const auto distance = [](QRgb x, QRgb y) {
        return std::max({std::abs(qRed(x) - qRed(y)), std::abs(qGreen(x) - qGreen(y)), std::abs(qBlue(x) - qBlue(y)),
                         std::abs(qAlpha(x) - qAlpha(y))});
    };
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (fill && distance(rb[x], *fill) >= 16)
                continue;
            count += distance(ra[x], rb[x]) >= 64 ? 1 : 0;
        }
    }
    return count;
}

// Whether `stop` shows its ring at this moment, as painted: what it paints now against what
// it paints with the rings put away, counted where the stop shows its fill (the colour just
// inside its top edge, above its text): a ring must show on the fill, whatever its colour.
inline bool showsItsRingNow(QWidget *stop)
{
    QWidget *window = stop->window();
    const bool keyboard = window->testAttribute(Qt::WA_KeyboardFocusChange);
    const QImage now = stop->grab().toImage();
    window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage plain = stop->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    window->setAttribute(Qt::WA_KeyboardFocusChange, keyboard);
    if (plain.isNull())
        return false;
    const QRgb fill = plain.pixel(plain.width() / 2, std::min(4, plain.height() - 1));
    return ringPixels(now, plain, fill) >= 8;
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
