/*
 * Clears keyboard focus inside the root widget and tests whether a mouse press lies within a
 * control.
 */
#include "app/core/utils/keyboard_util.h"

#include "app/core/utils/platform_utils.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace app {

void KeyboardUtil::hideKeyboard()
{
    QWidget *root = PlatformUtils::rootWidget();
    if (!root)
        return;
    QWidget *focused = QApplication::focusWidget();
    // isAncestorOf stops at window borders, so a field in a separate dialog keeps its focus.
    if (!focused || focused == root || !root->isAncestorOf(focused))
        return;
    focused->clearFocus();
}

bool KeyboardUtil::pressFellOn(const QWidget *control, const QMouseEvent *press)
{
    // Global coordinates are used because the event's local ones belong to the widget that
    // received it.
    return control->rect().contains(control->mapFromGlobal(press->globalPosition().toPoint()));
}

}  // namespace app
