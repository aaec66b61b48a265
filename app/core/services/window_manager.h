#pragma once
#include <QSize>

#include <qcoro/qcorotask.h>

namespace app {

struct WindowOptions {
    QSize size;
    QSize minimumSize;
    bool titleBarHidden = false;
};

// The app's side of desktop window control.
class WindowManager {
public:
    static QCoro::Task<bool> ensureInitialized();
    static QCoro::Task<bool> waitUntilReadyToShow(WindowOptions options);
    static QCoro::Task<bool> show();
    static QCoro::Task<bool> focus();
};

}  // namespace app
