/*
 * Translates between the three permission choices and the service's number, and supplies the texts
 * and the height of the sheet that offers them. The two mapper methods must stay inverse for 0, 1
 * and 2, so that a number mapped to a permission and back is unchanged.
 */
#include "app/presentation/avatar_page/role_permission.h"

#include <algorithm>

namespace app {

QString rolePermissionText(RolePermission permission)
{
    switch (permission) {
    case RolePermission::shareable:
        return QStringLiteral("RolePermission.shareable");
    case RolePermission::public_:
        return QStringLiteral("RolePermission.public");
    case RolePermission::private_:
        break;
    }
    return QStringLiteral("RolePermission.private");
}

RolePermission RolePermissionMapper::getRolePermissionByIsPublic(std::optional<qint64> isPublic)
{
    // A missing number counts as 0 and, like an unknown one such as 7, ends in the most restricted
    // choice.
    switch (isPublic.value_or(0)) {
    case 1:
        return RolePermission::shareable;
    case 2:
        return RolePermission::public_;
    default:
        return RolePermission::private_;
    }
}

qint64 RolePermissionMapper::getIsPublicValue(RolePermission permission)
{
    switch (permission) {
    case RolePermission::shareable:
        return 1;
    case RolePermission::public_:
        return 2;
    case RolePermission::private_:
        break;
    }
    return 0;
}

const QList<PermissionOption> &permissionOptions()
{
    static const QList<PermissionOption> options{
        {RolePermission::private_, QStringLiteral("私有"), QStringLiteral("分身仅自己可见，不会公开显示或分享")},
        {RolePermission::shareable, QStringLiteral("分享可用"), QStringLiteral("分身可以通过分享链接访问，但不会在公开列表中显示")},
        {RolePermission::public_, QStringLiteral("公开"), QStringLiteral("分身将公开显示，任何人都可以访问和使用")},
    };
    return options;
}

int permissionSheetHeight(int screenHeight)
{
    // Each option counts 85: a card 84 high plus a gap of 1. Three options give 390, which fits a
    // screen 800 high (limit 720); at 400 the limit wins with 360.
    const int wanted = 85 * int(permissionOptions().size()) + 135;
    return std::min(int(0.9 * screenHeight), wanted);
}

}  // namespace app
