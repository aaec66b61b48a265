#pragma once
// The phone layout's messages tab: the conversation list with its search entry, the plus
// menu (create a group, scan an invite), slide actions and the signed-out view.
#include "app/presentation/message/message_cubit.h"
#include "app/data/entity/user_avatar_entity.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QStackedLayout;
class QVBoxLayout;

namespace app {

class AuthCubit;
class ConversationCubit;

namespace ui {
class BaseListView;
class ConversationListModel;
class ConversationListView;
class UnauthenticatedView;
class NavigationItem;
}  // namespace ui

// The location a tap on a row opens; an error text instead for a group without its id.
struct MessageTarget {
    QString location;
    QString error;
};
MessageTarget messageTargetFor(const UserAvatarConversationResponse &row);

// A menu card under a button of a bar, over its parent dimmed with black at 10 %; a press
// beside the card dismisses it and goes on to what it hit (one on `opener` only dismisses
// it), as Esc dismisses it. While shown it holds the keyboard.
class MenuCardLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 132;

    MenuCardLayer(std::function<void()> onDismiss, QWidget *parent);
    ~MenuCardLayer() override;
    void addEntry(const QString &icon, const QString &label, std::function<void()> onTap);
    QWidget *entry(int index) const;
    void setOpener(QWidget *opener);
    // The card's top in the parent (its arrow above it) and the x its arrow points at.
    void place(int top, int anchorX);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onDismiss;
    QPointer<QWidget> m_veil;  // the dim beneath, which presses pass through
    QWidget *m_card;
    QVBoxLayout *m_column;
    QList<QWidget *> m_entries;
    int m_anchorX = 0;
};

class MessageView : public QWidget {
    Q_OBJECT
public:
    // The holders stay the caller's; `auth` none: signed out.
    MessageView(ConversationCubit *conversations, MessageCubit *menu, AuthCubit *auth, QWidget *parent = nullptr);

    bool showsLoggedOut() const;
    ui::BaseListView *list() const { return m_list; }
    ui::ConversationListView *listView() const { return m_view; }
    ui::ConversationListModel *model() const { return m_model; }
    ui::UnauthenticatedView *loggedOutView() const { return m_loggedOut; }
    QWidget *plusButton() const { return m_plus; }
    QWidget *searchEntry() const { return m_search; }
    // The dim layer with its card; hidden while the menu is off.
    QWidget *menuLayer() const;
    QWidget *menuEntry(int index) const;

    // The menu's actions, as their entries run them.
    QCoro::Task<> createGroup();
    QCoro::Task<> scan();
    // A row's tap, pin and delete (after its confirmation).
    void open(int row);
    QCoro::Task<> confirmDelete(int row);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool signedIn() const;
    void onAuthChanged();
    void render();
    void pin(int row);

    QPointer<ConversationCubit> m_conversations;
    QPointer<MessageCubit> m_menu;
    QPointer<AuthCubit> m_auth;
    bool m_wasSignedIn = false;
    bool m_started = false;
    QStackedLayout *m_stack = nullptr;
    ui::UnauthenticatedView *m_loggedOut = nullptr;
    ui::ConversationListModel *m_model = nullptr;
    ui::ConversationListView *m_view = nullptr;
    ui::BaseListView *m_list = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_plus = nullptr;
    QWidget *m_search = nullptr;
    MenuCardLayer *m_layer = nullptr;
};

// The tab's page: both holders from the locator, closed when the page goes.
class MessageScreen : public QWidget {
    Q_OBJECT
public:
    explicit MessageScreen(QWidget *parent = nullptr);
    // Holders handed in (tests, gallery); the screen closes them when it goes.
    MessageScreen(ConversationCubit *conversations, MessageCubit *menu, AuthCubit *auth, QWidget *parent = nullptr);
    ~MessageScreen() override;

    MessageView *view() const { return m_view; }

private:
    QPointer<ConversationCubit> m_conversations;
    QPointer<MessageCubit> m_menu;
    MessageView *m_view = nullptr;
};

}  // namespace app
