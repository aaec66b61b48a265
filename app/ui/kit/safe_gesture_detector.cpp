/*
 * Turns raw mouse and key events into named gestures and limits how often each may fire. The mouse
 * handlers move m_track through its states, with two timers deciding between tap, double tap and
 * long press. Recognised gestures go through handleGesture() to the throttle, and only a tap runs
 * the caller's callback. A mouse tap is reported late, once the double-click interval has passed
 * without a second press.
 */
#include "app/ui/kit/safe_gesture_detector.h"

#include "app/ui/kit/focus_ring.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QVBoxLayout>

#include <chrono>

namespace app::ui {

GestureThrottle::GestureThrottle(int intervalMs, Clock clock) : m_interval(intervalMs), m_clock(std::move(clock))
{
    // A steady clock does not jump when the system time is changed, so intervals stay true; a
    // caller can pass its own clock instead.
    if (!m_clock) {
        m_clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
}

// Each kind has its own interval. With 500 ms, a tap at 1000 runs, one at 1400 is refused, and one
// at 1500 runs, since a refusal leaves the stored time alone. A null action is refused without
// storing a time.
bool GestureThrottle::handle(const QString &kind, const std::function<void()> &action)
{
    if (!action)
        return false;
    const qint64 now = m_clock();
    const auto it = m_last.constFind(kind);
    if (it != m_last.cend() && now - *it < m_interval)
        return false;
    // Stored before the action runs, so a repeat of the same kind from inside it is measured
    // against this call.
    m_last.insert(kind, now);
    action();
    return true;
}

SafeGestureDetector::SafeGestureDetector(QWidget *child, std::function<void()> onTap, int intervalMs,
                                         QWidget *parent, GestureThrottle::Clock clock)
    : QWidget(parent), m_onTap(std::move(onTap)), m_throttle(intervalMs, std::move(clock))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        addFocusRingLayer(this, 4);
    }
    m_tapTimer.setSingleShot(true);
    m_tapTimer.setInterval(QApplication::styleHints()->mouseDoubleClickInterval());
    connect(&m_tapTimer, &QTimer::timeout, this, [this] { handleGesture(tap); });
    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setInterval(QApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_longPressTimer, &QTimer::timeout, this, [this] {
        if (m_track == Track::pressed) {
            // Leaving the pressed state keeps the coming release from starting a tap.
            m_track = Track::longPressed;
            handleGesture(longPress);
        }
    });
}

void SafeGestureDetector::handleGesture(const QString &kind)
{
    // Long press and double tap get a null action, which the throttle refuses; drags get an empty
    // one, which it accepts and times but which does nothing.
    static const std::function<void()> none;
    static const std::function<void()> empty = [] {};
    const std::function<void()> &action = kind == tap                                       ? m_onTap
                                          : (kind == verticalDrag || kind == horizontalDrag) ? empty
                                                                                             : none;
    m_throttle.handle(kind, action);
}

void SafeGestureDetector::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressAt = event->position();
    if (m_tapTimer.isActive()) {
        // The second press of a double tap: the first tap never becomes a tap.
        m_tapTimer.stop();
        m_track = Track::second;
        return;
    }
    m_track = Track::pressed;
    m_longPressTimer.start();
}

// Qt sends this event in place of the second press, so it must take the same path to cancel the
// pending tap.
void SafeGestureDetector::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void SafeGestureDetector::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF d = event->position() - m_pressAt;
    if (m_track == Track::pressed && d.manhattanLength() >= QApplication::startDragDistance()) {
        m_longPressTimer.stop();
        // The axis is fixed once, when the drag starts, and a tie counts as horizontal: with a
        // start distance of 10, a move of (6, -6) measures 12 and becomes dragH.
        m_track = std::abs(d.x()) >= std::abs(d.y()) ? Track::dragH : Track::dragV;
    }
    if (m_track == Track::dragH)
        handleGesture(horizontalDrag);
    else if (m_track == Track::dragV)
        handleGesture(verticalDrag);
}

void SafeGestureDetector::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_longPressTimer.stop();
    // Releasing outside the widget abandons the tap.
    if (m_track == Track::pressed && rect().contains(event->position().toPoint()))
        m_tapTimer.start();
    else if (m_track == Track::second)
        handleGesture(doubleTap);
    m_track = Track::none;
}

void SafeGestureDetector::keyPressEvent(QKeyEvent *event)
{
    if (m_onTap && isActivationKey(event)) {
        // Keys skip the double-tap wait but share the tap interval with the mouse.
        handleGesture(tap);
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace app::ui
