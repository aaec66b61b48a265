#pragma once
// Painted controls draw their focus ring only while the keyboard moved focus last in
// their window: a press of the mouse there puts the rings away until the next Tab.
#include <QKeyEvent>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;

namespace app::ui {

bool showsFocusRing(const QWidget *widget);

// True when the user's last input was a key, or the mouse's back button (which goes back as
// Esc does), rather than another press of the mouse.
bool keyboardUsedLast();
// For a handler that takes the back button's press before anything else sees it.
void noteKeyboardUse();

// Focus moved for the user rather than by a click on the control (a layer opening on its
// default, or handing the keyboard back once a key closed it): the control now holding
// `window`'s keyboard shows its ring, as after a Tab.
void showRingOnFocus(QWidget *window);

// Enter, Return or Space pressed once (not a held key's repeat): what activates a control.
inline bool isActivationKey(const QKeyEvent *event)
{
    const int key = event->key();
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat();
}

// The kit's ring: the accent, 1.5 px, just inside `box`.
void paintFocusRing(QPainter &p, const QRectF &box, qreal radius);

// The ring on a filled control, whose fill may be the accent itself: the kit's ring with a
// white band just inside it, so it shows on any fill (on white, as the plain ring).
void paintFocusRingOnFill(QPainter &p, const QRectF &box, qreal radius);

// For a control whose picture is a child widget, which would cover a ring the control
// paints itself: the ring is drawn on a layer above its children.
void addFocusRingLayer(QWidget *control, qreal radius);
// As above, round `box()` (in the control's coordinates) rather than the whole control: one
// laid out wider than what it shows.
void addFocusRingLayer(QWidget *control, qreal radius, std::function<QRectF()> box);

}  // namespace app::ui
