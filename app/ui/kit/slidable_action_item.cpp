/*
 * A row whose content slides left to uncover a strip of action buttons painted beneath its right
 * end. Pointer events come in by the row's own handlers and by a filter on the content's widgets;
 * both feed one drag state, which tells a tap from a horizontal drag or neither. Horizontal steps
 * go to the controller, which keeps the open fraction from 0 to 1, and each change it signals
 * moves the content and repaints the strip. Painting and hit testing use the same eased fraction,
 * so a tap meets the button seen there. A context menu offers the same actions.
 */
#include "app/ui/kit/slidable_action_item.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace app::ui {

SlideController::SlideController(int actionCount, qreal actionWidth, int durationMs, QObject *parent)
    : QObject(parent), m_actionCount(actionCount), m_actionWidth(actionWidth), m_duration(durationMs),
      m_animation(new QVariantAnimation(this))
{
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toReal();
        Q_EMIT changed();
    });
    // The drag offset is not touched while the animation runs, so it is set here to the resting
    // place; the next drag adds to it.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_value = m_target;
        m_dragOffset = m_target >= 1 ? -stripWidth() : 0;
        Q_EMIT changed();
    });
}

// The easing runs ahead of the linear fraction: at 0.5 it gives 1 - 0.5^3 = 0.875, so half a drag
// shows most of the strip.
qreal SlideController::reveal() const { return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_value); }

bool SlideController::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

// Takes the step since the last call, negative to open. With a strip of 160, a first step of -40
// gives an offset of -40 and a fraction of 0.25.
void SlideController::dragUpdate(qreal dx)
{
    // A running animation would overwrite the fraction on its next tick.
    m_animation->stop();
    const qreal strip = stripWidth();
    m_dragOffset = std::clamp(m_dragOffset + dx, -strip, 0.0);
    // A strip without width stays closed and is not divided by.
    m_value = strip > 0 ? std::clamp(std::abs(m_dragOffset) / strip, 0.0, 1.0) : 0;
    Q_EMIT changed();
}

void SlideController::dragEnd(qreal velocity)
{
    // Past half opens, and so does a leftward fling faster than 500 pixels a second: 0.2 at -700
    // opens, while exactly 0.5 at rest closes.
    animateTo(m_value > 0.5 || velocity < -500 ? 1 : 0);
}

void SlideController::close() { animateTo(0); }

// True means the tap was spent on closing the row, and the caller must not run the row's own tap
// as well.
bool SlideController::contentTapped()
{
    if (m_value > 0) {
        close();
        return true;
    }
    return false;
}

int SlideController::actionAt(qreal x, qreal rowWidth) const
{
    const qreal visible = stripWidth() * reveal();
    if (visible <= 0 || x < rowWidth - visible)
        return -1;
    // The strip is right-aligned and cut: its left part is hidden.
    const qreal inStrip = x - (rowWidth - stripWidth());
    // In a row of 300 with a strip of two 50-wide actions, the strip starts at 200: x 220 gives 0,
    // x 260 gives 1, and x 300, the very edge, gives 2 and so -1.
    const int index = int(std::floor(inStrip / m_actionWidth));
    return index >= 0 && index < m_actionCount ? index : -1;
}

void SlideController::animateTo(qreal target)
{
    m_animation->stop();
    m_target = target;
    // A controller animates over the part of its range that is left.
    const int duration = int(std::lround(m_duration * std::abs(target - m_value)));
    // With a full duration of 250, going from 0.6 to 1 takes 250 * 0.4 = 100 ms. Already at the
    // target it takes none, so the end state is set and signalled here, as the finished handler
    // does otherwise.
    if (duration <= 0) {
        m_value = target;
        m_dragOffset = target >= 1 ? -stripWidth() : 0;
        Q_EMIT changed();
        return;
    }
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->setDuration(duration);
    m_animation->start();
}

void paintActionStrip(QPainter &p, const QRectF &row, const SlideController &c, const QList<SlidableActionConfig> &actions)
{
    const qreal visible = c.stripWidth() * c.reveal();
    if (visible <= 0.01)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The buttons keep their final places however far the row is open; only the clip widens, from
    // the right edge leftwards. The rounded left corners therefore show only near full opening.
    const QRectF strip(row.right() - c.stripWidth(), row.top(), c.stripWidth(), row.height());
    QPainterPath clip;
    clip.addRoundedRect(strip, 10, 10);
    QPainterPath shown;
    shown.addRect(QRectF(row.right() - visible, row.top(), visible, row.height()));
    p.setClipPath(clip.intersected(shown));
    const qreal buttonHeight = std::min<qreal>(58, row.height());
    const qreal top = row.top() + (row.height() - buttonHeight) / 2;
    p.setFont(AppFonts::font(13, 500));
    for (int i = 0; i < actions.size(); ++i) {
        const QRectF button(strip.left() + i * c.actionWidth(), top, c.actionWidth(), buttonHeight);
        // The colour fills the full row height while the label stays in the centred box: in a row
        // 80 high the box runs from 11 to 69 and is stretched by 11 at both ends.
        p.fillRect(button.adjusted(0, row.top() - top, 0, row.bottom() - button.bottom()), actions[i].backgroundColor);
        p.setPen(Qt::white);  // labels are white whatever the config says
        p.drawText(button, Qt::AlignCenter, actions[i].label);
    }
    p.restore();
}

SlidableActionItem::SlidableActionItem(QWidget *content, QList<SlidableActionConfig> actions, qreal actionWidth,
                                       std::function<void()> onTap, int durationMs, QWidget *parent)
    : QWidget(parent), m_content(content), m_actions(std::move(actions)), m_onTap(std::move(onTap))
{
    m_controller = new SlideController(int(m_actions.size()), actionWidth, durationMs, this);
    // One signal drives both, so the content's edge and the strip beneath it stay together.
    connect(m_controller, &SlideController::changed, this, [this] {
        placeContent();
        update();
    });
    if (m_content) {
        m_content->setParent(this);
        // The content must be complete when it is handed over: widgets added inside it later do
        // not get the filter, and drags that start on them are not seen by it.
        m_content->installEventFilter(this);
        for (QWidget *child : m_content->findChildren<QWidget *>())
            child->installEventFilter(this);
        setMinimumHeight(m_content->sizeHint().height());
    }
    // With keyboard focus the row can receive the menu key, which opens the same actions without a
    // drag.
    setFocusPolicy(Qt::StrongFocus);
    QStringList names;
    // The actions are painted and are no widgets, so their names go into the description for
    // assistive tools, without the line break a label may hold.
    for (const auto &a : m_actions)
        names << QString(a.label).replace(u'\n', QString());
    setAccessibleDescription(names.join(QStringLiteral("、")));
}

QList<SlidableActionConfig> SlidableActionItem::deleteActions(std::function<void()> onDelete)
{
    return {{QColor::fromRgba(palette::actionDelete), QStringLiteral("删除"), Qt::white, Qt::white, std::move(onDelete)}};
}

QList<SlidableActionConfig> SlidableActionItem::topWithDeleteActions(std::function<void()> onDelete,
                                                                     std::function<void()> onPin)
{
    // The list runs from left to right on the strip, so delete lies at the right edge and is
    // uncovered first, although its callback is the first parameter.
    return {{QColor::fromRgba(palette::actionPin), QStringLiteral("置顶"), Qt::white, Qt::white, std::move(onPin)},
            {QColor::fromRgba(palette::actionDelete), QStringLiteral("删除"), Qt::white, Qt::white, std::move(onDelete)}};
}

QList<SlidableActionConfig> SlidableActionItem::unpinWithDeleteActions(std::function<void()> onDelete,
                                                                       std::function<void()> onUnpin)
{
    return {{QColor::fromRgba(palette::actionPin), QStringLiteral("取消\n置顶"), Qt::white, Qt::white,
             std::move(onUnpin)},
            {QColor::fromRgba(palette::actionDelete), QStringLiteral("删除"), Qt::white, Qt::white, std::move(onDelete)}};
}

SlidableActionItem *SlidableActionItem::deleteAction(QWidget *content, std::function<void()> onDelete,
                                                     std::function<void()> onTap, QWidget *parent)
{
    return new SlidableActionItem(content, deleteActions(std::move(onDelete)), 80, std::move(onTap), 250, parent);
}

// All three callbacks have the same type, so swapped arguments still compile: the order is delete,
// tap, pin.
SlidableActionItem *SlidableActionItem::topWithDelete(QWidget *content, std::function<void()> onDelete,
                                                      std::function<void()> onTap, std::function<void()> onPin,
                                                      QWidget *parent)
{
    return new SlidableActionItem(content, topWithDeleteActions(std::move(onDelete), std::move(onPin)), 50,
                                  std::move(onTap), 250, parent);
}

SlidableActionItem *SlidableActionItem::unpinWithDelete(QWidget *content, std::function<void()> onDelete,
                                                        std::function<void()> onTap, std::function<void()> onUnpin,
                                                        QWidget *parent)
{
    return new SlidableActionItem(content, unpinWithDeleteActions(std::move(onDelete), std::move(onUnpin)), 50,
                                  std::move(onTap), 250, parent);
}

void SlidableActionItem::placeContent()
{
    // The content keeps the row's full size and is only shifted, so it is not laid out anew while
    // sliding.
    if (m_content)
        m_content->setGeometry(int(std::lround(m_controller->contentShift())), 0, width(), height());
}

void SlidableActionItem::resizeEvent(QResizeEvent *) { placeContent(); }

// A parent paints before its children, so the content covers the strip wherever it has not moved
// aside.
void SlidableActionItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintActionStrip(p, rect(), *m_controller, m_actions);
}

void SlidableActionItem::runAction(int index)
{
    // The row starts to close before the callback runs. An index out of range or an empty callback
    // still closes it.
    m_controller->close();
    if (index >= 0 && index < m_actions.size() && m_actions[index].onTap)
        m_actions[index].onTap();
}

bool SlidableActionItem::pointerPress(QPointF pos, quint64 time)
{
    m_drag = Drag::pending;
    m_pressAt = m_lastAt = pos;
    m_lastTime = time;
    m_velocity = 0;
    return false;
}

bool SlidableActionItem::pointerMove(QPointF pos, quint64 time)
{
    if (m_drag == Drag::none || m_drag == Drag::ignored)
        return false;
    if (m_drag == Drag::pending) {
        const QPointF d = pos - m_pressAt;
        // Nothing is decided until the pointer has gone the platform's drag distance. A mostly
        // vertical move then rules the row out until the next press; an equal split counts as
        // horizontal.
        if (d.manhattanLength() < QApplication::startDragDistance())
            return false;
        if (std::abs(d.y()) > std::abs(d.x())) {
            m_drag = Drag::ignored;
            return false;
        }
        m_drag = Drag::horizontal;
    }
    // The last point is still the press point on the first accepted move, so the distance spent on
    // deciding is not lost. A step of -12 in 8 ms gives a velocity of -1500 pixels a second; a
    // repeated timestamp counts as 1 ms, which avoids dividing by zero.
    const qreal dx = pos.x() - m_lastAt.x();
    const quint64 dt = time > m_lastTime ? time - m_lastTime : 1;
    m_velocity = dx * 1000.0 / double(dt);
    m_lastAt = pos;
    m_lastTime = time;
    m_controller->dragUpdate(dx);
    return true;
}

bool SlidableActionItem::pointerRelease(QPointF pos, quint64 time, bool onContent)
{
    const Drag drag = m_drag;
    m_drag = Drag::none;
    if (drag == Drag::horizontal) {
        // A pointer that stopped before letting go has no fling left.
        const qreal velocity = time - m_lastTime > 100 ? 0 : m_velocity;
        m_controller->dragEnd(velocity);
        return true;
    }
    if (drag != Drag::pending)
        return false;
    // A tap is tried in order: a visible action, then closing an open row, then the row's own
    // callback.
    const int action = m_controller->actionAt(pos.x(), width());
    if (action >= 0) {
        runAction(action);
        return true;
    }
    if (!m_controller->contentTapped() && m_onTap)
        m_onTap();
    return onContent;
}

bool SlidableActionItem::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton)
            pointerPress(widget->mapTo(this, e->position()), e->timestamp());
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Mapped to the row, because the content itself moves during the drag. Moves are kept from
        // the content's widgets only once the drag is horizontal.
        return (e->buttons() & Qt::LeftButton) && pointerMove(widget->mapTo(this, e->position()), e->timestamp());
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // Controls inside the content keep their own clicks; only a drag is the row's.
        if (m_drag == Drag::horizontal)
            return pointerRelease(widget->mapTo(this, e->position()), e->timestamp(), false);
        m_drag = Drag::none;
        return false;
    }
    default:
        return false;
    }
}

void SlidableActionItem::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        pointerPress(e->position(), e->timestamp());
}

void SlidableActionItem::mouseMoveEvent(QMouseEvent *e)
{
    if (e->buttons() & Qt::LeftButton)
        pointerMove(e->position(), e->timestamp());
}

void SlidableActionItem::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        pointerRelease(e->position(), e->timestamp(), true);
}

void SlidableActionItem::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    for (int i = 0; i < m_actions.size(); ++i) {
        QAction *action = menu.addAction(QString(m_actions[i].label).replace(u'\n', QString()));
        // The index is copied for each entry. On a closed row the close inside runAction settles
        // at once, with no animation.
        connect(action, &QAction::triggered, this, [this, i] { runAction(i); });
    }
    menu.exec(event->globalPos());
}

}  // namespace app::ui
