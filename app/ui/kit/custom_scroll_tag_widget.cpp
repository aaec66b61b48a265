/*
 * Paints a long row of pills at a moving offset, without a widget for each. The row is virtual: an
 * entry number taken modulo the tag list gives the tag, and measure() keeps one width per tag. The
 * first show leads through prepare(), which fixes the target and the duration, to run(), which
 * animates the offset. When a run finishes the offset returns to 0 and run() is called again;
 * hiding stops the animation and keeps the offset for the next show.
 */
#include "app/ui/kit/custom_scroll_tag_widget.h"

#include "app/ui/kit/app_text_styles.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace app::ui {

namespace {
constexpr qreal sidePadding = 12;
}

CustomScrollTagWidget::CustomScrollTagWidget(QStringList tags, int startDelayMs, qreal speed, qreal gap,
                                             QColor tagColor, QColor borderColor, QColor textColor,
                                             qreal fontSize, QWidget *parent)
    : QWidget(parent)
    , m_tags(std::move(tags))
    , m_startDelayMs(startDelayMs)
    , m_speed(speed)
    , m_gap(gap)
    , m_tagColor(tagColor)
    , m_borderColor(borderColor)
    , m_textColor(textColor)
    , m_fontSize(fontSize)
{
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Must come before measure(), which takes its text widths from the widget's font.
    setFont(AppFonts::font(m_fontSize, 600));
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setOffset(v.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (!isVisible())
            return;
        // run() starts from the current offset, so the jump back has to come first.
        setOffset(0);
        run();
    });
    measure();
}

// Content of 1000 in a viewport of 400 gives 300. Content that fits gives 0, which the callers
// take as nothing to scroll.
qreal CustomScrollTagWidget::targetOffsetFor(qreal contentWidth, qreal viewportWidth)
{
    return std::max<qreal>(0, contentWidth - viewportWidth) / 2;
}

// A target of 300 at a speed of 50 takes 6000 ms. A speed of zero or less gives 0 instead of
// dividing by it.
int CustomScrollTagWidget::runDurationFor(qreal target, qreal speed)
{
    return speed > 0 ? int(target / speed * 1000) : 0;
}

QString CustomScrollTagWidget::tagAt(int entry) const
{
    return m_tags.isEmpty() ? QString() : m_tags[entry % m_tags.size()];
}

// Depends on the font and the strip's width, so resizeEvent() repeats it. With a width of 375 and
// a gap of 50 a pill is at most 325; a text of 40.2 rounds up to 41 and makes a pill of 65. The
// cycle is one pass through the tags, with a gap after each.
void CustomScrollTagWidget::measure()
{
    m_tagWidths.clear();
    m_cycleWidth = 0;
    const QFontMetricsF metrics(font());
    // One line: a tag never grows past the strip itself.
    const qreal widest = std::max<qreal>(2 * sidePadding, width() - m_gap);
    for (const QString &tag : m_tags) {
        const qreal w = std::min(widest, std::ceil(metrics.horizontalAdvance(tag)) + 2 * sidePadding);
        m_tagWidths.append(w);
        m_cycleWidth += w + m_gap;
    }
}

// Whole cycles plus the entries left over: 3 tags make 3333 cycles and one more first tag.
qreal CustomScrollTagWidget::contentWidth() const
{
    if (m_tags.isEmpty())
        return 0;
    const int n = int(m_tags.size());
    qreal total = (entryCount / n) * m_cycleWidth;
    for (int i = 0; i < entryCount % n; ++i)
        total += m_tagWidths[i] + m_gap;
    return total;
}

bool CustomScrollTagWidget::isRunning() const { return m_animation->state() == QAbstractAnimation::Running; }

QSize CustomScrollTagWidget::sizeHint() const { return {375, stripHeight}; }

void CustomScrollTagWidget::setOffset(qreal offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

void CustomScrollTagWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_prepared) {
        // Shown again after being hidden: the run picks up where it stopped.
        if (m_target > 0 && !isRunning())
            run();
        return;
    }
    if (m_tags.isEmpty())
        return;
    // Set before the timer fires, so a second show does not schedule another start.
    m_prepared = true;
    // Waits for the layout to give the strip its width before measuring the run.
    QTimer::singleShot(0, this, [this] { prepare(); });
}

void CustomScrollTagWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

void CustomScrollTagWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    measure();
}

void CustomScrollTagWidget::prepare()
{
    if (!isVisible())
        return;
    m_target = targetOffsetFor(contentWidth(), width());
    if (m_target <= 0)
        return;
    m_durationMs = runDurationFor(m_target, m_speed);
    // The delay belongs to the first start; later rounds follow on without it.
    QTimer::singleShot(m_startDelayMs, this, [this] {
        if (isVisible())
            run();
    });
}

void CustomScrollTagWidget::run()
{
    if (m_target <= 0)
        return;
    m_animation->stop();
    // Zero for a new round, or the place where hiding stopped the last one.
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(m_target);
    m_animation->setDuration(std::max(1, m_durationMs));
    m_animation->start();
}

void CustomScrollTagWidget::paintEvent(QPaintEvent *event)
{
    if (m_tags.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    const QFontMetricsF metrics(font());
    const int n = int(m_tags.size());
    // Skip whole cycles, then the entries before the first visible one.
    const int skippedCycles = m_cycleWidth > 0 ? int(m_offset / m_cycleWidth) : 0;
    // With a cycle of 300 and an offset of 650, two cycles are skipped and x starts at -50. This
    // keeps painting cheap however far the row has moved.
    int entry = skippedCycles * n;
    qreal x = skippedCycles * m_cycleWidth - m_offset;
    // QRect::right() is the last pixel inside, so one more gives the edge.
    const qreal right = event->rect().right() + 1;
    // Half a unit in at the top and bottom keeps the 1 wide border inside the strip.
    const QRectF pillBox(0, 0.5, 0, height() - 1);
    while (entry < entryCount && x < right) {
        const int i = entry % n;
        const qreal w = m_tagWidths[i];
        if (x + w > event->rect().left()) {
            const QRectF pill(x + 0.5, pillBox.top(), w - 1, pillBox.height());
            const qreal r = std::min<qreal>(50, pill.height() / 2);
            p.setPen(QPen(m_borderColor, 1));
            p.setBrush(m_tagColor);
            p.drawRoundedRect(pill, r, r);
            p.setPen(m_textColor);
            // The pill is already inset by 0.5 on each side, so the text keeps w - 24, exactly its
            // measured width. Only a pill cut to the widest size has its text elided.
            const QRectF textBox = pill.adjusted(sidePadding - 0.5, 0, -(sidePadding - 0.5), 0);
            p.drawText(textBox, Qt::AlignCenter, metrics.elidedText(m_tags[i], Qt::ElideRight, textBox.width()));
        }
        // Also counts entries left of the repainted area, which are passed over without drawing.
        x += w + m_gap;
        ++entry;
    }
}

}  // namespace app::ui
