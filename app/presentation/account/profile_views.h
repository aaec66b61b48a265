#pragma once
// The nickname and picture editors: the phone layout's "/edit-profile" screen and the
// desktop settings dialog's profile page. Each owns its ProfileCubit.
#include "app/presentation/account/profile_cubit.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QStackedLayout;

namespace app {
class AuthCubit;
}
namespace app::ui {
class CustomAvatarImage;
}

namespace app::account {

class AccountButton;
class BusyLayer;
class ElidedLabel;
class LocalPicture;

// What both views share: the nickname field kept in step with the holder, the picture
// picker, and the login record refreshed after a save.
class ProfileViewBase : public QWidget {
    Q_OBJECT
public:
    ~ProfileViewBase() override;
    ProfileCubit *cubit() const { return m_cubit; }
    QLineEdit *nicknameField() const { return m_field; }

    // The gallery picker; the picked file goes to the holder.
    void pickAvatar();

protected:
    ProfileViewBase(ProfileCubit *cubit, AuthCubit *auth, QWidget *parent);

    // Builds the field (20 characters); call once from the subclass.
    QLineEdit *makeNicknameField();
    // Follows the holder from now on; call at the end of the subclass's constructor.
    void start();
    virtual void render(const ProfileState &state) = 0;

private:
    void onChanged();

    QPointer<ProfileCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    QLineEdit *m_field = nullptr;
    bool m_wasSubmitting = false;
};

class ProfileEditScreen : public ProfileViewBase {
    Q_OBJECT
public:
    // Takes `cubit` over (a new one, its init started, when null).
    explicit ProfileEditScreen(ProfileCubit *cubit = nullptr, AuthCubit *auth = nullptr, QWidget *parent = nullptr);

    QString displayName() const;
    AccountButton *saveButton() const { return m_save; }
    bool showsSpinner() const;
    bool showsSubmitting() const;

protected:
    void render(const ProfileState &state) override;

private:
    void refreshName();

    QStackedLayout *m_stack = nullptr;
    QWidget *m_content = nullptr;
    LocalPicture *m_local = nullptr;
    ui::CustomAvatarImage *m_avatar = nullptr;
    ElidedLabel *m_name = nullptr;
    ElidedLabel *m_phone = nullptr;
    QWidget *m_saveGap = nullptr;
    AccountButton *m_save = nullptr;
    BusyLayer *m_submitting = nullptr;
};

class ProfilePage : public ProfileViewBase {
    Q_OBJECT
public:
    explicit ProfilePage(ProfileCubit *cubit = nullptr, AuthCubit *auth = nullptr, QWidget *parent = nullptr);

    AccountButton *saveButton() const { return m_save; }
    AccountButton *changeAvatarButton() const { return m_change; }
    QString phoneText() const;
    bool showsSpinner() const;
    bool showsSubmitting() const;

protected:
    void render(const ProfileState &state) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QStackedLayout *m_stack = nullptr;
    LocalPicture *m_local = nullptr;
    ui::CustomAvatarImage *m_avatar = nullptr;
    ElidedLabel *m_phone = nullptr;
    QWidget *m_submitting = nullptr;
    AccountButton *m_change = nullptr;
    AccountButton *m_save = nullptr;
};

}  // namespace app::account
