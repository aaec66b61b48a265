/*
 * Puts a search field, a row of domain chips and a paged card grid around one
 * ExploreAvatarSearchCubit. Input travels one way: typing, chips, pulls and follow buttons call
 * the cubit, whose changed signal runs refresh(), and refresh() sets the widgets from the state.
 * The grid keeps no avatars of its own; its callback looks them up in the state by index. The
 * screen owns the cubit and closes it on destruction, while the AuthCubit belongs to others and is
 * watched through a QPointer.
 */
#include "app/presentation/explore/explore_avatar_search_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/keyboard_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/explore/explore_avatar_card.h"
#include "app/presentation/explore/explore_avatar_cubit.h"
#include "app/presentation/explore/explore_avatar_search_cubit.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/filter_menu_widget.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/state_handler_widget.h"
#include "app/ui/kit/navigation.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// A registered cubit takes precedence; otherwise one is put together here, with both repositories
// sharing a single HttpClient.
std::unique_ptr<ExploreAvatarSearchCubit> appSearchCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<ExploreAvatarSearchCubit>())
        return locator.make<ExploreAvatarSearchCubit>();
    auto client = std::make_shared<HttpClient>();
    return std::make_unique<ExploreAvatarSearchCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(client),
                                                      std::make_shared<CodeTableRepositoryImpl>(client));
}

QList<ui::FilterMenuItem> domainItems(const QList<CodeTableRespVO> &domains)
{
    // The first chip carries a null QVariant, which the filter callback turns into "no domain".
    // Two domains therefore give three chips.
    QList<ui::FilterMenuItem> items{{QStringLiteral("全部"), QVariant()}};
    for (const CodeTableRespVO &d : domains)
        items << ui::FilterMenuItem{d.name.value_or(QString()), QVariant(d.value.value_or(QString()))};
    return items;
}

// The white bar under the window's top: back, then the search pill, a light line below.
class SearchNavBar : public QWidget {
public:
    // 44 for the content and 1 for the line that paintEvent draws in the last pixel row.
    explicit SearchNavBar(QWidget *parent) : QWidget(parent) { setFixedHeight(44 + 1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(ui::palette::navBorder));
    }
};

}  // namespace

ExploreAvatarSearchScreen::ExploreAvatarSearchScreen(std::unique_ptr<ExploreAvatarSearchCubit> cubit, AuthCubit *auth,
                                                     QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? std::move(cubit) : appSearchCubit()), m_auth(auth)
{
    setObjectName(QStringLiteral("exploreAvatarSearchScreen"));
    // With no AuthCubit given or registered, m_auth stays null and the follow button treats the
    // user as signed out.
    if (!m_auth && serviceLocator().isRegistered<AuthCubit>())
        m_auth = serviceLocator().get<AuthCubit>().get();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new SearchNavBar(this);
    auto *barRow = new QHBoxLayout(bar);
    // The bottom margin is one larger than the top to leave out the line's pixel, so 45 - 4 - 5 =
    // 36 remain for the row, centred in the upper 44.
    barRow->setContentsMargins(16, 4, 16, 5);
    barRow->setSpacing(8);
    auto *back = new ui::BackButton(ui::BackButtonType::defaultType, [this] { goBack(); }, bar);
    barRow->addWidget(back);
    m_search = new explore::SearchBox(explore::SearchBox::Look::pill, QStringLiteral("输入分身姓名搜索"), bar);
    barRow->addWidget(m_search, 1);
    column->addWidget(bar);

    m_filter = new ui::FilterMenuWidget({}, QVariant(), [this](const QVariant &value) {
        m_filter->setSelectedValue(value);
        // A null value must become nullopt and not an empty string, since selectDomain clears the
        // filter only for nullopt.
        m_cubit->selectDomain(value.isNull() ? std::nullopt : std::optional<QString>(value.toString()));
    });
    m_filter->hide();
    column->addWidget(m_filter);

    m_stack = new QStackedWidget(this);
    m_state = new ui::StateHandlerWidget;
    if (m_auth)
        m_state->setAuthCubit(m_auth);
    m_grid = new AvatarGridView(&ExploreAvatarSearchScreen::gridLayout, [this](ExploreAvatarCard *card, int index) {
        const QList<AvatarDO> &results = m_cubit->state().searchResults;
        // The list is read when a card is filled and may be shorter by then than the count the
        // grid was given.
        if (index >= results.size())
            return;
        // Copied, because the follow callback outlives this call and the state's list is replaced
        // on every change.
        const AvatarDO avatar = results[index];
        card->setData(exploreCardData(avatar, false));
        card->onChat = nullptr;
        // A handler that does nothing is set here, unlike in ExploreAvatarView, which resets
        // onTap.
        card->onTap = std::function<void()>([] {});
        card->onFollow = [this, avatar] {
            // Checked at the press and not when the card is filled, so a login in between takes
            // effect without refilling.
            if (m_auth && m_auth->state().status == AuthStatus::authenticated) {
                m_cubit->toggleFavorite(avatar);
                return;
            }
            if (onNeedsLogin)
                onNeedsLogin();
            else if (AppRouter *router = AppRouter::root())
                router->push(QStringLiteral("/login"));
        };
    });
    ui::PullToRefreshWidget::Options options;
    options.onRefresh = [this] { return m_cubit->refreshSearch(); };
    options.onLoading = [this] { return m_cubit->loadMore(); };
    m_refresh = new ui::PullToRefreshWidget(m_grid, options);
    m_stack->addWidget(m_state);
    m_stack->addWidget(m_refresh);
    column->addWidget(m_stack, 1);

    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    // The field's text reaches the state only here, and before the search that reads it from
    // there.
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        m_cubit->updateSearchQuery(m_search->field()->text());
        m_cubit->searchAvatars(true);
    });
    // start() restarts a running timer: edits at 0, 200 and 400 ms lead to one search at 900 ms.
    // textEdited reports only the user's edits, so the clear button's clear() does not start the
    // pause.
    connect(m_search->field(), &QLineEdit::textEdited, this, [this] { m_debounce.start(); });
    // The search key searches the stored query at once; a pending pause still runs.
    connect(m_search->field(), &QLineEdit::returnPressed, this, [this] { m_cubit->searchAvatars(true); });
    // Skips the pause: the empty query is stored and searched at once, then typing can go on in
    // the field.
    connect(m_search->clearButton(), &QAbstractButton::clicked, this, [this] {
        m_search->field()->clear();
        m_cubit->updateSearchQuery(QString());
        m_cubit->searchAvatars(true);
        m_search->field()->setFocus();
    });
    // Connected before the first requests below, so their state changes reach the widgets; the
    // direct refresh() call covers the initial state.
    connect(m_cubit.get(), &StateHolder::changed, this, &ExploreAvatarSearchScreen::refresh);

    refresh();
    // The keyboard starts in the field, whether the screen is opened as a page or a dialog,
    // or shown where it is made.
    ui::startFocusOn(m_search->field());
    m_search->field()->setFocus();
    // Neither call is awaited, so the chips and the results arrive in either order and a failed
    // domain list does not hold up the search. The first search has no name and no domain.
    m_cubit->loadDomainList();
    m_cubit->searchAvatars(true);
}

ExploreAvatarSearchScreen::~ExploreAvatarSearchScreen()
{
    // No search may start once teardown begins. Closing the cubit makes requests still under way
    // end without emitting, though a follow change that succeeds is still published.
    m_debounce.stop();
    if (m_cubit)
        m_cubit->close();
}

AvatarGridLayout ExploreAvatarSearchScreen::gridLayout(qreal width)
{
    AvatarGridLayout layout;
    // The limits belong to the wider layout: 519 gives 2 columns, 520 gives 3, 759 still 3 and 760
    // gives 4.
    if (width < 520) {
        layout.columns = 2;
        layout.ratio = 0.65;
    } else if (width < 760) {
        layout.columns = 3;
        layout.ratio = 0.62;
    } else {
        layout.columns = 4;
        layout.ratio = 0.6;
    }
    layout.left = layout.top = layout.right = 16;
    layout.bottom = 24;
    layout.spacing = 16;
    return layout;
}

bool ExploreAvatarSearchScreen::showsGrid() const { return m_stack->currentWidget() == m_refresh; }

void ExploreAvatarSearchScreen::refresh()
{
    const ExploreAvatarSearchState &s = m_cubit->state();
    // Follows the stored query, not the field, so after typing the clear button appears once the
    // pause has run out.
    m_search->setClearShown(!s.searchQuery.isEmpty());

    if (s.domainList.isEmpty()) {
        m_filter->hide();
    } else {
        // New chips only for a new list, so the row keeps where it was scrolled.
        if (s.domainList != m_shownDomains) {
            m_shownDomains = s.domainList;
            m_filter->setItems(domainItems(s.domainList));
        }
        m_filter->setSelectedValue(s.selectedDomain ? QVariant(*s.selectedDomain) : QVariant());
        m_filter->show();
    }

    m_refresh->setEnablePullUp(s.hasMore);
    // Results win over the status: the grid stays up during a refresh and after a failed one. The
    // state view is for an empty list only.
    if (!s.searchResults.isEmpty()) {
        m_stack->setCurrentWidget(m_refresh);
        m_grid->setCount(int(s.searchResults.size()), s.status == ExploreAvatarSearchLoadingStatus::loadingMore);
        return;
    }
    m_grid->setCount(0, false);
    ui::StateHandlerWidget::Config config;
    config.isLoading = s.status == ExploreAvatarSearchLoadingStatus::loading;
    config.errorMessage = s.error;
    // Also true after a failure without results, so errorMessage and isEmpty can be set together.
    config.isEmpty = s.isEmpty();
    config.emptyText = QStringLiteral("未找到相关分身");
    config.onRetry = [this] { m_cubit->refreshSearch(); };
    m_state->setConfig(std::move(config));
    m_stack->setCurrentWidget(m_state);
}

void ExploreAvatarSearchScreen::goBack()
{
    // As a dialog the screen closes itself; only if no dialog was popped does the router go back
    // one page.
    if (PageDialog::pop(this))
        return;
    if (AppRouter *router = AppRouter::root())
        router->pop();
}

// Qt hands a press up to the parent when the child under it ignores it, so presses on children can
// arrive here too; pressFellOn keeps the focus when the press was on the focused widget.
void ExploreAvatarSearchScreen::mousePressEvent(QMouseEvent *event)
{
    // A press on the screen's own space ends text entry.
    if (QWidget *focused = focusWidget(); focused && !KeyboardUtil::pressFellOn(focused, event))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

void ExploreAvatarSearchScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(ui::palette::pageBackgroundLight));
}

}  // namespace app
