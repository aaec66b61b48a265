#pragma once
// The points page at "/setting/points-detail" ("积分明细"): signed out, only the sign-in
// note and no request; signed in, the balance and the transactions with a holder of
// its own, made when the user is signed in and closed when the page goes.
#include "app/presentation/money/points_detail_cubit.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;

namespace app {
class AuthCubit;
namespace ui {
class PullToRefreshWidget;
class StateHandlerWidget;
}  // namespace ui
}  // namespace app

namespace app::money {

class PaintedRowList;

// The signed-in content over one holder.
class PointsDetailContent : public QWidget {
    Q_OBJECT
public:
    // `auth`: the login state the retry button follows.
    PointsDetailContent(PointsDetailCubit *cubit, AuthCubit *auth, QWidget *parent = nullptr);

    PointsDetailCubit *cubit() const { return m_cubit; }
    QLabel *balanceLabel() const { return m_balance; }
    ui::StateHandlerWidget *stateView() const { return m_state; }
    PaintedRowList *list() const { return m_list; }
    ui::PullToRefreshWidget *refresher() const { return m_refresh; }
    bool showsEnd() const;

private:
    void render();

    QPointer<PointsDetailCubit> m_cubit;
    QLabel *m_balance;
    QWidget *m_rule;
    ui::StateHandlerWidget *m_state;
    PaintedRowList *m_list;
    ui::PullToRefreshWidget *m_refresh;
    QList<UserPointsTransactionResponse> m_rows;
    bool m_more = false;
};

class PointsDetailScreen : public QWidget {
    Q_OBJECT
public:
    using CubitMaker = std::function<PointsDetailCubit *()>;

    // `auth`: the login state followed, the app's one unless given; `makeCubit`: the
    // holder of the signed-in content, else one over the locator's repository.
    explicit PointsDetailScreen(AuthCubit *auth = nullptr, CubitMaker makeCubit = {}, QWidget *parent = nullptr);
    ~PointsDetailScreen() override;

    PointsDetailContent *content() const { return m_content; }
    bool showsSignedOut() const;

private:
    void follow();

    QPointer<AuthCubit> m_auth;
    CubitMaker m_make;
    QStackedWidget *m_stack;
    QWidget *m_signedOut;
    QWidget *m_holder;
    PointsDetailContent *m_content = nullptr;
    PointsDetailCubit *m_cubit = nullptr;
};

}  // namespace app::money
