#pragma once
#include <QString>

namespace app {

// The toast entry points of every screen. They never fail; without an overlay
// host the toast is dropped.
class ToastUtil {
public:
    static void show(const QString &message);
    static void showSuccess(const QString &message);
    static void showError(const QString &message);
    static void showInfo(const QString &message);
    static void showWarning(const QString &message);
};

}  // namespace app
