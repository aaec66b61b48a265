#pragma once
// The plaza's dating profiles as bubbles on a slowly turning sphere over a faint globe:
// drag to turn it, rest the pointer on a bubble to enlarge and name it, tap to open it.
// One widget paints everything, driven by a frame timer while shown.
#include "app/core/utils/countdown.h"
#include "app/data/entity/dating_entity.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace app {

namespace universe {

inline constexpr double kAutoTurnY = 0.003;  // radians per frame
inline constexpr double kAutoTurnX = 0.001;
inline constexpr double kDragFactor = 0.005;  // radians per pixel
inline constexpr int kResumeAfterDragMs = 2000;
inline constexpr double kPerspective = 600;

struct Node {
    qint64 id = 0;
    PlazaProfileVO profile;
    QString name;
    std::optional<QString> avatarUrl;
    QColor color;
    double size = 4;
    double theta = 0;
    double phi = 0;
};

struct ProjectedNode {
    qint64 id = 0;
    int index = 0;  // position in the list: breaks ties of depth
    double x = 0, y = 0, z = 0, scale = 1;
    double size = 4;
    QString name;
    std::optional<QString> avatarUrl;
    QColor color;
    PlazaProfileVO profile;
    double opacity = 1;
};

QColor nodeColor(int index);
// 4 + 6 × frac(sin(9301 (13 i + 1) + 49297) × 233280): repeatable, in [4, 10).
double nodeSize(int index);
// A Fibonacci sphere from pole to pole, one node per profile in list order.
QList<Node> processData(const QList<PlazaProfileVO> &profiles);
// A sphere point (radius R, centre c) turned by the two angles: x, y on screen and the depth.
struct Point3 {
    double x, y, z, scale;
};
Point3 project(double theta, double phi, double radius, QPointF centre, double rotationX, double rotationY);
// Every node as drawn this frame, far to near: by depth, ties by list position.
QList<ProjectedNode> projectNodes(const QList<Node> &nodes, QPointF centre, double radius, double rotationX,
                                  double rotationY);
// Far to near; equal depths keep list order.
void sortByDepth(QList<ProjectedNode> &nodes);
// The name cut to its first five characters (no ellipsis).
QString label(const QString &name);
// The bubble's letter without a picture: the first character, "分" for an empty name.
QString initial(const QString &name);
bool labelShown(bool hovered, double opacity);
// The id of the node under `pointer`: the nearest within its drawn radius plus 12 whose
// depth is below half the radius; the earlier on equal distance.
std::optional<qint64> hoverTest(const QList<ProjectedNode> &nodes, QPointF pointer, double radius);
// The drawn diameter of a bubble.
double bubbleDiameter(const ProjectedNode &node, bool hovered);

}  // namespace universe

class CustomUniverseWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    explicit CustomUniverseWidget(QWidget *parent = nullptr);
    ~CustomUniverseWidget() override;

    // A different list is processed again; rotation, hover and drag stay.
    void setProfiles(const std::optional<QList<PlazaProfileVO>> &profiles);
    // The clock of the drag's end (tests hand in a manual one).
    void setClock(std::shared_ptr<MonotonicClock> clock) { m_clock = std::move(clock); }
    // Off: frames come only from `tick()` (tests, gallery).
    void setFrameTimerEnabled(bool enabled);

    // One frame of the auto-rotation.
    void tick();

    const QList<universe::Node> &nodes() const { return m_nodes; }
    double rotationX() const { return m_rotationX; }
    double rotationY() const { return m_rotationY; }
    void setRotation(double x, double y);
    std::optional<qint64> hoveredNodeId() const { return m_hovered; }
    bool isDragging() const { return m_dragging; }
    bool isAnimating() const;
    QList<universe::ProjectedNode> projectedNodes() const;

    QSize sizeHint() const override { return {407, 320}; }

Q_SIGNALS:
    void profileTapped(const app::PlazaProfileVO &profile);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double radius() const;
    QPointF centre() const;
    void handleHover(QPointF pointer);
    void panEnd();
    std::optional<PlazaProfileVO> profileAt(QPointF pointer) const;
    void paintGlobe(QPainter &p) const;
    void paintBubble(QPainter &p, const universe::ProjectedNode &node);
    void requestPicture(const QString &url);

    std::optional<QList<PlazaProfileVO>> m_profiles;
    bool m_processed = false;
    QList<universe::Node> m_nodes;
    double m_rotationX = 0;
    double m_rotationY = 0;
    std::optional<qint64> m_hovered;
    bool m_dragging = false;
    bool m_pressed = false;
    bool m_moved = false;
    QPointF m_pressAt;
    QPointF m_lastDrag;
    std::shared_ptr<MonotonicClock> m_clock;
    std::vector<MonotonicClock::Wakeup> m_dragEnds;  // each release ends the drag 2 s later
    QTimer *m_frames;
    bool m_frameTimerEnabled = true;
    QHash<QString, QImage> m_pictures;
    QSet<QString> m_requested;
};

}  // namespace app
