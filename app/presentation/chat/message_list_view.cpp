#include "app/presentation/chat/message_list_view.h"

#include <QEasingCurve>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <optional>

namespace app {

namespace {

// A streamed answer changes the range at every new line, by far less than moves the
// thumb of a long chat: the bar repaints only when what it draws changes.
class QuietScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // The range and the value as one change: the step between them draws nothing.
    void setRangeAndValue(int pageStep, int maximum, int value)
    {
        m_batch = true;
        setPageStep(pageStep);
        setRange(0, maximum);
        setValue(value);
        m_batch = false;
        if (m_drawn != drawn())
            update();
    }

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderOrientationChange || (!m_batch && m_drawn != drawn()))
            QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent *event) override
    {
        m_drawn = drawn();
        QScrollBar::paintEvent(event);
    }

private:
    struct Drawn {
        QRect thumb;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Drawn &) const = default;
    };
    Drawn drawn() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    std::optional<Drawn> m_drawn;
    bool m_batch = false;
};

}  // namespace

MessageListView::MessageListView(MessageListDelegate *delegate, QWidget *parent)
    : QAbstractScrollArea(parent), m_delegate(delegate), m_tops{kEdgePadding}, m_scrollEnd(new QTimer(this))
{
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_scrollEnd->setSingleShot(true);
    m_scrollEnd->setInterval(kScrollEndIdleMs);
    connect(m_scrollEnd, &QTimer::timeout, this, [this] { endUserScroll(); });
    // Actions are what the user does (wheel, keys, the bar); the list's own moves use setValue.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { userScrollAction(); });
    connect(verticalScrollBar(), &QAbstractSlider::sliderPressed, this, [this] { userScrollAction(); });
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] { m_scrollEnd->start(); });
}

MessageListView::~MessageListView()
{
    if (m_animation)
        m_animation->stop();
}

int MessageListView::contentWidth() const { return std::max(1, viewport()->width() - 2 * m_sidePadding); }

int MessageListView::contentHeight() const
{
    const int n = int(m_keys.size());
    return n == 0 ? 0 : m_tops[n] - kRowSpacing + m_bottomPadding;
}

int MessageListView::maxOffset() const { return std::max(0, contentHeight() - viewport()->height()); }

int MessageListView::offset() const { return verticalScrollBar()->value(); }

int MessageListView::rowAt(int y) const
{
    const int n = int(m_keys.size());
    if (n == 0)
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.begin() + n, y);
    return std::clamp(int(it - m_tops.begin()) - 1, 0, n - 1);
}

void MessageListView::recomputeTops(int fromRow)
{
    const int n = int(m_keys.size());
    m_tops.resize(n + 1);
    m_tops[0] = m_topPadding;
    for (int i = std::max(0, fromRow); i < n; ++i)
        m_tops[i + 1] = m_tops[i] + m_heights[i] + kRowSpacing;
}

void MessageListView::resetRows()
{
    const int oldAnchor = rowAt(offset());
    const QString anchorKey = oldAnchor >= 0 ? m_keys[oldAnchor] : QString();
    const int anchorDelta = oldAnchor >= 0 ? offset() - m_tops[oldAnchor] : 0;
    const int n = m_delegate->rowCount();
    const int width = contentWidth();
    m_keys.resize(n);
    m_kinds.resize(n);
    m_heights.resize(n);
    const bool anyMeasured = !m_cache.isEmpty();
    for (int i = 0; i < n; ++i) {
        m_keys[i] = m_delegate->rowKey(i);
        m_kinds[i] = m_delegate->rowKind(i);
        const auto it = anyMeasured ? m_cache.constFind(m_keys[i]) : m_cache.constEnd();
        // A height measured at another width is still a better guess than the estimate.
        m_heights[i] = it != m_cache.constEnd() ? it->height : m_delegate->estimateHeight(i, width);
    }
    if (m_cache.size() > 2 * n + 64) {
        QHash<QString, Measure> kept;
        kept.reserve(n);
        for (const QString &key : std::as_const(m_keys)) {
            const auto it = m_cache.constFind(key);
            if (it != m_cache.constEnd())
                kept.insert(key, *it);
        }
        m_cache.swap(kept);
    }
    recomputeTops(0);
    int anchor = -1;
    if (!anchorKey.isEmpty()) {
        // Most changes keep the first row in view where it was, or move it by a row or two.
        if (oldAnchor < n && m_keys[oldAnchor] == anchorKey)
            anchor = oldAnchor;
        else
            anchor = int(m_keys.indexOf(anchorKey));
    }
    layoutRows(anchor, anchorDelta);
}

void MessageListView::invalidate(const QString &key)
{
    const auto it = m_cache.find(key);
    if (it != m_cache.end())
        it->fresh = false;
    // A row never measured and without a widget is bound and measured when it is first laid
    // out anyway (a long history's rows, all new at once).
    if (it != m_cache.end() || m_active.contains(key))
        m_dirty.insert(key);
}

void MessageListView::setBackground(QColor color)
{
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, color);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

void MessageListView::invalidateAll()
{
    ++m_generation;
    for (Measure &m : m_cache)
        m.fresh = false;
}

void MessageListView::rowChanged(int row)
{
    if (row < 0 || row >= m_keys.size())
        return;
    // The delegate may have given the row a new key (an answer that got its service id).
    const QString key = m_delegate->rowKey(row);
    if (key != m_keys[row]) {
        if (QWidget *w = m_active.take(m_keys[row]))
            m_active.insert(key, w);
        m_keys[row] = key;
    }
    invalidate(key);
    if (changeOutOfView(row)) {
        m_waiting.insert(key);
        // Bound and measured when the list next lays out this row (the user scrolls to it);
        // meanwhile the estimate for its content stands, if larger. It is below the view,
        // so the rows in view keep their places.
        const int estimate = m_delegate->estimateHeight(row, contentWidth());
        if (estimate > m_heights[row]) {
            m_heights[row] = estimate;
            recomputeTops(row);
            applyScrollRange(offset());
        }
        return;
    }
    layoutRows();
}

bool MessageListView::changeOutOfView(int row) const
{
    // Rows change at their end (a streamed answer grows). While the list follows its end,
    // every change is shown; otherwise a row whose end lies outside the view waits.
    if (!m_isNearBottom || m_isUserScrolling) {
        const int value = offset();
        const int end = m_tops[row] + m_heights[row];
        return end > value + viewport()->height() || end < value;
    }
    return false;
}

QWidget *MessageListView::widgetForRow(int row) const
{
    return row >= 0 && row < m_keys.size() ? m_active.value(m_keys[row]) : nullptr;
}

QList<int> MessageListView::shownRows() const
{
    QList<int> rows;
    const int value = offset();
    const int vh = viewport()->height();
    for (int r = std::max(0, rowAt(value)); r >= 0 && r < m_keys.size() && m_tops[r] < value + vh; ++r) {
        if (m_active.contains(m_keys[r]))
            rows.append(r);
    }
    return rows;
}

QWidget *MessageListView::acquire(int row)
{
    const QString &key = m_keys[row];
    const int kind = m_kinds[row];
    QWidget *w = m_active.value(key);
    if (w && m_widgetKind.value(w) != kind) {
        m_active.remove(key);
        w->hide();
        m_pool[m_widgetKind.value(w)].append(w);
        w = nullptr;
    }
    if (w && m_boundGeneration.value(w) == m_generation && !m_dirty.contains(key))
        return w;
    if (!w) {
        QList<QWidget *> &pool = m_pool[kind];
        if (!pool.isEmpty()) {
            w = pool.takeLast();
        } else {
            w = m_delegate->createWidget(kind, viewport());
            m_widgetKind.insert(w, kind);
            ++m_widgetCount;
        }
        m_active.insert(key, w);
    }
    m_delegate->bindWidget(w, row);
    m_boundGeneration.insert(w, m_generation);
    m_dirty.remove(key);
    m_waiting.remove(key);
    return w;
}

void MessageListView::releaseExcept(const QSet<QString> &keep)
{
    for (auto it = m_active.begin(); it != m_active.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        QWidget *w = it.value();
        w->hide();
        m_pool[m_widgetKind.value(w)].append(w);
        it = m_active.erase(it);
    }
}

void MessageListView::layoutRows(int givenAnchor, int givenDelta)
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    const int n = int(m_keys.size());
    const int width = contentWidth();
    const int vh = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    int value = bar->value();
    // Sitting at the end while following: stay at the end as rows grow. So too when the user
    // comes to the end and a row that waited out of view grows as it is laid out now.
    bool caughtUp = false;
    if (!m_waiting.isEmpty() && n > 0) {
        const int from = rowAt(std::max(0, value - kOverscanPx));
        const int to = rowAt(value + vh + kOverscanPx);
        for (int r = from; r <= to && !caughtUp; ++r)
            caughtUp = m_waiting.contains(m_keys[r]);
    }
    const bool stick = value >= bar->maximum() - 1 && (caughtUp || (!m_isUserScrolling && m_isNearBottom));
    const int anchorRow = givenAnchor >= 0 ? givenAnchor : rowAt(value);
    const int anchorDelta = givenAnchor >= 0 ? givenDelta : anchorRow >= 0 ? value - m_tops[anchorRow] : value;

    int first = 0;
    int last = -1;
    for (int pass = 0; pass < 4 && n > 0; ++pass) {
        first = rowAt(std::max(0, value - kOverscanPx));
        last = rowAt(value + vh + kOverscanPx);
        int changedFrom = n;
        for (int r = first; r <= last; ++r) {
            QWidget *w = acquire(r);
            Measure &m = m_cache[m_keys[r]];
            if (!m.fresh || m.width != width) {
                m.width = width;
                m.height = w->hasHeightForWidth() ? w->heightForWidth(width)
                                                  : std::max(w->sizeHint().height(), w->minimumHeight());
                m.fresh = true;
            }
            if (m_heights[r] != m.height) {
                m_heights[r] = m.height;
                changedFrom = std::min(changedFrom, r);
            }
        }
        if (changedFrom < n)
            recomputeTops(changedFrom);
        const int maxValue = std::max(0, contentHeight() - vh);
        const int anchored = anchorRow >= 0 && anchorRow < n ? m_tops[anchorRow] + anchorDelta : anchorDelta;
        const int next = stick ? maxValue : std::clamp(anchored, 0, maxValue);
        const bool moved = next != value;
        value = next;
        if (changedFrom == n && !moved)
            break;
    }

    QSet<QString> keep;
    if (n > 0) {
        first = rowAt(std::max(0, value - kOverscanPx));
        last = rowAt(value + vh + kOverscanPx);
        for (int r = first; r <= last; ++r) {
            acquire(r);
            keep.insert(m_keys[r]);
        }
    }
    releaseExcept(keep);
    applyScrollRange(value);
    for (int r = first; r <= last && n > 0; ++r) {
        QWidget *w = m_active.value(m_keys[r]);
        const QRect geometry(m_sidePadding, m_tops[r] - value, width, m_heights[r]);
        if (w->geometry() != geometry)
            w->setGeometry(geometry);
        if (w->isHidden())
            w->show();
    }
    m_inLayout = false;
}

void MessageListView::applyScrollRange(int value)
{
    const int vh = viewport()->height();
    static_cast<QuietScrollBar *>(verticalScrollBar())->setRangeAndValue(vh, std::max(0, contentHeight() - vh), value);
}

void MessageListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

bool MessageListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        remeasureShown();
    return QAbstractScrollArea::viewportEvent(event);
}

void MessageListView::remeasureShown()
{
    // A row's widget asked for another height of its own accord (a tool card opened, a
    // picture arrived): the rows measured at this width are measured again, and the list
    // makes room. Rows whose content changed are measured when they are laid out anyway.
    if (m_inLayout)
        return;
    const int width = contentWidth();
    bool changed = false;
    for (auto it = m_active.cbegin(); it != m_active.cend(); ++it) {
        QWidget *w = it.value();
        const auto m = m_cache.find(it.key());
        if (w->isHidden() || m == m_cache.end() || !m->fresh || m->width != width)
            continue;
        const int height = w->hasHeightForWidth() ? w->heightForWidth(width) : std::max(w->sizeHint().height(), w->minimumHeight());
        if (height != m->height) {
            m->fresh = false;
            changed = true;
        }
    }
    if (changed)
        layoutRows();
}

void MessageListView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
    if (!m_inLayout)
        layoutRows();
}

void MessageListView::userScrollAction()
{
    m_isUserScrolling = true;
    if (m_animation) {
        m_animation->stop();
        m_isAutoScrolling = false;
    }
    m_scrollEnd->start();
}

void MessageListView::endUserScroll()
{
    if (verticalScrollBar()->isSliderDown())
        return;
    m_isUserScrolling = false;
    m_isNearBottom = maxOffset() - offset() < m_nearBottomPx;
}

void MessageListView::setPadding(int side, int top, int bottom)
{
    if (side == m_sidePadding && top == m_topPadding && bottom == m_bottomPadding)
        return;
    m_sidePadding = side;
    m_topPadding = top;
    m_bottomPadding = bottom;
    recomputeTops(0);
    layoutRows();
}

void MessageListView::scrollToBottom()
{
    if (m_isUserScrolling || !m_isNearBottom || m_isAutoScrolling || m_keys.isEmpty())
        return;
    m_isAutoScrolling = true;
    // After the frame that lays out the new content.
    QTimer::singleShot(0, this, [this] { runScrollToBottom(); });
}

void MessageListView::runScrollToBottom()
{
    if (m_keys.isEmpty() || m_isUserScrolling) {
        m_isAutoScrolling = false;
        return;
    }
    const int maxValue = maxOffset();
    if (maxValue - offset() < kAtEndGapPx || maxValue <= 0) {
        m_isAutoScrolling = false;
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(offset());
    animation->setEndValue(maxValue);
    animation->setDuration(kScrollAnimationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { verticalScrollBar()->setValue(v.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        // The content grew during the animation: one jump, never a second animation.
        if (maxOffset() - offset() > kAtEndGapPx)
            verticalScrollBar()->setValue(maxOffset());
        m_isAutoScrolling = false;
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace app
