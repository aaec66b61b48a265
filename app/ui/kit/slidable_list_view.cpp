/*
 * Turns sideways drags over a list into movements of one SlideController per row, and runs the
 * action a tap lands on. A press records the row and the point, moves feed that row's slide once
 * the drag is clearly horizontal, and the release ends the drag, runs an action or falls through
 * to KitListView. Slides are stored under the row's key, so a slide stays with its record and not
 * with a row number.
 */
#include "app/ui/kit/slidable_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>

namespace app::ui {

SlidableListView::SlidableListView(int actionCount, qreal actionWidth, QWidget *parent)
    : KitListView(parent), m_actionCount(actionCount), m_actionWidth(actionWidth)
{
}

SlideController *SlidableListView::existingSlide(int row) const { return m_slides.value(keyOf(row)); }

SlideController *SlidableListView::slide(int row)
{
    const QString key = keyOf(row);
    if (SlideController *c = m_slides.value(key))
        return c;
    auto *c = new SlideController(m_actionCount, m_actionWidth, 250, this);
    // Only the sliding row is painted again.
    connect(c, &SlideController::changed, this, [this, key] {
        // The row is looked up by key at each change, because its number may have moved since the
        // slide was made; a key no longer in the list repaints nothing.
        for (int r = 0; r < model()->rowCount(); ++r) {
            if (keyOf(r) == key) {
                viewport()->update(visualRect(model()->index(r, 0)));
                return;
            }
        }
    });
    m_slides.insert(key, c);
    return c;
}

void SlidableListView::mousePressEvent(QMouseEvent *event)
{
    m_dragging = false;
    m_pressRow = -1;
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        m_pressRow = index.isValid() ? index.row() : -1;
        m_pressAt = m_lastAt = event->position();
        m_lastTime = event->timestamp();
        m_velocity = 0;
    }
    KitListView::mousePressEvent(event);
}

void SlidableListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressRow >= 0 && (event->buttons() & Qt::LeftButton)) {
        const QPointF d = event->position() - m_pressAt;
        // With a drag distance of 10, a move of (-9, 3) starts a slide, while (-5, 8) stays with
        // the base class.
        if (!m_dragging && d.manhattanLength() >= QApplication::startDragDistance() && std::abs(d.x()) > std::abs(d.y()))
            m_dragging = true;
        if (m_dragging) {
            const qreal dx = event->position().x() - m_lastAt.x();
            // At least 1 ms, so the division below holds for events with equal times; -12 px in 16
            // ms gives -750 px/s.
            const quint64 dt = event->timestamp() > m_lastTime ? event->timestamp() - m_lastTime : 1;
            m_velocity = dx * 1000.0 / double(dt);
            m_lastAt = event->position();
            m_lastTime = event->timestamp();
            slide(m_pressRow)->dragUpdate(dx);
            return;
        }
    }
    KitListView::mouseMoveEvent(event);
}

void SlidableListView::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = m_pressRow;
    m_pressRow = -1;
    if (m_dragging) {
        m_dragging = false;
        // A pointer that rested for more than 100 ms before the release counts as standing still,
        // whatever its last speed was.
        const qreal velocity = event->timestamp() - m_lastTime > 100 ? 0 : m_velocity;
        slide(row)->dragEnd(velocity);
        return;
    }
    if (row >= 0 && event->button() == Qt::LeftButton) {
        if (SlideController *c = existingSlide(row)) {
            const int action = c->actionAt(event->position().x(), viewport()->width());
            // The release must be on the pressed row too, so sliding off an action cancels it.
            if (action >= 0 && indexAt(event->position().toPoint()).row() == row) {
                // A local copy taken before anything runs, so the callback stays valid even if it
                // changes the list.
                const QList<SlidableActionConfig> actions = actionsFor(row);
                c->close();
                if (action < actions.size() && actions[action].onTap)
                    actions[action].onTap();
                return;
            }
        }
    }
    // The item itself takes any other tap: it selects, and an open row stays open.
    KitListView::mouseReleaseEvent(event);
}

void SlidableListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    const QList<SlidableActionConfig> actions = actionsFor(index.row());
    QMenu menu(this);
    for (const SlidableActionConfig &a : actions) {
        QAction *action = menu.addAction(QString(a.label).replace(u'\n', QString()));
        const auto tap = a.onTap;
        connect(action, &QAction::triggered, this, [tap] {
            if (tap)
                tap();
        });
    }
    menu.exec(event->globalPos());
}

}  // namespace app::ui
