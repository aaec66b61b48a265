#pragma once
// The phone explore screen's view of one category tab: a two-column grid of avatar
// cards with pull-to-refresh and pull-up paging, or the state view 100 px down. Its
// scroll position is kept per category ("avatar_list_" + category) for the run.
#include "app/data/entity/platform_avatar_entity.h"
#include "app/presentation/explore/avatar_grid.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace app {

class AuthCubit;
class ExploreAvatarCubit;

namespace ui {
class PullToRefreshWidget;
class StateHandlerWidget;
}  // namespace ui

class ExploreAvatarView : public QWidget {
    Q_OBJECT
public:
    // The holder stays the caller's; `auth`: the app's unless given.
    ExploreAvatarView(ExploreAvatarCubit *cubit, QString categoryValue, QString categoryName,
                      AuthCubit *auth = nullptr, QWidget *parent = nullptr);
    ~ExploreAvatarView() override;

    static AvatarGridLayout gridLayout(qreal width);
    // "/chat" with the avatar's code, name, picture, greeting and follow flag.
    static QString chatLocation(const AvatarDO &avatar);
    static QString storageKey(const QString &categoryValue) { return QStringLiteral("avatar_list_") + categoryValue; }

    AvatarGridView *grid() const { return m_grid; }
    ui::StateHandlerWidget *stateView() const { return m_state; }
    bool showsGrid() const;

    // Where signed-out follow and chat go, and where chat goes; the router's push unless set.
    std::function<void(const QString &location)> navigate;

private:
    void refresh();
    void open(const QString &location);
    bool signedIn() const;

    QPointer<ExploreAvatarCubit> m_cubit;
    QPointer<AuthCubit> m_auth;
    QString m_value;
    QString m_name;
    QStackedWidget *m_stack;
    ui::StateHandlerWidget *m_state;
    AvatarGridView *m_grid;
    ui::PullToRefreshWidget *m_refresh;
    bool m_restored = false;
};

}  // namespace app
