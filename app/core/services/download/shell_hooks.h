#pragma once
// The toasts and the storage permission as the download, document and share services
// reach them. The app's toast service and permission helper are plugged in here at
// start-up; until then a toast is printed to the console and the permission is granted,
// which is what the desktop's permission backend answers anyway.

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

namespace app {

struct ShellHooks {
    std::function<void(const QString &)> showError;
    std::function<void(const QString &)> showSuccess;
    // True when the storage permission is granted or limited.
    std::function<QCoro::Task<bool>()> requestStoragePermission;

    static ShellHooks &current();
    static ShellHooks defaults();
};

}  // namespace app
