#pragma once
// Tab follows the screen: a page whose parts are made, replaced and recycled at different
// times puts its controls into reading order, line by line from the top and left to right
// within a line, a container before what it holds.
#include <QList>

class QScrollArea;
class QWidget;

namespace app::ui {

// A scroll area with this property true keeps the controls of rows made just out of its
// view in the order, before its shown rows when above them, after them when below: Tab
// reaches them (the area scrolls them in as they take focus) rather than skipping them.
inline constexpr char kTabReachesScrolledAway[] = "tabReachesScrolledAway";

// Whether some of `w` is on screen inside `root` (not scrolled or clipped away).
bool shownWithin(const QWidget *w, const QWidget *root);

// The controls under `root` that Tab reaches now, in reading order.
QList<QWidget *> tabStopsByPosition(QWidget *root);

// Makes the Tab order of those controls their reading order.
void orderTabByPosition(QWidget *root);

// Moves focus from the current control to the next (or previous) one of `root` in reading
// order; past either end, to the next control of the window outside `root`, else around.
// False when focus is not on one of `root`'s controls.
bool moveFocusByPosition(QWidget *root, bool next);

// Tab and Backtab coming into `root` from the rest of its window land on its first (or last)
// control in reading order. The window's chain enters it wherever its controls last stood:
// one made, shown or enabled after the order was set (a field turned back on) would take the
// Tab and send the next ones past what lies above it, never reaching that.
void tabEntersByPosition(QWidget *root);

// Makes `area` scroll a control of its content into view whenever it takes the keyboard,
// also when focus comes from outside the area (Qt scrolls only for Tab moves within it),
// and when the view shrinks under it (a bar shown below the area). A press of the mouse
// leaves the content where it is.
void scrollFollowsFocus(QScrollArea *area);

}  // namespace app::ui
