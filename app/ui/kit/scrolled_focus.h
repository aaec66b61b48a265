#pragma once
// The keyboard goes where the view goes. In every scroll area of the app, a control holding
// the keyboard that a scroll takes out of view (any of it: its ring would be cut) hands it
// on, by what scrolled:
// - keys (Page Down, the arrows on the area) take it along to the control in view nearest
//   the one that had it and seen whole, ringed, as a list's current row moves with them;
// - the program's own scrolling (following an answer, a send, a reload) gives it to the
//   page's field (`markPageField`), else to that nearest control in view;
// - the user's pointer (the wheel, the scroll bar, a drag) leaves it where it is: the user
//   moved the view, not the work.
// Without it a key acts on a control the user cannot see (Return opens a card scrolled
// away, Space starts share mode on a message above the window).

class QWidget;

namespace app::ui {

// `field` (a chat's input, a search field) is where its page's keyboard goes when the
// program scrolls the control holding it out of view.
void markPageField(QWidget *field);

}  // namespace app::ui
