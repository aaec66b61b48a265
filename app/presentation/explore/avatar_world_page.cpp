/*
 * Shows avatars by category: a header with search, a tab bar, one card grid per tab and a sidebar
 * of follows. The ExploreCubit supplies the categories and the featured list, and its changes
 * drive onExploreState, which builds the tabs; the other tabs each read an ExploreAvatarCubit of
 * their own, made when first opened. One index ties together m_shown, m_tabViews, m_categoryCubits
 * and the tab bar, so they must keep the same order. Typing, Enter, the search box's buttons and
 * tab changes all go through triggerSearch to the cubit of the current tab. Following and chatting
 * ask for a login first.
 */
#include "app/presentation/explore/avatar_world_page.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/public_group_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/explore/avatar_world_actions.h"
#include "app/presentation/explore/desktop_follow_sidebar.h"
#include "app/presentation/explore/explore_avatar_card.h"
#include "app/presentation/explore/explore_avatar_cubit.h"
#include "app/presentation/explore/explore_avatar_search_screen.h"
#include "app/presentation/explore/explore_cubit.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/presentation/frame/main_page.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/tab_order.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// showTab and runSearch both compare with this value: it picks the tab that reads the page's
// ExploreCubit instead of a category cubit.
QString featuredValue() { return QStringLiteral("featured"); }

QWidget *centredSpinner()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(new ui::CircularProgress(32, 3), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

QLabel *centredText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(ui::AppFonts::font(14));
    label->setStyleSheet(QStringLiteral("color: #999999;"));
    return label;
}

// The default when the holders give no factory. A registered ExploreCubit wins; otherwise one is
// built here, its four repositories sharing a single HttpClient.
std::unique_ptr<ExploreCubit> appExploreCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<ExploreCubit>())
        return locator.make<ExploreCubit>();
    auto client = std::make_shared<HttpClient>();
    return std::make_unique<ExploreCubit>(std::make_shared<CodeTableRepositoryImpl>(client),
                                          std::make_shared<PersonalityUserAvatarRepositoryImpl>(client),
                                          std::make_shared<PlatformAvatarRepositoryImpl>(client),
                                          std::make_shared<PublicGroupRepositoryImpl>(client));
}

// The default factory for category tabs; showTab calls it for an index that has no cubit yet.
std::unique_ptr<ExploreAvatarCubit> appCategoryCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<ExploreAvatarCubit>())
        return locator.make<ExploreAvatarCubit>();
    return std::make_unique<ExploreAvatarCubit>(std::make_shared<PlatformAvatarRepositoryImpl>());
}

// The header: title and subtitle at the left, the search box at the right, a line below.
class WorldHeader : public QWidget {
public:
    WorldHeader(explore::SearchBox *search, QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(AvatarWorldPage::headerHeight);
        auto *row = new QHBoxLayout(this);
        // The bottom margin of 1 keeps the content off the line that paintEvent draws in the last
        // pixel row.
        row->setContentsMargins(24, 0, 24, 1);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addStretch(1);
        auto *title = new QLabel(QStringLiteral("分身世界"));
        title->setFont(ui::AppFonts::font(20, 600));
        title->setStyleSheet(QStringLiteral("color: #13161F;"));
        auto *subtitle = new QLabel(QStringLiteral("按领域分类浏览分身，召唤他们为你服务"));
        subtitle->setFont(ui::AppFonts::font(12));
        subtitle->setStyleSheet(QStringLiteral("color: #999999;"));
        texts->addWidget(title);
        texts->addWidget(subtitle);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        row->addWidget(search, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(ui::palette::worldLine));
    }
};

}  // namespace

// ---- the two kinds of tab ----

class AvatarWorldPage::FeaturedTab : public QStackedWidget {
public:
    // Only reads the page's ExploreCubit and asks it for further pages; the first load is started
    // by the page's constructor.
    FeaturedTab(AvatarWorldPage *page) : m_page(page)
    {
        setObjectName(QStringLiteral("desktop_avatar_tab_featured"));
        m_spinner = centredSpinner();
        m_empty = centredText(QStringLiteral("暂无精选分身"));
        m_grid = new AvatarGridView(&AvatarWorldPage::gridLayout, [this](ExploreAvatarCard *card, int i) { bind(card, i); });
        // The page's focusNextPrevChild orders the cards together with the header, tabs and
        // sidebar, so the grid must not handle Tab by itself.
        m_grid->setOwnTabOrder(false);
        m_grid->setBackground(QColor::fromRgba(ui::palette::pageBackgroundLight));
        m_grid->onNearEnd = [this] {
            ExploreCubit *explore = m_page->exploreCubit();
            // The grid can call this repeatedly near the end, so a finished list is filtered out
            // here.
            if (explore->state().popularHasMore)
                explore->loadMorePopularAvatars();
        };
        addWidget(m_spinner);
        addWidget(m_empty);
        addWidget(m_grid);
        connect(page->exploreCubit(), &StateHolder::changed, this, [this] { refresh(); });
        refresh();
    }

    // Chooses between three views: with no avatars the spinner or the empty text, depending on the
    // status, else the grid. A reload that keeps the old avatars in the state therefore leaves the
    // grid on screen.
    void refresh()
    {
        const ExploreState &s = m_page->exploreCubit()->state();
        if (s.popularAvatars.isEmpty()) {
            setCurrentWidget(s.status == HomeLoadingStatus::loading ? m_spinner : m_empty);
            // Takes the cards out of use, so a later resize of the grid binds no index of the
            // emptied list.
            m_grid->setCount(0, false);
            return;
        }
        setCurrentWidget(m_grid);
        m_grid->setCount(int(s.popularAvatars.size()), s.isPopularLoadingMore);
    }

    AvatarGridView *grid() const { return m_grid; }

private:
    void bind(ExploreAvatarCard *card, int index)
    {
        const QList<UserAvatarDetailResponse> &list = m_page->exploreCubit()->state().popularAvatars;
        // The grid's count is only as fresh as the last refresh, while this reads the live list,
        // so the index is checked again.
        if (index >= list.size())
            return;
        const UserAvatarDetailResponse avatar = list[index];
        // The callback stays on the card after this returns, so it holds its own copy of the
        // avatar and a pointer that turns null if the cubit is deleted.
        const QPointer<ExploreCubit> explore = m_page->exploreCubit();
        m_page->bindCard(card, exploreCardData(avatar, true), [explore, avatar] {
            if (explore)
                explore->toggleFavorite(avatar);
        });
    }

    AvatarWorldPage *m_page;
    QWidget *m_spinner;
    QLabel *m_empty;
    AvatarGridView *m_grid;
};

// A tab for one category with its own cubit. The page owns that cubit, and it outlives this widget
// when the tabs are rebuilt.
class AvatarWorldPage::CategoryTab : public QStackedWidget {
public:
    CategoryTab(AvatarWorldPage *page, ExploreAvatarCubit *cubit, QString value, const QString &name)
        : m_page(page), m_cubit(cubit), m_value(std::move(value))
    {
        setObjectName(QStringLiteral("desktop_avatar_tab_") + m_value);
        m_spinner = centredSpinner();
        m_empty = centredText(QStringLiteral("暂无") + name + QStringLiteral("分身"));
        m_grid = new AvatarGridView(&AvatarWorldPage::gridLayout, [this](ExploreAvatarCard *card, int i) { bind(card, i); });
        m_grid->setOwnTabOrder(false);
        m_grid->setBackground(QColor::fromRgba(ui::palette::pageBackgroundLight));
        m_grid->onNearEnd = [this] {
            if (m_cubit && m_cubit->state().hasMore)
                m_cubit->loadMore();
        };
        addWidget(m_spinner);
        addWidget(m_empty);
        addWidget(m_grid);
        connect(cubit, &StateHolder::changed, this, [this] { refresh(); });
        refresh();
        // After the tab's first frame.
        QTimer::singleShot(0, this, [this] {
            if (m_cubit)
                m_cubit->loadContent(m_value);
        });
    }

    void refresh()
    {
        // The page's destructor deletes the category cubits before the child widgets go, so this
        // pointer can be null while the tab still exists.
        if (!m_cubit)
            return;
        const ExploreAvatarState &s = m_cubit->state();
        if (s.items.isEmpty()) {
            setCurrentWidget(s.isLoading ? m_spinner : m_empty);
            m_grid->setCount(0, false);
            return;
        }
        setCurrentWidget(m_grid);
        m_grid->setCount(int(s.items.size()), s.isLoadingMore);
    }

    AvatarGridView *grid() const { return m_grid; }

private:
    void bind(ExploreAvatarCard *card, int index)
    {
        if (!m_cubit || index >= m_cubit->state().items.size())
            return;
        // Copied, because the click can come after the cubit has replaced its list.
        const AvatarDO avatar = m_cubit->state().items[index];
        const QPointer<ExploreAvatarCubit> cubit = m_cubit;
        m_page->bindCard(card, exploreCardData(avatar, true), [cubit, avatar] {
            if (cubit)
                cubit->toggleFavorite(avatar);
        });
    }

    AvatarWorldPage *m_page;
    QPointer<ExploreAvatarCubit> m_cubit;
    QString m_value;
    QWidget *m_spinner;
    QLabel *m_empty;
    AvatarGridView *m_grid;
};

// ---- AvatarWorldPage ----

AvatarWorldPage::AvatarWorldPage(AvatarWorldHolders holders, QWidget *parent)
    : QScrollArea(parent), m_holders(std::move(holders))
{
    setObjectName(QStringLiteral("avatarWorldPage"));
    // Holders left unset get the app's own versions. These lines must come before
    // m_holders.explore() is called below.
    if (!m_holders.explore)
        m_holders.explore = appExploreCubit;
    if (!m_holders.category)
        m_holders.category = appCategoryCubit;
    // A plain pointer, not owned by the page. With no AuthCubit it stays null and signedIn()
    // answers false.
    if (!m_holders.auth && serviceLocator().isRegistered<AuthCubit>())
        m_holders.auth = serviceLocator().get<AuthCubit>().get();
    if (!m_holders.showLogin)
        m_holders.showLogin = [] { showLoginDialog(); };
    if (!m_holders.showSearch)
        m_holders.showSearch = [] { PlatformUtils::showPage(new ExploreAvatarSearchScreen); };
    m_auth = m_holders.auth;
    // Made before the sidebar and the tabs, which take a plain pointer to it.
    m_explore = m_holders.explore();

    // Never narrower than 710: a narrower pane scrolls sideways.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // its controls take focus, not the frame
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("avatarWorldContent"));
    content->setMinimumWidth(minimumPageWidth);
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(ui::palette::pageBackgroundLight));
    content->setPalette(pal);
    setWidget(content);

    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);

    m_search = new explore::SearchBox(explore::SearchBox::Look::world, QStringLiteral("搜索"));
    m_header = new WorldHeader(m_search, content);
    column->addWidget(m_header);
    m_tabs = new explore::WorldTabBar(content);
    m_tabs->hide();
    column->addWidget(m_tabs);
    // Keeps 8 px below the header while the tab bar is hidden; onExploreState shows one or the
    // other.
    m_tabGap = new QWidget(content);
    m_tabGap->setFixedHeight(8);
    column->addWidget(m_tabGap);
    m_body = new QStackedWidget(content);
    m_spinnerBody = centredSpinner();
    m_tabStack = new QStackedWidget;
    m_body->addWidget(m_spinnerBody);
    m_body->addWidget(m_tabStack);
    column->addWidget(m_body, 1);

    m_sidebar = new DesktopFollowSidebar(m_explore.get(), m_auth, content);
    row->addWidget(m_sidebar);
    m_sidebar->onOpenChat = [this](const UserAvatarFavoriteVO &a) {
        if (!signedIn()) {
            needsLogin();
            return;
        }
        // The sidebar's entries are favourites, so the conversation is marked as favourited
        // without a lookup.
        openDesktopAvatarChat(a.avatarCode.value_or(QString()), a.name.value_or(QString()), a.avatarUrl.value_or(QString()), true);
    };
    m_sidebar->onLogin = [this] { needsLogin(); };
    m_sidebar->onFollowMore = [this] { m_holders.showSearch(); };

    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(searchDelayMs);
    // The text is read when the timer fires, not when it starts, so the search uses what is in the
    // field by then.
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { runSearch(m_search->field()->text()); });
    // textEdited comes only from the user's editing, not from clear() or setText(), which is why
    // the clear button triggers its search itself.
    connect(m_search->field(), &QLineEdit::textEdited, this, [this] { triggerSearch(false); });
    connect(m_search->field(), &QLineEdit::returnPressed, this, [this] { triggerSearch(true); });
    connect(m_search->searchButton(), &QAbstractButton::clicked, this, [this] { triggerSearch(true); });
    connect(m_search->clearButton(), &QAbstractButton::clicked, this, [this] {
        m_search->field()->clear();
        m_search->field()->setFocus();
        triggerSearch(true);
    });
    connect(m_tabs, &explore::WorldTabBar::selected, this, [this](int index) {
        // Comes before the search: on a first visit showTab creates the category cubit, and
        // runSearch would otherwise find none for this index.
        showTab(index);
        // A completed change of tab searches it with the text in the field.
        triggerSearch(true);
    });

    connect(m_explore.get(), &StateHolder::changed, this, &AvatarWorldPage::onExploreState);
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, &AvatarWorldPage::onAuthState);
    // Recorded before loading, so onAuthState passes on only real changes from the state that
    // loadInitialData was given.
    m_wasSignedIn = signedIn();
    // Draws the state the cubit already has, since the connection above reports only later
    // changes.
    onExploreState();
    m_explore->loadInitialData(m_wasSignedIn);
}

AvatarWorldPage::~AvatarWorldPage()
{
    // Stopped first, so no delayed search can reach a cubit that is being closed.
    m_searchTimer.stop();
    // Each tab's holder leaves the bus and the follow sync, then closes.
    for (ExploreAvatarCubit *cubit : std::as_const(m_categoryCubits)) {
        cubit->close();
        // showTab released these from their unique_ptr, so the page has to delete them.
        delete cubit;
    }
    m_categoryCubits.clear();
    if (m_explore)
        m_explore->close();
}

// Drops two category values and keeps the rest in order. A category without a value reads as empty
// and stays. Tab indices count in this filtered list, not in the cubit's own.
QList<CodeTableRespVO> AvatarWorldPage::shownCategories(const QList<CodeTableRespVO> &categories)
{
    QList<CodeTableRespVO> shown;
    for (const CodeTableRespVO &c : categories) {
        const QString value = c.value.value_or(QString());
        if (value != QLatin1String("dating") && value != QLatin1String("featured_group"))
            shown << c;
    }
    return shown;
}

AvatarGridLayout AvatarWorldPage::gridLayout(qreal width)
{
    AvatarGridLayout layout;
    // 749 px gives 3 columns, 750 gives 4 and 1100 gives 5.
    layout.columns = width < 750 ? 3 : (width < 1100 ? 4 : 5);
    layout.ratio = 0.61;
    layout.left = layout.right = 24;
    layout.top = 20;
    layout.bottom = 24;
    layout.spacing = 16;
    if (layout.columns == 5) {
        // In five columns a card grows no wider than 240; the surplus goes to the side margins. At
        // 1400 px a card would be (1400 - 48 - 64) / 5 = 257.6, so each margin becomes 17.6 * 5 /
        // 2 + 24 = 68, and the cells are (1400 - 136 - 64) / 5 = 240 wide.
        const qreal card = (width - 48 - 4 * 16) / 5;
        if (card > 240)
            layout.left = layout.right = (card - 240) * 5 / 2 + 24;
    }
    return layout;
}

// Null for the featured tab and for a category not opened yet.
ExploreAvatarCubit *AvatarWorldPage::categoryCubit(int index) const { return m_categoryCubits.value(index); }

AvatarGridView *AvatarWorldPage::grid(int index) const
{
    QWidget *view = m_tabViews.value(index);
    // dynamic_cast, since the two tab classes have no Q_OBJECT for qobject_cast to tell them
    // apart. It also passes on the null of a tab not built yet.
    if (auto *featured = dynamic_cast<FeaturedTab *>(view))
        return featured->grid();
    if (auto *category = dynamic_cast<CategoryTab *>(view))
        return category->grid();
    return nullptr;
}

QWidget *AvatarWorldPage::tabBody(int index) const
{
    // Both kinds of tab are stacked widgets, so one cast serves to reach the spinner, the empty
    // text or the grid.
    auto *stack = qobject_cast<QStackedWidget *>(m_tabViews.value(index));
    return stack ? stack->currentWidget() : nullptr;
}

bool AvatarWorldPage::showsSpinnerBody() const { return m_body->currentWidget() == m_spinnerBody; }

bool AvatarWorldPage::focusNextPrevChild(bool next)
{
    // Builds the order anew at each Tab press: header, tab bar, the current tab, sidebar. Cards
    // come and go as the grid scrolls, so a stored list would go stale.
    QList<QWidget *> stops = ui::tabStopsByPosition(m_header) + ui::tabStopsByPosition(m_tabs);
    if (m_body->currentWidget() == m_tabStack && m_tabStack->currentWidget())
        stops += ui::tabStopsByPosition(m_tabStack->currentWidget());
    stops += ui::tabStopsByPosition(m_sidebar);
    QWidget *current = QApplication::focusWidget();
    const qsizetype at = stops.indexOf(current);
    // Focus that is not on one of the stops is left to Qt's own order.
    if (!current || at < 0)
        return QScrollArea::focusNextPrevChild(next);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const qsizetype to = at + (next ? 1 : -1);
    if (to >= 0 && to < stops.size()) {
        stops[to]->setFocus(reason);
        return true;
    }
    // Past either end: the next control of the window outside the page, else around.
    for (QWidget *w = next ? current->nextInFocusChain() : current->previousInFocusChain(); w && w != current;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w->window() == window() && !isAncestorOf(w) && w != this && (w->focusPolicy() & Qt::TabFocus)
            && w->isVisible() && w->isEnabled()) {
            w->setFocus(reason);
            return true;
        }
    }
    // No other control took the focus, so it wraps: forward to the first stop, back to the last.
    // The list holds at least the current control, so it is not empty here.
    stops[next ? 0 : stops.size() - 1]->setFocus(reason);
    return true;
}

bool AvatarWorldPage::signedIn() const { return m_auth && m_auth->state().status == AuthStatus::authenticated; }

void AvatarWorldPage::needsLogin() { m_holders.showLogin(); }

// Sets the data and replaces all three callbacks together, because the grid reuses cards: one left
// over would still act on the card's previous avatar. The login is checked at the click, not here,
// so a card bound while signed out works after a login without a new bind.
void AvatarWorldPage::bindCard(ExploreAvatarCard *card, const ExploreAvatarCardData &data, std::function<void()> follow)
{
    card->setData(data);
    card->onFollow = [this, follow = std::move(follow)] {
        if (signedIn())
            follow();
        else
            needsLogin();
    };
    card->onChat = [this, data] {
        if (!signedIn()) {
            needsLogin();
            return;
        }
        openDesktopAvatarChat(data.avatarCode.value_or(QString()), data.name.value_or(QString()),
                              data.imageUrl.value_or(QString()), data.followed);
    };
    const QString code = data.avatarCode.value_or(QString());
    // Opening the profile needs no login, unlike following and chatting.
    card->onTap = [code] { openAvatarCardDetail(code); };
}

void AvatarWorldPage::onAuthState()
{
    const bool now = signedIn();
    // The cubit also reports changes that leave the user signed in or out as before; those must
    // not restart the session handling.
    if (now == m_wasSignedIn)
        return;
    m_wasSignedIn = now;
    m_explore->onAuthSessionChanged(now);
}

// Runs on each change of the ExploreCubit, also when only the featured list grew. Until there are
// categories to show, the spinner stands in for the tabs.
void AvatarWorldPage::onExploreState()
{
    const QList<CodeTableRespVO> shown = shownCategories(m_explore->state().categories);
    if (shown.isEmpty()) {
        m_tabs->hide();
        m_tabGap->show();
        m_body->setCurrentWidget(m_spinnerBody);
        return;
    }
    // Rebuilding throws away the tab views and returns to the first tab, so it happens only when
    // the filtered categories differ.
    if (shown != m_shown)
        rebuildTabs(shown);
    m_tabs->show();
    m_tabGap->hide();
    m_body->setCurrentWidget(m_tabStack);
}

void AvatarWorldPage::rebuildTabs(const QList<CodeTableRespVO> &shown)
{
    m_shown = shown;
    // The old views leave the stack at once but live until the event loop runs again. The category
    // cubits are kept and taken up again by index in showTab.
    for (QWidget *view : std::as_const(m_tabViews)) {
        if (view) {
            m_tabStack->removeWidget(view);
            view->deleteLater();
        }
    }
    // Null slots, one for each category; showTab fills a slot when its tab is first opened.
    m_tabViews = QList<QWidget *>(shown.size(), nullptr);
    QStringList labels;
    for (const CodeTableRespVO &c : shown)
        labels << c.name.value_or(QString());
    m_tabs->setTabs(labels);
    showTab(0);
}

// Builds the tab on its first visit and afterwards only switches to it, so its cards and scroll
// position remain. An index out of range is ignored.
void AvatarWorldPage::showTab(int index)
{
    if (index < 0 || index >= m_shown.size())
        return;
    if (!m_tabViews[index]) {
        const CodeTableRespVO &category = m_shown[index];
        const QString value = category.value.value_or(QString());
        QWidget *view = nullptr;
        if (value == featuredValue()) {
            view = new FeaturedTab(this);
        } else {
            ExploreAvatarCubit *cubit = m_categoryCubits.value(index);
            if (!cubit) {
                // Ownership passes to m_categoryCubits, and the destructor deletes it.
                cubit = m_holders.category().release();
                m_categoryCubits.insert(index, cubit);
            }
            // Set for a reused cubit as well, because after a rebuild the same index may stand for
            // another category.
            cubit->setCategoryType(value);
            view = new CategoryTab(this, cubit, value, category.name.value_or(QString()));
        }
        m_tabViews[index] = view;
        m_tabStack->addWidget(view);
    }
    m_tabStack->setCurrentWidget(m_tabViews[index]);
}

void AvatarWorldPage::triggerSearch(bool immediate)
{
    if (m_shown.isEmpty() || m_tabs->currentIndex() < 0)
        return;
    // Each edit restarts the delay, and an immediate search cancels a pending one, so the same
    // text is not searched a second time when the timer would have fired.
    m_searchTimer.stop();
    if (immediate)
        runSearch(m_search->field()->text());
    else
        m_searchTimer.start();
}

// Searches only the tab that is current now. Featured goes to the page's ExploreCubit and other
// tabs to their own cubit; the tabs not in view keep their results until they are selected.
void AvatarWorldPage::runSearch(const QString &text)
{
    const int index = m_tabs->currentIndex();
    if (index < 0 || index >= m_shown.size())
        return;
    if (m_shown[index].value.value_or(QString()) == featuredValue()) {
        m_explore->searchPopularAvatars(text);
        return;
    }
    // Null when this tab has not been opened yet; the search is then skipped.
    if (ExploreAvatarCubit *cubit = m_categoryCubits.value(index))
        cubit->search(text);
}

}  // namespace app
