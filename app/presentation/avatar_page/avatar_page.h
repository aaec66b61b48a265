#pragma once
// The desktop avatar page: a dialog with the side bar (the user's avatars, the member
// card, search and the menu) and the page of the selected entry for the selected avatar.
#include "app/presentation/avatar_page/avatar_sidebar_cubit.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace app {

class AuthCubit;
namespace account {
class ElidedLabel;
}
namespace ui {
class SideScrollRow;
}

// Holds nothing: the page's state lives in the side bar's holder.
class AvatarPageCubit : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

// "您的会员权益于" + the expiry date + "过期"; the date is empty without a detail.
QString memberExpiryText(const std::optional<AvatarDO> &detail);

class AvatarSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 222;

    explicit AvatarSidebar(AvatarSidebarCubit *cubit, AuthCubit *auth, QWidget *parent = nullptr);

    QList<QPushButton *> avatarButtons() const { return m_avatarButtons; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *memberCard() const { return m_member; }
    QPushButton *searchBar() const { return m_search; }
    QPushButton *entry(SidebarMenuItem item) const;
    ui::SideScrollRow *avatarRow() const { return m_avatarScroll; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void rebuildAvatarRow();
    void onAdd();
    QCoro::Task<> openMember();
    QCoro::Task<> openSearch();

    AvatarSidebarCubit *m_cubit;
    QPointer<AuthCubit> m_auth;
    bool m_loadStarted = false;
    ui::SideScrollRow *m_avatarScroll = nullptr;
    QHBoxLayout *m_avatarRow = nullptr;
    QList<QPushButton *> m_avatarButtons;
    QPushButton *m_add = nullptr;
    QPushButton *m_member = nullptr;
    QLabel *m_memberLabel = nullptr;
    account::ElidedLabel *m_memberExpiry = nullptr;
    QPushButton *m_search = nullptr;
    QList<QPair<SidebarMenuItem, QPushButton *>> m_entries;
    QLabel *m_counter = nullptr;
    QList<UserAvatarBriefResponse> m_shownAvatars;
    std::optional<QString> m_shownSelection;
};

class AvatarPage : public QWidget {
    Q_OBJECT
public:
    // The content of an entry for an avatar; tests may replace it.
    using ContentBuilder = std::function<QWidget *(SidebarMenuItem, const std::optional<QString> &avatarCode)>;
    static ContentBuilder &contentBuilder();
    static QWidget *defaultContent(SidebarMenuItem item, const std::optional<QString> &avatarCode);

    // `cubit` null: one from the service locator. The page owns and closes it.
    explicit AvatarPage(std::unique_ptr<AvatarSidebarCubit> cubit = nullptr, QWidget *parent = nullptr);
    ~AvatarPage() override;

    AvatarSidebarCubit *cubit() const { return m_cubit.get(); }
    AvatarSidebar *sidebar() const { return m_sidebar; }
    QWidget *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showContent();

    std::unique_ptr<AvatarSidebarCubit> m_cubit;
    AvatarPageCubit *m_pageCubit = nullptr;
    AvatarSidebar *m_sidebar = nullptr;
    QWidget *m_contentArea = nullptr;
    QPointer<QWidget> m_content;
    std::optional<QString> m_contentCode;
    std::optional<SidebarMenuItem> m_contentItem;
    QPushButton *m_close = nullptr;
};

// Opens the avatar page over the window; ends when it closes.
QCoro::Task<> showAvatarPageDialog();

}  // namespace app
