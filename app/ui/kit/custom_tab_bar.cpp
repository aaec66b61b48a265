/*
 * Shows a row of tabs with an indicator that slides between them, led by the fractional position
 * of a TabController. The controller's signals update the position; the bar then has each tab
 * rebuild its content for its share of the selection, moves the indicator and scrolls the nearest
 * tab to the centre. A tap shows its tab as selected at once and ignores the controller's
 * intermediate positions for tapLockMs. Work that reads tab geometry is often put off to the event
 * loop, so that the layout has settled first.
 */
#include "app/ui/kit/custom_tab_bar.h"

#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/rebuilt_focus.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace app::ui {

// The position starts level with the index, so nothing moves at first. The initial index is taken
// as given, without the range check of the other setters.
TabController::TabController(int length, int initialIndex, QObject *parent)
    : QObject(parent)
    , m_length(length)
    , m_index(initialIndex)
    , m_value(initialIndex)
{
}

bool TabController::isAnimating() const
{
    // The animation is created by the first animateTo(), so it may still be null.
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

// The index changes at once and the position follows over the duration: going from 0 to 2, index
// is 2 from the start while the value passes through 1. An index out of range is ignored.
void TabController::animateTo(int index, int durationMs)
{
    if (index < 0 || index >= m_length)
        return;
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { setAnimationValue(v.toReal()); });
    }
    m_animation->stop();
    const bool changed = index != m_index;
    m_index = index;
    if (changed)
        Q_EMIT indexChanged();
    m_animation->setDuration(durationMs);
    // Starts from wherever the position is now, so a move that interrupts another goes on without
    // a jump.
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(qreal(index));
    m_animation->start();
}

void TabController::setAnimationValue(qreal value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT animationChanged();
}

void TabController::setIndex(int index)
{
    if (index < 0 || index >= m_length || index == m_index)
        return;
    // Stored before the position is set, so listeners to animationChanged already see the new
    // index.
    m_index = index;
    setAnimationValue(index);
    Q_EMIT indexChanged();
}

// One tab: the screen's content at the bottom centre of a rounded box.
class CustomTabBar::TabBox : public QWidget {
public:
    // Made without a parent; adding it to the row's layout in rebuildTabs() gives it one.
    TabBox(CustomTabBar *bar, int index)
        : QWidget(nullptr)
        , m_bar(bar)
        , m_index(index)
    {
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(bar->m_style.tabPadding);
        m_layout->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
        setFixedHeight(bar->m_style.tabHeight);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    // Has the builder make new content for this selection, from 0 to 1, and swaps it in. An
    // unchanged value returns early, which spares the tabs far from the movement a rebuild at each
    // animation step.
    void present(qreal selection)
    {
        if (m_content && selection == m_selection)
            return;
        m_selection = selection;
        const Style &s = m_bar->m_style;
        m_background = lerp(s.unselectedBackgroundColor, s.selectedBackgroundColor, selection);
        const QColor text = lerp(s.unselectedTextColor, s.selectedTextColor, selection);
        QWidget *content = m_bar->m_builder ? m_bar->m_builder(m_index, selection, m_background, text) : nullptr;
        if (m_content) {
            m_layout->removeWidget(m_content);
            // Not deleted on the spot: a tap can lead here while the old content is still handling
            // the mouse release it passed up to this box.
            m_content->deleteLater();
        }
        m_content = content;
        if (m_content)
            m_layout->addWidget(m_content, 0, Qt::AlignBottom | Qt::AlignHCenter);
        // The box takes the focus, so it needs the name that its content would give to a screen
        // reader.
        if (auto *label = qobject_cast<QLabel *>(m_content))
            setAccessibleName(label->text());
        else if (m_content)
            setAccessibleName(m_content->accessibleName());
        update();
    }

    qreal selection() const { return m_selection; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool ring = showsFocusRing(this);
        // A fully transparent tab has nothing to draw unless it shows the focus ring.
        if (m_background.alpha() == 0 && !ring)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_background);
        const qreal r = std::min(m_bar->m_style.tabBorderRadius, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()), r, r);
        if (ring)
            paintFocusRing(p, QRectF(rect()), std::max<qreal>(r, 4));
    }
    // The keyboard takes the same path as a tap; other keys go on to the base class.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (isActivationKey(event)) {
            m_bar->tapped(m_index);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        // Moving the focus by keyboard can reach a tab beyond the edge, which has to scroll into
        // view.
        m_bar->m_scroll->ensureWidgetVisible(this, 0, 0);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }
    // Another button resets the flag, so its release is no tap.
    void mousePressEvent(QMouseEvent *event) override { m_pressed = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The flag is cleared on any release, and one outside the box cancels the tap.
        const bool tap = std::exchange(m_pressed, false) && rect().contains(event->position().toPoint());
        if (tap)
            m_bar->tapped(m_index);
    }

private:
    CustomTabBar *m_bar;
    int m_index;
    QHBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    // Outside the range 0 to 1, so it stands for a box that has not been presented.
    qreal m_selection = -1;
    QColor m_background;
    bool m_pressed = false;
};

// The bar that marks the current position. It lies above the tabs, so it lets mouse events through
// to them.
class CustomTabBar::Indicator : public QWidget {
public:
    Indicator(const Style &style, QWidget *parent)
        : QWidget(parent)
        , m_style(style)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(int(style.indicatorWidth), int(style.indicatorHeight));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_style.indicatorColor);
        const qreal r = std::min(m_style.indicatorRadius, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()), r, r);
    }

private:
    // A reference, so the constructor must be given the bar's own m_style and not a temporary.
    const Style &m_style;
};

CustomTabBar::CustomTabBar(int itemCount, TabBuilder tabBuilder, TabController *controller,
                           std::function<void(int)> onTap, Style style, QWidget *parent)
    : QWidget(parent)
    , m_count(itemCount)
    , m_builder(std::move(tabBuilder))
    , m_onTap(std::move(onTap))
    , m_style(std::move(style))
{
    setFixedHeight(m_style.tabHeight);
    m_scroll = new QScrollArea(this);
    m_scroll->setFocusPolicy(Qt::NoFocus);  // the tabs take the keyboard
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row grow to the width of the viewport, which the stretches in applyOverflow() need
    // to centre the tabs.
    m_scroll->setWidgetResizable(true);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    // A child of the bar and not of the scrolled row, so it has to be placed again whenever the
    // row scrolls.
    m_indicator = new Indicator(m_style, this);
    m_scrollAnimation = new QPropertyAnimation(m_scroll->horizontalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(200);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateIndicator(); });
    // Tabs that change width after a centring request move the target; aim again.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_centreIndex >= 0)
            scrollToCentre(m_centreIndex);
    });
    // Needs the scroll area made above. The controller comes after it, so that its position is
    // applied to existing tabs.
    rebuildTabs();
    setController(controller);
}

bool CustomTabBar::eventFilter(QObject *watched, QEvent *event)
{
    // The row only moves sideways, so a plain wheel over it scrolls it sideways too:
    // with a mouse the tabs past the edge are reachable without selecting their neighbours.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        int step = 0;
        // Pixel deltas are used as they are, on the axis that moved more. Otherwise one notch of
        // 120 moves three single steps: with a step of 20 that is 120 * 20 * 3 / 120 = 60.
        if (!pixels.isNull())
            step = std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y();
        else
            step = (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y()) * bar->singleStep() * 3 / 120;
        if (bar->maximum() > 0 && step != 0) {
            // Scrolling by hand wins over centring: the running animation stops, and the index of
            // -1 makes a pending request drop out.
            m_scrollAnimation->stop();
            m_centreIndex = -1;
            bar->setValue(bar->value() - step);
        }
        // Taken even when the row has nowhere to scroll, so the scroll area does not handle the
        // wheel as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Four tabs with 10 of padding on each side and a spacing of 8 come to 4 * 100 + 3 * 8 = 424.
qreal CustomTabBar::estimatedWidth(int itemCount, const Style &style)
{
    // 80 stands in for a tab's content before anything is laid out.
    return itemCount * (style.tabPadding.left() + style.tabPadding.right() + 80.0)
        + std::max(0, itemCount - 1) * style.tabSpacing;
}

// Judged by the estimate and the window's width, not by measured tabs, so the answer is there
// before any layout. An exact fit does not count as overflow.
bool CustomTabBar::overflows(int itemCount, int windowWidth, const Style &style)
{
    return estimatedWidth(itemCount, style) > windowWidth - style.barPadding.left() - style.barPadding.right();
}

// How far a tab is selected, from 0 to 1. At position 1.25 tab 1 has 0.75, tab 2 has 0.25 and the
// others 0. During a tap the tapped tab has it all.
qreal CustomTabBar::selectionOf(int index, qreal position, bool tapping, int tappedIndex)
{
    if (tapping)
        return index == tappedIndex ? 1 : 0;
    const qreal lo = std::floor(position), hi = std::ceil(position);
    // At a whole position floor and ceil agree, and this tab is the selected one.
    if (lo == index && hi == index)
        return 1;
    const qreal f = position - lo;
    if (index == lo)
        return 1 - f;
    if (index == hi)
        return f;
    return 0;
}

// Blends the channels one by one, alpha included, so a transparent background can fade in.
QColor CustomTabBar::lerp(const QColor &from, const QColor &to, qreal t)
{
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    QColor c;
    c.setRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
              mix(from.alphaF(), to.alphaF()));
    return c;
}

// Interpolates between the centred places on the two neighbouring tabs. With tabs at 0 to 100 and
// 100 to 160 and an indicator 20 wide, those are 40 and 120, so position 0.5 gives 80. Positions
// beyond either end stay on the outermost tab.
qreal CustomTabBar::indicatorLeftFor(qreal position, const QList<QRectF> &tabs, qreal indicatorWidth)
{
    if (tabs.isEmpty())
        return 0;
    const int last = int(tabs.size()) - 1;
    const int lo = std::clamp(int(std::floor(position)), 0, last);
    const int hi = std::clamp(int(std::ceil(position)), 0, last);
    const qreal f = position - lo;
    const auto centred = [&](int i) { return tabs[i].left() + (tabs[i].width() - indicatorWidth) / 2; };
    const qreal xLo = centred(lo);
    if (lo != hi && f != 0)
        return xLo + (centred(hi) - xLo) * f;
    return xLo;
}

// A tie goes to the lower tab: 1.5 gives 1 and 1.6 gives 2. With no tabs the result is 0.
int CustomTabBar::nearestTab(qreal position, int itemCount)
{
    const qreal lo = std::floor(position);
    const int nearest = int(position - lo > 0.5 ? std::ceil(position) : lo);
    return std::clamp(nearest, 0, std::max(0, itemCount - 1));
}

// The scroll value that centres a tab. A tab 80 wide, seen at 300 with the row scrolled by 50, in
// a viewport of 375: 350 + (80 - 375) / 2 = 202.5. The ends of the range limit it, so the first
// and last tabs may stay off centre.
qreal CustomTabBar::centreTarget(qreal tabLeftInViewport, qreal offset, qreal tabWidth, qreal viewportWidth,
                                 qreal maxExtent)
{
    return std::clamp(tabLeftInViewport + offset + (tabWidth - viewportWidth) / 2, 0.0, std::max(0.0, maxExtent));
}

void CustomTabBar::setItemCount(int itemCount)
{
    if (itemCount == m_count)
        return;
    m_count = itemCount;
    rebuildTabs();
    // The new boxes get their places from the layout later, so the indicator waits a turn.
    QTimer::singleShot(0, this, [this] { updateIndicator(); });
}

void CustomTabBar::setController(TabController *controller)
{
    // Without this the previous controller would go on moving the bar.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller) {
        connect(m_controller, &TabController::animationChanged, this, &CustomTabBar::onAnimation);
        connect(m_controller, &TabController::indexChanged, this, &CustomTabBar::onIndex);
    }
    m_position = controllerPosition();
    refreshTabs();
}

qreal CustomTabBar::controllerPosition() const
{
    return m_controller ? m_controller->animationValue() : 0;
}

qreal CustomTabBar::selection(int index) const
{
    return index >= 0 && index < m_tabs.size() ? m_tabs[index]->selection() : 0;
}

QWidget *CustomTabBar::tab(int index) const
{
    return index >= 0 && index < m_tabs.size() ? m_tabs[index] : nullptr;
}

void CustomTabBar::rebuildTabs()
{
    // Lives to the end of the method, so it spans both the removal of the old boxes and the making
    // of the new ones.
    const KeyboardStaysThroughRebuild keyboard(this);
    // The list does not own the boxes. It is emptied before setWidget() deletes them with their
    // row.
    m_tabs.clear();
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(m_row);
    layout->setContentsMargins(m_style.barPadding);
    layout->setSpacing(m_style.tabSpacing);
    for (int i = 0; i < m_count; ++i) {
        auto *box = new TabBox(this, i);
        m_tabs.append(box);
        layout->addWidget(box);
    }
    m_scroll->setWidget(m_row);  // deletes the previous row
    applyOverflow();
    refreshTabs();
}

// Can be repeated, as it first removes the stretches of the last call. A row that fits becomes
// stretch, tabs, stretch; an overflowing one becomes tabs, stretch.
void CustomTabBar::applyOverflow()
{
    m_overflowing = overflows(m_count, window()->width(), m_style);
    auto *layout = static_cast<QHBoxLayout *>(m_row->layout());
    // Stretches on both sides centre the row; one at the end starts it at the left.
    while (layout->count() > m_count) {
        for (int i = 0; i < layout->count(); ++i) {
            if (!layout->itemAt(i)->widget()) {
                // takeAt() hands the item over, so it is deleted here. The indices shift with it,
                // hence the fresh search for the next one.
                delete layout->takeAt(i);
                break;
            }
        }
    }
    if (!m_overflowing)
        layout->insertStretch(0, 1);
    layout->addStretch(1);
}

void CustomTabBar::refreshTabs()
{
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->present(selectionOf(i, m_position, m_tapping, m_tappedIndex));
}

void CustomTabBar::updateIndicator()
{
    if (m_tabs.isEmpty() || !m_row->layout())
        return;
    QList<QRectF> boxes;
    // Mapped to the bar, so the boxes include the current scroll offset.
    for (TabBox *box : m_tabs)
        boxes.append(QRectF(box->mapTo(this, QPoint(0, 0)), box->size()));
    m_indicatorLeft = indicatorLeftFor(m_position, boxes, m_style.indicatorWidth);
    m_indicator->setGeometry(int(std::round(m_indicatorLeft)), int(height() - m_style.indicatorHeight),
                             int(m_style.indicatorWidth), int(m_style.indicatorHeight));
    m_indicator->raise();
}

void CustomTabBar::checkAndScroll()
{
    if (m_count <= 0)
        return;
    scrollToCentre(nearestTab(m_position, m_count));
}

// Remembers the tab and scrolls to it from the event loop, when its geometry is settled. The index
// is kept afterwards, so that a change in the scroll range can aim again, until the wheel clears
// it.
void CustomTabBar::scrollToCentre(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    m_centreIndex = index;
    QTimer::singleShot(0, this, [this, index] {
        // A later request or the wheel may have changed the index since, and the tabs may have
        // become fewer.
        if (!isVisible() || index >= m_tabs.size() || index != m_centreIndex)
            return;
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        TabBox *box = m_tabs[index];
        const qreal left = box->mapTo(m_scroll->viewport(), QPoint(0, 0)).x();
        const qreal target = centreTarget(left, bar->value(), box->width(), m_scroll->viewport()->width(), bar->maximum());
        const int end = int(std::round(target));
        // A running scroll towards another place must not be left to finish there.
        if (m_scrollAnimation->state() == QAbstractAnimation::Running) {
            // The controller asks again at each animation step; restarting towards the same end
            // would begin the easing anew each time.
            if (m_scrollAnimation->endValue().toInt() == end)
                return;
            m_scrollAnimation->stop();
        }
        // A pixel or less is not worth an animation.
        if (std::abs(end - bar->value()) <= 1) {
            bar->setValue(end);
            return;
        }
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(end);
        m_scrollAnimation->start();
    });
}

// The lock, the tapped index and the position are set before anything is called, since the tap
// callback and the controller can signal back into this bar. The indicator goes straight to the
// tapped tab instead of following the controller there.
void CustomTabBar::tapped(int index)
{
    m_tapping = true;
    m_tappedIndex = index;
    m_position = index;
    refreshTabs();
    if (m_onTap)
        m_onTap(index);
    if (m_controller)
        m_controller->animateTo(index);
    QTimer::singleShot(0, this, [this] { updateIndicator(); });
    scrollToCentre(index);
    const int generation = ++m_tapGeneration;
    QTimer::singleShot(tapLockMs, this, [this, generation] {
        // A later tap holds the lock for its own full span.
        if (generation != m_tapGeneration || !isVisible())
            return;
        m_tapping = false;
        m_tappedIndex = -1;
        // With the lock gone the bar follows the controller again, wherever it has got to by now.
        m_position = controllerPosition();
        refreshTabs();
        updateIndicator();
    });
}

void CustomTabBar::onAnimation()
{
    // Under the lock, the tabs passed on the way to the tapped one do not light up. Movement
    // missed while hidden is made up for in showEvent().
    if (!isVisible() || m_tapping)
        return;
    m_position = controllerPosition();
    refreshTabs();
    updateIndicator();
    checkAndScroll();
}

// Does not centre the tab itself; that follows from onAnimation() as the position moves.
void CustomTabBar::onIndex()
{
    if (!isVisible())
        return;
    // While a tap holds the lock the tapped tab stays shown as selected.
    if (!m_tapping)
        m_position = controllerPosition();
    refreshTabs();
    updateIndicator();
}

void CustomTabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the scroll area, so it is sized by hand.
    m_scroll->setGeometry(rect());
    // The stretches are redone only when the new width changes the answer.
    const bool before = m_overflowing;
    if (overflows(m_count, window()->width(), m_style) != before)
        applyOverflow();
    QTimer::singleShot(0, this, [this] { updateIndicator(); });
}

void CustomTabBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window may have had another width when the tabs were built.
    applyOverflow();
    // The controller may have moved while the bar was hidden.
    if (!m_tapping) {
        m_position = controllerPosition();
        refreshTabs();
    }
    // Waits for the layout, since both calls depend on where the tabs are.
    QTimer::singleShot(0, this, [this] {
        updateIndicator();
        checkAndScroll();
    });
}

}  // namespace app::ui
