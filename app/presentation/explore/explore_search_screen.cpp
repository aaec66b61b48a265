/*
 * Builds the name search page: a bar with the text field above a stack that shows a guide, a state
 * view or the result rows. Typing restarts a timer, whose timeout hands the text to the cubit and
 * starts a search; every state change then runs refresh, which picks the stack page and the rows.
 * The rows are painted by hand at one fixed height, so painting, hit testing and keyboard
 * scrolling all convert between pixels and rows with rowHeight. Clicks and keys both end in
 * activate, which passes a location to onOpen and from there to navigate or the router.
 */
#include "app/presentation/explore/explore_search_screen.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/utils/keyboard_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/explore/explore_widgets.h"
#include "app/routes/app_router.h"
#include "app/routes/route_args.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/wrapped_text.h"
#include "app/ui/kit/pull_to_refresh_widget.h"
#include "app/ui/kit/state_handler_widget.h"
#include "app/ui/kit/navigation.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr int kRowSide = 24;
// Has to match the 64 inside rowHeight: 16 above, 64 of picture, 16 below and a 1 pixel line make
// 97.
constexpr int kPicture = 64;

// Prefers a cubit from the locator; without a registration it builds one on a repository with its
// own HttpClient.
std::unique_ptr<ExploreSearchCubit> appNameSearchCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<ExploreSearchCubit>())
        return locator.make<ExploreSearchCubit>();
    return std::make_unique<ExploreSearchCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(std::make_shared<HttpClient>()));
}

// The white bar with a light line below it.
class NameSearchBar : public QWidget {
public:
    explicit NameSearchBar(QWidget *parent) : QWidget(parent) { setFixedHeight(44 + 1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(ui::palette::navBorder));
    }
};

// The guide before anything is typed.
class NameSearchGuide : public QWidget {
public:
    explicit NameSearchGuide(QWidget *parent = nullptr) : QWidget(parent)
    {
        // The texts are painted rather than held in labels, so a screen reader gets the wording
        // from here.
        setAccessibleName(QStringLiteral("输入分身姓名搜索"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        // Icon, gaps and two text lines add up to 132 pixels, centred and then raised by 40. At a
        // height of 600 the top is 234 - 40 = 194; below 212 the result would be negative and is
        // held at 0.
        const qreal top = std::max(0.0, (height() - 64 - 16 - 22 - 8 - 22) / 2.0 - 40);
        ui::KitIcons::paint(p, QRectF((width() - 64) / 2.0, top, 64, 64), QStringLiteral("search"),
                            QColor::fromRgba(ui::palette::unauthIcon));
        p.setFont(ui::AppFonts::font(14));
        p.setPen(QColor::fromRgba(ui::palette::stateGrey));
        p.drawText(QRectF(16, top + 64 + 16, width() - 32, 22), Qt::AlignCenter, QStringLiteral("输入分身姓名搜索"));
        p.setPen(QColor::fromRgba(ui::palette::unauthText));
        p.drawText(QRectF(16, top + 64 + 16 + 22 + 8, width() - 32, 22), Qt::AlignCenter,
                   QStringLiteral("支持模糊搜索分身名称"));
    }
};

}  // namespace

ExploreSearchList::ExploreSearchList(QWidget *parent)
    : QAbstractScrollArea(parent), m_images(new ui::ImageSource([this] { viewport()->update(); }, this))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    // Without tracking, move events come just while a button is held, so mouseMoveEvent deals with
    // drags and not with hovering.
    viewport()->setMouseTracking(false);
    setAccessibleName(QStringLiteral("搜索结果"));
}

// Keeps the keyboard row inside the new list: row 12 becomes 4 when five results arrive, and -1
// when none do. The scroll range is updated before the repaint so that the offset fits the new
// rows.
void ExploreSearchList::setResults(QList<AvatarDO> results)
{
    m_results = std::move(results);
    if (m_current >= m_results.size())
        m_current = m_results.isEmpty() ? -1 : int(m_results.size()) - 1;
    updateRange();
    viewport()->update();
}

void ExploreSearchList::updateRange()
{
    // Twenty rows take 1940 pixels, so a viewport of 600 scrolls up to 1340. A list shorter than
    // the viewport gets the range 0 to 0.
    const int content = int(m_results.size()) * rowHeight;
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

int ExploreSearchList::rowAt(QPoint viewportPoint) const
{
    // Needed because integer division rounds towards zero: at scroll 0, a y of -5 would otherwise
    // give row 0. A y of 100 at scroll 200 gives 300 / 97, row 3.
    if (viewportPoint.y() < 0)
        return -1;
    const int row = (viewportPoint.y() + verticalScrollBar()->value()) / rowHeight;
    return row < m_results.size() ? row : -1;
}

void ExploreSearchList::activate(int row)
{
    // Also takes in the -1 that stands for no row, so callers may pass m_current unchecked.
    if (row < 0 || row >= m_results.size())
        return;
    const QString location = ExploreSearchScreen::profileLocation(m_results[row]);
    if (!location.isEmpty() && onOpen)
        onOpen(location);
}

void ExploreSearchList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

void ExploreSearchList::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int w = viewport()->width();
    p.fillRect(viewport()->rect(), Qt::white);
    const int offset = verticalScrollBar()->value();
    const int first = offset / rowHeight;
    // With offset 200 and height 600, rows 2 to 8 are painted, the outer ones cut by the edges. An
    // empty list makes last -1 and the loop doesn't run.
    const int last = std::min(int(m_results.size()) - 1, (offset + viewport()->height()) / rowHeight);
    const QFont nameFont = ui::AppFonts::font(16, 600);
    const QFont introFont = ui::AppFonts::font(14);
    const qreal dpr = devicePixelRatioF();
    for (int i = first; i <= last; ++i) {
        const AvatarDO &a = m_results[i];
        const qreal y = qreal(i) * rowHeight - offset;
        const QRectF picture(kRowSide, y + 16, kPicture, kPicture);
        const QString url = a.avatarUrl.value_or(QString());
        const QImage image = url.isEmpty() ? QImage()
                                           : m_images->image(url, (picture.size() * dpr).toSize(), ui::ImageFit::cover);
        if (!image.isNull()) {
            QPainterPath circle;
            circle.addEllipse(picture);
            p.save();
            p.setClipPath(circle);
            p.drawImage(picture, image);
            p.restore();
        } else {
            // An avatar without a picture address is treated like a failed load, not like one
            // still under way.
            const bool failed = url.isEmpty() || m_images->failed(url);
            ui::CustomNetImage::paintDefault(p, picture, ui::CustomNetImageType::avatar, failed, std::nullopt,
                                             std::nullopt, kPicture / 2.0);
        }
        const qreal textLeft = picture.right() + 16;
        // At least 1, so that wrapping and eliding still get a positive width when the view is
        // very narrow.
        const qreal textWidth = std::max<qreal>(1, w - kRowSide - textLeft);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF introMetrics(introFont);
        const QStringList intro = ui::wrapLines(a.briefIntroduction.value_or(QString()), introFont, int(textWidth), 2);
        // The name, a gap of 4 and up to two introduction lines form one block, centred on the
        // picture's middle. Fewer lines therefore move the name down instead of leaving a hole
        // below it.
        const qreal block = nameMetrics.height() + 4 + intro.size() * introMetrics.height();
        qreal ty = picture.center().y() - block / 2;
        p.setFont(nameFont);
        p.setPen(QColor::fromRgba(ui::palette::ink));
        p.drawText(QRectF(textLeft, ty, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(a.name.value_or(QString()), Qt::ElideRight, textWidth));
        ty += nameMetrics.height() + 4;
        p.setFont(introFont);
        p.setPen(QColor::fromRgba(ui::palette::symbolGrey));
        for (const QString &line : intro) {
            p.drawText(QRectF(textLeft, ty, textWidth, introMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            ty += introMetrics.height();
        }
        // Fills the row's last pixel, the extra 1 in rowHeight. The focus ring below ends two
        // pixels above it.
        p.fillRect(QRectF(0, y + rowHeight - 1, w, 1), QColor::fromRgba(ui::palette::navBorder));
        if (i == m_current && hasFocus() && ui::showsFocusRing(this))
            ui::paintFocusRing(p, QRectF(2, y + 2, w - 4, rowHeight - 5), 8);
    }
}

void ExploreSearchList::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->position().toPoint();
    // Another button, or a press below the last row, stores -1, and then neither a tap nor a drag
    // follows.
    m_pressedRow = event->button() == Qt::LeftButton ? rowAt(m_pressPos) : -1;
    QAbstractScrollArea::mousePressEvent(event);
}

void ExploreSearchList::mouseMoveEvent(QMouseEvent *event)
{
    // A move of more than 8 pixels, across and down added together, turns the press into a drag: 5
    // and 4 make 9 and cancel the tap. Clearing the row also means onDragged is called once per
    // press.
    if (m_pressedRow >= 0 && (event->position().toPoint() - m_pressPos).manhattanLength() > 8) {
        m_pressedRow = -1;
        if (onDragged)
            onDragged();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ExploreSearchList::mouseReleaseEvent(QMouseEvent *event)
{
    // The press is cleared before activate runs, since that may lead to another page. A tap counts
    // when the button is released on the row where it went down.
    const int row = m_pressedRow;
    m_pressedRow = -1;
    if (row >= 0 && row == rowAt(event->position().toPoint()))
        activate(row);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ExploreSearchList::focusInEvent(QFocusEvent *event)
{
    // On first focus the keyboard starts at the topmost row in view, even if it is partly scrolled
    // off: scroll 200 gives row 2. A row chosen earlier is kept.
    if (m_current < 0 && !m_results.isEmpty())
        m_current = verticalScrollBar()->value() / rowHeight;
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ExploreSearchList::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && !m_results.isEmpty()) {
        // From -1 both arrows land on row 0, and at either end the row stays put.
        m_current = std::clamp(m_current + (key == Qt::Key_Down ? 1 : -1), 0, int(m_results.size()) - 1);
        const int top = m_current * rowHeight;
        QScrollBar *bar = verticalScrollBar();
        // Scrolls just far enough to show the whole row. Row 8 ends at 873, so a viewport of 600
        // standing at 0 moves to 273; a row already in full view moves nothing.
        if (top < bar->value())
            bar->setValue(top);
        else if (top + rowHeight > bar->value() + viewport()->height())
            bar->setValue(top + rowHeight - viewport()->height());
        viewport()->update();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        activate(m_current);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

ExploreSearchScreen::ExploreSearchScreen(std::unique_ptr<ExploreSearchCubit> cubit, AuthCubit *auth, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? std::move(cubit) : appNameSearchCubit()), m_auth(auth)
{
    setObjectName(QStringLiteral("exploreSearchScreen"));
    if (!m_auth && serviceLocator().isRegistered<AuthCubit>())
        m_auth = serviceLocator().get<AuthCubit>().get();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new NameSearchBar(this);
    auto *barRow = new QHBoxLayout(bar);
    // The margins 6 and 7 plus the field's 32 fill the bar's 45 pixels; the extra one at the
    // bottom is the painted line.
    barRow->setContentsMargins(24, 6, 16, 7);
    barRow->setSpacing(12);
    auto *back = new ui::BackButton(ui::BackButtonType::defaultType, [this] { goBack(); }, bar);
    barRow->addWidget(back);
    m_search = new explore::SearchBox(explore::SearchBox::Look::pill, QStringLiteral("输入分身姓名搜索"), bar);
    m_search->setFixedHeight(32);
    barRow->addWidget(m_search, 1);
    column->addWidget(bar);

    m_stack = new QStackedWidget(this);
    m_guide = new NameSearchGuide;
    m_state = new ui::StateHandlerWidget;
    if (m_auth)
        m_state->setAuthCubit(m_auth);
    m_list = new ExploreSearchList;
    // Reads navigate at the time of the tap, so it may be set after construction.
    m_list->onOpen = [this](const QString &location) {
        if (navigate)
            navigate(location);
        else if (AppRouter *router = AppRouter::root())
            router->push(location);
    };
    // Dragging the results ends text entry.
    m_list->onDragged = [this] {
        if (m_search->field()->hasFocus())
            m_search->field()->clearFocus();
    };
    ui::PullToRefreshWidget::Options options;
    // The search is started but not awaited: a QCoro task runs as soon as it is called, and the
    // empty task handed back is already finished. Progress and errors reach the page through the
    // cubit's state instead. onLoading works the same way.
    options.onRefresh = [this]() -> QCoro::Task<> {
        m_cubit->refreshSearch();
        return [](void) -> QCoro::Task<> { co_return; }();
    };
    options.onLoading = [this]() -> QCoro::Task<> {
        m_cubit->loadMore();
        return [](void) -> QCoro::Task<> { co_return; }();
    };
    m_refresh = new ui::PullToRefreshWidget(m_list, options);
    m_stack->addWidget(m_guide);
    m_stack->addWidget(m_state);
    m_stack->addWidget(m_refresh);
    column->addWidget(m_stack, 1);

    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &ExploreSearchScreen::debounced);
    // Each change restarts the timer, so changes at 0, 200 and 400 ms lead to one timeout at 900.
    connect(m_search->field(), &QLineEdit::textChanged, this, [this] { m_debounce.start(); });
    connect(m_search->clearButton(), &QAbstractButton::clicked, this, [this] {
        m_search->field()->clear();
        // Has to follow clear(), whose textChanged has just started the timer again. Otherwise the
        // timeout would reset the search a second time.
        m_debounce.stop();
        m_search->field()->setFocus();
        m_cubit->clearSearch();
    });
    connect(m_cubit.get(), &StateHolder::changed, this, &ExploreSearchScreen::refresh);

    setTabOrder(back, m_search->field());
    setTabOrder(m_search->field(), m_search->clearButton());
    setTabOrder(m_search->clearButton(), m_list);
    refresh();
    // The keyboard starts in the field, whether the screen is opened as a page or a dialog,
    // or shown where it is made.
    ui::startFocusOn(m_search->field());
    m_search->field()->setFocus();
}

// Stops the timer and closes the cubit before the members go, so no late timeout starts a search.
ExploreSearchScreen::~ExploreSearchScreen()
{
    m_debounce.stop();
    if (m_cubit)
        m_cubit->close();
}

QString ExploreSearchScreen::profileLocation(const AvatarDO &avatar)
{
    const QString code = avatar.avatarCode.value_or(QString());
    if (code.isEmpty())
        return {};
    return routeLocation(QStringLiteral("/profile"), {{QStringLiteral("avatarCode"), code}});
}

ExploreSearchScreen::Body ExploreSearchScreen::body() const
{
    if (m_stack->currentWidget() == m_guide)
        return Body::guide;
    return m_stack->currentWidget() == m_refresh ? Body::list : Body::state;
}

void ExploreSearchScreen::debounced()
{
    // A page hidden during the pause doesn't search; the text stays in the field.
    if (!isVisible())
        return;
    const QString text = m_search->field()->text();
    // Stored first, because searchAvatars takes the name from the state and not from the field.
    m_cubit->updateSearchQuery(text);
    if (!text.trimmed().isEmpty())
        m_cubit->searchAvatars(true);
    else
        m_cubit->clearSearch();
}

// Maps the state to one stack page in a fixed order: a blank query shows the guide, existing rows
// show the list, and everything else goes to the state view. It also runs once from the
// constructor, to show the initial state.
void ExploreSearchScreen::refresh()
{
    const ExploreSearchState &s = m_cubit->state();
    m_search->setClearShown(!s.searchQuery.isEmpty());
    const bool blank = s.searchQuery.trimmed().isEmpty();
    m_refresh->setEnablePullUp(s.hasMore && !blank);
    if (blank) {
        m_list->setResults({});
        m_stack->setCurrentWidget(m_guide);
        return;
    }
    // Rows win over the status, so a running refresh or a failed page leaves the list in place.
    // Loading and error views appear when there is nothing to list.
    if (!s.searchResults.isEmpty()) {
        // Changes of status alone, such as loadingMore, leave the rows untouched.
        if (m_list->results() != s.searchResults)
            m_list->setResults(s.searchResults);
        m_stack->setCurrentWidget(m_refresh);
        return;
    }
    m_list->setResults({});
    ui::StateHandlerWidget::Config config;
    config.isLoading = s.status == ExploreSearchLoadingStatus::loading;
    config.errorMessage = s.errorMessage;
    // Can be true together with an error message, as isEmpty() rules out just the loading status.
    config.isEmpty = s.isEmpty();
    config.emptyText = QStringLiteral("未找到相关分身");
    config.onRetry = [this] { m_cubit->refreshSearch(); };
    m_state->setConfig(std::move(config));
    m_stack->setCurrentWidget(m_state);
}

void ExploreSearchScreen::goBack()
{
    // When the page is open as a dialog, closing that is enough; the router steps back just when
    // there was no dialog to close.
    if (PageDialog::pop(this))
        return;
    if (AppRouter *router = AppRouter::root())
        router->pop();
}

void ExploreSearchScreen::mousePressEvent(QMouseEvent *event)
{
    // A press on the page's own space ends text entry.
    if (QWidget *focused = focusWidget(); focused && !KeyboardUtil::pressFellOn(focused, event))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

void ExploreSearchScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}

}  // namespace app
