/*
 * Draws public group cards and arranges them in a scrolling grid of two columns. The painting sits
 * in a static function, so the single card widget and the grid share it, and the grid needs no
 * child widget per group. Grid positions are computed in content coordinates; painting and hit
 * testing apply the scroll offset. Mouse and keyboard both end in onTap with the index of the
 * card.
 */
#include "app/presentation/explore/explore_group_card.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/wrapped_text.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

namespace app {

namespace {

// Paints one round avatar: a white disc first, then the picture 1.5 smaller on each side, which
// leaves a white rim.
void paintMember(QPainter &p, const QRectF &box, const GroupAiMember &member, ui::ImageSource *images)
{
    const QRectF inner = box.adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(box);
    const QString url = member.avatarUrl.value_or(QString());
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The picture is requested in device pixels to stay sharp: an inner circle 20 wide at a ratio
    // of 2 is asked for at 40.
    const QImage image = (url.isEmpty() || !images)
                             ? QImage()
                             : images->image(url, (inner.size() * dpr).toSize(), ui::ImageFit::cover);
    // No picture to draw yet, so the default avatar is painted, cut to the same circle. An empty
    // address is passed on as a failure, because nothing will arrive later.
    if (image.isNull()) {
        QPainterPath clip;
        clip.addEllipse(inner);
        p.save();
        p.setClipPath(clip);
        ui::CustomNetImage::paintDefault(p, inner, ui::CustomNetImageType::avatar, url.isEmpty() || images->failed(url),
                                         std::nullopt, std::nullopt, inner.width() / 2);
        p.restore();
        return;
    }
    QPainterPath clip;
    clip.addEllipse(inner);
    // Save and restore confine the circular clip to this avatar; without them the next one would
    // be cut by it.
    p.save();
    p.setClipPath(clip);
    p.drawImage(inner, image);
    p.restore();
}

}  // namespace

// The image source is given a repaint callback, so a picture that arrives after the first paint
// still gets shown.
ExploreGroupCard::ExploreGroupCard(QWidget *parent)
    : QWidget(parent), m_images(new ui::ImageSource([this] { update(); }, this))
{
}

void ExploreGroupCard::setGroup(PublicGroupEntity group)
{
    m_group = std::move(group);
    setAccessibleName(title(m_group));
    update();
}

// The topic comes before the group name, and an empty topic counts as missing. With neither, the
// title is an empty string without quotes.
QString ExploreGroupCard::title(const PublicGroupEntity &group)
{
    const QString open = QStringLiteral("“");
    const QString close = QStringLiteral("”");
    if (group.topic && !group.topic->isEmpty())
        return open + *group.topic + close;
    if (group.groupName)
        return open + *group.groupName + close;
    return {};
}

// Width of the avatar row: one step for each avatar shown, plus 8, plus 20 more from five members
// on. Two members give 2 * memberStep + 8.
qreal ExploreGroupCard::memberRowWidth(int members)
{
    if (members <= 0)
        return 0;
    const int shown = std::min(members, shownMembers);
    return shown * memberStep + 8 + (members >= 5 ? 20 : 0);
}

// Paints into any box with a given painter, whose state is restored at the end. The layers go from
// shadow to card, background picture, title and bottom row.
void ExploreGroupCard::paint(QPainter &p, const QRectF &box, const PublicGroupEntity &group, ui::ImageSource *images)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A faint shadow a little below the card.
    for (int i = 3; i >= 1; --i) {
        // Three faint layers overlap, so the shade is densest near the card. The largest, i = 3,
        // reaches 3 out at the sides, 1 above and 5 below.
        QPainterPath shade;
        shade.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
        p.fillPath(shade, QColor(0x1D, 0x2B, 0x4F, 6));
    }
    QPainterPath card;
    card.addRoundedRect(box, radius, radius);
    // Keeps the square background picture inside the rounded corners. Clipping is switched off
    // again before the contents are drawn.
    p.setClipPath(card);
    p.fillPath(card, Qt::white);
    ui::KitIcons::paint(p, box, QStringLiteral("assets/images/explore/hot_group_bg.png"));
    p.setClipping(false);

    const QRectF inner = box.adjusted(padding, padding, -padding, -padding);
    ui::KitIcons::paint(p, QRectF(inner.topLeft(), QSizeF(20, 20)), QStringLiteral("assets/images/explore/icon_lottie.png"));

    const QFont titleFont = ui::AppFonts::font(12, 700);
    const QFontMetricsF titleMetrics(titleFont);
    p.setFont(titleFont);
    p.setPen(QColor::fromRgba(ui::palette::ink));
    // Starts below the icon: 20 for its height and 8 for the gap.
    qreal y = inner.top() + 20 + 8;
    for (const QString &line : ui::wrapLines(title(group), titleFont, int(inner.width()), 2)) {
        p.drawText(QRectF(inner.left(), y, inner.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleMetrics.height();
    }

    // The bottom row: members at the left, the heat at the right.
    const QRectF row(inner.left(), inner.bottom() - memberSize, inner.width(), memberSize);
    const QList<GroupAiMember> members = group.aiMembers.value_or(QList<GroupAiMember>{});
    const int shown = std::min<int>(int(members.size()), shownMembers);
    for (int i = 0; i < shown; ++i)
        paintMember(p, QRectF(row.left() + i * memberStep, row.top(), memberSize, memberSize), members[i], images);
    if (members.size() > shownMembers) {
        const QFont dots = ui::AppFonts::font(12, 700);
        p.setFont(dots);
        p.setPen(QColor::fromRgba(ui::palette::secondaryText));
        // Placed after the last avatar shown, to hint at members that are not drawn.
        const qreal x = row.left() + shown * memberStep + 2;
        p.drawText(QRectF(x, row.top(), 24, row.height() - 4), Qt::AlignLeft | Qt::AlignBottom,
                   QStringLiteral("···"));
    }
    const QFont heatFont = ui::AppFonts::font(12);
    const QString heat = QString::number(group.heat.value_or(0));
    // The number is measured first because the row is laid out from the right: the icon, 16 wide,
    // stands 4 to the left of the text and so moves left as the number grows.
    const qreal heatWidth = QFontMetricsF(heatFont).horizontalAdvance(heat);
    const QRectF heatText(row.right() - heatWidth, row.top(), heatWidth, row.height());
    ui::KitIcons::paint(p, QRectF(heatText.left() - 4 - 16, row.center().y() - 8, 16, 16),
                        QStringLiteral("assets/images/explore/icon_heat.png"));
    p.setFont(heatFont);
    p.setPen(QColor::fromRgba(0x7F13161F));
    p.drawText(heatText, Qt::AlignRight | Qt::AlignVCenter, heat);
    p.restore();
}

void ExploreGroupCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The margins leave room for the shadow, which would otherwise be cut at the widget's edge: it
    // needs 3 at the sides, 1 above and 5 below.
    paint(p, QRectF(rect()).adjusted(4, 2, -4, -6), m_group, m_images);
}

// The callback updates the viewport, not the scroll area itself, because the cards are painted on
// the viewport.
ExploreGroupGrid::ExploreGroupGrid(QWidget *parent)
    : QAbstractScrollArea(parent), m_images(new ui::ImageSource([this] { viewport()->update(); }, this))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Both bars are hidden, yet the vertical one still holds the scroll position and range that
    // the rest of the class relies on.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("background: transparent;"));
    verticalScrollBar()->setSingleStep(24);
    setAccessibleName(QStringLiteral("精选群聊"));
}

void ExploreGroupGrid::setGroups(QList<PublicGroupEntity> groups)
{
    m_groups = std::move(groups);
    // Keeps the current card within a shorter list. An empty list gives -1, which means no current
    // card.
    if (m_current >= m_groups.size())
        m_current = int(m_groups.size()) - 1;
    updateRange();
    viewport()->update();
}

// Gives the cell in content coordinates, before scrolling. Cards fill row by row: index 5 is in
// the right column of the third row.
QRectF ExploreGroupGrid::cellRect(int index) const
{
    const qreal width = (viewport()->width() - 2 * side - spacing) / 2;
    const qreal height = width / ratio;
    return {side + (index % 2) * (width + spacing), top + (index / 2) * (height + spacing), width, height};
}

void ExploreGroupGrid::updateRange()
{
    // Rounds up, so five groups need three rows. The bottom is then taken from the first card of
    // the last row, index 4, which exists even if that row is half full.
    const int rows = int((m_groups.size() + 1) / 2);
    const qreal content = rows == 0 ? 0 : cellRect((rows - 1) * 2).bottom() + bottom;
    // Rounded up so the last fraction of a pixel can be reached. Content shorter than the viewport
    // gives a range of 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content)) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

// Returns the index of the card under a viewport point, or -1 in the margins, in the gaps and past
// the last card.
int ExploreGroupGrid::cardAt(QPoint viewportPoint) const
{
    const QPointF at(viewportPoint.x(), viewportPoint.y() + verticalScrollBar()->value());
    if (m_groups.isEmpty())
        return -1;
    const QRectF first = cellRect(0);
    // floor matters above the first row: -0.3 becomes -1 and is refused below, whereas a plain
    // cast would give row 0.
    const int row = int(std::floor((at.y() - top) / (first.height() + spacing)));
    for (int column = 0; column < 2; ++column) {
        const int index = row * 2 + column;
        if (row >= 0 && index < m_groups.size() && cellRect(index).contains(at))
            return index;
    }
    return -1;
}

void ExploreGroupGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The cell size follows the viewport width, so a new size changes the content height and with
    // it the range.
    updateRange();
}

void ExploreGroupGrid::paintEvent(QPaintEvent *)
{
    if (m_groups.isEmpty())
        return;
    QPainter p(viewport());
    const int offset = verticalScrollBar()->value();
    // Only rows in view are painted. With a row height of 100, no top margin, an offset of 250 and
    // a viewport of 300, rows 2 to 5 are drawn, indexes 4 to 11. The gap counts as part of the row
    // above it.
    const qreal rowHeight = cellRect(0).height() + spacing;
    const int firstRow = std::max(0, int(std::floor((offset - top) / rowHeight)));
    const int lastRow = int(std::floor((offset + viewport()->height() - top) / rowHeight));
    for (int index = firstRow * 2; index < std::min<int>(int(m_groups.size()), (lastRow + 1) * 2); ++index) {
        const QRectF box = cellRect(index).translated(0, -offset);
        ExploreGroupCard::paint(p, box, m_groups[index], m_images);
        if (index == m_current && hasFocus() && ui::showsFocusRing(this))
            ui::paintFocusRing(p, box.adjusted(-3, -3, 3, 3), ExploreGroupCard::radius + 3);
    }
}

void ExploreGroupGrid::mousePressEvent(QMouseEvent *event)
{
    // Another button, or a press beside the cards, stores -1, so the release that follows does not
    // tap.
    m_pressed = event->button() == Qt::LeftButton ? cardAt(event->position().toPoint()) : -1;
    QAbstractScrollArea::mousePressEvent(event);
}

void ExploreGroupGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const int index = m_pressed;
    m_pressed = -1;
    // A tap counts only if press and release hit the same card; dragging off it cancels.
    if (index >= 0 && index == cardAt(event->position().toPoint()) && onTap)
        onTap(index);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ExploreGroupGrid::focusInEvent(QFocusEvent *event)
{
    // Gives the arrow keys and Enter a card to start from. A card chosen earlier is kept.
    if (m_current < 0 && !m_groups.isEmpty())
        m_current = 0;
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ExploreGroupGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    int step = 0;
    if (key == Qt::Key_Left)
        step = -1;
    else if (key == Qt::Key_Right)
        step = 1;
    else if (key == Qt::Key_Up)
        step = -2;
    else if (key == Qt::Key_Down)
        step = 2;
    if (step != 0 && !m_groups.isEmpty()) {
        // Up and Down move by a whole row, two cards. The clamp stops at the ends: with five
        // cards, Down from index 3 would be 5 and becomes 4.
        m_current = std::clamp(m_current + step, 0, int(m_groups.size()) - 1);
        const QRectF box = cellRect(m_current);
        QScrollBar *bar = verticalScrollBar();
        // Scrolls just far enough to show the whole card with its outer margin, and not at all if
        // it is already in view.
        if (box.top() - top < bar->value())
            bar->setValue(int(box.top() - top));
        else if (box.bottom() + bottom > bar->value() + viewport()->height())
            bar->setValue(int(std::ceil(box.bottom() + bottom - viewport()->height())));
        viewport()->update();
        return;
    }
    // Without a current card or a handler the key goes on to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_current >= 0 && onTap) {
        onTap(m_current);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace app
