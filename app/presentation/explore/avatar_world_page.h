#pragma once
// The desktop "分身世界" page of the main window's right pane: the header with its search
// box, a tab per category (the featured avatars first, then the code table's domains
// without "dating"), a grid of avatar cards per tab, and the follow side bar. The page
// owns its ExploreCubit and one ExploreAvatarCubit per category tab, made when the tab
// is first shown and closed with the page.
#include "app/data/entity/code_table_entity.h"
#include "app/presentation/explore/avatar_grid.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <functional>
#include <memory>

class QStackedWidget;

namespace app {

class AuthCubit;
class DesktopFollowSidebar;
class ExploreAvatarCard;
struct ExploreAvatarCardData;
class ExploreAvatarCubit;
class ExploreCubit;

namespace explore {
class SearchBox;
class WorldTabBar;
}  // namespace explore

// Where the page takes its holders and how it shows other pages; the app's by default.
struct AvatarWorldHolders {
    std::function<std::unique_ptr<ExploreCubit>()> explore{};
    std::function<std::unique_ptr<ExploreAvatarCubit>()> category{};
    AuthCubit *auth = nullptr;
    std::function<void()> showLogin{};
    std::function<void()> showSearch{};  // the avatar search as a dialog
};

class AvatarWorldPage : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int minimumPageWidth = 710;
    static constexpr int headerHeight = 72;
    static constexpr int searchDelayMs = 450;

    explicit AvatarWorldPage(AvatarWorldHolders holders = {}, QWidget *parent = nullptr);
    ~AvatarWorldPage() override;

    // The categories that get a tab: without "dating" and "featured_group".
    static QList<CodeTableRespVO> shownCategories(const QList<CodeTableRespVO> &categories);
    // The grid of a tab `width` wide.
    static AvatarGridLayout gridLayout(qreal width);

    ExploreCubit *exploreCubit() const { return m_explore.get(); }
    // The holder of a category tab, once that tab was shown.
    ExploreAvatarCubit *categoryCubit(int index) const;
    explore::SearchBox *searchBox() const { return m_search; }
    explore::WorldTabBar *tabBar() const { return m_tabs; }
    DesktopFollowSidebar *sidebar() const { return m_sidebar; }
    // The grid of a tab once it was built, else null.
    AvatarGridView *grid(int index) const;
    // The tab's body: its spinner, its empty text or its grid.
    QWidget *tabBody(int index) const;
    // What the body below the header shows while there is no tab.
    bool showsSpinnerBody() const;
    bool searchPending() const { return m_searchTimer.isActive(); }

protected:
    // Tab goes over the header, the tabs, the shown tab's cards, then the side bar.
    bool focusNextPrevChild(bool next) override;

private:
    class FeaturedTab;
    class CategoryTab;

    void onExploreState();
    void onAuthState();
    void rebuildTabs(const QList<CodeTableRespVO> &shown);
    void showTab(int index);
    void triggerSearch(bool immediate);
    void runSearch(const QString &text);
    bool signedIn() const;
    void needsLogin();
    // The card of one avatar: follow and chat ask for a login first; a tap opens the profile.
    void bindCard(ExploreAvatarCard *card, const ExploreAvatarCardData &data, std::function<void()> follow);

    AvatarWorldHolders m_holders;
    std::unique_ptr<ExploreCubit> m_explore;
    QPointer<AuthCubit> m_auth;
    bool m_wasSignedIn = false;
    QList<CodeTableRespVO> m_shown;
    // By tab index; an entry stays while the page lives.
    QHash<int, ExploreAvatarCubit *> m_categoryCubits;
    QList<QWidget *> m_tabViews;
    QWidget *m_header = nullptr;
    explore::SearchBox *m_search = nullptr;
    explore::WorldTabBar *m_tabs = nullptr;
    QWidget *m_tabGap = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinnerBody = nullptr;
    QStackedWidget *m_tabStack = nullptr;
    DesktopFollowSidebar *m_sidebar = nullptr;
    QTimer m_searchTimer;
};

}  // namespace app
