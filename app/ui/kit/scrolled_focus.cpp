#include "app/ui/kit/scrolled_focus.h"

#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/snack_bar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace app::ui {
namespace {

const char *const kPageField = "pageField";
const char *const kFollowedBar = "keyboardFollowsBar";
const char *const kLastValue = "keyboardFollowsValue";

// What moved a view: the program, unless an input that scrolls is being delivered. Ordered:
// of several moves before one look, the strongest counts.
enum class ViewMover { program, keys, pointer };

bool takesKeys(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisible() && !w->isWindow();
}

// The part of `w` inside `view` that no ancestor up to it clips away, in `view`'s coordinates,
// with the view's content moved by `shift`.
QRect visiblePart(const QWidget *w, const QWidget *view, QPoint shift = {})
{
    QRect r(w->mapTo(view, QPoint(0, 0)), w->size());
    for (const QWidget *a = w->parentWidget(); a && a != view; a = a->parentWidget())
        r &= QRect(a->mapTo(view, QPoint(0, 0)), a->size());
    return r.translated(shift) & view->rect();
}

qint64 areaOf(const QRect &r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

// Whether `w` lies whole in `view` (as much of it as the view can hold): its ring shows all
// round. A control made anew over it (a rebuilt row) does not take it out of view.
bool wholeIn(const QWidget *w, const QWidget *view)
{
    const QRect part = visiblePart(w, view);
    return part.width() >= std::min(w->width(), view->width()) && part.height() >= std::min(w->height(), view->height());
}

// As wholeIn, with nothing laid over its middle (a floating header): a control to hand the
// keyboard to.
bool seenIn(const QWidget *w, const QWidget *view)
{
    if (!wholeIn(w, view))
        return false;
    const QWidget *window = w->window();
    const QWidget *hit = window->childAt(view->mapTo(window, visiblePart(w, view).center()));
    return hit && (hit == w || w->isAncestorOf(hit));
}

// The control in `view` nearest `from` (by rows, then across) that the user sees; none
// outside the layer holding the keyboard.
QWidget *nearestInView(QWidget *view, const QWidget *from)
{
    const QRect at(from->mapTo(view, QPoint(0, 0)), from->size());
    const QWidget *layer = focusHolderOf(view);
    QWidget *best = nullptr;
    int bestRows = INT_MAX;
    int bestAcross = INT_MAX;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (w == from || !takesKeys(w) || (layer && !layer->isAncestorOf(w)) || !seenIn(w, view))
            continue;
        const QRect r(w->mapTo(view, QPoint(0, 0)), w->size());
        const int rows = std::max({0, r.top() - at.bottom(), at.top() - r.bottom()});
        const int across = std::abs(r.center().x() - at.center().x());
        if (!best || rows < bestRows || (rows == bestRows && across < bestAcross)) {
            best = w;
            bestRows = rows;
            bestAcross = across;
        }
    }
    return best;
}

// The field marked for the page `inside` lies on, if it can take the keyboard now.
QWidget *pageFieldOf(QWidget *inside)
{
    QWidget *page = snackBarPageOf(inside);
    const QWidget *layer = focusHolderOf(inside);
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (w->property(kPageField).toBool() && takesKeys(w) && (!layer || layer->isAncestorOf(w)))
            return w;
    }
    return nullptr;
}

class KeyboardFollowsView : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            noteMover(ViewMover::keys);
            break;
        case QEvent::Wheel:
            noteMover(ViewMover::pointer);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            noteMover(ViewMover::pointer);  // a press on a scroll bar steps it
            break;
        case QEvent::MouseMove:
            if (static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton)
                noteMover(ViewMover::pointer);  // a drag of the bar or of the view
            break;
        case QEvent::Show:
            if (auto *area = qobject_cast<QAbstractScrollArea *>(watched))
                follow(area);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Until the event being delivered has run its course (a click's release is over by then:
    // what it starts is the program's).
    void noteMover(ViewMover mover)
    {
        m_mover = std::max(m_mover, mover);
        if (m_moverSet)
            return;
        m_moverSet = true;
        QMetaObject::invokeMethod(this, [this] {
            m_mover = ViewMover::program;
            m_moverSet = false;
        }, Qt::QueuedConnection);
    }

    // Each bar once (an area may be given a bar of its own after it was first shown).
    void follow(QAbstractScrollArea *area)
    {
        for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            if (!bar || bar->property(kFollowedBar).toBool())
                continue;
            bar->setProperty(kFollowedBar, true);
            bar->setProperty(kLastValue, bar->value());
            const QPointer<QAbstractScrollArea> guard(area);
            connect(bar, &QAbstractSlider::valueChanged, this, [this, guard, bar](int value) {
                const int old = bar->property(kLastValue).toInt();
                bar->setProperty(kLastValue, value);
                if (guard)
                    moved(guard, bar, old);
            });
        }
    }

    struct Move {
        QPointer<QAbstractScrollArea> area;
        ViewMover mover;
        QPoint from;  // the bars' values before the first move
    };

    static QPoint valuesOf(const QAbstractScrollArea *area)
    {
        return {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
    }

    // Looked at with every move of the same turn, on the turn after: what the move set off has
    // run by then (a control made anew is laid out, and a view that follows the keyboard has
    // brought it in).
    void moved(QAbstractScrollArea *area, const QScrollBar *bar, int old)
    {
        auto it = std::find_if(m_moves.begin(), m_moves.end(), [area](const Move &m) { return m.area == area; });
        if (it != m_moves.end()) {
            it->mover = std::max(it->mover, m_mover);
            return;
        }
        QPoint from = valuesOf(area);
        (bar->orientation() == Qt::Horizontal ? from.rx() : from.ry()) = old;
        m_moves.push_back({area, m_mover, from});
        if (m_moves.size() > 1)
            return;
        QMetaObject::invokeMethod(this, [this] {
            QMetaObject::invokeMethod(this, [this, moves = std::exchange(m_moves, {})] {
                for (const Move &m : moves) {
                    if (m.area)
                        look(m.area, m.mover, m.from);
                }
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }

    static void look(QAbstractScrollArea *area, ViewMover mover, QPoint from)
    {
        QWidget *focus = QApplication::focusWidget();
        QWidget *view = area->viewport();
        if (mover == ViewMover::pointer || !focus || !view || !view->isAncestorOf(focus) || !area->isVisible()
            || !focus->isVisible() || !area->window()->isActiveWindow())
            return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (wholeIn(focus, view))
            return;
        // The program's move that shows as much of it as before, or more, took nothing out of
        // view: a bar centring the tab just chosen after something else narrowed the view brings
        // it in. Keys that leave it cut take it along all the same.
        if (mover == ViewMover::program
            && areaOf(visiblePart(focus, view)) >= areaOf(visiblePart(focus, view, valuesOf(area) - from)))
            return;
        QWidget *to = mover == ViewMover::program ? pageFieldOf(area) : nullptr;
        if (!to)
            to = nearestInView(view, focus);
        if (!to)
            return;
        to->setFocus(Qt::OtherFocusReason);
        if (to->hasFocus() && (mover == ViewMover::keys || keyboardUsedLast()))
            showRingOnFocus(to->window());
    }

    ViewMover m_mover = ViewMover::program;
    bool m_moverSet = false;
    std::vector<Move> m_moves;
};

void watchViewsMoving()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->installEventFilter(new KeyboardFollowsView(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchViewsMoving)

void markPageField(QWidget *field)
{
    if (field)
        field->setProperty(kPageField, true);
}

}  // namespace app::ui
