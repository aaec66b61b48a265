#pragma once

class QMouseEvent;
class QWidget;

namespace app {

class KeyboardUtil {
public:
    // Takes the keyboard focus away from a field inside the root widget (which
    // closes an on-screen keyboard); does nothing when no field there has it.
    static void hideKeyboard();
    // Whether `press` fell on `control`, which let it through to its page (a multi-line
    // field's padding does): a page's press that ends text entry leaves such a one typing.
    static bool pressFellOn(const QWidget *control, const QMouseEvent *press);
};

}  // namespace app
