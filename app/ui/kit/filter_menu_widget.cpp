#include "app/ui/kit/filter_menu_widget.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"

#include <QFontMetricsF>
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
    relayout();
}

void FilterMenuWidget::setItems(QList<FilterMenuItem> items)
{
    m_items = std::move(items);
    relayout();
}

void FilterMenuWidget::setSelectedValue(QVariant value)
{
    m_selected = std::move(value);
    relayout();  // the selected label is bolder, so wider
}

bool FilterMenuWidget::isSelected(int index) const
{
    return index >= 0 && index < m_items.size() && m_items[index].value == m_selected;
}

void FilterMenuWidget::relayout()
{
    m_rects.clear();
    const qreal chipHeight = std::max(0, m_height - 2 * m_vPadding);
    qreal x = m_hPadding;
    for (int i = 0; i < m_items.size(); ++i) {
        const qreal w = QFontMetricsF(chipFont(isSelected(i))).horizontalAdvance(m_items[i].label) + 2 * chipSidePadding;
        m_rects.append(QRectF(x, m_vPadding, std::ceil(w), chipHeight));
        x += std::ceil(w) + chipGap;
    }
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
    const qreal maxOffset = std::max<qreal>(0, contentWidth() - width());
    offset = std::clamp<qreal>(offset, 0, maxOffset);
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

QSize FilterMenuWidget::sizeHint() const { return {int(std::ceil(contentWidth())), m_height}; }

QSize FilterMenuWidget::minimumSizeHint() const { return {0, m_height}; }

void FilterMenuWidget::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF visible = QRectF(event->rect()).translated(m_offset, 0);
    for (int i = 0; i < m_rects.size(); ++i) {
        if (!m_rects[i].intersects(visible))
            continue;
        const bool selected = isSelected(i);
        const QRectF r = m_rects[i].translated(-m_offset, 0);
        const qreal radius = std::min(chipRadius, r.height() / 2);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(palette::primary));
            p.drawRoundedRect(r, radius, radius);
        } else {
            p.setPen(QPen(AppColors::divider1(), 0.5));
            p.setBrush(AppColors::grey10());
            p.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
        }
        p.setFont(chipFont(selected));
        p.setPen(selected ? QColor::fromRgba(palette::white) : QColor::fromRgba(palette::textGrey));
        p.drawText(r, Qt::AlignCenter, m_items[i].label);
    }
}

void FilterMenuWidget::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    const qreal before = m_offset;
    setScrollOffset(m_offset - step);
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
}

void FilterMenuWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() != Qt::LeftButton || pressed < 0 || chipAt(event->position()) != pressed)
        return;
    if (m_onSelected)
        m_onSelected(m_items[pressed].value);
}

void FilterMenuWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setScrollOffset(m_offset);
}

}  // namespace app::ui
