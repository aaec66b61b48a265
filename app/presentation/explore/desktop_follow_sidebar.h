#pragma once
// The world page's right column, 110 wide: "我的关注" over the followed avatars (a tap
// opens the chat), "登录后查看关注" when signed out, "暂无关注" when there are none, and
// "关注更多" for a signed-in user.
#include "app/data/entity/platform_avatar_entity.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace app {

class AuthCubit;
class ExploreCubit;

namespace ui {
class ImageSource;
}

// The followed avatars, painted: only those in view are drawn.
class FollowListView : public QWidget {
    Q_OBJECT
public:
    static constexpr int picture = 64;
    static constexpr int rowHeight = 64 + 6 + 20;
    static constexpr int gap = 16;

    explicit FollowListView(QWidget *parent = nullptr);

    void setAvatars(QList<UserAvatarFavoriteVO> avatars);
    const QList<UserAvatarFavoriteVO> &avatars() const { return m_avatars; }
    // The row under a point, -1 for none.
    int rowAt(QPoint position) const;
    QRect rowRect(int row) const;
    int current() const { return m_current; }

    std::function<void(const UserAvatarFavoriteVO &)> onOpen;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void setCurrent(int row);

    QList<UserAvatarFavoriteVO> m_avatars;
    ui::ImageSource *m_images;
    int m_pressed = -1;
    int m_current = 0;
};

class DesktopFollowSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 110;
    static constexpr int headHeight = 72;

    DesktopFollowSidebar(ExploreCubit *explore, AuthCubit *auth, QWidget *parent = nullptr);

    std::function<void(const UserAvatarFavoriteVO &)> onOpenChat;
    std::function<void()> onLogin;
    std::function<void()> onFollowMore;

    // What the column shows now: "登录后查看关注", "暂无关注" or empty with the list.
    QString messageText() const;
    FollowListView *list() const { return m_list; }
    QAbstractButton *followMoreButton() const { return m_more; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QPointer<ExploreCubit> m_explore;
    QPointer<AuthCubit> m_auth;
    QLabel *m_message;
    QScrollArea *m_scroll;
    FollowListView *m_list;
    QAbstractButton *m_more;
};

}  // namespace app
