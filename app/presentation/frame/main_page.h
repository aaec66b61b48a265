#pragma once
// The desktop frame: a 320 px side bar (header, search with the create-group button,
// the conversation list, "分身世界" and the user footer) beside a right pane that
// shows the selected conversation, the avatar world or a placeholder. Everything else
// opens as a dialog over it.
#include "app/presentation/conversation/conversation_cubit.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/main_page_cubit.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace app {

class AuthCubit;
class ConversationHoverActions;
class ElidedLabel;

namespace ui {
class CustomAvatarImage;
class DesktopConversationBar;
class DesktopSearchBar;
}  // namespace ui

// The side bar's footer: picture, display name (or "未登录") and the "more" icon.
class MainPageUserWidget : public QWidget {
    Q_OBJECT
public:
    MainPageUserWidget(AuthCubit *auth, std::function<void()> onAvatarTap, std::function<void()> onNameTap,
                       std::function<void()> onMoreTap, QWidget *parent = nullptr);

    QString displayedName() const;
    QWidget *avatarButton() const { return m_avatarButton; }
    QWidget *nameButton() const { return m_nameButton; }
    QWidget *moreButton() const { return m_more; }

private:
    void refresh();

    QPointer<AuthCubit> m_auth;
    ui::CustomAvatarImage *m_avatar;
    QWidget *m_avatarButton;
    ElidedLabel *m_name;
    QWidget *m_nameButton;
    QWidget *m_more;
};

class MainPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBarWidth = 320;

    // Takes both holders; closes them when it goes.
    MainPage(ConversationCubit *conversations, MainPageCubit *mainPageCubit, AuthCubit *auth,
             QWidget *parent = nullptr);
    ~MainPage() override;

    ConversationCubit *conversationCubit() const { return m_conversations; }
    MainPageCubit *mainPageCubit() const { return m_main; }
    ui::DesktopConversationBar *conversationBar() const { return m_bar; }
    ui::DesktopSearchBar *searchBar() const { return m_search; }
    MainPageUserWidget *userWidget() const { return m_user; }
    ConversationHoverActions *hoverActions() const { return m_hoverActions; }
    QWidget *worldButton() const { return m_world; }
    // The widget the right pane shows now, and its identity ("chat_12", "world", "empty").
    QWidget *paneWidget() const { return m_pane; }
    QString paneKey() const { return m_paneKey; }

    // The chat page's identity: "chat_" and the first present of conversation id, last
    // session id, avatar code, else "new".
    static QString chatKey(const UserAvatarConversationResponse &conversation);

    QCoro::Task<> createGroup();
    QCoro::Task<> onAvatarTap();
    void onNameTap();
    void onMoreTap();
    void onAddTap();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void onAuthChanged();
    void onConversationsChanged();
    void onMainChanged();
    void refreshBar();
    void refreshPane();
    std::optional<UserAvatarConversationResponse> shownConversation() const;
    std::optional<UserAvatarConversationResponse> recordFor(std::optional<qint64> id, const QString &name) const;
    bool signedIn() const;

    ConversationCubit *m_conversations;
    MainPageCubit *m_main;
    QPointer<AuthCubit> m_auth;

    ui::DesktopSearchBar *m_search;
    ui::DesktopConversationBar *m_bar;
    FrameButton *m_world;
    MainPageUserWidget *m_user;
    ConversationHoverActions *m_hoverActions;
    QVBoxLayout *m_paneLayout;
    QWidget *m_pane = nullptr;
    QString m_paneKey;

    bool m_started = false;
    bool m_wasSignedIn = false;
    std::optional<qint64> m_lastSelectedId;
    ConversationPtr m_lastTemp;
    int m_lastSessionOpenings = 0;
    std::shared_ptr<const PcVersionResponse> m_lastVersion;
    QList<UserAvatarConversationResponse> m_shown;
};

class RouteScope;

// The page of "/mainPage", its holders in the route's scope.
QWidget *buildMainPage(RouteScope &scope);

// Opens the login screen in a dialog at the default size.
QCoro::Task<> showLoginDialog();

}  // namespace app
