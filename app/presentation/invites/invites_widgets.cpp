/*
 * Paints its buttons and panels itself instead of leaving them to the widget style, and builds the
 * matching close button, scroll area and label. What setBusy and setFill receive is kept in
 * members that the next paintEvent reads, so both end with update(). The busy spinner is a child
 * widget lying over the painted button, and resizeEvent keeps it centred. The functions at the end
 * only configure widgets; connecting their signals is left to the caller.
 */
#include "app/presentation/invites/invites_widgets.h"

#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_style.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace app {

GradientButton::GradientButton(const QString &text, int pixelSize, QWidget *parent)
    : QPushButton(text, parent), m_spinner(new ui::CircularProgress(18, 2, this))
{
    setFont(ui::AppFonts::font(pixelSize, 500));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, since paintEvent replaces the style's
    // own drawing.
    setAttribute(Qt::WA_Hover);
    m_spinner->hide();
    m_spinner->setColor(QColor::fromRgba(ui::palette::white));
}

void GradientButton::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    ui::setRefusesPresses(this, busy);
    setAccessibleDescription(busy ? QStringLiteral("处理中") : QString());
    update();
}

void GradientButton::resizeEvent(QResizeEvent *event)
{
    // The spinner sits in no layout, so it has to be placed again at each size: a 100 px wide
    // button with an 18 px spinner puts it at x = 41.
    QPushButton::resizeEvent(event);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void GradientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ui::paintPrimaryButton(p, *this, QRectF(rect()).adjusted(1, 1, -1, -1), text(), isDown(), m_busy);
}

TextControl::TextControl(const QString &text, int pixelSize, int weight, QRgb colour, bool outlined, QWidget *parent)
    : QPushButton(text, parent), m_colour(colour), m_outlined(outlined)
{
    setFont(ui::AppFonts::font(pixelSize, weight));
    setCursor(Qt::PointingHandCursor);
}

QSize TextControl::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Padding per side: a text 40 px wide and 16 px high asks for 68 x 26 with the outline and 48
    // x 20 without.
    const int pad = m_outlined ? 14 : 4;
    return {metrics.horizontalAdvance(text()) + 2 * pad, metrics.height() + (m_outlined ? 10 : 4)};
}

void TextControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromRgba(m_colour);
    // A 1 px pen is centred on its path, so the half pixel inset keeps the outline on whole pixels
    // and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the box height rounds the ends fully into a pill; a plain control gets slightly rounded
    // corners for its tint and focus ring.
    const qreal radius = m_outlined ? box.height() / 2 : 4;
    if (underMouse() || isDown()) {
        QColor tint = colour;
        tint.setAlphaF(isDown() ? 0.14 : 0.07);
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        p.fillPath(path, tint);
    }
    if (m_outlined) {
        p.setPen(QPen(colour, 1));
        p.drawRoundedRect(box, radius, radius);
    }
    // Drawn after the outline and on the same box, so the wider ring covers it while shown; the
    // text comes last and stays on top.
    if (ui::showsFocusRing(this)) {
        p.setPen(QPen(QColor::fromRgba(ui::palette::primary), 1.5));
        p.drawRoundedRect(box, radius, radius);
    }
    p.setPen(colour);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

RoundedPanel::RoundedPanel(QRgb fill, qreal radius, QWidget *parent) : QWidget(parent), m_fill(fill), m_radius(radius) {}

void RoundedPanel::setFill(QRgb fill)
{
    m_fill = fill;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The corners outside the path are left unpainted, so whatever lies behind the panel shows
    // there.
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.fillPath(path, QColor::fromRgba(m_fill));
}

QPushButton *dialogCloseButton(QWidget *parent)
{
    auto *close = new FrameButton(QString(), {.fill = QColor::fromRgba(ui::palette::closeButtonFill),
                                              .text = QColor::fromRgba(ui::palette::closeSymbol),
                                              .radius = 12,
                                              .icon = QStringLiteral("frame_close"),
                                              .iconSize = 12,
                                              .iconGap = 0},
                                  parent);
    // The side must stay twice the radius of 12 above, or the button is no longer a circle.
    close->setFixedSize(24, 24);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("关闭"));
    // The button has no text, so a screen reader depends on this name.
    close->setAccessibleName(QStringLiteral("关闭"));
    return close;
}

QString seeThroughScrollStyle()
{
    // Only the area, its viewport's content and list views: a rule that reached the
    // scroll bar (its container is a child of the area too) would bring back arrow buttons.
    return QStringLiteral("QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }");
}

// The area takes ownership of `content` and keeps it as wide as the viewport. The area itself is
// returned without a parent, so the caller has to place it in a layout or give it one.
QScrollArea *thinScrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    // Tab goes to the controls inside, and brings each into view; the area is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setStyleSheet(seeThroughScrollStyle());
    return scroll;
}

QLabel *invitesLabel(const QString &text, int pixelSize, int weight, QRgb colour, bool wrap)
{
    return frameLabel(text, pixelSize, weight, colour, wrap);
}

}  // namespace app
