/*
 * Turns wheel and left-button movement past the ends of a scroll area into a signed pull distance,
 * and runs a refresh or a load when the pull is let go far enough. The event filter feeds
 * setOverscroll, which arms or disarms the controller's states and moves the child and both
 * indicator rows together. A release then starts the armed callback or slides back to zero. The
 * controller holds the state: its change signals redraw the rows and, once a result is in, time
 * the slide back. Screens may set a result on the controller themselves while their callback runs.
 */
#include "app/ui/kit/pull_to_refresh_widget.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/icon_view.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace app::ui {
namespace {

// Runs a screen's callback to its end; a failure is the screen's to report.
QCoro::Task<> runCallback(PullToRefreshWidget::Callback callback)
{
    // An empty callback counts as finished at once. The callback is taken by value, so the
    // coroutine frame keeps the function and its captures alive across suspensions, even if
    // setCallbacks replaces the stored one meanwhile.
    if (!callback)
        co_return;
    try {
        // A throw ends here, so the step that startRefresh or startLoading chains to this task
        // sees an ordinary finish.
        co_await callback();
    } catch (...) {
    }
}

constexpr qreal kResistance = 0.5;  // the pull moves half as far as the wheel or the pointer

}  // namespace

void RefreshController::setHeader(Header state)
{
    if (m_header == state)
        return;
    // Stored before the signal, because the connected slots read the state back through header().
    // The equality test above keeps the repeated calls from setOverscroll silent while the pull
    // stays on one side of the threshold.
    m_header = state;
    Q_EMIT headerChanged();
}

void RefreshController::setFooter(Footer state)
{
    if (m_footer == state)
        return;
    m_footer = state;
    Q_EMIT footerChanged();
}

QString RefreshController::text(Header state)
{
    switch (state) {
    case Header::idle: return QStringLiteral("下拉刷新");
    case Header::armed: return QStringLiteral("释放刷新");
    case Header::refreshing: return QStringLiteral("正在刷新...");
    case Header::completed: return QStringLiteral("刷新完成");
    case Header::failed: return QStringLiteral("刷新失败");
    }
    return {};
}

QString RefreshController::text(Footer state)
{
    switch (state) {
    case Footer::idle: return QStringLiteral("上拉加载更多");
    case Footer::armed: return QStringLiteral("释放加载更多");
    case Footer::loading: return QStringLiteral("正在加载...");
    case Footer::noMoreData: return QStringLiteral("没有更多数据了");
    case Footer::failed: return QStringLiteral("加载失败");
    }
    return {};
}

RefreshIndicator::RefreshIndicator(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(15);
    // The stretches at both ends centre the row. The layout gives hidden widgets no room, so
    // symbol and spinner take turns in the same place before the text.
    row->addStretch(1);
    m_icon = new IconView(QStringLiteral("arrow_down"), 20, QColor::fromRgba(palette::stateGrey), this);
    m_spinner = new CircularProgress(20, 2, this);
    m_text = new QLabel(this);
    m_text->setFont(AppFonts::font(14));
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(palette::stateGrey));
    m_text->setPalette(p);
    row->addWidget(m_icon);
    row->addWidget(m_spinner);
    row->addWidget(m_text);
    row->addStretch(1);
    m_spinner->hide();
}

void RefreshIndicator::show(const QString &text, const QString &symbol, bool spinning)
{
    m_text->setText(text);
    m_spinner->setVisible(spinning);
    // The spinner replaces the symbol, and a state with neither, such as noMoreData, shows its
    // text alone.
    m_icon->setVisible(!spinning && !symbol.isEmpty());
    if (!symbol.isEmpty())
        m_icon->setIcon(symbol);
    setAccessibleName(text);
}

QString RefreshIndicator::text() const { return m_text->text(); }

PullToRefreshWidget::PullToRefreshWidget(QAbstractScrollArea *child, Options options, QWidget *parent)
    : QWidget(parent), m_child(child), m_options(std::move(options))
{
    // A controller passed in stays the caller's; the fallback is a child of this widget and dies
    // with it.
    m_controller = m_options.controller ? m_options.controller : new RefreshController(this);
    m_headerView = new RefreshIndicator(this);
    m_footerView = new RefreshIndicator(this);
    m_child->setParent(this);
    // The filter sits on the viewport as well as on the area, since Qt delivers wheel and mouse
    // input over the contents to the viewport.
    m_child->viewport()->installEventFilter(this);
    m_child->installEventFilter(this);
    m_headerView->lower();
    m_footerView->lower();

    // A wheel has no release event, so 180 ms without another pulling step counts as letting go.
    // Each such step restarts the timer.
    m_wheelRelease = new QTimer(this);
    m_wheelRelease->setSingleShot(true);
    m_wheelRelease->setInterval(180);
    connect(m_wheelRelease, &QTimer::timeout, this, &PullToRefreshWidget::release);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Animation frames go through setOverscroll like a pull by hand, so layout and armed state
    // follow them too.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setOverscroll(v.toReal()); });

    connect(m_controller, &RefreshController::headerChanged, this, [this] {
        updateIndicators();
        const auto state = m_controller->header();
        if (state == RefreshController::Header::completed || state == RefreshController::Header::failed) {
            std::weak_ptr<bool> alive = m_alive;
            QTimer::singleShot(m_headerSettleMs, this, [this, alive] {
                if (alive.expired())
                    return;
                const auto now = m_controller->header();
                // Checked again after the wait, because a new refresh may have started meanwhile,
                // for instance with F5, and its spinner must stay out.
                if (now == RefreshController::Header::completed || now == RefreshController::Header::failed) {
                    // Back to idle before the slide, so that setOverscroll may arm the header
                    // again on the next pull; it leaves a completed or failed header untouched.
                    m_controller->setHeader(RefreshController::Header::idle);
                    animateTo(0);
                }
            });
        }
    });
    connect(m_controller, &RefreshController::footerChanged, this, [this] {
        updateIndicators();
        if (m_controller->footer() != RefreshController::Footer::loading && m_overscroll < 0)
            QTimer::singleShot(m_footerSettleMs, this, [this] {
                // A load or a drag begun during the wait keeps the footer where it is.
                if (m_controller->footer() != RefreshController::Footer::loading && !m_dragging)
                    animateTo(0);
            });
    });

    auto *refreshAction = new QAction(QStringLiteral("刷新"), this);
    refreshAction->setShortcut(QKeySequence::Refresh);
    refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshAction, &QAction::triggered, this, &PullToRefreshWidget::refresh);
    addAction(refreshAction);

    // No signal has fired yet, so the rows get their first text and place here.
    updateIndicators();
    layoutChildren();
}

PullToRefreshWidget::~PullToRefreshWidget() { *m_alive = false; }

void PullToRefreshWidget::setEnablePullUp(bool enabled)
{
    m_options.enablePullUp = enabled;
    if (!enabled && m_overscroll < 0)
        setOverscroll(0);
    updateIndicators();
}

void PullToRefreshWidget::setCallbacks(Callback onRefresh, Callback onLoading)
{
    // Takes effect from the next start; a running callback works on its own copy.
    m_options.onRefresh = std::move(onRefresh);
    m_options.onLoading = std::move(onLoading);
}

void PullToRefreshWidget::setSettleTimes(int headerMs, int footerMs)
{
    m_headerSettleMs = headerMs;
    m_footerSettleMs = footerMs;
}

bool PullToRefreshWidget::atTop() const
{
    const QScrollBar *bar = m_child->verticalScrollBar();
    // Contents that fit have equal minimum and maximum, so the view is at its top and its bottom
    // at once and can be pulled either way.
    return !bar || bar->value() <= bar->minimum();
}

bool PullToRefreshWidget::atBottom() const
{
    const QScrollBar *bar = m_child->verticalScrollBar();
    return !bar || bar->value() >= bar->maximum();
}

bool PullToRefreshWidget::eventFilter(QObject *watched, QEvent *event)
{
    const bool busy = m_controller->header() == RefreshController::Header::refreshing ||
                      m_controller->footer() == RefreshController::Footer::loading;
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Touchpads may report pixels; otherwise a usual wheel notch of 120 gives 40, which
        // kResistance halves to 20. Four notches thus reach the default height of 80 and arm the
        // header.
        const qreal dy = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 3.0;
        if (busy || dy == 0)
            return false;
        const bool pullingDown = (m_overscroll > 0) || (dy > 0 && atTop());
        const bool pullingUp = m_options.enablePullUp && ((m_overscroll < 0) || (dy < 0 && atBottom()));
        if (!pullingDown && !pullingUp)
            return false;
        m_animation->stop();
        qreal next = m_overscroll + dy * kResistance;
        // A step back stops at zero instead of crossing to the other indicator: from 20, a dy of
        // -100 would give -30 and is held at 0. Later steps then scroll the view again.
        if (m_overscroll > 0)
            next = std::max<qreal>(0, next);
        else if (m_overscroll < 0)
            next = std::min<qreal>(0, next);
        if (!m_options.enablePullUp)
            next = std::max<qreal>(0, next);
        setOverscroll(next);
        m_wheelRelease->start();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !busy) {
            m_dragging = true;
            // Global coordinates, because the child moves with the pull and positions inside it
            // would shift under a still pointer.
            m_dragStartY = mouse->globalPosition().y();
            m_dragStartOverscroll = m_overscroll;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_dragging || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const qreal dy = mouse->globalPosition().y() - m_dragStartY;
        // Under 12 px with nothing revealed, the movement is left to the child, so a slightly
        // shaky click does not become a pull. Once a pull shows, smaller distances are followed as
        // well.
        if (m_dragStartOverscroll == 0 && std::abs(dy) < 12 && m_overscroll == 0)
            return false;
        if ((dy > 0 && atTop()) || m_overscroll > 0) {
            // Measured from the press, not from the last move: 160 px down from rest reveals 80.
            setOverscroll(std::max<qreal>(0, m_dragStartOverscroll + dy * kResistance));
            return true;
        }
        if (m_options.enablePullUp && ((dy < 0 && atBottom()) || m_overscroll < 0)) {
            setOverscroll(std::min<qreal>(0, m_dragStartOverscroll + dy * kResistance));
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            if (m_overscroll != 0) {
                release();
                return true;
            }
        }
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void PullToRefreshWidget::setOverscroll(qreal value)
{
    if (m_overscroll == value)
        return;
    // Set before the controller is told, since its signals run the slots at once and the footer's
    // slot reads this value.
    m_overscroll = value;
    auto header = m_controller->header();
    // Only idle and armed follow the distance. Refreshing, completed and failed survive the
    // slides, and noMoreData keeps further pulls from arming the footer until the state is reset.
    if (header == RefreshController::Header::idle || header == RefreshController::Header::armed)
        m_controller->setHeader(m_overscroll >= m_options.headerHeight ? RefreshController::Header::armed
                                                                        : RefreshController::Header::idle);
    auto footer = m_controller->footer();
    if (footer == RefreshController::Footer::idle || footer == RefreshController::Footer::armed)
        m_controller->setFooter(-m_overscroll >= m_options.footerHeight ? RefreshController::Footer::armed
                                                                         : RefreshController::Footer::idle);
    layoutChildren();
}

// Reached from the wheel timer and from the mouse button. While a callback runs and nothing is
// armed, the offset is left alone so the indicator stays visible.
void PullToRefreshWidget::release()
{
    if (m_controller->header() == RefreshController::Header::armed) {
        startRefresh();
    } else if (m_controller->footer() == RefreshController::Footer::armed) {
        startLoading();
    } else if (m_controller->header() != RefreshController::Header::refreshing &&
               m_controller->footer() != RefreshController::Footer::loading) {
        animateTo(0);
    }
}

void PullToRefreshWidget::animateTo(qreal target)
{
    m_animation->stop();
    if (m_overscroll == target)
        return;
    // Starts from the current distance, so a slide interrupted halfway turns without a jump.
    m_animation->setStartValue(m_overscroll);
    m_animation->setEndValue(target);
    m_animation->start();
}

void PullToRefreshWidget::refresh()
{
    if (m_controller->header() == RefreshController::Header::refreshing)
        return;
    startRefresh();
}

void PullToRefreshWidget::startRefresh()
{
    // Set before the slide, so its frames cannot turn the state back to idle or armed. From
    // refresh() the header slides out from wherever it is, usually from 0.
    m_controller->setHeader(RefreshController::Header::refreshing);
    animateTo(m_options.headerHeight);
    std::weak_ptr<bool> alive = m_alive;
    QPointer<RefreshController> controller = m_controller;
    // Captures no bare pointer to the widget: the weak pointer expires with it, and the QPointer
    // turns null if a caller's controller is deleted first.
    auto done = [controller, alive] {
        if (!alive.expired() && controller)
            controller->refreshCompleted();
    };
    QCoro::connect(runCallback(m_options.onRefresh), this, done);
}

void PullToRefreshWidget::startLoading()
{
    if (!m_options.enablePullUp)
        return;
    m_controller->setFooter(RefreshController::Footer::loading);
    animateTo(-m_options.footerHeight);
    std::weak_ptr<bool> alive = m_alive;
    QPointer<RefreshController> controller = m_controller;
    auto done = [controller, alive] {
        // The callback may already have reported loadNoData or loadFailed; completing then would
        // overwrite that result with idle.
        if (!alive.expired() && controller && controller->footer() == RefreshController::Footer::loading)
            controller->loadComplete();
    };
    QCoro::connect(runCallback(m_options.onLoading), this, done);
}

void PullToRefreshWidget::updateIndicators()
{
    using H = RefreshController::Header;
    using F = RefreshController::Footer;
    const H h = m_controller->header();
    // Indexed by the enum's value, so both tables must keep the order and length of Header and
    // Footer. An empty entry means no symbol.
    static const char *const headerSymbols[] = {"arrow_down", "refresh", "", "done", "error"};
    m_headerView->show(RefreshController::text(h), QString::fromLatin1(headerSymbols[int(h)]), h == H::refreshing);
    const F f = m_controller->footer();
    static const char *const footerSymbols[] = {"arrow_up", "autorenew", "", "", "error"};
    m_footerView->show(RefreshController::text(f), QString::fromLatin1(footerSymbols[int(f)]), f == F::loading);
    m_footerView->setVisible(m_options.enablePullUp);
}

void PullToRefreshWidget::resizeEvent(QResizeEvent *) { layoutChildren(); }

void PullToRefreshWidget::layoutChildren()
{
    // Rounded once for all three, so their edges stay flush. With a height of 600 and a pull of
    // 80, the header fills 0 to 80 and the child starts at 80; at -80 the footer fills 520 to 600.
    // The child keeps its full size, so a pull does not change its scroll range.
    const int offset = int(std::lround(m_overscroll));
    m_child->setGeometry(0, offset, width(), height());
    m_headerView->setGeometry(0, offset - m_options.headerHeight, width(), m_options.headerHeight);
    m_footerView->setGeometry(0, height() + offset, width(), m_options.footerHeight);
}

}  // namespace app::ui
