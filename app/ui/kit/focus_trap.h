#pragma once
// Modal panels inside a window (a dialog over a barrier, a menu over its page) hold the
// keyboard while they are shown: nothing beneath them takes focus, so no key acts there.
#include <functional>

class QWidget;

namespace app::ui {

// While `overlay` is shown, focus stays inside it: Tab and Backtab cycle through its
// controls, and focus given to a control of the window outside it comes back in. Showing
// it takes focus in (unless it is already there); hiding it gives focus back to the
// control that had it before, as does deleting it while it is shown. Of several shown in
// one window, the one shown last holds.
void keepFocusWithin(QWidget *overlay);

// Enter or Return on `card` itself or on a single-line field in it calls `press` (its
// primary button's action); on a button of the card it presses that button, on any other
// control (a link) it is the control's own. Space presses the focused button.
void pressOnEnter(QWidget *card, std::function<void()> press);

// The shown overlay holding the keyboard of `widget`'s window, or null.
QWidget *focusHolderOf(const QWidget *widget);

}  // namespace app::ui
