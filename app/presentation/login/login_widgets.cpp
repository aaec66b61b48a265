/*
 * Paints the button, link, picture and panel widgets by hand and turns mouse and key input into
 * their signals. The setters store a value and ask for a repaint, and the paint handlers read it
 * back together with the enabled, busy and focus state. A mouse release and an activation key end
 * in the same clicked signal, behind the same conditions. Two free functions stand apart: one
 * recolours a field, the other closes the page a widget sits in.
 */
#include "app/presentation/login/login_widgets.h"

#include "app/core/config/app_layout.h"
#include "app/core/utils/page_dialog.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/painted_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace app {

using namespace ui;

PillButton::PillButton(const QString &text, Style style, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(style), m_spinner(new CircularProgress(20, 2, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves it.
    setAttribute(Qt::WA_Hover);
    setFont(AppFonts::font(16, 500));
    setFixedHeight(kHeight);
    setMinimumWidth(120);
    setAccessibleName(text);
    m_spinner->hide();
}

void PillButton::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    update();
}

// Busy does not disable the widget, so focus stays where it is; the mouse and key handlers test
// m_busy themselves.
void PillButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_spinner->setVisible(busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

QSize PillButton::sizeHint() const
{
    return {480, kHeight};
}

void PillButton::resizeEvent(QResizeEvent *)
{
    // The spinner is in no layout, so it is centred by hand on every resize: at 480 by 46 it lands
    // at 230, 13.
    m_spinner->setGeometry((width() - 20) / 2, (height() - 20) / 2, 20, 20);
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1-pixel outline fills whole pixels and is not cut at
    // the edge. At height 46 this leaves 45 and a corner radius of 22.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    // The outline look is for an idle, enabled button only; busy or disabled, both styles share
    // the primary painting.
    if (m_style != Style::outlined || m_busy || !isEnabled()) {
        paintPrimaryButton(p, *this, r, m_text, false, m_busy);
        return;
    }
    p.fillPath(pill, QColor::fromRgba(palette::white));
    p.setPen(QPen(QColor::fromRgba(palette::primary), 1));
    p.drawPath(pill);
    // The ring a little inside the outline, so the two read as two lines.
    if (ui::showsFocusRing(this))
        ui::paintFocusRing(p, r.adjusted(2, 2, -2, -2), (r.height() - 4) / 2);
    p.setPen(QColor::fromRgba(palette::primary));
    p.setFont(font());
    // Centred text that is 24 narrower than the button keeps at least 12 free on either side.
    p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(m_text, Qt::ElideRight, width() - 24));
}

void PillButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release inside the button, so a press can be taken back by dragging off before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_busy && isEnabled())
        Q_EMIT clicked();
}

void PillButton::keyPressEvent(QKeyEvent *event)
{
    // The key is used up even while busy; otherwise it would travel on to the parent widget.
    if (isActivationKey(event)) {
        if (!m_busy && isEnabled())
            Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

TextLink::TextLink(const QString &text, QColor color, qreal pixelSize, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_size(pixelSize)
{
    setFont(AppFonts::font(pixelSize));
    setCursor(Qt::PointingHandCursor);
    // With a fixed policy a layout gives the link exactly its sizeHint, so the clickable area
    // stays close to the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
}

void TextLink::setText(const QString &text)
{
    replacePaintedText(this, m_text, text);
}

QSize TextLink::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 2, fm.height() + 4};
}

void TextLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(isEnabled() ? m_color : QColor::fromRgba(palette::symbolGrey));
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    if (ui::showsFocusRing(this))
        ui::paintFocusRing(p, rect(), 3);
}

void TextLink::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void TextLink::keyPressEvent(QKeyEvent *event)
{
    if (isActivationKey(event)) {
        if (isEnabled())
            Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TextLink::changeEvent(QEvent *event)
{
    // The cursor is not tied to the enabled state by Qt, so it is switched here.
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::changeEvent(event);
}

PictureView::PictureView(const QString &asset, QSize size, bool clickable, QWidget *parent)
    : QWidget(parent), m_asset(asset), m_clickable(clickable)
{
    setFixedSize(size);
    // A plain picture keeps QWidget's default of no focus and so stays out of the tab order.
    if (clickable) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

void PictureView::setAsset(const QString &asset)
{
    if (asset == m_asset)
        return;
    m_asset = asset;
    update();
}

void PictureView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    KitIcons::paint(p, QRectF(rect()), m_asset);
    // Half the width as radius makes the ring a circle around a square picture.
    if (m_clickable && ui::showsFocusRing(this))
        ui::paintFocusRing(p, rect(), width() / 2.0);
}

void PictureView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void PictureView::keyPressEvent(QKeyEvent *event)
{
    if (m_clickable && isActivationKey(event)) {
        Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

RoundedBox::RoundedBox(QColor fill, qreal radius, QWidget *parent) : QWidget(parent), m_fill(fill), m_radius(radius) {}

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

void useHintColour(QWidget *field)
{
    QPalette p = field->palette();
    p.setColor(QPalette::PlaceholderText, QColor::fromRgba(palette::hintText));
    p.setColor(QPalette::Text, QColor::fromRgba(palette::ink));
    field->setPalette(p);
}

// Only the page dialog receives `value`; both router paths drop it.
void closePageOf(QWidget *inside, const QVariant &value)
{
    if (PageDialog::pop(inside, value))
        return;
    AppRouter *router = AppRouter::root();
    if (!router)
        return;
    // At depth 2 or more a page lies beneath to return to; at depth 1 there is none, hence the
    // move home.
    if (router->depth() > 1)
        router->pop();
    else
        router->go(homeLocation());
}

}  // namespace app
