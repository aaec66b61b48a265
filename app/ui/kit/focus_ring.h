#pragma once
// Painted controls draw their focus ring only once the keyboard has moved focus in
// their window, as the platform style does: a click leaves no ring behind.
#include <QWidget>

namespace app::ui {

inline bool showsFocusRing(const QWidget *widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

}  // namespace app::ui
