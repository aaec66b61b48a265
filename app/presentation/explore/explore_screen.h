#pragma once
// The phone discovery tab ("发现"): one tab per category of `ExploreCubit` (public
// groups, featured avatars, dating and the avatar categories) under a fading tab bar
// and the search icon.
#include "app/presentation/explore/explore_cubit.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class QStackedWidget;

namespace app {

class AuthCubit;
class AvatarGridView;
class ExploreAvatarCubit;
class ExploreGroupGrid;

namespace ui {
class CustomTabBar;
class PullToRefreshWidget;
class StateHandlerWidget;
class SwipePager;
class TabController;
}  // namespace ui

namespace explore {
class IconButton;
}

// Where the explore tabs go; the router's push unless set.
using ExploreNavigate = std::function<void(const QString &location)>;

// The outline of "关注更多": a dashed circle.
struct DashedCirclePainter {
    static void paint(QPainter &painter, const QRectF &box);
};

// The followed avatars then "关注更多", painted side by side, scrolling sideways.
class ExploreFavoriteRow : public QScrollArea {
    Q_OBJECT
public:
    explicit ExploreFavoriteRow(QWidget *parent = nullptr);
    void setFavorites(QList<UserAvatarFavoriteVO> favorites);
    // The items, "关注更多" last.
    int count() const;
    QString label(int index) const;
    void tap(int index);

    std::function<void(int index)> onTap;

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    class Strip;
    Strip *m_strip;
};

class ExploreFeaturedTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int favoriteRowHeight = 78;

    ExploreFeaturedTab(ExploreCubit *cubit, AuthCubit *auth, ExploreNavigate navigate, QWidget *parent = nullptr);

    // "/chat" for a popular avatar and for a followed one.
    static QString chatLocation(const UserAvatarDetailResponse &avatar);
    static QString favoriteChatLocation(const UserAvatarFavoriteVO &avatar);

    AvatarGridView *grid() const { return m_grid; }
    ExploreFavoriteRow *favoriteRow() const { return m_favorites; }
    bool showsFavorites() const;
    ui::StateHandlerWidget *stateView() const { return m_state; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void placeOverlay();
    bool signedIn() const;
    qreal headerHeight() const;

    QPointer<ExploreCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    ExploreNavigate m_navigate;
    AvatarGridView *m_grid;
    QWidget *m_header;
    ExploreFavoriteRow *m_favorites;
    ui::StateHandlerWidget *m_state;
    ui::PullToRefreshWidget *m_refresh;
};

class ExploreGroupTab : public QWidget {
    Q_OBJECT
public:
    ExploreGroupTab(ExploreCubit *cubit, AuthCubit *auth, ExploreNavigate navigate, QWidget *parent = nullptr);

    // The group's read-only conversation.
    static QString groupLocation(const PublicGroupEntity &group);

    ExploreGroupGrid *grid() const { return m_grid; }
    ui::StateHandlerWidget *stateView() const { return m_state; }
    bool showsGrid() const;
    void tap(int index);

private:
    void refresh();

    QPointer<ExploreCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    ExploreNavigate m_navigate;
    QStackedWidget *m_stack;
    QWidget *m_statePage;
    ui::StateHandlerWidget *m_state;
    ExploreGroupGrid *m_grid;
    ui::PullToRefreshWidget *m_refresh;
};

class ExploreScreenContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int topBarHeight = 48;

    ExploreScreenContent(ExploreCubit *cubit, AuthCubit *auth, QWidget *parent = nullptr);
    ~ExploreScreenContent() override;

    ui::TabController *controller() const { return m_controller; }
    ui::CustomTabBar *tabBar() const { return m_tabBar; }
    QAbstractButton *searchButton() const;
    ui::StateHandlerWidget *stateView() const { return m_state; }
    // The page of a tab, once it was shown.
    QWidget *page(int index) const;
    QWidget *currentPage() const;
    // Whether the search icon shows for the controller's animation position.
    static bool searchShownAt(const QList<CodeTableRespVO> &categories, qreal position);
    void setStatusBarHeight(int height);

    ExploreNavigate navigate;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class TabFade;
    void paintBackground(QPainter &painter, const QRectF &area) const;
    void placeFade();
    void refresh();
    void rebuildTabs();
    void updateSearch();
    void open(const QString &location);
    QWidget *makePage(const CodeTableRespVO &category);

    QPointer<ExploreCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    QWidget *m_topBar;
    QWidget *m_tabHolder;
    TabFade *m_fade;
    ui::CustomTabBar *m_tabBar = nullptr;
    ui::TabController *m_controller = nullptr;
    explore::IconButton *m_search;
    QStackedWidget *m_body;
    QWidget *m_loading;
    ui::StateHandlerWidget *m_state;
    ui::SwipePager *m_pages;
    QList<CodeTableRespVO> m_shownCategories;
    // The category holders, kept across rebuilds by "explore_avatar_" + value.
    QHash<QString, ExploreAvatarCubit *> m_avatarCubits;
    int m_statusBar = 0;
};

class ExploreScreen : public QWidget {
    Q_OBJECT
public:
    // `cubit`: the locator's unless given; `auth`: the app's unless given.
    explicit ExploreScreen(std::unique_ptr<ExploreCubit> cubit = nullptr, AuthCubit *auth = nullptr,
                           QWidget *parent = nullptr);
    ~ExploreScreen() override;

    ExploreCubit *cubit() const { return m_cubit.get(); }
    ExploreScreenContent *content() const { return m_content; }

private:
    std::unique_ptr<ExploreCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    ExploreScreenContent *m_content;
    bool m_signedIn = false;
};

}  // namespace app
