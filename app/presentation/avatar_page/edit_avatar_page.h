#pragma once
// The avatar page's editing content: greeting, gender, categories, description, use
// permission, one-line introduction and voice of one avatar, saved with a progress dialog.
#include "app/presentation/avatar_page/base_edit_avatar_cubit.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class QHBoxLayout;

namespace app {

class FrameButton;

class EditAvatarPage : public QWidget {
    Q_OBJECT
public:
    // `cubit` null: one of its own over the locator's repositories. The page owns and closes it.
    explicit EditAvatarPage(std::optional<QString> selectedAvatarCode,
                            std::unique_ptr<base_editor::EditAvatarCubit> cubit = nullptr, bool load = true,
                            QWidget *parent = nullptr);
    // Over a holder that someone else owns and closes (a route's scope); loads nothing.
    EditAvatarPage(base_editor::EditAvatarCubit *borrowed, QWidget *parent = nullptr);
    ~EditAvatarPage() override;

    base_editor::EditAvatarCubit *cubit() const { return m_cubit.get(); }
    QPushButton *saveButton() const;
    QPushButton *permissionRow() const { return m_permission; }
    QLineEdit *greetingField() const { return m_greeting; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QWidget *spinner() const { return m_spinnerPage; }
    QList<QPushButton *> voiceTiles() const { return m_voiceTiles; }
    QLabel *noVoicesLabel() const { return m_noVoices; }
    // The permission menu, built for the current state (the caller shows it).
    QMenu *buildPermissionMenu();

    void save();

    // The phone page's form: no title or save button of its own, a clear background, the
    // permission sheet, and microphone tiles ending in "添加" (`addVoiceRequested`).
    void usePhoneForm();

Q_SIGNALS:
    void addVoiceRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void render();
    void rebuildPills();
    void rebuildVoices();
    void openPermissionMenu();
    QCoro::Task<> editVoices();

    std::unique_ptr<base_editor::EditAvatarCubit> m_cubit;
    bool m_syncing = false;
    bool m_wasSaved = false;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinnerPage = nullptr;
    QLineEdit *m_greeting = nullptr;
    QList<FrameButton *> m_genders;
    QWidget *m_domainBox = nullptr;
    QList<FrameButton *> m_domainPills;
    QLabel *m_required = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QPushButton *m_permission = nullptr;
    QPlainTextEdit *m_brief = nullptr;
    QHBoxLayout *m_voiceRow = nullptr;
    QLabel *m_noVoices = nullptr;
    QList<QPushButton *> m_voiceTiles;
    FrameButton *m_save = nullptr;
    QWidget *m_saveBar = nullptr;
    QList<CodeTableRespVO> m_shownDomains;
    QStringList m_shownSelection;
    QList<PersonalVoiceConfigDO> m_shownVoices;
    QString m_shownVoice;
    bool m_voicesShown = false;
    bool m_phone = false;
    bool m_borrowed = false;
    QLabel *m_title = nullptr;
    QWidget *m_form = nullptr;
};

// The texts of the permission row and of the popup menu's items.
QString permissionRowText(RolePermission permission);

}  // namespace app
