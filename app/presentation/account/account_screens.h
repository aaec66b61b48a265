#pragma once
// The bound phone number, sign-out and cancellation: the phone layout's account settings
// ("/account-setting") and cancellation ("/account-cancel") screens, and the desktop
// settings dialog's account page.
#include "app/presentation/account/setting_cubit.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace app::account {

class AccountButton;
class ElidedLabel;
class TapRow;

// The cancellation screen's masking: 7 or more characters show the first 3, "****"
// and the last 3; shorter ones in full.
QString maskPhoneForCancel(const QString &phone);

// Closes the screen's page (and any page above it) whenever the user ends up signed out.
void popWhenSignedOut(QWidget *screen, AuthCubit *auth);

class AccountSettingScreen : public QWidget {
    Q_OBJECT
public:
    // Takes `cubit` over (a new one when null); `auth`: the app's when null.
    explicit AccountSettingScreen(SettingCubit *cubit = nullptr, AuthCubit *auth = nullptr, QWidget *parent = nullptr);
    ~AccountSettingScreen() override;

    SettingCubit *cubit() const { return m_cubit; }
    TapRow *phoneRow() const { return m_phoneRow; }
    QString phoneText() const;
    AccountButton *logoutButton() const { return m_logout; }
    AccountButton *cancelButton() const { return m_cancel; }

private:
    void render();
    void changePhone();

    QPointer<SettingCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    TapRow *m_phoneRow = nullptr;
    ElidedLabel *m_phone = nullptr;
    AccountButton *m_logout = nullptr;
    AccountButton *m_cancel = nullptr;
};

class AccountCancelScreen : public QWidget {
    Q_OBJECT
public:
    explicit AccountCancelScreen(SettingCubit *cubit = nullptr, AuthCubit *auth = nullptr, QWidget *parent = nullptr);
    ~AccountCancelScreen() override;

    SettingCubit *cubit() const { return m_cubit; }
    QString boundText() const;
    AccountButton *nextButton() const { return m_next; }

private:
    void render();

    QPointer<SettingCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    QLabel *m_bound = nullptr;
    AccountButton *m_next = nullptr;
};

class AccountPage : public QWidget {
    Q_OBJECT
public:
    // `holder`: the settings dialog's; when it gives none the page keeps one of its own.
    explicit AccountPage(AuthCubit *auth = nullptr, std::function<SettingPageCubit *()> holder = {},
                         QWidget *parent = nullptr);

    TapRow *phoneRow() const { return m_phoneRow; }
    QString phoneText() const;
    AccountButton *cancelButton() const { return m_cancel; }
    SettingPageCubit *settingPageCubit();

private:
    void render();
    void changePhone();

    QPointer<AuthCubit> m_auth;
    std::function<SettingPageCubit *()> m_holder;
    QPointer<SettingPageCubit> m_ownHolder;
    TapRow *m_phoneRow = nullptr;
    ElidedLabel *m_phone = nullptr;
    AccountButton *m_cancel = nullptr;
};

}  // namespace app::account
