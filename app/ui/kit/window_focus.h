#pragma once
// Dialogs in windows of their own (loading and progress, file and camera dialogs) over the
// app's window, modal ones while they block it, and the app's window when its native window
// is made anew.

class QWidget;

namespace app::ui {

// When `dialog` hides, the window beneath it is made active again, with the keyboard on
// the control that had it before the dialog showed (unless another took it meanwhile).
// The window system does not do this by itself (without a window manager its focus falls
// to the desktop), and the first click and keys in the window would be lost.
void returnKeyboardOnHide(QWidget *dialog);

// The window holding `root` stays active when Qt replaces its native window (it does so
// when the window gets its first GL-drawn child, the first web page of a run), with the
// keyboard where it was or where a page shown meanwhile put it. Only the window system
// could activate the new native window, and without a window manager nothing does.
void keepKeyboardOnNewNativeWindow(QWidget *root);

// While a modal dialog blocks a window, the keyboard stays with the dialog: a click on the
// blocked window makes Qt ask for that window's activation, and without a window manager
// to keep the dialog in front, keys would then go nowhere. Once per application; every
// modal dialog from then on is served.
void keepKeyboardOnModalDialogs();

}  // namespace app::ui
