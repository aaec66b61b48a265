/*
 * Shows the avatars of one category from an ExploreAvatarCubit it does not own, as a grid or as a
 * state page. A zero timer asks the cubit for the content, the cubit's changed signal runs
 * refresh(), and refresh() picks the page and tells the grid how many cards to fill from the
 * state. The cubit can go away first, so callbacks test the QPointer before using it. Scroll
 * offsets live in a table outside the view, so a view built later for the same category can take
 * up the old position.
 */
#include "app/presentation/explore/explore_avatar_view.h"

#include "app/core/auth/auth_cubit.h"
#include "app/di/service_locator.h"
#include "app/presentation/explore/explore_avatar_card.h"
#include "app/presentation/explore/explore_avatar_cubit.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/state_handler_widget.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

// Scroll positions by storage key, for the run.
QHash<QString, int> &rememberedOffsets()
{
    // One table for all views, created on first use; entries outlast the view that wrote them.
    static QHash<QString, int> offsets;
    return offsets;
}

// The empty view: a light grey disc with the outlined explore picture over "暂无…分身".
class ExploreEmptyView : public QWidget {
public:
    explicit ExploreEmptyView(const QString &text, QWidget *parent = nullptr) : QWidget(parent), m_text(text)
    {
        // 120 for the disc, 12 of gap and 22 for the text line; the text in paintEvent starts at
        // 120 + 12 = 132 to match.
        setFixedSize(220, 120 + 12 + 22);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred across the width: at 220 the disc starts at x = 50.
        const QRectF disc((width() - 120) / 2.0, 0, 120, 120);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(ui::palette::progressTrack));
        p.drawEllipse(disc);
        // Half of the 56 px picture is taken off the disc's centre: (110, 60) becomes a corner at
        // (82, 32).
        ui::KitIcons::paint(p, QRectF(disc.center() - QPointF(28, 28), QSizeF(56, 56)),
                            QStringLiteral("assets/images/explore/icon_explore_outline.png"));
        p.setFont(ui::AppFonts::font(14));
        p.setPen(QColor::fromRgba(ui::palette::stateGrey));
        p.drawText(QRectF(0, 132, width(), 22), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

}  // namespace

ExploreAvatarView::ExploreAvatarView(ExploreAvatarCubit *cubit, QString categoryValue, QString categoryName,
                                     AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit), m_auth(auth), m_value(std::move(categoryValue)), m_name(std::move(categoryName))
{
    // Without any AuthCubit m_auth stays null, and signedIn() then answers false.
    if (!m_auth && serviceLocator().isRegistered<AuthCubit>())
        m_auth = serviceLocator().get<AuthCubit>().get();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);

    // The state widget sits in a page of its own so that the 100 px top margin applies to it and
    // not to the grid.
    auto *statePage = new QWidget;
    auto *stateColumn = new QVBoxLayout(statePage);
    stateColumn->setContentsMargins(0, 100, 0, 0);
    m_state = new ui::StateHandlerWidget;
    if (m_auth)
        m_state->setAuthCubit(m_auth);
    stateColumn->addWidget(m_state, 0, Qt::AlignHCenter | Qt::AlignTop);
    stateColumn->addStretch(1);

    m_grid = new AvatarGridView(&ExploreAvatarView::gridLayout, [this](ExploreAvatarCard *card, int index) {
        // The items are read when a card is filled, when the cubit may be gone or its list shorter
        // than the count given earlier.
        if (!m_cubit || index >= m_cubit->state().items.size())
            return;
        // Copied into the callbacks below, which run long after this call, when the state's list
        // may have been replaced.
        const AvatarDO avatar = m_cubit->state().items[index];
        card->setData(exploreCardData(avatar, true));
        card->onTap.reset();
        card->onFollow = [this, avatar] {
            if (!signedIn()) {
                open(QStringLiteral("/login"));
                return;
            }
            if (m_cubit)
                m_cubit->toggleFavorite(avatar);
        };
        // The sign-in state is read at the press, so a card filled before login opens the chat
        // afterwards.
        card->onChat = [this, avatar] { open(signedIn() ? chatLocation(avatar) : QStringLiteral("/login")); };
    });
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Until the saved position has been applied, movements of the bar are ignored; recording
        // them would overwrite the offset still to be restored.
        if (m_restored)
            rememberedOffsets().insert(storageKey(m_value), value);
    });
    ui::PullToRefreshWidget::Options options;
    options.onRefresh = [this]() -> QCoro::Task<> {
        if (m_cubit)
            return m_cubit->refreshData(m_value);
        // With the cubit gone the pull still needs a task to hand back, so it gets one that is
        // already finished.
        return [](void) -> QCoro::Task<> { co_return; }();
    };
    options.onLoading = [this]() -> QCoro::Task<> {
        if (m_cubit)
            return m_cubit->loadMore();
        return [](void) -> QCoro::Task<> { co_return; }();
    };
    m_refresh = new ui::PullToRefreshWidget(m_grid, options);
    // The state page has to go in first, because refresh() reaches it as index 0.
    m_stack->addWidget(statePage);
    m_stack->addWidget(m_refresh);

    if (m_cubit)
        connect(m_cubit, &StateHolder::changed, this, &ExploreAvatarView::refresh);
    refresh();
    // After the first frame.
    QTimer::singleShot(0, this, [this] {
        // The view is the timer's context, so a view deleted earlier drops the call; the cubit has
        // its own lifetime and is tested here.
        if (m_cubit)
            m_cubit->loadContent(m_value);
    });
}

ExploreAvatarView::~ExploreAvatarView() = default;

// The width is ignored: two columns at any size.
AvatarGridLayout ExploreAvatarView::gridLayout(qreal)
{
    AvatarGridLayout layout;
    layout.columns = 2;
    layout.ratio = 0.65;
    layout.left = layout.right = 16;
    layout.top = 8;
    layout.bottom = 24;
    layout.spacing = 16;
    return layout;
}

QString ExploreAvatarView::chatLocation(const AvatarDO &avatar)
{
    // All five parameters are written each time: missing values become empty strings and a missing
    // flag becomes "false".
    return routeLocation(QStringLiteral("/chat"),
                         {{QStringLiteral("avatarCode"), avatar.avatarCode.value_or(QString())},
                          {QStringLiteral("avatarName"), avatar.name.value_or(QString())},
                          {QStringLiteral("avatarUrl"), avatar.avatarUrl.value_or(QString())},
                          {QStringLiteral("avatarGreeting"), avatar.greeting.value_or(QString())},
                          {QStringLiteral("isFavorited"),
                           avatar.isFavorited.value_or(false) ? QStringLiteral("true") : QStringLiteral("false")}});
}

bool ExploreAvatarView::showsGrid() const { return m_stack->currentWidget() == m_refresh; }

bool ExploreAvatarView::signedIn() const { return m_auth && m_auth->state().status == AuthStatus::authenticated; }

void ExploreAvatarView::open(const QString &location)
{
    // A set navigate replaces the router completely. With neither at hand the call does nothing.
    if (navigate) {
        navigate(location);
        return;
    }
    if (AppRouter *router = AppRouter::root())
        router->push(location);
}

void ExploreAvatarView::refresh()
{
    if (!m_cubit)
        return;
    const ExploreAvatarState &s = m_cubit->state();
    m_refresh->setEnablePullUp(s.hasMore);
    // Items win over loading and errors, so the grid stays up while they are refreshed.
    if (!s.items.isEmpty()) {
        m_stack->setCurrentWidget(m_refresh);
        m_grid->setCount(int(s.items.size()), false);
        // Done once, on the first non-empty list, so later changes do not pull the user back. It
        // follows setCount because a scroll bar clamps values to its range. The flag is set first,
        // so the move made here is recorded too; a category without an entry starts at 0.
        if (!m_restored) {
            m_restored = true;
            m_grid->verticalScrollBar()->setValue(rememberedOffsets().value(storageKey(m_value)));
        }
        return;
    }
    ui::StateHandlerWidget::Config config;
    config.isLoading = s.isLoading;
    config.errorMessage = s.error;
    // This point is reached only without items, so the list counts as empty even while loading or
    // after an error.
    config.isEmpty = true;
    config.onRetry = [this] {
        if (m_cubit)
            m_cubit->loadContent(m_value);
    };
    // The category name goes in the middle, so a tab named "A" reads "暂无A分身".
    config.emptyView = new ExploreEmptyView(QStringLiteral("暂无") + m_name + QStringLiteral("分身"));
    m_state->setConfig(std::move(config));
    // m_state is nested inside the state page and is no page of the stack itself, so the page is
    // fetched by index.
    m_stack->setCurrentWidget(m_stack->widget(0));
}

}  // namespace app
