/*
 * Paints the parts a profile page is put together from, and holds two helpers for closing the page
 * and making labels. The two buttons keep their label as the button's own text, and their paint
 * code reads it back together with the pressed, hover, enabled and focus state. The clamped text
 * works out its lines in one function that both measuring and painting call, so the height it asks
 * for matches what it draws. Nothing laid out is cached: sizes are worked out again on each paint,
 * so a resize needs no extra step.
 */
#include "app/presentation/profile/profile_widgets.h"

#include "app/core/utils/page_dialog.h"
#include "app/routes/app_router.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/kit_parts.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>

namespace app::profile {

using namespace app::ui;

PillButton::PillButton(const QString &label, Look look, QWidget *parent) : KeyButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setLook(label, std::move(look));
}

// Replaces label and look together, so one button can switch roles in place. The accessible name
// is set here too, or a screen reader would go on reading the old label. The explicit update
// covers a new look that comes with an unchanged label.
void PillButton::setLook(const QString &label, Look look)
{
    m_look = std::move(look);
    setText(label);
    setAccessibleName(label);
    update();
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Without a radius of its own the button becomes a full pill: at 48 px high the box is 47 px
    // and the radius 23.5.
    const qreal radius = m_look.radius.value_or(box.height() / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    if (m_look.primary) {
        paintPrimaryFill(p, box, isEnabled());
        // The pressed tint wins over the hover tint, as the pointer is normally over the button in
        // both cases.
        if (isEnabled() && (isDown() || underMouse()))
            p.fillPath(path, isDown() ? AppColors::black10() : AppColors::white10());
    } else {
        QColor fill = m_look.fill;
        if (isDown())
            fill = fill.darker(110);
        else if (underMouse() && isEnabled())
            fill = fill.darker(104);
        p.fillPath(path, fill);
    }
    const QFont font = AppFonts::font(m_look.fontSize, m_look.fontWeight);
    const QFontMetrics metrics(font);
    const qreal gap = m_look.icon.isEmpty() ? 0 : 6;
    const qreal iconWidth = m_look.icon.isEmpty() ? 0 : m_look.iconSize;
    // Keeps 16 px free in total beside the content. A 120 px button with a 16 px icon leaves 120 -
    // 16 - 16 - 6 = 82 px for the label; if the text takes 50 px, icon and label together are 72
    // px wide and start at x = 24.
    const qreal room = width() - 16 - iconWidth - gap;
    const QString label = metrics.elidedText(text(), Qt::ElideRight, int(std::max<qreal>(room, 0)));
    const qreal contentWidth = iconWidth + gap + metrics.horizontalAdvance(label);
    qreal x = (width() - contentWidth) / 2;
    if (!m_look.icon.isEmpty()) {
        KitIcons::paint(p, QRectF(x, (height() - m_look.iconSize) / 2, m_look.iconSize, m_look.iconSize), m_look.icon,
                        m_look.iconTint);
        x += iconWidth + gap;
    }
    p.setFont(font);
    // A disabled label keeps its hue, but its alpha is replaced by 140 of 255; the icon tint is
    // not changed.
    p.setPen(isEnabled() ? m_look.labelColor : QColor(m_look.labelColor.red(), m_look.labelColor.green(),
                                                       m_look.labelColor.blue(), 140));
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    if (showsFocusRing(this))
        paintFocusRing(p, box, radius);
}

EntryCard::EntryCard(const QString &icon, const QString &label, QWidget *parent) : KeyButton(parent), m_icon(icon)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(sizeHint().height());
}

// The extra 4 px are the margins paintEvent leaves for the shadow, 1 above and 3 below, so the
// card itself comes out 64 px high.
QSize EntryCard::sizeHint() const { return {320, 64 + 4}; }

void EntryCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow: two faint outlines below the card.
    const QRectF card = QRectF(rect()).adjusted(2, 1, -2, -3);
    // Runs from the farther layer to the nearer one: alpha 6 at 2 px down, then alpha 12 at 1 px.
    // The card is filled afterwards and covers all but the lower rim, so this order must stay.
    for (int i = 2; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(card.translated(0, i), 16, 16);
        p.fillPath(shadow, QColor(0, 0, 0, 6 * (3 - i)));
    }
    QPainterPath path;
    path.addRoundedRect(card, 16, 16);
    p.fillPath(path, isDown() ? QColor(0xF3, 0xF4, 0xF6) : underMouse() ? QColor(0xFA, 0xFA, 0xFB) : QColor(Qt::white));
    const QRectF square(card.left() + 16, card.center().y() - 16, 32, 32);
    QPainterPath squarePath;
    squarePath.addRoundedRect(square, 8, 8);
    p.fillPath(squarePath, QColor::fromRgba(palette::navBorder));
    KitIcons::paint(p, square.adjusted(6, 6, -6, -6), m_icon, QColor::fromRgba(palette::textGrey));
    p.setFont(AppFonts::font(16, 500));
    p.setPen(QColor::fromRgba(palette::titleText));
    const QRectF labelBox(square.right() + 12, card.top(), card.width() - 32 - 12 - 16 - 28, card.height());
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, int(labelBox.width())));
    KitIcons::paint(p, QRectF(card.right() - 16 - 16, card.center().y() - 8, 16, 16), QStringLiteral("account_chevron"),
                    QColor::fromRgba(palette::reviewGrey));
    if (showsFocusRing(this))
        paintFocusRing(p, card, 16);
}

RoundedPanel::RoundedPanel(QColor fill, qreal radius, bool topOnly, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_radius(radius), m_topOnly(topOnly)
{
}

// The negative radius is a marker that paintEvent turns into half the current height, so the panel
// stays a pill when it is resized.
RoundedPanel *RoundedPanel::pill(QColor fill, QWidget *parent) { return new RoundedPanel(fill, -1, false, parent); }

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_radius < 0 ? height() / 2.0 : m_radius;
    QPainterPath path;
    // For topOnly the shape reaches one radius below the widget, where its lower corners are
    // clipped away. With a radius of 16 and a height of 100 it is 116 px tall, and the bottom
    // curves begin just at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, m_topOnly ? radius : 0), radius, radius);
    p.fillPath(path, m_fill);
}

// Accepting the press stops it here; by default a plain widget ignores it and Qt passes it on to
// the parent.
void RoundedPanel::mousePressEvent(QMouseEvent *event) { event->accept(); }

ClampedText::ClampedText(const QString &text, int maxLines, QFont font, QColor color, Qt::Alignment alignment,
                         QWidget *parent)
    : QWidget(parent), m_text(text), m_maxLines(maxLines), m_font(std::move(font)), m_color(color), m_alignment(alignment)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The tooltip and accessible name carry the whole text, including what the clamp cuts off.
    setToolTip(text);
    setAccessibleName(text);
}

// Splits the text into at most m_maxLines lines for the given width. A width of zero or less, or
// an empty text, gives no lines and so a height of 0.
QStringList ClampedText::linesAt(int width) const
{
    QStringList lines;
    if (width <= 0 || m_text.isEmpty())
        return lines;
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    // Lets a word wider than the line break in the middle instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < m_maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text and elides it. With two lines
        // allowed and 100 characters, if line two starts at 40 and holds 38, then 78 < 100, so
        // everything from 40 on is shortened to fit with an ellipsis.
        if (lines.size() == m_maxLines - 1 && line.textStart() + line.textLength() < m_text.size()) {
            lines.append(QFontMetrics(m_font).elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // The space at a wrap point belongs to the line before it; trimming keeps it from shifting
        // centred or right-aligned text.
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ClampedText::heightForWidth(int width) const
{
    return int(linesAt(width).size()) * QFontMetrics(m_font).lineSpacing();
}

QSize ClampedText::sizeHint() const { return {240, heightForWidth(240)}; }

void ClampedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(m_color);
    // Must be the same spacing heightForWidth multiplies by, or the last row would be cut off or
    // leave a gap.
    const int spacing = QFontMetrics(m_font).lineSpacing();
    int y = 0;
    for (const QString &line : linesAt(width())) {
        p.drawText(QRect(0, y, width(), spacing), int(m_alignment | Qt::AlignVCenter), line);
        y += spacing;
    }
}

// Tries the dialog around the widget first and pops the root router only when that reports false,
// so one call does not close two pages. With neither present it does nothing.
void closeProfilePage(QWidget *inside)
{
    if (PageDialog::pop(inside))
        return;
    if (AppRouter *router = AppRouter::root())
        router->pop();
}

QLabel *profileLabel(const QString &text, int size, int weight, QColor color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel otherwise guesses the format, and a text holding something like <b> would be rendered
    // as markup instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppFonts::font(size, weight));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

}  // namespace app::profile
