#pragma once
#include "app/core/services/permission/permission.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

namespace app {

// The one place that asks the platform for a permission before a device is used.
class PermissionUtil {
public:
    // Reads the status and asks the user only when that can still help; one
    // request per permission at a time. `showDialog`: tell the user when the
    // permission is refused for good. A failed request throws PermissionException.
    static QCoro::Task<PermissionStatus> checkAndRequestPermission(Permission permission,
                                                                   bool showDialog);

    static QString getPermissionDisplayName(Permission permission);

    // Whether the HarmonyOS rules apply. The default answers from the
    // "OHOS_APP" variable; an empty function restores it.
    static void setPlatformProbe(std::function<bool()> probe);
    static bool isHarmonyOs();
    // The permissions that stand for `permission` on HarmonyOS.
    static QList<Permission> harmonyEquivalents(Permission permission);

    // Whether a request for `permission` is running.
    static bool isBusy(Permission permission);

    static constexpr std::chrono::milliseconds kBusyPollInterval{100};
};

}  // namespace app
