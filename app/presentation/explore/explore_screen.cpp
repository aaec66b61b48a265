/*
 * Builds the explore page from a cubit's state: a tab bar and search button above a pager, whose
 * page for a category is the featured grid, the group grid, the dating screen or an avatar view.
 * ExploreScreen owns the main cubit, starts its first load and passes on sign-in changes. The
 * content and its featured and group tabs hold bare pointers to that cubit and bring themselves up
 * to date in `refresh` whenever it emits `changed`. User actions run the other way, as cubit calls
 * or as location strings through `pushLocation`. Teardown therefore has a fixed order: widgets
 * first, then the cubits they point to.
 */
#include "app/presentation/explore/explore_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/keyboard_util.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/dating/dating_screen.h"
#include "app/presentation/explore/avatar_grid.h"
#include "app/presentation/explore/explore_avatar_card.h"
#include "app/presentation/explore/explore_avatar_cubit.h"
#include "app/presentation/explore/explore_avatar_view.h"
#include "app/presentation/explore/explore_group_card.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/custom_tab_bar.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/state_handler_widget.h"
#include "app/ui/kit/swipe_pager.h"
#include "app/ui/kit/rebuilt_focus.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace app {

namespace {

// Compared with a category's `value` in makePage. A value other than these three gets the general
// avatar view.
const QString kGroupTab = QStringLiteral("featured_group");
const QString kFeaturedTab = QStringLiteral("featured");
const QString kDatingTab = QStringLiteral("dating");

// The strip's geometry: circles of 56 with 15 between them and 16 free at both ends. itemRect and
// the width in setFavorites must use the same numbers, or clicks and scrolling drift from what is
// painted.
constexpr int kFavoriteSize = 56;
constexpr int kFavoriteGap = 15;
constexpr int kFavoriteEnds = 16;
// Used twice, in the header's own layout and in headerHeight(), which reserves the room for it in
// the grid; both must agree.
constexpr int kHeaderTop = 16;
constexpr int kHeaderTitle = 24;
constexpr int kHeaderTitleGap = 12;

// A null cubit counts as signed out, and so does a status other than `authenticated`.
bool appSignedIn(const AuthCubit *auth) { return auth && auth->state().status == AuthStatus::authenticated; }

// The given cubit wins, then the registered one, else null. The result is a bare pointer the
// caller does not own, so callers must cope with null.
AuthCubit *appAuthOr(AuthCubit *given)
{
    if (given)
        return given;
    if (serviceLocator().isRegistered<AuthCubit>())
        return serviceLocator().get<AuthCubit>().get();
    return nullptr;
}

// The callback takes the location when there is one; otherwise the root router does. With neither,
// the call does nothing.
void pushLocation(const ExploreNavigate &navigate, const QString &location)
{
    if (navigate) {
        navigate(location);
        return;
    }
    if (AppRouter *router = AppRouter::root())
        router->push(location);
}

// A task that finishes at once, for the refresh callbacks, which must return a task even without a
// cubit.
QCoro::Task<> exploreNothing() { co_return; }

}  // namespace

// Draws a dashed outline that stays inside `box` and leaves the painter's state as it was.
void DashedCirclePainter::paint(QPainter &p, const QRectF &box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // With a pen 1.2 wide, the pattern 4 / 1.2 and 3 / 1.2 comes out as 4 units drawn and 3 left
    // open.
    QPen pen(QColor::fromRgba(0x7F13161F), 1.2);
    // Dash lengths are in pen widths.
    pen.setDashPattern({4 / 1.2, 3 / 1.2});
    // QPen's default square cap would lengthen a dash by 0.6 at both ends, turning 4 on and 3 off
    // into 5.2 on and 1.8 off.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The stroke is centred on the path, so an inset of half its width, 0.6, keeps the outer edge
    // from being cut off at the box.
    p.drawEllipse(box.adjusted(0.6, 0.6, -0.6, -0.6));
    p.restore();
}

// The row's content as one widget that paints its items and finds them by geometry. Indexes run
// from 0 to favorites.size() inclusive; the last one is the "more" item, so an empty list still
// has one item at index 0.
class ExploreFavoriteRow::Strip : public QWidget {
public:
    // The callback lets the image source ask for a repaint, since paintEvent draws a default
    // picture while an image is null.
    explicit Strip(ExploreFavoriteRow *row)
        : QWidget(row), m_row(row), m_images(new ui::ImageSource([this] { update(); }, this))
    {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("我的关注"));
    }
    // Change it through setFavorites, which also sets the strip's width to match the number of
    // items.
    QList<UserAvatarFavoriteVO> favorites;

protected:
    // Left edges are 71 apart: 16, 87, 158 and so on. The box takes the full height, so the name
    // below the circle can be clicked too.
    QRectF itemRect(int index) const
    {
        return {qreal(kFavoriteEnds + index * (kFavoriteSize + kFavoriteGap)), 0, qreal(kFavoriteSize),
                qreal(height())};
    }
    // Returns -1 for the gaps between items and the free ends. The loop runs one past the
    // favorites to include the "more" item.
    int itemAt(QPointF at) const
    {
        for (int i = 0; i <= favorites.size(); ++i)
            if (itemRect(i).contains(at))
                return i;
        return -1;
    }
    // Goes through the same indexes as itemAt: favorites first, then the dashed "more" circle.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont nameFont = ui::AppFonts::font(10);
        const QFontMetricsF metrics(nameFont);
        const qreal dpr = devicePixelRatioF();
        for (int i = 0; i <= favorites.size(); ++i) {
            const QRectF item = itemRect(i);
            const QRectF circle(item.left(), 0, kFavoriteSize, kFavoriteSize);
            QString name;
            if (i < favorites.size()) {
                const QString url = favorites[i].avatarUrl.value_or(QString());
                // The picture is asked for in device pixels: 56 at a ratio of 1.5 makes 84.
                // Without an address the source is not asked.
                const QImage image = url.isEmpty() ? QImage()
                                                   : m_images->image(url, (circle.size() * dpr).toSize());
                QPainterPath clip;
                clip.addEllipse(circle);
                // The clip cuts the picture to the circle; restoring right after the picture keeps
                // it from cutting the name and the focus ring as well.
                p.save();
                p.setClipPath(clip);
                // The flag after the type is true when there is no address or loading failed, and
                // false while the picture is merely not there yet.
                if (image.isNull())
                    ui::CustomNetImage::paintDefault(p, circle, ui::CustomNetImageType::avatar,
                                                     url.isEmpty() || m_images->failed(url), std::nullopt,
                                                     std::nullopt, kFavoriteSize / 2.0);
                else
                    p.drawImage(circle, image);
                p.restore();
                name = favorites[i].name.value_or(QString());
            } else {
                DashedCirclePainter::paint(p, circle);
                // Centres the 24 wide icon in the circle of 56, leaving 16 at both sides.
                ui::KitIcons::paint(p, QRectF(circle.center() - QPointF(12, 12), QSizeF(24, 24)),
                                    QStringLiteral("assets/images/explore/icon_follow_more.png"));
                name = QStringLiteral("关注更多");
            }
            p.setFont(nameFont);
            p.setPen(QColor::fromRgba(ui::palette::ink));
            // The name sits 4 below the circle and may be as wide as the circle; a longer one is
            // cut with an ellipsis.
            p.drawText(QRectF(item.left(), kFavoriteSize + 4, kFavoriteSize, metrics.height()), Qt::AlignCenter,
                       metrics.elidedText(name, Qt::ElideRight, kFavoriteSize));
            // The ring lies 2 outside the circle, so its radius is 28 + 2 = 30.
            if (i == m_current && hasFocus() && ui::showsFocusRing(this))
                ui::paintFocusRing(p, circle.adjusted(-2, -2, 2, 2), kFavoriteSize / 2.0 + 2);
        }
    }
    void mousePressEvent(QMouseEvent *event) override { m_pressed = itemAt(event->position()); }
    // A tap needs press and release on the same item; sliding off cancels it. The pressed index is
    // cleared before `tap` runs, so the callback finds no press pending.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const int index = m_pressed;
        m_pressed = -1;
        if (index >= 0 && index == itemAt(event->position()))
            m_row->tap(index);
    }
    // Left and Right move the current item and stop at the ends; Enter and Space tap it. Other
    // keys go to the base class.
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            // The upper bound is favorites.size(), not one less, so that the "more" item can be
            // reached.
            m_current = std::clamp(m_current + (key == Qt::Key_Right ? 1 : -1), 0, int(favorites.size()));
            // Asks for 56 on both sides of the item's centre: 28 to its edge, 15 of gap and 13 of
            // the neighbour, a hint that the row goes on.
            m_row->ensureVisible(int(itemRect(m_current).center().x()), 0, kFavoriteSize, 0);
            update();
            return;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            m_row->tap(std::max(0, m_current));
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // The first focus selects item 0; later ones keep the item chosen before. The repaint shows or
    // hides the ring.
    void focusInEvent(QFocusEvent *) override
    {
        if (m_current < 0)
            m_current = 0;
        update();
    }
    void focusOutEvent(QFocusEvent *) override { update(); }

private:
    // The scroll area around the strip; it receives the taps and scrolls the current item into
    // view.
    ExploreFavoriteRow *m_row;
    ui::ImageSource *m_images;
    // The item under the last press, -1 when no press is pending.
    int m_pressed = -1;
    // The keyboard's item, -1 until the strip first gets focus.
    int m_current = -1;
};

// The scroll bars are hidden, but the row still scrolls by a sideways wheel and by the arrow keys
// in the strip.
ExploreFavoriteRow::ExploreFavoriteRow(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps the width set in setFavorites, which may exceed the viewport; that
    // difference is what scrolls.
    setWidgetResizable(false);
    setStyleSheet(QStringLiteral("background: transparent;"));
    m_strip = new Strip(this);
    setWidget(m_strip);
    setFixedHeight(ExploreFeaturedTab::favoriteRowHeight);
    // Focus belongs to the strip, which handles the keys; the scroll area would be a second,
    // useless tab stop.
    setFocusPolicy(Qt::NoFocus);
}

// Replaces the list and fits the strip to it. Three favorites make four items: 2 * 16 + 4 * 56 + 3
// * 15 = 301 wide.
void ExploreFavoriteRow::setFavorites(QList<UserAvatarFavoriteVO> favorites)
{
    m_strip->favorites = std::move(favorites);
    const int items = int(m_strip->favorites.size()) + 1;
    m_strip->setFixedSize(2 * kFavoriteEnds + items * kFavoriteSize + (items - 1) * kFavoriteGap,
                          ExploreFeaturedTab::favoriteRowHeight);
    m_strip->update();
}

// Counts the "more" item as well, so it is at least 1.
int ExploreFavoriteRow::count() const { return int(m_strip->favorites.size()) + 1; }

// An index at or past the end gives the "more" text; a favorite without a name gives an empty
// string. The index must not be negative.
QString ExploreFavoriteRow::label(int index) const
{
    return index < m_strip->favorites.size() ? m_strip->favorites[index].name.value_or(QString())
                                             : QStringLiteral("关注更多");
}

// Mouse and keys both end up here. The range check also drops an index the strip still holds from
// a longer list.
void ExploreFavoriteRow::tap(int index)
{
    if (onTap && index >= 0 && index < count())
        onTap(index);
}

void ExploreFavoriteRow::wheelEvent(QWheelEvent *event)
{
    // A plain wheel scrolls the page; only a sideways one moves the row.
    if (event->angleDelta().x() != 0)
        QScrollArea::wheelEvent(event);
    else
        event->ignore();
}

// Sets up a two-column grid of popular avatars with two widgets laid over its viewport: the
// favorites header and the empty state. Neither is in a layout; the grid leaves room at the top
// and placeOverlay moves them.
ExploreFeaturedTab::ExploreFeaturedTab(ExploreCubit *cubit, AuthCubit *auth, ExploreNavigate navigate, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_auth(appAuthOr(auth)), m_navigate(std::move(navigate))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_grid = new AvatarGridView(
        [this](qreal) {
            // The top inset depends on headerHeight(), so the cards start at 24 without favorites
            // and below the header with them.
            AvatarGridLayout layout;
            layout.columns = 2;
            layout.ratio = 0.61;
            layout.left = layout.right = 16;
            layout.top = headerHeight() + 24;
            layout.bottom = 24 + 24;
            layout.spacing = 15;
            return layout;
        },
        [this](ExploreAvatarCard *card, int index) {
            // The list may be shorter than the index asked for; the card is then left as it is.
            if (!m_cubit || index >= m_cubit->state().popularAvatars.size())
                return;
            // A copy, taken into the callbacks below, so they still refer to this avatar after the
            // state has replaced its list.
            const UserAvatarDetailResponse avatar = m_cubit->state().popularAvatars[index];
            card->setData(exploreCardData(avatar, true));
            card->onTap.reset();
            card->onFollow = [this, avatar] {
                // Checked at the click rather than when the card is filled, so a card filled
                // before signing in works afterwards.
                if (!signedIn()) {
                    pushLocation(m_navigate, QStringLiteral("/login"));
                    return;
                }
                if (m_cubit)
                    m_cubit->toggleFavorite(avatar);
            };
            card->onChat = [this, avatar] {
                pushLocation(m_navigate, signedIn() ? chatLocation(avatar) : QStringLiteral("/login"));
            };
        });
    // No style sheet here: one would reach the overlay scroll bar and draw it boxed.
    m_grid->viewport()->setAutoFillBackground(false);

    m_header = new QWidget(m_grid->viewport());
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, kHeaderTop, 0, 0);
    headerColumn->setSpacing(kHeaderTitleGap);
    auto *title = new QLabel(QStringLiteral("我的关注"));
    title->setFont(ui::AppFonts::font(16, 600));
    title->setFixedHeight(kHeaderTitle);
    title->setContentsMargins(16, 0, 16, 0);
    title->setStyleSheet(QStringLiteral("color: #13161F; background: transparent;"));
    headerColumn->addWidget(title);
    m_favorites = new ExploreFavoriteRow;
    // The row's last index lies one past the favorites and opens the search instead of a chat.
    m_favorites->onTap = [this](int index) {
        if (!m_cubit)
            return;
        const QList<UserAvatarFavoriteVO> &favorites = m_cubit->state().favoriteAvatars;
        pushLocation(m_navigate, index < favorites.size() ? favoriteChatLocation(favorites[index])
                                                          : QStringLiteral("/explore/search"));
    };
    headerColumn->addWidget(m_favorites);

    m_state = new ui::StateHandlerWidget(m_grid->viewport());
    if (m_auth)
        m_state->setAuthCubit(m_auth);

    // The overlay's position is worked out from the scroll value, so it must be placed anew
    // whenever that value changes.
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeOverlay(); });
    m_grid->viewport()->installEventFilter(this);

    ui::PullToRefreshWidget::Options options;
    // The lambda returns the cubit's task and is no coroutine itself, so its captured `this` is
    // not needed once it has returned.
    options.onRefresh = [this]() -> QCoro::Task<> {
        if (m_cubit)
            return m_cubit->loadInitialData(signedIn());
        return exploreNothing();
    };
    options.onLoading = [this]() -> QCoro::Task<> {
        if (m_cubit)
            return m_cubit->loadMorePopularAvatars();
        return exploreNothing();
    };
    m_refresh = new ui::PullToRefreshWidget(m_grid, options);
    column->addWidget(m_refresh);
    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, &ExploreFeaturedTab::refresh);
    // `changed` reports later states; this call shows the one the cubit already has.
    refresh();
}

// Missing fields become empty strings, and an unknown favorite flag counts as "false".
QString ExploreFeaturedTab::chatLocation(const UserAvatarDetailResponse &avatar)
{
    return routeLocation(QStringLiteral("/chat"),
                         {{QStringLiteral("avatarCode"), avatar.avatarCode.value_or(QString())},
                          {QStringLiteral("avatarName"), avatar.name.value_or(QString())},
                          {QStringLiteral("avatarUrl"), avatar.avatarUrl.value_or(QString())},
                          {QStringLiteral("isFavorited"),
                           avatar.isFavorited.value_or(false) ? QStringLiteral("true") : QStringLiteral("false")}});
}

// The entry comes from the list of favorites, so `isFavorited` is set to "true" without a look at
// the data.
QString ExploreFeaturedTab::favoriteChatLocation(const UserAvatarFavoriteVO &avatar)
{
    return routeLocation(QStringLiteral("/chat"), {{QStringLiteral("avatarCode"), avatar.avatarCode.value_or(QString())},
                                                   {QStringLiteral("avatarName"), avatar.name.value_or(QString())},
                                                   {QStringLiteral("avatarUrl"), avatar.avatarUrl.value_or(QString())},
                                                   {QStringLiteral("isFavorited"), QStringLiteral("true")}});
}

// Keeps the overlay as wide as the viewport. The event goes on to its normal handling, as the base
// class decides the result.
bool ExploreFeaturedTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        placeOverlay();
    return QWidget::eventFilter(watched, event);
}

bool ExploreFeaturedTab::signedIn() const { return appSignedIn(m_auth); }

bool ExploreFeaturedTab::showsFavorites() const { return m_cubit && !m_cubit->state().favoriteAvatars.isEmpty(); }

// 0 without favorites; otherwise 16 + 24 + 12 plus the row's height. The grid's top inset and
// placeOverlay both build on it.
qreal ExploreFeaturedTab::headerHeight() const
{
    return showsFavorites() ? kHeaderTop + kHeaderTitle + kHeaderTitleGap + favoriteRowHeight : 0;
}

// Moves the header and the empty state with the scrolled content. Without a header and unscrolled,
// a viewport 600 high gives the state widget top 24 and height 600 - 24 - 24 = 552; scrolled
// content shifts it up by the offset. The height is held at 0 or more for a very low viewport.
void ExploreFeaturedTab::placeOverlay()
{
    const int offset = m_grid->verticalScrollBar()->value();
    const int header = int(headerHeight());
    m_header->setVisible(header > 0);
    m_header->setGeometry(0, -offset, m_grid->viewport()->width(), header);
    const int top = header + 24 - offset;
    m_state->setGeometry(0, top, m_grid->viewport()->width(), std::max(0, m_grid->viewport()->height() - top - 24));
}

// Copies the cubit's state into the widgets. Without a cubit the tab stays as built.
void ExploreFeaturedTab::refresh()
{
    if (!m_cubit)
        return;
    const ExploreState &s = m_cubit->state();
    m_favorites->setFavorites(s.favoriteAvatars);
    m_refresh->setEnablePullUp(s.popularHasMore);
    m_grid->setCount(int(s.popularAvatars.size()), false);
    // Depends on the popular avatars alone, so the favorites header can stand above the empty
    // state. An error message takes the place of the usual empty text.
    if (s.popularAvatars.isEmpty()) {
        ui::StateHandlerWidget::Config config;
        config.isEmpty = true;
        config.emptyText = s.errorMessage.value_or(QStringLiteral("暂无分身"));
        m_state->setConfig(std::move(config));
        m_state->show();
    } else {
        m_state->hide();
    }
    // Comes last because new favorites change the header's height, and with it the position of
    // both overlay widgets.
    placeOverlay();
}

// Holds two pages in a stack, the empty state and the grid inside its pull-to-refresh wrapper;
// `refresh` picks one by whether there are groups.
ExploreGroupTab::ExploreGroupTab(ExploreCubit *cubit, AuthCubit *auth, ExploreNavigate navigate, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_auth(appAuthOr(auth)), m_navigate(std::move(navigate))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);
    m_statePage = new QWidget;
    auto *stateColumn = new QVBoxLayout(m_statePage);
    stateColumn->setContentsMargins(0, 16, 0, 24);
    m_state = new ui::StateHandlerWidget;
    if (m_auth)
        m_state->setAuthCubit(m_auth);
    stateColumn->addWidget(m_state, 1);
    m_grid = new ExploreGroupGrid;
    m_grid->onTap = [this](int index) { tap(index); };
    ui::PullToRefreshWidget::Options options;
    options.onRefresh = [this]() -> QCoro::Task<> {
        if (m_cubit)
            return m_cubit->refreshPublicGroups();
        return exploreNothing();
    };
    options.onLoading = [this]() -> QCoro::Task<> {
        if (m_cubit)
            return m_cubit->loadMorePublicGroups();
        return exploreNothing();
    };
    m_refresh = new ui::PullToRefreshWidget(m_grid, options);
    m_stack->addWidget(m_statePage);
    m_stack->addWidget(m_refresh);
    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, &ExploreGroupTab::refresh);
    refresh();
}

// Opens the group's chat with `enableInput` set to "false". Missing ids become empty strings.
QString ExploreGroupTab::groupLocation(const PublicGroupEntity &group)
{
    return routeLocation(QStringLiteral("/group/chat"), {{QStringLiteral("groupId"), group.groupId.value_or(QString())},
                                                         {QStringLiteral("sessionId"), group.sessionId.value_or(QString())},
                                                         {QStringLiteral("enableInput"), QStringLiteral("false")}});
}

// Compares with the wrapper, since that is the stack's page, not the grid inside it.
bool ExploreGroupTab::showsGrid() const { return m_stack->currentWidget() == m_refresh; }

// The index refers to the grid's own list, so it is checked and looked up there rather than in the
// cubit's state. Signed-out users go to the login page.
void ExploreGroupTab::tap(int index)
{
    if (index < 0 || index >= m_grid->groups().size())
        return;
    pushLocation(m_navigate, appSignedIn(m_auth) ? groupLocation(m_grid->groups()[index]) : QStringLiteral("/login"));
}

void ExploreGroupTab::refresh()
{
    if (!m_cubit)
        return;
    const ExploreState &s = m_cubit->state();
    m_refresh->setEnablePullUp(s.groupHasMore);
    // The same cubit also reports changes to categories and avatars; the comparison keeps those
    // from setting an equal list again.
    if (m_grid->groups() != s.publicGroups)
        m_grid->setGroups(s.publicGroups);
    // Groups already loaded stay on screen even if the state carries an error; its message shows
    // when the list is empty.
    if (!s.publicGroups.isEmpty()) {
        m_stack->setCurrentWidget(m_refresh);
        return;
    }
    ui::StateHandlerWidget::Config config;
    config.isEmpty = true;
    config.emptyText = s.errorMessage.value_or(QStringLiteral("暂无精选群聊"));
    m_state->setConfig(std::move(config));
    m_stack->setCurrentWidget(m_statePage);
}

// Paints the page's own background over the tab bar's end, from clear to opaque, so the
// tabs fade out there; lets every event through.
class ExploreScreenContent::TabFade : public QWidget {
public:
    // A child of the content rather than of the top bar, so its position is in the coordinates
    // that paintBackground uses.
    explicit TabFade(ExploreScreenContent *content) : QWidget(content), m_content(content)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("exploreTabFade"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal dpr = devicePixelRatioF();
        // The fade is made in a layer of its own: the masking below, done straight on the widget,
        // would also erase what lies under it. The layer is sized in device pixels and then drawn
        // to in logical ones.
        QImage layer((size() * dpr), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            // Moves the page's origin to its place relative to this widget, so the piece of
            // background lines up with the page around it.
            lp.translate(-pos());
            m_content->paintBackground(lp, QRectF(geometry()));
            lp.resetTransform();
            // Keeps the pixels already drawn and multiplies them by the gradient's alpha: clear at
            // the left, half at the middle, opaque at the right. The gradient's colour does not
            // show.
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            QLinearGradient alpha(0, 0, width(), 0);
            alpha.setColorAt(0, Qt::transparent);
            alpha.setColorAt(1, Qt::black);
            lp.fillRect(QRectF(0, 0, width(), height()), alpha);
        }
        QPainter p(this);
        p.drawImage(QPointF(0, 0), layer);
    }

private:
    ExploreScreenContent *m_content;
};

// Builds the fixed frame, with the top bar above a stack of loading, state and pager pages. The
// tab bar and its controller come later, in `refresh`, once there are categories.
ExploreScreenContent::ExploreScreenContent(ExploreCubit *cubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_auth(appAuthOr(auth))
{
    setObjectName(QStringLiteral("exploreScreenContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new QWidget(this);
    m_topBar->setFixedHeight(topBarHeight);
    auto *barRow = new QHBoxLayout(m_topBar);
    barRow->setContentsMargins(0, 0, 12, 0);
    barRow->setSpacing(4);
    m_tabHolder = new QWidget(m_topBar);
    auto *holderRow = new QHBoxLayout(m_tabHolder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    barRow->addWidget(m_tabHolder, 1);
    m_tabHolder->installEventFilter(this);
    // Must exist before the first `refresh`, because rebuildTabs connects to it and places it.
    m_fade = new TabFade(this);
    m_search = new explore::IconButton(QStringLiteral("assets/images/explore/icon_header_search.png"),
                                       QStringLiteral("搜索分身"), 36, 22, m_topBar);
    barRow->addWidget(m_search);
    // Asks again at the click, with the pager's position of that moment, whether search belongs to
    // the tab in view.
    connect(m_search, &QAbstractButton::clicked, this, [this] {
        if (m_controller && searchShownAt(m_shownCategories, m_controller->animationValue()))
            open(QStringLiteral("/explore/search"));
    });
    // Must stay the column's first item: setStatusBarHeight finds the spacer at index 0.
    column->addSpacing(m_statusBar);
    column->addWidget(m_topBar);
    column->addSpacing(10);

    m_body = new QStackedWidget(this);
    m_loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addWidget(new ui::CircularProgress(36, 4), 0, Qt::AlignCenter);
    m_state = new ui::StateHandlerWidget;
    if (m_auth)
        m_state->setAuthCubit(m_auth);
    auto *statePage = new QWidget;
    auto *stateColumn = new QVBoxLayout(statePage);
    stateColumn->addWidget(m_state, 1);
    m_pages = new ui::SwipePager;
    // The order counts: `refresh` picks the state page by its index, 1.
    m_body->addWidget(m_loading);
    m_body->addWidget(statePage);
    m_body->addWidget(m_pages);
    column->addWidget(m_body, 1);

    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, &ExploreScreenContent::refresh);
    refresh();
}

ExploreScreenContent::~ExploreScreenContent()
{
    // Pages first: a category view must not outlive its holder.
    delete m_body;
    // With m_body null, `refresh` returns at once should the cubit report another change.
    m_body = nullptr;
    // makePage released these from their unique_ptr, so the map owns them and they are closed and
    // deleted here.
    for (ExploreAvatarCubit *holder : std::as_const(m_avatarCubits)) {
        holder->close();
        delete holder;
    }
}

QAbstractButton *ExploreScreenContent::searchButton() const { return m_search; }

QWidget *ExploreScreenContent::page(int index) const { return m_pages->page(index); }

// Null while there is no controller, that is, before the categories arrive or after they become
// empty.
QWidget *ExploreScreenContent::currentPage() const { return m_controller ? page(m_controller->index()) : nullptr; }

// Resizes the spacer above the top bar; negative heights count as 0. The layout has to be
// invalidated, as changing a spacer's size does not make it lay out again.
void ExploreScreenContent::setStatusBarHeight(int height)
{
    m_statusBar = std::max(0, height);
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        if (QLayoutItem *item = column->itemAt(0))
            if (QSpacerItem *spacer = item->spacerItem()) {
                spacer->changeSize(0, m_statusBar, QSizePolicy::Minimum, QSizePolicy::Fixed);
                column->invalidate();
            }
}

// The position is fractional during a swipe, and the nearest tab decides. With the group tab at
// index 1, 0.4 rounds to 0 and shows the button, 0.5 rounds to 1 and hides it. Positions outside 0
// to size - 1 give false, which also keeps the lookup in range.
bool ExploreScreenContent::searchShownAt(const QList<CodeTableRespVO> &categories, qreal position)
{
    if (categories.isEmpty() || position < 0 || position > categories.size() - 1)
        return false;
    const int nearest = int(std::lround(position));
    return categories[nearest].value.value_or(QString()) != kGroupTab;
}

void ExploreScreenContent::open(const QString &location) { pushLocation(navigate, location); }

// Brings tabs, controller and the visible stack page in line with the state. Without categories it
// drops the tabs and shows the loading or the state page; otherwise it rebuilds just what has
// changed.
void ExploreScreenContent::refresh()
{
    if (!m_cubit || !m_body)
        return;
    const ExploreState &s = m_cubit->state();
    if (s.categories.isEmpty()) {
        // The bar was given the controller, so it goes first.
        delete m_tabBar;
        m_tabBar = nullptr;
        delete m_controller;
        m_controller = nullptr;
        // Loading has ended without categories, so the state page offers a retry; in other states
        // the spinner shows.
        if (s.status == HomeLoadingStatus::failure || s.status == HomeLoadingStatus::success) {
            ui::StateHandlerWidget::Config config;
            config.errorMessage = s.errorMessage;
            config.isEmpty = true;
            config.emptyText = QStringLiteral("暂无数据");
            config.onRetry = [this] {
                if (m_cubit)
                    m_cubit->retryLoadCategories();
            };
            m_state->setConfig(std::move(config));
            m_body->setCurrentIndex(1);
        } else {
            m_body->setCurrentWidget(m_loading);
        }
        updateSearch();
        return;
    }
    // A controller is made for a fixed number of tabs. Another number needs a new one, starting at
    // tab 0, and the bar tied to the old one goes with it.
    if (!m_controller || m_controller->length() != s.categories.size()) {
        delete m_tabBar;
        m_tabBar = nullptr;
        delete m_controller;
        m_controller = new ui::TabController(int(s.categories.size()), 0, this);
        connect(m_controller, &ui::TabController::animationChanged, this, &ExploreScreenContent::updateSearch);
    }
    // The second test covers a bar deleted above while the categories stayed equal, since
    // m_shownCategories is not cleared along with it.
    if (s.categories != m_shownCategories || !m_tabBar) {
        m_shownCategories = s.categories;
        rebuildTabs();
    }
    m_body->setCurrentWidget(m_pages);
    updateSearch();
}

// Replaces the tab bar and gives the pager its page count and factory. Expects m_controller to
// exist and to match m_shownCategories in length.
void ExploreScreenContent::rebuildTabs()
{
    // Made before the old bar is deleted and, being a local, dropped after the new one is in
    // place.
    const ui::KeyboardStaysThroughRebuild keyboard(m_tabHolder);
    delete m_tabBar;
    // The label builder captures this copy, so it does not depend on later changes to the member.
    const QList<CodeTableRespVO> categories = m_shownCategories;
    m_tabBar = new ui::CustomTabBar(
        int(categories.size()),
        [categories](int index, qreal selection, QColor, QColor text) -> QWidget * {
            auto *label = new QLabel(categories.value(index).name.value_or(QString()));
            // The tab more than half selected gets the larger, bolder font, so the look switches
            // midway through a swipe.
            const bool current = selection > 0.5;
            label->setFont(ui::AppFonts::font(current ? 18 : 14, current ? 600 : 500));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, text);
            label->setPalette(palette);
            label->setAlignment(Qt::AlignCenter);
            return label;
        },
        m_controller,
        [this](int index) {
            if (m_controller)
                m_controller->animateTo(index);
        },
        {}, m_tabHolder);
    // The page's background shows through the bar.
    m_tabBar->scrollArea()->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }"));
    m_tabBar->scrollArea()->viewport()->setAutoFillBackground(false);
    m_tabHolder->layout()->addWidget(m_tabBar);
    QScrollBar *row = m_tabBar->scrollArea()->horizontalScrollBar();
    // The fade hides at the row's end, which depends on both the scroll value and its maximum.
    connect(row, &QScrollBar::valueChanged, m_fade, [this] { placeFade(); });
    connect(row, &QScrollBar::rangeChanged, m_fade, [this] { placeFade(); });
    placeFade();
    // A category's page is made when it first comes into view.
    m_pages->setPageCount(int(categories.size()),
                          [this](int index) { return makePage(m_shownCategories.value(index)); });
    m_pages->follow(m_controller);
}

// Chooses the page by the category's `value`. The last case, the avatar view, also needs a cubit
// of its own, found or made here.
QWidget *ExploreScreenContent::makePage(const CodeTableRespVO &category)
{
    const QString value = category.value.value_or(QString());
    // Goes through `open`, which reads `navigate` at the tap, so a callback set after the page was
    // made still counts.
    ExploreNavigate go = [this](const QString &location) { open(location); };
    if (value == kGroupTab)
        return new ExploreGroupTab(m_cubit, m_auth, go);
    if (value == kFeaturedTab)
        return new ExploreFeaturedTab(m_cubit, m_auth, go);
    if (value == kDatingTab)
        return new DatingScreen;
    // Cubits are kept by category for the life of this widget, so a page made again after a tab
    // rebuild finds its earlier cubit and state.
    const QString key = QStringLiteral("explore_avatar_") + value;
    ExploreAvatarCubit *holder = m_avatarCubits.value(key);
    if (!holder) {
        // Uses the registered factory if there is one, else builds a cubit with its own repository
        // and HTTP client.
        std::unique_ptr<ExploreAvatarCubit> made =
            serviceLocator().isRegistered<ExploreAvatarCubit>()
                ? serviceLocator().make<ExploreAvatarCubit>()
                : std::make_unique<ExploreAvatarCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(std::make_shared<HttpClient>()));
        made->setCategoryType(value);
        // Ownership passes to the map; the destructor deletes the cubit, and the view gets a bare
        // pointer.
        holder = made.release();
        m_avatarCubits.insert(key, holder);
    }
    auto *view = new ExploreAvatarView(holder, value, category.name.value_or(QString()), m_auth);
    // Read when the page is made, unlike `go` above: set `navigate` beforehand for this view to
    // get it.
    if (navigate)
        view->navigate = navigate;
    return view;
}

// Runs at each animation step of the controller, so the button changes during the swipe, not after
// it.
void ExploreScreenContent::updateSearch()
{
    const bool shown = m_controller && searchShownAt(m_shownCategories, m_controller->animationValue());
    m_search->setVisible(shown);
}

// `area` limits the white fill alone; the picture keeps its place at the top, as wide as the page
// and 500 high. That makes the page and TabFade draw the same pixels at the same spot.
void ExploreScreenContent::paintBackground(QPainter &p, const QRectF &area) const
{
    p.fillRect(area, QColor::fromRgba(ui::palette::white));
    ui::KitIcons::paint(p, QRectF(0, 0, width(), 500), QStringLiteral("assets/images/page_bg.png"));
}

void ExploreScreenContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintBackground(p, rect());
}

// The tab holder's place and size come from the layout, and the fade, which is in no layout, has
// to follow them.
bool ExploreScreenContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tabHolder && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeFade();
    return QWidget::eventFilter(watched, event);
}

void ExploreScreenContent::placeFade()
{
    // The last 15 % of the tab bar fades into the page.
    const QRect holder(m_tabHolder->mapTo(this, QPoint(0, 0)), m_tabHolder->size());
    // A holder at 0 and 310 wide gives 46.5, rounded up to 47. QRect::right() is 309, the last
    // column inside, hence the + 1: the fade starts at 310 - 47 = 263.
    const int fadeWidth = int(std::ceil(holder.width() * 0.15));
    m_fade->setGeometry(holder.right() + 1 - fadeWidth, holder.top(), fadeWidth, holder.height());
    m_fade->raise();
    // At the row's end no tab lies beyond, and the last one (often the chosen) stays clear.
    const QScrollBar *row = m_tabBar ? m_tabBar->scrollArea()->horizontalScrollBar() : nullptr;
    m_fade->setVisible(!row || row->value() < row->maximum());
}

// A press that reaches the page itself takes the focus from the focused child, unless it fell on
// that child.
void ExploreScreenContent::mousePressEvent(QMouseEvent *event)
{
    if (QWidget *focused = focusWidget(); focused && !KeyboardUtil::pressFellOn(focused, event))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

// Takes the given cubit or makes one from the service locator, and owns it either way; the content
// gets a bare pointer.
ExploreScreen::ExploreScreen(std::unique_ptr<ExploreCubit> cubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? std::move(cubit) : serviceLocator().make<ExploreCubit>()), m_auth(appAuthOr(auth))
{
    setObjectName(QStringLiteral("exploreScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_content = new ExploreScreenContent(m_cubit.get(), m_auth, this);
    column->addWidget(m_content);
    // Remembered so that the handler below can tell a real change of sign-in from other changes of
    // the auth state.
    m_signedIn = appSignedIn(m_auth);
    m_cubit->loadInitialData(m_signedIn);
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, [this] {
            const bool now = appSignedIn(m_auth);
            if (now == m_signedIn)
                return;
            m_signedIn = now;
            m_cubit->onAuthSessionChanged(now);
        });
}

ExploreScreen::~ExploreScreen()
{
    // Deleted by hand because Qt would delete child widgets in the base destructor, after the
    // member m_cubit is gone, while the content still points to it.
    delete m_content;
    m_content = nullptr;
    if (m_cubit)
        m_cubit->close();
}

}  // namespace app
