/*
 * Turns a list of profiles into a rotating sphere of bubbles that can be dragged, hovered and
 * tapped. setProfiles fixes each node's angles, colour and size; painting, hover and tap tests
 * then project those nodes afresh from the widget's size and the two rotation angles, which both
 * the timer and a drag change. Drawing and tap testing share bubbleDiameter, label and labelShown,
 * so the areas that respond match what is drawn. A drag suspends the automatic turn until a wakeup
 * set at release clears m_dragging. Avatars are requested while painting and cause a repaint when
 * they arrive.
 */
#include "app/presentation/dating/universe_widget.h"

#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/swipe_pager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace app {

namespace universe {

namespace {
constexpr QRgb kNodeColours[] = {0xFF6366F1, 0xFF818CF8, 0xFF60A5FA, 0xFF38BDF8, 0xFF34D399,
                                 0xFFA78BFA, 0xFFF472B6, 0xFFFB923C, 0xFF94A3B8};
constexpr QRgb kGlobeInk = 0xFF6366F1;
constexpr QRgb kLabelInk = 0xFF1F2937;
constexpr int kLabelCharacters = 5;
}  // namespace

// The palette repeats after nine nodes, so index 9 gets the first colour again. The 9 must match
// the table's length, and index must not be negative.
QColor nodeColor(int index) { return QColor::fromRgba(kNodeColours[index % 9]); }

// A repeatable scatter instead of a random draw: the fraction of a large sine product lies in [0,
// 1), so sizes run from 4 to just under 10 and a list position keeps its size when the profiles
// are reloaded.
double nodeSize(int index)
{
    const double seed = 13.0 * index + 1;
    const double t = std::sin(9301.0 * seed + 49297.0) * 233280.0;
    return 4 + 6 * (t - std::floor(t));
}

QList<Node> processData(const QList<PlazaProfileVO> &profiles)
{
    QList<Node> nodes;
    const qsizetype n = profiles.size();
    nodes.reserve(n);
    // The golden angle, about 137.5°. Turning by it from node to node keeps neighbours in the list
    // from lining up along a meridian.
    const double golden = (3 - std::sqrt(5.0)) * std::numbers::pi;
    for (qsizetype i = 0; i < n; ++i) {
        const PlazaProfileVO &profile = profiles.at(i);
        Node node;
        // The id is what hover compares later; a profile without a user id falls back to its list
        // position.
        node.id = profile.userId.value_or(qint64(i));
        node.profile = profile;
        node.name = profile.avatarName.value_or(QStringLiteral("分身"));
        node.avatarUrl = profile.avatarUrl;
        node.color = nodeColor(int(i));
        node.size = nodeSize(int(i));
        node.theta = golden * double(i);
        // Equal steps in cos(phi) spread the nodes evenly over the sphere, from one pole to the
        // other. With five nodes the middle one gets acos(0), the equator. The max keeps a single
        // node from dividing by zero and puts it at the pole.
        node.phi = std::acos(1 - 2 * double(i) / double(std::max<qsizetype>(n - 1, 1)));
        nodes.append(std::move(node));
    }
    return nodes;
}

// Places a point given by longitude theta and polar angle phi on the sphere, turns it about the
// vertical axis, then about the horizontal one, and applies the perspective. The two turns do not
// commute, so swapping them changes the picture. At depth 0 the scale is 1; at a depth equal to
// kPerspective it is 0.5.
Point3 project(double theta, double phi, double radius, QPointF centre, double rotationX, double rotationY)
{
    const double x = radius * std::sin(phi) * std::cos(theta);
    const double y = radius * std::cos(phi);
    const double z = radius * std::sin(phi) * std::sin(theta);
    const double x1 = x * std::cos(rotationY) - z * std::sin(rotationY);
    const double z1 = x * std::sin(rotationY) + z * std::cos(rotationY);
    const double y2 = y * std::cos(rotationX) - z1 * std::sin(rotationX);
    const double z2 = y * std::sin(rotationX) + z1 * std::cos(rotationX);
    const double scale = kPerspective / (z2 + kPerspective);
    return {centre.x() + x1 * scale, centre.y() + y2 * scale, z2, scale};
}

QList<ProjectedNode> projectNodes(const QList<Node> &nodes, QPointF centre, double radius, double rotationX,
                                  double rotationY)
{
    QList<ProjectedNode> out;
    out.reserve(nodes.size());
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const Node &n = nodes.at(i);
        const Point3 p = project(n.theta, n.phi, radius, centre, rotationX, rotationY);
        ProjectedNode pn;
        pn.id = n.id;
        pn.index = int(i);
        pn.x = p.x;
        pn.y = p.y;
        pn.z = p.z;
        pn.scale = p.scale;
        pn.size = n.size;
        pn.name = n.name;
        pn.avatarUrl = n.avatarUrl;
        pn.color = n.color;
        pn.profile = n.profile;
        // Opacity rises linearly with z: 0.3 at -radius, 0.65 at 0 and 1 at +radius. A widget
        // without area has radius 0, where the division is skipped.
        pn.opacity = radius > 0 ? (p.z + radius) / (2 * radius) * 0.7 + 0.3 : 1;
        out.append(std::move(pn));
    }
    // Must come after pn.index is set, since the index settles ties. Callers rely on the result
    // being in paint order.
    sortByDepth(out);
    return out;
}

void sortByDepth(QList<ProjectedNode> &nodes)
{
    // A strict order (depth, then list position): a truncated difference is no ordering.
    std::sort(nodes.begin(), nodes.end(), [](const ProjectedNode &a, const ProjectedNode &b) {
        // std::sort is not stable; the index keeps nodes of equal depth from swapping places
        // between frames.
        return a.z != b.z ? a.z < b.z : a.index < b.index;
    });
}

namespace {
// Code units of the first `count` characters: a surrogate pair is one character.
qsizetype leadingUnits(const QString &text, int count)
{
    qsizetype at = 0;
    for (int n = 0; n < count && at < text.size(); ++n) {
        // The bound check comes before the look at the next unit, so a high surrogate at the end
        // counts as one character. For an emoji followed by "ab", a count of 2 gives 3 units.
        const bool pair = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
        at += pair ? 2 : 1;
    }
    return at;
}
}  // namespace

QString label(const QString &name) { return name.left(leadingUnits(name, kLabelCharacters)); }

QString initial(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("分") : name.left(leadingUnits(name, 1));
}

// By the opacity formula in projectNodes, 0.4 is passed once z exceeds -5/7 of the radius.
bool labelShown(bool hovered, double opacity) { return hovered || opacity > 0.4; }

std::optional<qint64> hoverTest(const QList<ProjectedNode> &nodes, QPointF pointer, double radius)
{
    std::optional<qint64> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const ProjectedNode &n : nodes) {
        const double distance = std::hypot(pointer.x() - n.x, pointer.y() - n.y);
        // The reach is the unhovered bubble's radius plus 12 px: size 5 at scale 1 gives 22. Among
        // overlapping reaches the closest centre wins, and a tie keeps the earlier node.
        if (distance < n.size * n.scale * 2 + 12 && distance < bestDistance && n.z < 0.5 * radius) {
            bestDistance = distance;
            best = n.id;
        }
    }
    return best;
}

double bubbleDiameter(const ProjectedNode &node, bool hovered)
{
    // A size is a quarter of the resting diameter: size 5 at scale 1 draws 20 px wide, or 36 px
    // when hovered.
    const double s = hovered ? node.size * 1.8 : node.size;
    return s * 2 * node.scale * 2;
}

}  // namespace universe

using namespace universe;

CustomUniverseWidget::CustomUniverseWidget(QWidget *parent)
    : QWidget(parent), m_clock(MonotonicClock::system()), m_frames(new QTimer(this))
{
    // Without tracking, moves would arrive only while a button is held and hover would never
    // start.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_frames->setInterval(kFrameMs);
    connect(m_frames, &QTimer::timeout, this, &CustomUniverseWidget::tick);
    setAccessibleName(QStringLiteral("灵魂星球"));
    ui::SwipePager::keepHorizontalDrags(this);  // a drag turns the planet, in a tab page too
    m_processed = true;  // the empty list
}

CustomUniverseWidget::~CustomUniverseWidget() = default;

void CustomUniverseWidget::setProfiles(const std::optional<QList<PlazaProfileVO>> &profiles)
{
    // An equal list returns before any node is rebuilt or repaint requested. The rotation is left
    // alone in either case.
    if (m_processed && profiles == m_profiles)
        return;
    m_profiles = profiles;
    m_nodes = processData(profiles.value_or(QList<PlazaProfileVO>()));
    m_processed = true;
    if (m_nodes.isEmpty())
        m_hovered.reset();
    update();
}

void CustomUniverseWidget::setFrameTimerEnabled(bool enabled)
{
    // Remembered even while hidden, because showEvent reads it before starting the timer.
    m_frameTimerEnabled = enabled;
    if (!enabled)
        m_frames->stop();
    else if (isVisible())
        m_frames->start();
}

bool CustomUniverseWidget::isAnimating() const { return m_frames->isActive(); }

void CustomUniverseWidget::setRotation(double x, double y)
{
    m_rotationX = x;
    m_rotationY = y;
    update();
}

void CustomUniverseWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_frameTimerEnabled)
        m_frames->start();
}

void CustomUniverseWidget::hideEvent(QHideEvent *event)
{
    m_frames->stop();
    QWidget::hideEvent(event);
}

void CustomUniverseWidget::tick()
{
    // The timer keeps running during a drag and only the turn is skipped; the drag asks for its
    // own repaints.
    if (m_dragging)
        return;
    m_rotationY += kAutoTurnY;
    m_rotationX += kAutoTurnX;
    update();
}

double CustomUniverseWidget::radius() const { return 0.45 * std::min(width(), height()); }

QPointF CustomUniverseWidget::centre() const { return {width() / 2.0, height() / 2.0}; }

QList<ProjectedNode> CustomUniverseWidget::projectedNodes() const
{
    return projectNodes(m_nodes, centre(), radius(), m_rotationX, m_rotationY);
}

void CustomUniverseWidget::handleHover(QPointF pointer)
{
    const std::optional<qint64> best = hoverTest(projectedNodes(), pointer, radius());
    // The cursor and the repaint are touched only when the hovered node changes, not on every
    // mouse move.
    if (best != m_hovered) {
        m_hovered = best;
        setCursor(best ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void CustomUniverseWidget::mousePressEvent(QMouseEvent *event)
{
    // With no nodes there is nothing to drag or tap, so the press gets the default handling.
    if (event->button() != Qt::LeftButton || m_nodes.isEmpty())
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_moved = false;
    m_pressAt = m_lastDrag = event->position();
}

void CustomUniverseWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (m_pressed) {
        // Below 3 px of Manhattan distance the press still counts as a tap: a move of (1, 1) is
        // ignored, (2, 1) starts a drag. m_lastDrag is still the press point then, so the first
        // step includes the distance held back.
        if (!m_moved && (at - m_pressAt).manhattanLength() < 3)
            return;
        if (!m_moved) {
            m_moved = true;
            m_dragging = true;
        }
        const QPointF delta = at - m_lastDrag;
        m_lastDrag = at;
        // The axes cross over: horizontal movement turns the sphere about its vertical axis, and
        // vertical movement about the horizontal one.
        m_rotationY += delta.x() * kDragFactor;
        m_rotationX += delta.y() * kDragFactor;
        update();
        return;
    }
    if (!m_nodes.isEmpty())
        handleHover(at);
}

void CustomUniverseWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    // A press that became a drag never counts as a tap, even if it ends on a bubble.
    if (m_moved) {
        panEnd();
        return;
    }
    if (const std::optional<PlazaProfileVO> profile = profileAt(event->position()))
        Q_EMIT profileTapped(*profile);
}

void CustomUniverseWidget::panEnd()
{
    // Each release ends the drag two seconds on, also one that started again meanwhile.
    std::erase_if(m_dragEnds, [](const MonotonicClock::Wakeup &w) { return !w; });
    auto *self = this;
    // The handle joins a list, so a new release does not replace an earlier one that is still
    // pending.
    m_dragEnds.push_back(m_clock->callAt(m_clock->elapsedMs() + kResumeAfterDragMs, [self] {
        if (self->isVisible())
            self->m_dragging = false;
    }));
}

void CustomUniverseWidget::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hovered) {
        m_hovered.reset();
        update();
    }
}

// Repeats the geometry of paintBubble: the same diameter, fonts, 4 px gap and 2 px of extra width.
// Change both together, or taps will miss the drawn labels. Each node's bubble and label are
// tested before the next node, so a covering label wins over a bubble beneath it.
std::optional<PlazaProfileVO> CustomUniverseWidget::profileAt(QPointF pointer) const
{
    const QList<ProjectedNode> nodes = projectedNodes();
    const QFontMetricsF small(ui::AppFonts::font(10, 500));
    const QFontMetricsF large(ui::AppFonts::font(12, 600));
    // The nearest drawn bubble first: the last painted covers the others.
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
        const ProjectedNode &n = *it;
        const bool hovered = m_hovered && *m_hovered == n.id;
        const double d = bubbleDiameter(n, hovered);
        if (std::hypot(pointer.x() - n.x, pointer.y() - n.y) <= d / 2)
            return n.profile;
        if (labelShown(hovered, n.opacity)) {
            const QString text = label(n.name);
            const QFontMetricsF &m = hovered ? large : small;
            const double w = m.horizontalAdvance(text) + 2;
            const QRectF labelBox(n.x - w / 2, n.y + d / 2 + 4, w, m.height());
            if (labelBox.contains(pointer))
                return n.profile;
        }
    }
    return std::nullopt;
}

void CustomUniverseWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 16, 16);
    p.setClipPath(clip);
    if (m_nodes.isEmpty()) {
        p.setFont(ui::AppFonts::font(14));
        p.setPen(QColor::fromRgba(0xFF9CA3AF));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("暂无数据"));
        return;
    }
    // The globe goes first so that the bubbles cover its lines.
    paintGlobe(p);
    for (const ProjectedNode &node : projectedNodes())
        paintBubble(p, node);
}

void CustomUniverseWidget::paintGlobe(QPainter &p) const
{
    const QPointF c = centre();
    const double r = radius();
    QColor ink = QColor::fromRgba(kGlobeInk);
    ink.setAlphaF(0.06f);
    p.save();
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    const double pi = std::numbers::pi;
    // Five circles of latitude at polar angles 30° to 150°; 0° and 180° would shrink to points.
    // Step 60 returns to the start and closes the curve. Using project with the nodes' rotation
    // keeps the grid turning with them.
    for (int k = 1; k <= 5; ++k) {
        QPainterPath path;
        for (int j = 0; j <= 60; ++j) {
            const Point3 pt = project(j * 2 * pi / 60, k * pi / 6, r, c, m_rotationX, m_rotationY);
            j == 0 ? path.moveTo(pt.x, pt.y) : path.lineTo(pt.x, pt.y);
        }
        p.drawPath(path);
    }
    // Six half circles from pole to pole, 60° apart.
    for (int k = 0; k < 6; ++k) {
        QPainterPath path;
        for (int j = 0; j <= 30; ++j) {
            const Point3 pt = project(k * 2 * pi / 6, j * pi / 30, r, c, m_rotationX, m_rotationY);
            j == 0 ? path.moveTo(pt.x, pt.y) : path.lineTo(pt.x, pt.y);
        }
        p.drawPath(path);
    }
    const double glow = 0.35 * r;
    QRadialGradient g(c, glow);
    QColor a = QColor::fromRgba(kGlobeInk);
    a.setAlphaF(0.12f);
    g.setColorAt(0, a);
    a.setAlphaF(0.04f);
    g.setColorAt(0.5, a);
    a.setAlphaF(0);
    g.setColorAt(1, a);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, glow, glow);
    p.restore();
}

void CustomUniverseWidget::requestPicture(const QString &url)
{
    // Painting calls this on every frame, so the set limits it to one load per address. An address
    // stays in the set after a null image, and its bubble keeps the grey fill.
    if (m_requested.contains(url))
        return;
    m_requested.insert(url);
    const qreal dpr = devicePixelRatioF();
    // Device pixels, rounded up: a ratio of 1.5 asks for 120. At scale 1 a hovered bubble stays
    // under 72 logical px, within the 80 asked for.
    const QSize box(int(std::ceil(80 * dpr)), int(std::ceil(80 * dpr)));
    ui::ImageLoader::instance().load(url, box, ui::ImageFit::cover, this, [this, url](const QImage &image) {
        if (image.isNull())
            return;
        m_pictures.insert(url, image);
        update();
    });
}

void CustomUniverseWidget::paintBubble(QPainter &p, const ProjectedNode &node)
{
    const bool hovered = m_hovered && *m_hovered == node.id;
    const double d = bubbleDiameter(node, hovered);
    const QRectF circle(node.x - d / 2, node.y - d / 2, d, d);
    p.save();
    p.setOpacity(std::clamp(node.opacity, 0.0, 1.0));
    if (hovered) {
        // The glow: the bubble's colour at half strength, fading over 12 px past a 2 px spread.
        const double inner = d / 2 + 2;
        const double outer = inner + 12;
        QRadialGradient g(circle.center(), outer);
        QColor c = node.color;
        c.setAlphaF(0.5f);
        // Inside the first stop the colour is constant. A hovered diameter of 36 gives inner 20
        // and outer 32, so the fade starts at 0.625.
        g.setColorAt(inner / outer, c);
        c.setAlphaF(0);
        g.setColorAt(1, c);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(circle.center(), outer, outer);
    }
    QPainterPath round;
    round.addEllipse(circle);
    const QString url = node.avatarUrl.value_or(QString());
    if (!url.isEmpty()) {
        // Requested before the lookup, so an image delivered during the call would be found at
        // once and no insertion could invalidate the iterator.
        requestPicture(url);
        const auto it = m_pictures.constFind(url);
        p.save();
        // Intersecting keeps the widget's rounded clip in force; replacing it would let bubbles
        // spill over the corners. The restore below lifts the circle again, otherwise the label
        // under it would be cut away.
        p.setClipPath(round, Qt::IntersectClip);
        if (it != m_pictures.constEnd())
            p.drawImage(circle, *it);
        else
            p.fillPath(round, QColor::fromRgba(0xFFE5E7EB));
        p.restore();
    } else {
        p.fillPath(round, node.color);
        const QString first = initial(node.name);
        // The letter scales with the bubble, 8 for a 20 px one, and never drops below 1 because a
        // font size must be positive.
        QFont f = ui::AppFonts::font(std::max(1.0, 0.4 * d), 700);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter, first);
    }
    if (labelShown(hovered, node.opacity)) {
        const QString text = label(node.name);
        p.setFont(hovered ? ui::AppFonts::font(12, 600) : ui::AppFonts::font(10, 500));
        p.setPen(QColor::fromRgba(kLabelInk));
        const QFontMetricsF m(p.font());
        const double w = m.horizontalAdvance(text) + 2;
        p.drawText(QRectF(node.x - w / 2, circle.bottom() + 4, w, m.height()), Qt::AlignHCenter | Qt::AlignTop, text);
    }
    p.restore();
}

}  // namespace app
