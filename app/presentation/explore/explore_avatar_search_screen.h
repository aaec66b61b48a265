#pragma once
// "/explore/search" and the follow side bar's "关注更多" dialog: public avatars by name and
// domain, to follow or unfollow. Cards have no chat button and a tap does nothing.
#include "app/presentation/explore/avatar_grid.h"
#include "app/presentation/explore/explore_avatar_search_cubit.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedWidget;

namespace app {

class AuthCubit;

namespace ui {
class FilterMenuWidget;
class PullToRefreshWidget;
class StateHandlerWidget;
}  // namespace ui

namespace explore {
class SearchBox;
}

class ExploreAvatarSearchScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int debounceMs = 500;

    // `cubit`: the locator's unless given; `auth`: the app's unless given.
    explicit ExploreAvatarSearchScreen(std::unique_ptr<ExploreAvatarSearchCubit> cubit = nullptr,
                                       AuthCubit *auth = nullptr, QWidget *parent = nullptr);
    ~ExploreAvatarSearchScreen() override;

    // 2, 3 or 4 columns below 520, below 760 and beyond.
    static AvatarGridLayout gridLayout(qreal width);

    ExploreAvatarSearchCubit *cubit() const { return m_cubit.get(); }
    explore::SearchBox *searchBox() const { return m_search; }
    ui::FilterMenuWidget *filter() const { return m_filter; }
    AvatarGridView *grid() const { return m_grid; }
    ui::StateHandlerWidget *stateView() const { return m_state; }
    bool showsGrid() const;
    bool debouncePending() const { return m_debounce.isActive(); }

    // What follow does for a signed-out user; pushes "/login" unless set.
    std::function<void()> onNeedsLogin;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void goBack();

    std::unique_ptr<ExploreAvatarSearchCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    explore::SearchBox *m_search;
    ui::FilterMenuWidget *m_filter;
    QStackedWidget *m_stack;
    ui::StateHandlerWidget *m_state;
    AvatarGridView *m_grid;
    ui::PullToRefreshWidget *m_refresh;
    QTimer m_debounce;
    QList<CodeTableRespVO> m_shownDomains;
};

}  // namespace app
