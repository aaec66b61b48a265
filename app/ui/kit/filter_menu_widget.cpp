/*
 * Lays labelled values out as a row of chips, paints them and passes the value of the one picked
 * to m_onSelected. relayout() measures the chips into m_rects, in coordinates that ignore
 * scrolling; painting subtracts m_offset from them and chipAt() adds it to the pointer's position.
 * Picking a chip leaves m_selected alone, so the highlight moves once setSelectedValue() is
 * called. m_current, the keyboard's chip, is a separate index and may differ from the selected
 * one.
 */
#include "app/ui/kit/filter_menu_widget.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace app::ui {

namespace {

constexpr qreal chipGap = 8;
constexpr qreal chipSidePadding = 16;
constexpr qreal chipRadius = 17;
// The ring sits around the chip: drawn inside, it would vanish in the selected chip's fill.
constexpr qreal chipRingOutset = 3;

// relayout() measures with this font and paintEvent() draws with it, so a chip's width fits its
// label in either weight.
QFont chipFont(bool selected) { return AppFonts::font(14, selected ? 600 : 400); }

}  // namespace

FilterMenuWidget::FilterMenuWidget(QList<FilterMenuItem> items, QVariant selectedValue,
                                   std::function<void(const QVariant &)> onSelected, int height,
                                   std::optional<QColor> backgroundColor, int horizontalPadding,
                                   int verticalPadding, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_selected(std::move(selectedValue))
    , m_onSelected(std::move(onSelected))
    , m_height(height)
    , m_background(backgroundColor.value_or(QColor::fromRgba(palette::white)))
    , m_hPadding(horizontalPadding)
    , m_vPadding(verticalPadding)
{
    setFixedHeight(m_height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Set before relayout(), which takes the accessible name from this chip; with nothing selected
    // it is the first.
    m_current = std::max(0, selectedIndex());
    relayout();
}

void FilterMenuWidget::setItems(QList<FilterMenuItem> items)
{
    m_items = std::move(items);
    relayout();
}

// Neither moves the keyboard's chip nor calls m_onSelected.
void FilterMenuWidget::setSelectedValue(QVariant value)
{
    m_selected = std::move(value);
    relayout();  // the selected label is bolder, so wider
}

bool FilterMenuWidget::isSelected(int index) const
{
    // Selection goes by value, so two items with equal values both show as selected.
    return index >= 0 && index < m_items.size() && m_items[index].value == m_selected;
}

int FilterMenuWidget::selectedIndex() const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (isSelected(i))
            return i;
    }
    return -1;
}

void FilterMenuWidget::relayout()
{
    // A shorter list pulls the index back: 4 becomes 1 when two items are left. An empty list
    // gives 0, which is no valid index, so readers of m_items[m_current] check for empty first.
    m_current = std::clamp(m_current, 0, std::max(0, int(m_items.size()) - 1));
    setAccessibleName(m_items.isEmpty() ? QStringLiteral("筛选") : m_items[m_current].label);
    m_rects.clear();
    const qreal chipHeight = std::max(0, m_height - 2 * m_vPadding);
    qreal x = m_hPadding;
    for (int i = 0; i < m_items.size(); ++i) {
        // Rounded up so each chip has a whole-pixel width: a label 40.3 wide gives 72.3, so 73.
        // With a padding of 16 that chip spans 16 to 89 and the next starts at 97.
        const qreal w = QFontMetricsF(chipFont(isSelected(i))).horizontalAdvance(m_items[i].label) + 2 * chipSidePadding;
        m_rects.append(QRectF(x, m_vPadding, std::ceil(w), chipHeight));
        x += std::ceil(w) + chipGap;
    }
    // The content may have become narrower, so the old offset is clamped again; this needs m_rects
    // already filled.
    setScrollOffset(m_offset);
    updateGeometry();
    update();
}

QList<QRectF> FilterMenuWidget::chipRects() const { return m_rects; }

qreal FilterMenuWidget::contentWidth() const
{
    return m_rects.isEmpty() ? 2.0 * m_hPadding : m_rects.last().right() + m_hPadding;
}

void FilterMenuWidget::setScrollOffset(qreal offset)
{
    // Content 500 wide in a row of 320 scrolls from 0 to 180; content that fits gives 0, which
    // also keeps the clamp's bounds in order.
    const qreal maxOffset = std::max<qreal>(0, contentWidth() - width());
    offset = std::clamp<qreal>(offset, 0, maxOffset);
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

QSize FilterMenuWidget::sizeHint() const { return {int(std::ceil(contentWidth())), m_height}; }

// No minimum width: a parent may make the row narrower than its chips, and scrolling reaches the
// rest.
QSize FilterMenuWidget::minimumSizeHint() const { return {0, m_height}; }

void FilterMenuWidget::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    p.setRenderHint(QPainter::Antialiasing);
    // The area to repaint, moved into the coordinates of m_rects to skip chips outside it.
    const QRectF visible = QRectF(event->rect()).translated(m_offset, 0);
    for (int i = 0; i < m_rects.size(); ++i) {
        if (!m_rects[i].intersects(visible))
            continue;
        const bool selected = isSelected(i);
        const QRectF r = m_rects[i].translated(-m_offset, 0);
        // Limited to half the height: the default chip is 50 - 2 * 9 = 32 high, so its radius is
        // 16, not 17.
        const qreal radius = std::min(chipRadius, r.height() / 2);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(palette::primary));
            p.drawRoundedRect(r, radius, radius);
        } else {
            p.setPen(QPen(AppColors::divider1(), 0.5));
            p.setBrush(AppColors::grey10());
            // Inset by half the pen's width, so the outline stays within the chip.
            p.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
        }
        p.setFont(chipFont(selected));
        p.setPen(selected ? QColor::fromRgba(palette::white) : QColor::fromRgba(palette::textGrey));
        p.drawText(r, Qt::AlignCenter, m_items[i].label);
        if (i == m_current && showsFocusRing(this)) {
            // Kept inside the row where a chip meets its edge (no padding), so three sides show.
            QRectF ring = r.adjusted(-chipRingOutset, -chipRingOutset, chipRingOutset, chipRingOutset);
            ring.setLeft(std::max<qreal>(ring.left(), 0));
            ring.setRight(std::min<qreal>(ring.right(), width()));
            paintFocusRing(p, ring, radius + chipRingOutset);
        }
    }
}

void FilterMenuWidget::wheelEvent(QWheelEvent *event)
{
    // Pixel deltas are used as they come; otherwise a usual wheel notch of 120 scrolls 60 pixels.
    // A plain vertical wheel moves the row too.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    const qreal before = m_offset;
    setScrollOffset(m_offset - step);
    // At an end, or when all chips fit, the event is left unaccepted so that a parent can scroll
    // instead.
    event->setAccepted(m_offset != before);
}

int FilterMenuWidget::chipAt(QPointF position) const
{
    const QPointF content = position + QPointF(m_offset, 0);
    for (int i = 0; i < m_rects.size(); ++i)
        if (m_rects[i].contains(content))
            return i;
    return -1;
}

void FilterMenuWidget::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? chipAt(event->position()) : -1;
    // Not scrolled into view: the release must land on the chip pressed.
    if (m_pressed >= 0)
        setCurrent(m_pressed, false);
}

void FilterMenuWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the checks, so a release off the chip leaves no press behind.
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0 || chipAt(event->position()) != pressed)
        return;
    if (m_onSelected)
        m_onSelected(m_items[pressed].value);
}

void FilterMenuWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A wider row lowers the largest offset: content of 500 at offset 180 goes to 100 when the
    // width grows from 320 to 400.
    setScrollOffset(m_offset);
}

void FilterMenuWidget::setCurrent(int index, bool reveal)
{
    if (m_items.isEmpty())
        return;
    // Arrow keys pass an index one beyond either end; clamping makes them stop there rather than
    // wrap round.
    m_current = std::clamp(index, 0, int(m_items.size()) - 1);
    setAccessibleName(m_items[m_current].label);
    update();
    if (!reveal)
        return;
    // Scrolled so the chip, its ring and the row's padding beside it are in view.
    const qreal margin = std::max<qreal>(m_hPadding, chipRingOutset);
    // With a padding of 16, a chip from 300 to 380 counts as 284 to 396; at offset 0 in a row of
    // 320 that scrolls to 76.
    const QRectF chip = m_rects[m_current].adjusted(-margin, 0, margin, 0);
    if (chip.left() < m_offset)
        setScrollOffset(chip.left());
    else if (chip.right() > m_offset + width())
        setScrollOffset(chip.right() - width());
}

void FilterMenuWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        setCurrent(m_current + (event->key() == Qt::Key_Right ? 1 : -1));
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        setCurrent(event->key() == Qt::Key_End ? int(m_items.size()) - 1 : 0);
        return;
    default:
        break;
    }
    // A held key's repeats, and any activation key on an empty row, fall through to QWidget, which
    // leaves them to the parent.
    if (isActivationKey(event) && !m_items.isEmpty()) {
        if (m_onSelected)
            m_onSelected(m_items[m_current].value);
        return;
    }
    QWidget::keyPressEvent(event);
}

void FilterMenuWidget::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Tabbed into, the keyboard starts on the chosen chip, as in a group of choices. A press
    // that gives focus scrolls nothing: its release must land on the chip pressed.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        setCurrent(selectedIndex() >= 0 ? selectedIndex() : m_current);
    else
        update();
}

void FilterMenuWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace app::ui
