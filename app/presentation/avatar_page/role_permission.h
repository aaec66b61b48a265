#pragma once
// Who may use an avatar: the service's number `isPublic` and the three choices the
// editors offer.
#include <QList>
#include <QString>

#include <optional>

namespace app {

enum class RolePermission { private_, shareable, public_ };

// "RolePermission." + the value's name.
QString rolePermissionText(RolePermission permission);

struct RolePermissionMapper {
    // 0 private, 1 shareable, 2 public; any other number and none are private.
    static RolePermission getRolePermissionByIsPublic(std::optional<qint64> isPublic);
    static qint64 getIsPublicValue(RolePermission permission);
};

struct PermissionOption {
    RolePermission permission;
    QString title;
    QString description;
};

// The sheet's three choices, in the order shown.
const QList<PermissionOption> &permissionOptions();

// The permission sheet's height on a screen `screenHeight` high.
int permissionSheetHeight(int screenHeight);

}  // namespace app
