#pragma once
// Dialogs in windows of their own (loading and progress, file and camera dialogs) over the
// app's window.

class QWidget;

namespace app::ui {

// When `dialog` hides, the window beneath it is made active again, with the keyboard on
// the control that had it before the dialog showed (unless another took it meanwhile).
// The window system does not do this by itself (without a window manager its focus falls
// to the desktop), and the first click and keys in the window would be lost.
void returnKeyboardOnHide(QWidget *dialog);

}  // namespace app::ui
