#pragma once
// The desktop settings dialog: a side bar of entries (by the login state when the
// dialog is first built) with the logout button, and the selected entry's page.
#include "app/core/cubit/state_holder.h"
#include "app/ui/kit/app_colors.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace app {

class AuthCubit;
class FrameButton;
namespace account {
class SettingPageCubit;
}

enum class SettingMenuItem { profile, orders, invites, coupons, feedback, account, help, terms };

// "SettingMenuItem.profile" and so on.
QString settingMenuItemText(SettingMenuItem item);

struct SettingMenuConfig {
    SettingMenuItem item;
    QString icon;
    QString label;

    static const QList<SettingMenuConfig> &signedInItems();
    static const QList<SettingMenuConfig> &alwaysItems();
};

struct SettingSidebarState {
    SettingMenuItem selectedItem = SettingMenuItem::help;
    SettingSidebarState copyWith(SettingMenuItem item) const { return {item}; }
    bool operator==(const SettingSidebarState &) const = default;
};

class SettingSidebarCubit : public Cubit<SettingSidebarState> {
    Q_OBJECT
public:
    explicit SettingSidebarCubit(bool isLoggedIn, QObject *parent = nullptr);
    // Nothing is published (nor logged) for the entry already selected.
    void selectMenuItem(SettingMenuItem item);
};

class SettingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 824;
    static constexpr int kHeight = 560;
    static constexpr int kSidebarWidth = 156;

    // The page shown for an entry; the content pages of their own areas replace it.
    using PageBuilder = std::function<QWidget *(SettingMenuItem)>;
    static void setPageBuilder(PageBuilder builder);
    // The address of the help page: the web host followed by "/docs".
    static QString helpUrl();

    explicit SettingPage(AuthCubit *auth, QWidget *parent = nullptr);
    ~SettingPage() override;

    SettingSidebarCubit *sidebar() const { return m_sidebar; }
    QList<FrameButton *> entryButtons() const { return m_entries; }
    FrameButton *logoutButton() const { return m_logout; }
    QWidget *closeButton() const { return m_close; }
    QWidget *content() const { return m_content; }
    // The dialog's one SettingPageCubit for its pages: made on first use, closed with it.
    account::SettingPageCubit *pageCubit();

    // The confirmation's "确定": logs out, then closes the dialog if it is still shown.
    QCoro::Task<> confirmLogout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildSidebar();
    void showContent();
    QCoro::Task<> askLogout();

    AuthCubit *m_auth;
    SettingSidebarCubit *m_sidebar;
    QWidget *m_side;
    QVBoxLayout *m_sideColumn;
    QList<FrameButton *> m_entries;
    FrameButton *m_logout = nullptr;
    QWidget *m_contentArea;
    QWidget *m_content = nullptr;
    QWidget *m_close;
    account::SettingPageCubit *m_pageCubit = nullptr;
};

// Completes when the dialog closes; a click outside closes it. Without a holder the
// app's AuthCubit is used.
QCoro::Task<> showSettingPageDialog(AuthCubit *auth = nullptr);

// The confirmation card (account::askConfirmation); true for the confirming button, drawn
// in `confirmFill` (red for what cannot be undone), else in the kit's primary look.
QCoro::Task<bool> showConfirmDialog(QString title, QString message, QString cancelText, QString confirmText,
                                    std::optional<QRgb> confirmFill = std::nullopt);

}  // namespace app
