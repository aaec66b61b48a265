#pragma once
// The phone's invitations page at "/invite" ("邀请详情"): one card per avatar with its
// invited users, built from the InviteCubit's state. No code, no copy, no navigation
// beyond back.
#include "app/presentation/invites/invite_records.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace app {
class InviteCubit;
namespace ui {
class ErrorView;
class PullToRefreshWidget;
}
}  // namespace app

namespace app::money {

// One avatar's card: picture, name, the two counts and the invited users.
QWidget *inviteCard(const InviteCodeInfo &info);

class InviteScreen : public QWidget {
    Q_OBJECT
public:
    enum class Shown { loading, list };

    // The holder belongs to the route's scope; the screen starts the first load.
    explicit InviteScreen(InviteCubit *cubit, QWidget *parent = nullptr);

    Shown shown() const;
    QWidget *errorBlock() const;
    QLabel *errorText() const;
    QPushButton *retryButton() const;
    QWidget *emptyView() const { return m_empty; }
    QWidget *refreshingIndicator() const { return m_refreshing; }
    QList<QWidget *> cards() const { return m_cards; }
    ui::PullToRefreshWidget *refresher() const { return m_refresh; }

private:
    void render();

    QPointer<InviteCubit> m_cubit;
    QStackedWidget *m_stack;
    ui::PullToRefreshWidget *m_refresh;
    QVBoxLayout *m_cardColumn;
    QList<QWidget *> m_cards;
    QWidget *m_refreshing;
    ui::ErrorView *m_error;
    QWidget *m_empty;
    bool m_rendered = false;
    std::optional<QList<InviteCodeInfo>> m_shownCodes;
};

}  // namespace app::money
