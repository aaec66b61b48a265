#pragma once
// The phone layout's settings list at "/settings": the entries, and while signed in
// sign-out and cancellation.
#include "app/presentation/account/setting_cubit.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QStackedLayout;
class QVBoxLayout;

namespace app::account {

class AccountButton;
class TapRow;

class SettingScreen : public QWidget {
    Q_OBJECT
public:
    // Takes `cubit` over (a new one when null); `auth`: the app's when null.
    explicit SettingScreen(SettingCubit *cubit = nullptr, AuthCubit *auth = nullptr, QWidget *parent = nullptr);
    ~SettingScreen() override;

    SettingCubit *cubit() const { return m_cubit; }
    QList<TapRow *> entries() const { return m_entries; }
    AccountButton *logoutButton() const { return m_logout; }
    AccountButton *cancelButton() const { return m_cancel; }
    bool showsSpinner() const;

private:
    void render();
    void rebuildEntries();
    void rebuildActions();
    void askLogout();
    void askCancel();

    QPointer<SettingCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    QStackedLayout *m_stack = nullptr;
    QVBoxLayout *m_entriesColumn = nullptr;
    QVBoxLayout *m_actionsColumn = nullptr;
    QList<TapRow *> m_entries;
    AccountButton *m_logout = nullptr;
    AccountButton *m_cancel = nullptr;
    QList<QList<SettingGroup>> m_shownGroups;
};

}  // namespace app::account
