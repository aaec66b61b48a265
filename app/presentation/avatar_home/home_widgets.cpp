/*
 * Draws and drives the small clickable controls of the home pages. A PaintedTap hands its painting
 * to a stored function, while an AvatarChip paints a ring around a child picture; both turn a
 * left-button release inside their bounds, or an activation key, into the same clicked signal. The
 * hover and enabled flags are shared by the event handlers and the painting, so whatever changes
 * them also asks for a repaint. drawElided() is a free helper that needs no widget.
 */
#include "app/presentation/avatar_home/home_widgets.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace app {

PaintedTap::PaintedTap(const QString &label, Painter painter, qreal ringRadius, QWidget *parent)
    : QWidget(parent), m_painter(std::move(painter)), m_ringRadius(ringRadius)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setToolTip(label);
    setAccessibleName(label);
}

void PaintedTap::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    update();
}

void PaintedTap::setEnabledTap(bool enabled)
{
    m_enabled = enabled;
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void PaintedTap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An empty painter is allowed: only the focus ring can be drawn then. Hover is masked by the
    // enabled flag, so a disabled control is painted as not hovered.
    if (m_painter)
        m_painter(p, QRectF(rect()), m_hover && m_enabled);
    if (m_enabled && ui::showsFocusRing(this))
        ui::paintFocusRing(p, QRectF(rect()), m_ringRadius);
}

void PaintedTap::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void PaintedTap::keyPressEvent(QKeyEvent *event)
{
    if (m_enabled && ui::isActivationKey(event)) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PaintedTap::enterEvent(QEnterEvent *event)
{
    // Tracked while disabled too, so enabling the control under a resting pointer shows the hover
    // look at once.
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void PaintedTap::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

AvatarChip::AvatarChip(const QString &name, const std::optional<QString> &url, int diameter, int ring, QColor ringColour,
                       QWidget *parent)
    : QWidget(parent), m_ring(ring), m_ringColour(ringColour)
{
    setFixedSize(diameter, diameter);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(name);
    setAccessibleName(name);
    // The picture is inset by the ring on each side: a diameter of 48 with a ring of 2 gives a 44
    // px picture at (2, 2).
    m_picture = new ui::CustomAvatarImage(url.value_or(QString()), diameter - 2 * ring, this);
    m_picture->move(ring, ring);
    // The child lies over the chip and would otherwise be the one to receive the presses.
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::addFocusRingLayer(this, diameter / 2.0);
}

void AvatarChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_ringColour);
    p.drawEllipse(QRectF(rect()));
}

void AvatarChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void AvatarChip::keyPressEvent(QKeyEvent *event)
{
    if (ui::isActivationKey(event)) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void drawElided(QPainter &p, const QRectF &box, const QString &text, const QFont &font, QColor colour, Qt::Alignment align)
{
    p.setFont(font);
    p.setPen(colour);
    // Measured with the same font that draws the text, or the cut would miss the box's edge.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, int(align | Qt::TextSingleLine), shown);
}

}  // namespace app
