#pragma once
#include <QString>

namespace app {

class ClipboardUtil {
public:
    // True when the text is on the clipboard; a failure is printed, not shown.
    static bool copyToClipboard(const QString &text);
    // Whether the clipboard can be read.
    static bool checkClipboardPermission();
};

}  // namespace app
