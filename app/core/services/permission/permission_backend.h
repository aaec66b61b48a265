#pragma once
#include "app/core/services/permission/permission.h"

#include <QList>

#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

// The platform's permission service. Failures are thrown.
class PermissionBackend {
public:
    virtual ~PermissionBackend() = default;
    virtual QCoro::Task<PermissionStatus> status(Permission permission) = 0;
    virtual QCoro::Task<PermissionStatus> request(Permission permission) = 0;
    // One request for several; the answer lists each in the order asked.
    virtual QCoro::Task<QList<std::pair<Permission, PermissionStatus>>> requestAll(
        QList<Permission> permissions) = 0;

    // The backend PermissionUtil uses; the desktop one unless replaced.
    static std::shared_ptr<PermissionBackend> current();
    // Null restores the desktop backend.
    static void setCurrent(std::shared_ptr<PermissionBackend> backend);
};

// A desktop program may use every device it finds: everything is granted.
class DesktopPermissionBackend : public PermissionBackend {
public:
    QCoro::Task<PermissionStatus> status(Permission permission) override;
    QCoro::Task<PermissionStatus> request(Permission permission) override;
    QCoro::Task<QList<std::pair<Permission, PermissionStatus>>> requestAll(
        QList<Permission> permissions) override;
};

}  // namespace app
