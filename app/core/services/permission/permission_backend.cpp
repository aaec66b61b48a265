/*
 * Holds the one installed permission backend and supplies the desktop backend, which grants
 * whatever it is asked.
 */
#include "app/core/services/permission/permission_backend.h"

namespace app {

namespace {
// Returned by reference so that `setCurrent` can assign through it.
std::shared_ptr<PermissionBackend> &installedPermissions()
{
    static std::shared_ptr<PermissionBackend> backend;
    return backend;
}
}  // namespace

std::shared_ptr<PermissionBackend> PermissionBackend::current()
{
    if (!installedPermissions())
        installedPermissions() = std::make_shared<DesktopPermissionBackend>();
    // The caller gets its own share, so a coroutine holding it can finish on this backend after a
    // replacement.
    return installedPermissions();
}

void PermissionBackend::setCurrent(std::shared_ptr<PermissionBackend> backend)
{
    installedPermissions() = std::move(backend);
}

QCoro::Task<PermissionStatus> DesktopPermissionBackend::status(Permission)
{
    co_return PermissionStatus::granted;
}

QCoro::Task<PermissionStatus> DesktopPermissionBackend::request(Permission)
{
    co_return PermissionStatus::granted;
}

QCoro::Task<QList<std::pair<Permission, PermissionStatus>>> DesktopPermissionBackend::requestAll(
    QList<Permission> permissions)
{
    // One entry per permission asked, duplicates included; an empty list gives an empty answer.
    QList<std::pair<Permission, PermissionStatus>> answer;
    for (Permission permission : permissions)
        answer.append({permission, PermissionStatus::granted});
    co_return answer;
}

}  // namespace app
