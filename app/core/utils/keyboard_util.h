#pragma once

namespace app {

class KeyboardUtil {
public:
    // Takes the keyboard focus away from a field inside the root widget (which
    // closes an on-screen keyboard); does nothing when no field there has it.
    static void hideKeyboard();
};

}  // namespace app
