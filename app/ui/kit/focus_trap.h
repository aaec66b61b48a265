#pragma once
// Modal panels inside a window (a dialog over a barrier, a menu over its page) hold the
// keyboard while they are shown: nothing beneath them takes focus, so no key acts there.
#include <QList>
#include <QPoint>

#include <functional>

class QWidget;

namespace app::ui {

// While `overlay` is shown, focus stays inside it: Tab and Backtab cycle through its
// controls, and focus given to a control of the window outside it comes back in. Showing
// it takes focus in (unless it is already there); hiding it gives focus back to the
// control that had it before, as does deleting it while it is shown. Of several shown in
// one window, the topmost holds: one shown beneath it takes the keyboard once it hides.
void keepFocusWithin(QWidget *overlay);
// As above; besides, an Esc that nothing inside it took (and so the phone's back) calls
// `close` while it holds the keyboard.
void keepFocusWithin(QWidget *overlay, std::function<void()> close);

// Up and Down move between the controls of `menu` (an overlay holding the keyboard) as Tab
// and Backtab do, round from its last to its first, with the ring.
void walkWithArrows(QWidget *menu);

// A menu over its page: a press of the mouse anywhere in its window outside it calls `close`
// first; the press then goes on to what it hit, which takes the keyboard if it takes focus on
// a click (else the keyboard goes back where it was before the menu). A press on `opener`
// (the control that opens it) only closes it. A press in a layer holding the keyboard that
// was shown over the menu (a dialog, a popup) leaves it open. Called again for the same
// menu, it replaces the former close and opener.
void closeOnPressOutside(QWidget *menu, std::function<void()> close, QWidget *opener = nullptr);

// A box drawn around a text field is the field's to press: a press anywhere in it (its
// padding, a label or counter in it) gives the field the keyboard, as a press on the field
// does; a button in the box keeps its own press.
void pressesReachField(QWidget *box, QWidget *field);
// The same holds, in every window, without a call: a press that no control took (a label's,
// a padding's) inside a horizontal row of a layout that holds one text field, or inside a box
// whose one control is the text field its layout holds (under a title), gives that field the
// keyboard. The field a press at `at` in `box` (in its coordinates) reaches so, else null.
QWidget *fieldOfPressAt(const QWidget *box, QPoint at);

// Enter or Return on `card` itself or on a single-line field in it calls `press` (its
// default action); on any other control (a link) it is the control's own.
void pressOnEnter(QWidget *card, std::function<void()> press);

// In every window, Return and Enter on a focused push-like button (any button but a tick
// box or a choice) press it as a click would, as Space does.

// Showing the overlay that holds `control` gives it the keyboard (a card's default
// button) instead of the overlay's first control.
void startFocusOn(QWidget *control);
// The control of `overlay` marked by startFocusOn that can take focus now, or null.
QWidget *startControlIn(const QWidget *overlay);

// The shown overlay holding the keyboard of `widget`'s window, or null.
QWidget *focusHolderOf(const QWidget *widget);
// The nearest overlay made with keepFocusWithin that holds `widget` (itself included), or null.
QWidget *layerHolding(const QWidget *widget);
// Every shown overlay of `window` that may hold the keyboard, the lowest first.
QList<QWidget *> shownFocusHolders(const QWidget *window);

// Where `overlay` gives the keyboard back when it hides (what had it when it showed), or null.
QWidget *keyboardReturnOf(const QWidget *overlay);
// Makes `control` that place: one made anew for the control the overlay would have given it to.
void setKeyboardReturn(const QWidget *overlay, QWidget *control);

}  // namespace app::ui
