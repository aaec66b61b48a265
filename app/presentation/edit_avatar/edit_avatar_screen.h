#pragma once
// The full avatar editor at "/edit_avatar": picture, texts, gender, categories, reply
// length, documents, voice and permission of one of the user's own avatars, one save.
#include "app/presentation/edit_avatar/avatar_upload_cubit.h"
#include "app/presentation/edit_avatar/edit_avatar_cubit.h"
#include "app/routes/app_router.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;

namespace app {

namespace ui {
struct SnackBarOptions;
}

namespace edit_avatar {

class EditorRow;
class GenderOption;
class PictureButton;

class EditAvatarScreen : public QWidget {
    Q_OBJECT
public:
    // The holders belong to the caller (the route's scope), which closes them.
    EditAvatarScreen(QString avatarCode, EditAvatarCubit *editor, AvatarUploadCubit *upload, QWidget *parent = nullptr);

    EditAvatarCubit *editor() const { return m_editor; }
    AvatarUploadCubit *upload() const { return m_upload; }
    QAbstractButton *saveButton() const { return m_save; }
    PictureButton *picture() const { return m_picture; }
    QLabel *uploadSuccessLabel() const { return m_uploadSuccess; }
    QLabel *uploadErrorLabel() const { return m_uploadError; }
    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QLineEdit *titleField() const { return m_title; }
    QList<GenderOption *> genderOptions() const { return m_genders; }
    QList<QAbstractButton *> domainPills() const { return m_pills; }
    QSlider *lengthSlider() const { return m_slider; }
    QLabel *lengthLabel() const { return m_lengthValue; }
    EditorRow *documentsRow() const { return m_documents; }
    EditorRow *voiceRow() const { return m_voice; }
    EditorRow *permissionRow() const { return m_permission; }
    // Every message toasted so far, in order.
    const QStringList &snackHistory() const { return m_snackHistory; }

    // The save with its progress dialog (the save button's tap).
    void save();
    // The picture-source dialog, then the pick.
    QCoro::Task<> choosePicture();

private:
    void render();
    void renderUpload();
    void rebuildPills();
    void showSnack(ui::SnackBarOptions options);
    QCoro::Task<> chooseDocuments();
    QCoro::Task<> chooseVoice();
    QCoro::Task<> choosePermission();

    QPointer<EditAvatarCubit> m_editor;
    QPointer<AvatarUploadCubit> m_upload;
    bool m_syncing = false;
    std::optional<QString> m_lastError;
    bool m_lastSaved = false;
    bool m_lastUploading = false;
    QStringList m_snackHistory;

    QAbstractButton *m_save = nullptr;
    PictureButton *m_picture = nullptr;
    QLabel *m_uploadSuccess = nullptr;
    QLabel *m_uploadError = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_nameStar = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_descriptionStar = nullptr;
    QList<GenderOption *> m_genders;
    QWidget *m_pillBox = nullptr;
    QList<QAbstractButton *> m_pills;
    QList<CodeTableRespVO> m_shownDomains;
    QStringList m_shownSelection;
    bool m_pillsShown = false;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_purpose = nullptr;
    QPlainTextEdit *m_style = nullptr;
    QPlainTextEdit *m_greeting = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_lengthValue = nullptr;
    EditorRow *m_documents = nullptr;
    EditorRow *m_voice = nullptr;
    EditorRow *m_permission = nullptr;
};

// The dialog "选择图片": it closes with the PictureSource as an int, or nothing for "取消".
QWidget *pictureSourceSheet();

// Installs "/edit_avatar" (the screen over holders of the route's own).
void addEditAvatarRoute(const std::function<void(const QString &, AppRouter::Builder)> &replace);

}  // namespace edit_avatar
}  // namespace app
