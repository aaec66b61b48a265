/*
 * Draws a group's round avatar from its members' picture URLs. The number of members picks the
 * form: a neutral symbol, one round portrait, or a mosaic whose tiles are laid out as plain
 * geometry and then painted through a circular clip. The painting works on a given painter and
 * box, so it needs no widget. The widget keeps the member list and paints the neutral and mosaic
 * forms itself, but leaves a lone portrait to a child widget.
 */
#include "app/ui/kit/group_avatar.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace app::ui {
namespace {

// Caps the list at nine, the largest count the row table in tiles() covers; a shorter list comes
// back whole.
QStringList used(const QStringList &members) { return members.mid(0, 9); }

// Rounds up and never goes below one pixel: 20.5 logical units at a ratio of 1.5 give 30.75, so
// 31.
QSize devicePixels(const QPainter &p, QSizeF size)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    return QSize(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))));
}

void paintDefaultTile(QPainter &p, const QRectF &r, qreal symbol)
{
    p.fillRect(r, QColor::fromRgba(palette::placeholderFill));
    const QPointF c = r.center();
    KitIcons::paint(p, QRectF(c.x() - symbol / 2, c.y() - symbol / 2, symbol, symbol), QStringLiteral("person"),
                    QColor::fromRgba(palette::symbolGrey));
}

// Scales by the larger ratio so the image fills `r` and the excess is cut evenly on both sides:
// 200x100 into 50x50 scales by 0.5 to 100x50, losing 25 left and right. The image must not be
// null, as its size is a divisor.
void paintCover(QPainter &p, const QRectF &r, const QImage &image)
{
    const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
    const qreal s = std::max(r.width() / logical.width(), r.height() / logical.height());
    const QSizeF size = logical * s;
    p.save();
    // Intersecting keeps the caller's circular clip; replacing it would let corner tiles spill out
    // of the circle.
    p.setClipRect(r, Qt::IntersectClip);
    p.drawImage(QRectF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2, size.width(),
                       size.height()),
                image);
    p.restore();
}

}  // namespace

// A single empty URL counts as neutral, yet two empty ones still make a mosaic, of default tiles.
GroupAvatar::Form GroupAvatar::formOf(const QStringList &members)
{
    const QStringList m = used(members);
    if (m.isEmpty() || (m.size() == 1 && m.first().isEmpty()))
        return Form::neutral;
    return m.size() == 1 ? Form::portrait : Form::mosaic;
}

// Rects start at 0,0 in a square of side `s` with `g` between tiles, in member order; fewer than
// two members give none.
QList<GroupAvatar::Tile> GroupAvatar::tiles(const QStringList &members, qreal s, qreal g)
{
    const QStringList m = used(members);
    const int n = int(m.size());
    QList<Tile> out;
    if (n < 2)
        return out;
    if (n <= 4) {
        // With s = 100 and g = 4, h is 48 and the second column or row starts at 52.
        const qreal h = (s - g) / 2, o = h + g;
        if (n == 2) {
            out = {{{0, 0, h, s}, m[0]}, {{o, 0, h, s}, m[1]}};
        } else if (n == 3) {
            out = {{{0, 0, h, s}, m[0]}, {{o, 0, h, h}, m[1]}, {{o, o, h, h}, m[2]}};
        } else {
            out = {{{0, 0, h, h}, m[0]}, {{o, 0, h, h}, m[1]}, {{0, o, h, h}, m[2]}, {{o, o, h, h}, m[3]}};
        }
        return out;
    }
    // Indexed by n - 5; each entry's rows must add up to n, or `member` would run past the list or
    // leave members out.
    static const QList<QList<int>> rowsFor = {{2, 3}, {3, 3}, {1, 3, 3}, {2, 3, 3}, {3, 3, 3}};
    const QList<int> &rows = rowsFor[n - 5];
    // Tiles are sized for three columns even where a row holds fewer. With s = 100 and g = 2, t is
    // 32, two rows start at top 17, and a lone tile in its row at left 34.
    const qreal t = (s - 2 * g) / 3;
    const int r = int(rows.size());
    const qreal top = (s - (r * t + (r - 1) * g)) / 2;
    int member = 0;
    for (int j = 0; j < r; ++j) {
        const int c = rows[j];
        const qreal left = (s - (c * t + (c - 1) * g)) / 2;
        for (int k = 0; k < c; ++k)
            out.append({QRectF(left + k * (t + g), top + j * (t + g), t, t), m[member++]});
    }
    return out;
}

// Lays out by the box's width alone, so the box should be square. A null `source` gives default
// tiles.
void GroupAvatar::paint(QPainter &p, const QRectF &box, const QStringList &members, qreal gap, QColor background,
                        ImageSource *source)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    switch (formOf(members)) {
    case Form::neutral: {
        p.fillPath(circle, QColor::fromRgba(palette::placeholderFill));
        const qreal symbol = box.width() / 2;
        const QPointF c = box.center();
        KitIcons::paint(p, QRectF(c.x() - symbol / 2, c.y() - symbol / 2, symbol, symbol), QStringLiteral("person"),
                        QColor::fromRgba(palette::symbolGrey));
        break;
    }
    case Form::portrait:
        paintRoundPortrait(p, box, members.first(), source);
        break;
    case Form::mosaic: {
        p.setClipPath(circle);
        // This fill is what shows through the gaps between tiles.
        p.fillPath(circle, background);
        const QList<Tile> all = tiles(members, box.width(), gap);
        for (const Tile &tile : all) {
            const QRectF r = tile.rect.translated(box.topLeft());
            const QImage image = source && !tile.url.isEmpty() ? source->image(tile.url, devicePixels(p, r.size()))
                                                               : QImage();
            if (image.isNull()) {
                paintDefaultTile(p, r, r.width());
            } else {
                // Lies under the picture so that its transparent parts show the placeholder
                // colour, not the gap colour.
                p.fillRect(r, QColor::fromRgba(palette::placeholderFill));
                paintCover(p, r, image);
            }
        }
        break;
    }
    }
    p.restore();
}

void paintRoundPortrait(QPainter &p, const QRectF &box, const QString &url, ImageSource *source)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(box);
    p.setClipPath(circle);
    const QImage image = source && !url.isEmpty() ? source->image(url, devicePixels(p, box.size())) : QImage();
    if (image.isNull()) {
        CustomNetImage::paintDefault(p, box, CustomNetImageType::avatar, false, std::nullopt, std::nullopt,
                                     box.width() / 2);
    } else {
        paintCover(p, box, image);
    }
    p.restore();
}

GroupAvatar::GroupAvatar(QStringList members, qreal size, qreal gap, QColor background, QWidget *parent)
    : QWidget(parent), m_size(size), m_gap(gap), m_background(background)
{
    // Rounded up so a fractional size isn't cut off; painting still uses the exact m_size.
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TranslucentBackground);
    m_source = new ImageSource([this] { update(); }, this);
    setMembers(std::move(members));
}

// The portrait child is made on first need, then hidden and reused as the list changes.
void GroupAvatar::setMembers(QStringList members)
{
    m_members = std::move(members);
    if (formOf(m_members) == Form::portrait) {
        if (!m_portrait) {
            m_portrait = new CustomAvatarImage(m_members.first(), m_size, this);
            m_portrait->move(0, 0);
        } else {
            m_portrait->setUrl(m_members.first());
        }
        // Needed for a child added after its parent was shown, which Qt leaves hidden, and for one
        // hidden by an earlier list.
        m_portrait->show();
    } else if (m_portrait) {
        m_portrait->hide();
    }
    setAccessibleName(QStringLiteral("群头像"));
    update();
}

void GroupAvatar::paintEvent(QPaintEvent *)
{
    if (formOf(m_members) == Form::portrait)
        return;
    QPainter p(this);
    paint(p, QRectF(0, 0, m_size, m_size), m_members, m_gap, m_background, m_source);
}

}  // namespace app::ui
