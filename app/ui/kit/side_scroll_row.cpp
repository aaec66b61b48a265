/*
 * Scrolls a strip of controls sideways by driving a hidden scroll bar, which is the one place the
 * position is kept. The strip and its direct child widgets share this object's event filter, so
 * presses and moves are looked at here before a control gets them. A left press stores the pointer
 * and the offset together, and later moves are measured from that pair. Below the threshold the
 * events go on to the control; past it they are consumed.
 */
#include "app/ui/kit/side_scroll_row.h"

#include <QApplication>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace app::ui {

namespace {
// A press that moves less than this stays a tap.
constexpr int kDragThreshold = 6;
}  // namespace

SideScrollRow::SideScrollRow(int spacing, QWidget *parent) : QScrollArea(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget;
    // The filter goes on before anything is added, so that each child the strip gains is seen.
    strip->installEventFilter(this);
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(spacing);
    setWidget(strip);
    strip->setAutoFillBackground(false);  // setWidget turned it on
}

int SideScrollRow::offset() const { return horizontalScrollBar()->value(); }

void SideScrollRow::watch(QObject *child)
{
    if (child->isWidgetType())
        child->installEventFilter(this);
}

void SideScrollRow::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    // When the whole row fits, the ignored event goes on to the parent, so a page around the row
    // still scrolls.
    if (steps == 0 || bar->maximum() == 0) {
        event->ignore();
        return;
    }
    // One notch moves about one small control.
    bar->setValue(bar->value() - steps * 40 / 120);
    event->accept();
}

bool SideScrollRow::eventFilter(QObject *watched, QEvent *event)
{
    // The release sent below comes back through this filter; without this check it would end the
    // drag and never reach the control.
    if (m_cancelling)
        return false;
    if (watched == widget() && event->type() == QEvent::ChildAdded) {
        watch(static_cast<QChildEvent *>(event)->child());
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        if (auto *w = qobject_cast<QWidget *>(watched); w && w != widget())
            ensureWidgetVisible(w, 0, 0);
        break;
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            // Global, because a control's own coordinates move with the row during the drag.
            m_pressX = int(e->globalPosition().x());
            m_pressOffset = offset();
            m_dragging = false;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (m_pressX < 0 || !(e->buttons() & Qt::LeftButton))
            break;
        const int dx = int(e->globalPosition().x()) - m_pressX;
        if (!m_dragging && std::abs(dx) >= kDragThreshold && horizontalScrollBar()->maximum() > 0) {
            m_dragging = true;
            // The control under the press shows no pressed look while the row moves.
            if (auto *button = qobject_cast<QWidget *>(watched); button && button != widget()) {
                // A button released outside its rectangle comes up without a click, hence the
                // point (-1, -1).
                QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton,
                                   Qt::NoButton, Qt::NoModifier);
                m_cancelling = true;
                QApplication::sendEvent(button, &cancel);
                m_cancelling = false;
            }
        }
        if (m_dragging) {
            // Pressed at x 200 with offset 30, a pointer at 180 gives dx -20 and offset 50; the
            // bar clamps it to its range.
            horizontalScrollBar()->setValue(m_pressOffset - dx);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            m_pressX = -1;
            return true;  // a drag is no tap
        }
        m_pressX = -1;
        break;
    default:
        break;
    }
    // The base filter watches the strip's resizes to update the scroll range.
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace app::ui
