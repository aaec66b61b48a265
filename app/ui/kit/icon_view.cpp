/*
 * Two self-painting widgets of a fixed size: a kit icon drawn through KitIcons, and a turning arc.
 * Setters store a value and request a repaint; paintEvent draws from the stored fields. The arc's
 * showEvent and hideEvent start and stop the timer that advances m_phase, from which its angle and
 * length are computed.
 */
#include "app/ui/kit/icon_view.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/kit_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <cmath>

namespace app::ui {

IconView::IconView(const QString &assetOrSymbol, qreal size, std::optional<QColor> tint, QWidget *parent)
    : QWidget(parent), m_icon(assetOrSymbol), m_size(size), m_tint(tint)
{
    // Rounded up so that no part of the icon is cut: a size of 17.5 gives an edge of 18, and
    // paintEvent centres the icon with 0.25 to spare on each side.
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconView::setIcon(const QString &assetOrSymbol)
{
    if (m_icon == assetOrSymbol)
        return;
    m_icon = assetOrSymbol;
    update();
}

void IconView::setTint(std::optional<QColor> tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

void IconView::setRotation(qreal degrees)
{
    if (m_rotation == degrees)
        return;
    m_rotation = degrees;
    update();
}

void IconView::setIconSize(qreal size)
{
    m_size = size;
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    update();
}

QSize IconView::sizeHint() const { return {int(std::ceil(m_size)), int(std::ceil(m_size))}; }

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    KitIcons::paint(p, box, m_icon, m_tint, m_rotation);
}

CircularProgress::CircularProgress(qreal diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(strokeWidth)
{
    setFixedSize(int(std::ceil(diameter)), int(std::ceil(diameter)));
    setAccessibleName(QStringLiteral("正在加载"));
}

QSize CircularProgress::sizeHint() const { return {int(std::ceil(m_diameter)), int(std::ceil(m_diameter))}; }

void CircularProgress::setColor(QColor color)
{
    m_color = color;
    update();
}

void CircularProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_stroke / 2;
    // A pen straddles its path, so the path moves in by half the stroke: 2 for the default stroke
    // of 4.
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPen pen(m_color.value_or(QColor::fromRgba(palette::primary)), m_stroke);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    // A 270-degree arc that turns and breathes, as the platform's indicator does.
    const int start = -(m_phase * 6) % 360;
    // The sine takes the length from 60 to 270 degrees and back in about 126 ticks, some two
    // seconds; drawArc counts in sixteenths of a degree.
    const int span = 60 + int(210 * (0.5 + 0.5 * std::sin(m_phase * 0.05)));
    p.drawArc(r, start * 16, span * 16);
}

void CircularProgress::showEvent(QShowEvent *)
{
    // A second timer would overwrite the id that hideEvent needs to stop the first.
    if (!m_timer)
        m_timer = startTimer(16);
}

void CircularProgress::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void CircularProgress::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return;
    ++m_phase;
    update();
}

}  // namespace app::ui
