#pragma once
// The phone layout's first tab: the current avatar's sessions over its tall picture, the
// avatar row, a navigation bar that fades in while the list scrolls, the chat bar, the
// share sheet and the drawer; an empty, a loading and an error view while there are no
// avatars to show. Kept alive across tab switches.
#include "app/data/entity/ai_chat_entity.h"
#include "app/presentation/avatar_home/avatar_base_cubit.h"
#include "app/presentation/avatar_home/avatar_home_drawer.h"
#include "app/presentation/avatar_page/avatar_sidebar_cubit.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QStackedLayout;

namespace app {

class AuthCubit;
class AvatarBaseCubit;
class AvatarDrawerOverlay;
class AvatarMenuWidget;
class AvatarSidebarCubit;
class PaintedTap;

namespace ui {
class CustomNetImage;
class NavigationItem;
class PullToRefreshWidget;
}  // namespace ui

// The session list: the avatar row first, then one painted entry per session; only the
// entries in view are painted, their heights kept per width.
class AvatarSessionList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kBottomPadding = 74;

    AvatarSessionList(AvatarBaseCubit *cubit, QWidget *parent = nullptr);

    void setTopPadding(int top);
    int topPadding() const { return m_top; }
    void setSessions(QList<AiChatSession> sessions);
    const QList<AiChatSession> &sessions() const { return m_sessions; }
    AvatarMenuWidget *menu() const { return m_menu; }
    // The entry's card in viewport coordinates.
    QRect cardRect(int index) const;
    int entryAt(const QPoint &viewportPoint) const;
    int currentEntry() const { return m_current; }

    // The reply shown under an entry: every run of white space removed.
    static QString replyText(const AiChatSession &session);

Q_SIGNALS:
    void sessionActivated(int index);
    void scrolled(int offset);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    struct Layout {
        int top = 0;
        int height = 0;
        int cardHeight = 0;
        QString title;
        QStringList contentLines;
    };
    void relayout();
    void placeMenu();
    int listTop() const;
    void ensureVisible(int index);

    QPointer<AvatarBaseCubit> m_cubit;
    AvatarMenuWidget *m_menu;
    QList<AiChatSession> m_sessions;
    QVector<Layout> m_layouts;
    int m_layoutWidth = -1;
    int m_contentHeight = 0;
    int m_top = 0;
    int m_current = -1;
};

// The sheet "分享到" for one avatar.
class AvatarShareSheet : public QWidget {
    Q_OBJECT
public:
    explicit AvatarShareSheet(UserAvatarBriefResponse avatar, QWidget *parent = nullptr);
    QList<QWidget *> options() const { return m_options; }

    static QCoro::Task<> show(UserAvatarBriefResponse avatar);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void choose(int option);

    UserAvatarBriefResponse m_avatar;
    QList<QWidget *> m_options;
};

class AvatarBaseScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { loading, empty, error, home };

    struct Options {
        std::unique_ptr<AvatarBaseCubit> cubit{};                      // empty: from the locator
        std::function<std::unique_ptr<AvatarSidebarCubit>()> sidebar{};  // empty: over the locator's repositories
        AuthCubit *auth = nullptr;                                      // null: the locator's
        bool refreshOnStart = true;
        bool privacyCheck = true;
    };

    explicit AvatarBaseScreen(Options options, QWidget *parent = nullptr);
    AvatarBaseScreen() : AvatarBaseScreen(Options{}) {}
    ~AvatarBaseScreen() override;

    AvatarBaseCubit *cubit() const { return m_cubit.get(); }
    AvatarSidebarCubit *sidebarCubit() const { return m_sidebar.get(); }
    View view() const { return m_view; }
    AvatarSessionList *sessionList() const { return m_list; }
    QWidget *navigationBar() const { return m_nav; }
    qreal navigationOpacity() const { return m_navOpacity; }
    QWidget *sideButton() const;
    QWidget *shareButton() const;
    QWidget *chatBar() const;
    QWidget *scanButton() const;
    QWidget *createButton() const { return m_create; }
    QWidget *retryButton() const { return m_retry; }
    QString errorText() const;
    bool hasDrawer() const;
    AvatarDrawerOverlay *drawer() const { return m_drawer; }
    // The header height H and the list's top padding T for a screen size.
    static int headerHeight(QSize screen);
    static int listTopPadding(QSize screen);

    // A drag from the left edge, seen in presses on the page beneath it, opens the drawer.
    void followEdgeDrag(QEvent::Type type, QPoint global);
    void openDrawer();
    void openChat();
    void openSession(int index);
    QCoro::Task<> scan();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void followAuth();
    void placeLayers();
    void updateNavigation(int offset);
    AvatarSidebarCubit *ensureSidebar();
    QCoro::Task<> afterFirstFrame();
    bool signedIn() const;

    std::unique_ptr<AvatarBaseCubit> m_cubit;
    std::function<std::unique_ptr<AvatarSidebarCubit>()> m_makeSidebar;
    std::unique_ptr<AvatarSidebarCubit> m_sidebar;
    QPointer<AuthCubit> m_auth;
    bool m_wasSignedIn = false;
    bool m_reloadWhenShown = false;  // the connection came back while the home was hidden
    bool m_privacyCheck = true;
    bool m_firstFrameDone = false;
    View m_view = View::empty;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_error = nullptr;
    QWidget *m_home = nullptr;
    QWidget *m_create = nullptr;
    QWidget *m_scan = nullptr;
    QWidget *m_retry = nullptr;
    QWidget *m_errorLabel = nullptr;
    ui::CustomNetImage *m_header = nullptr;
    QWidget *m_headerDefault = nullptr;
    AvatarSessionList *m_list = nullptr;
    ui::PullToRefreshWidget *m_pull = nullptr;
    QWidget *m_nav = nullptr;
    ui::NavigationItem *m_side = nullptr;
    ui::NavigationItem *m_share = nullptr;
    PaintedTap *m_chat = nullptr;
    QWidget *m_edge = nullptr;
    QPointer<AvatarDrawerOverlay> m_drawer;
    qreal m_navOpacity = 0;
    int m_edgePressX = -1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace app
