/*
 * Paints a push button entirely by hand from its Look: fill first, then the focus ring, then icon
 * and label centred as one group. Hover and press are read from the widget at paint time, so no
 * state is kept besides the Look.
 */
#include "app/presentation/frame/frame_button.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace app {

FrameButton::FrameButton(const QString &text, Look look, QWidget *parent) : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setLook(std::move(look));
}

void FrameButton::setLook(Look look)
{
    m_look = std::move(look);
    setFont(ui::AppFonts::font(m_look.fontSize, m_look.weight));
    update();
}

void FrameButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed wins over hovered. A fully transparent fill has nothing to shade, so it gets a faint
    // tint on hover instead.
    QColor fill = m_look.fill;
    if (fill.alpha() > 0 && isDown())
        fill = fill.darker(110);
    else if (fill.alpha() > 0 && underMouse())
        fill = fill.lighter(104);
    else if (fill.alpha() == 0 && underMouse())
        fill = ui::AppColors::black05();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_look.radius, m_look.radius);
    p.fillPath(path, fill);
    if (ui::showsFocusRing(this) && fill.alpha() > 0)
        ui::paintFocusRingOnFill(p, QRectF(rect()), m_look.radius);
    else if (ui::showsFocusRing(this))
        ui::paintFocusRing(p, QRectF(rect()), m_look.radius);

    const QFontMetricsF metrics(font());
    const bool withIcon = !m_look.icon.isEmpty();
    const qreal iconPart = withIcon ? m_look.iconSize + m_look.iconGap : 0;
    // Keeps 8 px free in all: a 100 px button with a 20 px icon and a 4 px gap leaves 68 for the
    // label.
    const qreal available = width() - 8 - iconPart;
    const QString label = metrics.elidedText(text(), Qt::ElideRight, std::max<qreal>(0, available));
    const qreal total = iconPart + metrics.horizontalAdvance(label);
    // In that button a 40 px label makes total 64, so the icon starts at 18 and the text at 42.
    qreal x = (width() - total) / 2;
    if (withIcon) {
        const QRectF iconRect(x, (height() - m_look.iconSize) / 2.0, m_look.iconSize, m_look.iconSize);
        ui::KitIcons::paint(p, iconRect, m_look.icon, m_look.text);
        x += iconPart;
    }
    p.setPen(m_look.text);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

}  // namespace app
