#pragma once
// The sheet "公开性设置" in which the user picks who may use an avatar.
#include "app/presentation/avatar_page/role_permission.h"

#include <QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QPushButton;

namespace app {

class RolePermissionView : public QWidget {
    Q_OBJECT
public:
    // A choice, also of the current one, reports and closes; the close button only closes.
    RolePermissionView(RolePermission currentPermission, std::function<void(RolePermission)> onPermissionSelected,
                       QWidget *parent = nullptr);

    QList<QPushButton *> cards() const { return m_cards; }
    QPushButton *closeButton() const { return m_close; }

    // Opens the sheet over the window, `permissionSheetHeight` high; ends when it closes.
    static QCoro::Task<> show(RolePermission currentPermission, std::function<void(RolePermission)> onPermissionSelected);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QPushButton *> m_cards;
    QPushButton *m_close = nullptr;
};

}  // namespace app
