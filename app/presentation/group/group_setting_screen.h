#pragma once
// The group settings page ("聊天设置"): the group's picture, name, introduction and
// members with their editors, the pin switch, leaving and, for the owner, dismissing.
#include "app/presentation/group/group_setting_cubit.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace app {

class BusyButton;
class LinesLabel;
class RoundTile;
class TileWrap;
class ToggleSwitch;
class FrameButton;
namespace ui {
class GroupAvatar;
}

// The leave or dismiss confirmation; it follows the page's holder: both buttons are
// unavailable and "确定" spins while a request runs.
class GroupConfirmDialog : public QWidget {
    Q_OBJECT
public:
    enum class Kind { leave, dismiss };
    GroupConfirmDialog(Kind kind, GroupSettingCubit *cubit, QWidget *settingsPage, QWidget *parent = nullptr);

    BusyButton *cancelButton() const { return m_cancel; }
    BusyButton *confirmButton() const { return m_confirm; }
    // Runs the request, then leaves the settings page and closes itself.
    QCoro::Task<> confirm();

private:
    void render();

    Kind m_kind;
    QPointer<GroupSettingCubit> m_cubit;
    QPointer<QWidget> m_settingsPage;
    BusyButton *m_cancel;
    BusyButton *m_confirm;
};

class GroupSettingContent : public QWidget {
    Q_OBJECT
public:
    explicit GroupSettingContent(GroupSettingCubit *cubit, QWidget *parent = nullptr);

    // The header's text: the name followed by " (" and the member count and ")".
    QString headerText() const;
    LinesLabel *nameValue() const { return m_nameValue; }
    LinesLabel *descriptionValue() const { return m_descriptionValue; }
    TileWrap *memberTiles() const { return m_tiles; }
    ToggleSwitch *pinSwitch() const { return m_pin; }
    FrameButton *leaveButton() const { return m_leave; }
    FrameButton *dismissButton() const { return m_dismiss; }
    QWidget *nameEditButton() const { return m_editName; }
    QWidget *descriptionEditButton() const { return m_editDescription; }

    QCoro::Task<> editName();
    QCoro::Task<> editDescription();
    QCoro::Task<> openPicker(bool remove);
    QCoro::Task<> askLeave(GroupConfirmDialog::Kind kind);

private:
    void render();
    void rebuildTiles();

    QPointer<GroupSettingCubit> m_cubit;
    ui::GroupAvatar *m_avatar;
    LinesLabel *m_headerTitle;
    QLabel *m_headerCount = nullptr;
    LinesLabel *m_nameValue;
    LinesLabel *m_descriptionValue;
    TileWrap *m_tiles;
    ToggleSwitch *m_pin;
    FrameButton *m_leave;
    FrameButton *m_dismiss;
    QWidget *m_editName;
    QWidget *m_editDescription;
    QStringList m_shownMembers;
    bool m_tilesBuilt = false;
    std::optional<QString> m_lastError;
};

class GroupSettingScreen : public QWidget {
    Q_OBJECT
public:
    // Without a holder one comes from the service locator; the page closes it when it goes.
    GroupSettingScreen(QString groupId, std::optional<QString> conversationId,
                       std::unique_ptr<GroupSettingCubit> cubit = nullptr, QWidget *parent = nullptr);
    ~GroupSettingScreen() override;

    GroupSettingCubit *cubit() const { return m_cubit; }
    GroupSettingContent *content() const { return m_content; }

private:
    GroupSettingCubit *m_cubit;
    GroupSettingContent *m_content;
};

}  // namespace app
