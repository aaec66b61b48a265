#include "app/ui/kit/tab_order.h"

#include "app/ui/kit/focus_trap.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace app::ui {
namespace {

// Controls whose tops lie this close vertically read as one line.
constexpr int kLineSlack = 8;

struct Stop {
    QWidget *widget;
    QPoint at;
    int line = 0;
};

bool takesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisible() && !w->isWindow();
}

// A stop hidden only by the view of a scroll area that keeps such stops in the order.
struct ScrolledAway {
    QWidget *widget;
    QAbstractScrollArea *area;
    QPoint at;  // in the area's viewport
};

// The area whose view alone hides `w` inside `root`, if it keeps such stops; else null.
QAbstractScrollArea *scrolledAwayIn(const QWidget *w, const QWidget *root)
{
    QAbstractScrollArea *area = nullptr;
    QRect r = w->rect();
    for (const QWidget *at = w; at != root; at = at->parentWidget()) {
        const QWidget *parent = at->parentWidget();
        if (!parent || at->isWindow())
            return nullptr;
        r = r.translated(at->pos());
        auto *owner = qobject_cast<QAbstractScrollArea *>(parent->parentWidget());
        if (!area && owner && owner->viewport() == parent && owner->property(kTabReachesScrolledAway).toBool()
            && !r.intersects(parent->rect())) {
            area = owner;
            r = parent->rect();  // as if scrolled in
            continue;
        }
        r = r.intersected(parent->rect());
        if (r.isEmpty())
            return nullptr;
    }
    return area;
}

// Puts the scrolled-away stops of each area into `ordered` next to that area's shown ones:
// those above before the first shown, those below after the last, each group top to bottom.
void placeScrolledAway(QList<QWidget *> &ordered, std::vector<ScrolledAway> away)
{
    std::stable_sort(away.begin(), away.end(), [](const ScrolledAway &a, const ScrolledAway &b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    const QList<QWidget *> shown = ordered;
    for (const ScrolledAway &s : away) {
        QWidget *view = s.area->viewport();
        qsizetype to = -1;
        if (s.at.y() < 0) {
            for (QWidget *w : shown) {
                if (view->isAncestorOf(w)) {
                    to = ordered.indexOf(w);
                    break;
                }
            }
        } else {
            for (qsizetype i = ordered.size() - 1; i >= 0 && to < 0; --i) {
                if (view->isAncestorOf(ordered[i]))
                    to = i + 1;
            }
        }
        if (to < 0) {
            const qsizetype areaAt = ordered.indexOf(s.area);
            to = areaAt >= 0 ? areaAt + 1 : ordered.size();
        }
        ordered.insert(to, s.widget);
    }
}

// Redirects a Tab from outside into each root to its first stop in reading order.
class TabEntries : public QObject {
public:
    using QObject::QObject;

    static TabEntries &instance()
    {
        static auto *entries = [] {
            auto *e = new TabEntries(qApp);
            qApp->installEventFilter(e);
            return e;
        }();
        return *entries;
    }

    void add(QWidget *root)
    {
        m_roots.removeAll(nullptr);
        if (!m_roots.contains(root))
            m_roots.append(root);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Only the keys' own moves: a control given focus "as by Tab" keeps it.
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            m_tabbing = type == QEvent::KeyPress && (key == Qt::Key_Tab || key == Qt::Key_Backtab);
            return false;
        }
        if ((type != QEvent::FocusIn && type != QEvent::FocusOut) || !m_tabbing || !watched->isWidgetType())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (type == QEvent::FocusOut) {
            m_from = widget;
            return false;
        }
        const QPointer<QWidget> from = std::exchange(m_from, nullptr);
        if (focusHolderOf(widget))
            return false;  // a layer holding the keyboard has its own round
        for (const QPointer<QWidget> &root : std::as_const(m_roots)) {
            if (!root || !root->isAncestorOf(widget) || (from && root->isAncestorOf(from)))
                continue;
            const QList<QWidget *> stops = tabStopsByPosition(root);
            QWidget *to = stops.isEmpty() ? nullptr : reason == Qt::TabFocusReason ? stops.first() : stops.last();
            if (!to || to == widget)
                return false;
            to->setFocus(reason);
            return true;
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> m_roots;
    QPointer<QWidget> m_from;  // what the last Tab took the keyboard from
    bool m_tabbing = false;    // a Tab or Backtab is being pressed
};

}  // namespace

bool shownWithin(const QWidget *w, const QWidget *root)
{
    QRect r = w->rect();
    for (const QWidget *at = w; at != root; at = at->parentWidget()) {
        const QWidget *parent = at->parentWidget();
        if (!parent || at->isWindow())
            return false;
        r = r.translated(at->pos()).intersected(parent->rect());
        if (r.isEmpty())
            return false;
    }
    return true;
}

QList<QWidget *> tabStopsByPosition(QWidget *root)
{
    std::vector<Stop> stops;
    std::vector<ScrolledAway> away;
    // Pre-order: a container comes before what it holds, and holds them at or below its top.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!takesTab(w) || !w->isVisibleTo(root))
            continue;
        if (!shownWithin(w, root)) {
            if (QAbstractScrollArea *area = scrolledAwayIn(w, root))
                away.push_back({w, area, w->mapTo(area->viewport(), QPoint(0, 0))});
            continue;
        }
        QPoint at = w->mapTo(root, QPoint(0, 0));
        for (const Stop &outer : stops) {
            if (outer.widget->isAncestorOf(w))
                at.setY(std::max(at.y(), outer.at.y()));
        }
        stops.push_back({w, at});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) { return a.at.y() < b.at.y(); });
    int line = 0;
    int lineTop = stops.empty() ? 0 : stops.front().at.y();
    for (Stop &s : stops) {
        if (s.at.y() > lineTop + kLineSlack) {
            ++line;
            lineTop = s.at.y();
        }
        s.line = line;
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop &a, const Stop &b) {
        return a.line != b.line ? a.line < b.line : a.at.x() < b.at.x();
    });
    QList<QWidget *> ordered;
    ordered.reserve(qsizetype(stops.size()));
    for (const Stop &s : stops)
        ordered.append(s.widget);
    if (!away.empty())
        placeScrolledAway(ordered, std::move(away));
    return ordered;
}

void orderTabByPosition(QWidget *root)
{
    const QList<QWidget *> ordered = tabStopsByPosition(root);
    for (qsizetype i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1], ordered[i]);
}

bool moveFocusByPosition(QWidget *root, bool next)
{
    QWidget *current = QApplication::focusWidget();
    const QList<QWidget *> stops = tabStopsByPosition(root);
    const qsizetype at = stops.indexOf(current);
    if (!current || at < 0)
        return false;
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const qsizetype to = at + (next ? 1 : -1);
    if (to >= 0 && to < stops.size()) {
        stops[to]->setFocus(reason);
        return true;
    }
    // Out of `root`: the window's own order decides where to.
    for (QWidget *w = next ? current->nextInFocusChain() : current->previousInFocusChain(); w && w != current;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w->window() == current->window() && !root->isAncestorOf(w) && w != root && takesTab(w)) {
            w->setFocus(reason);
            return true;
        }
    }
    stops[next ? 0 : stops.size() - 1]->setFocus(reason);
    return true;
}

void tabEntersByPosition(QWidget *root) { TabEntries::instance().add(root); }

namespace {

// The view shrinking under the control with the keyboard (a bar shown below the area) brings
// the control back whole, when it was whole before: a row the user just clicked at the view's
// foot would otherwise hold the keyboard out of sight.
class ViewKeepsFocusOnShrink : public QObject {
public:
    explicit ViewKeepsFocusOnShrink(QScrollArea *area) : QObject(area), m_area(area)
    {
        area->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Resize || watched != m_area->viewport())
            return false;
        const auto *resize = static_cast<QResizeEvent *>(event);
        QWidget *focus = QApplication::focusWidget();
        QWidget *content = m_area->widget();
        if (!focus || !content || !content->isAncestorOf(focus) || resize->size().height() >= resize->oldSize().height())
            return false;
        const QRect at(focus->mapTo(m_area->viewport(), QPoint(0, 0)), focus->size());
        if (!QRect(QPoint(0, 0), resize->oldSize()).contains(at) || QRect(QPoint(0, 0), resize->size()).contains(at))
            return false;
        // Once the content has its new size and the bar its new range.
        QMetaObject::invokeMethod(m_area, [area = m_area, control = QPointer<QWidget>(focus)] {
            if (control && control->hasFocus() && control->height() <= area->viewport()->height())
                area->ensureWidgetVisible(control, 0, 8);
        }, Qt::QueuedConnection);
        return false;
    }

private:
    QScrollArea *m_area;
};

}  // namespace

void scrollFollowsFocus(QScrollArea *area)
{
    new ViewKeepsFocusOnShrink(area);
    // Focus moves while the area's children go, after it has stopped being a scroll area: it is
    // asked for as one each time.
    QObject *watched = area;
    QObject::connect(qApp, &QApplication::focusChanged, area, [watched](QWidget *, QWidget *now) {
        auto *area = qobject_cast<QScrollArea *>(watched);
        if (!area)
            return;
        QWidget *content = area->widget();
        if (!now || !content || !content->isAncestorOf(now))
            return;
        // A press does not scroll what it lands on; a control made anew under it (a rebuilt row)
        // is placed when the layout next runs, and is brought back then if it lies out of sight.
        const bool pressed = QGuiApplication::mouseButtons() != Qt::NoButton;
        if (!pressed)
            area->ensureWidgetVisible(now, 8, 8);
        QMetaObject::invokeMethod(area, [area, pressed, control = QPointer<QWidget>(now)] {
            if (control && control->hasFocus() && (!pressed || control->visibleRegion().isEmpty()))
                area->ensureWidgetVisible(control, 8, 8);
        }, Qt::QueuedConnection);
    });
}

}  // namespace app::ui
