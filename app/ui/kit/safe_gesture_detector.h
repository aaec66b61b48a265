#pragma once
// Passes a gesture on to its action only when the same kind of gesture on this detector
// was not accepted within the interval, so quick repeated taps start an action once.

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace app::ui {

// The bookkeeping: the time of the last accepted gesture of each kind, on a monotonic
// clock in milliseconds (injectable for tests).
class GestureThrottle {
public:
    using Clock = std::function<qint64()>;
    explicit GestureThrottle(int intervalMs = 2000, Clock clock = {});

    // Runs `action` when the kind may pass; a kind without an action records nothing.
    bool handle(const QString &kind, const std::function<void()> &action);

private:
    int m_interval;
    Clock m_clock;
    QHash<QString, qint64> m_last;
};

class SafeGestureDetector : public QWidget {
    Q_OBJECT
public:
    // Takes over `child`; `onTap` may be empty (then taps do nothing).
    SafeGestureDetector(QWidget *child, std::function<void()> onTap, int intervalMs = 2000,
                        QWidget *parent = nullptr, GestureThrottle::Clock clock = {});

    static inline const QString tap = QStringLiteral("tap");
    static inline const QString doubleTap = QStringLiteral("doubleTap");
    static inline const QString longPress = QStringLiteral("longPress");
    static inline const QString verticalDrag = QStringLiteral("verticalDrag");
    static inline const QString horizontalDrag = QStringLiteral("horizontalDrag");

    // The recognised gestures arrive here, each with its kind's action.
    void handleGesture(const QString &kind);
    // A tap still waiting out the double-tap time: its action is yet to run.
    bool tapPending() const { return m_tapTimer.isActive(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    GestureThrottle m_throttle;
    QTimer m_tapTimer;       // a tap waits out the double-tap time
    QTimer m_longPressTimer;
    QPointF m_pressAt;
    enum class Track { none, pressed, dragH, dragV, longPressed, second } m_track = Track::none;
};

}  // namespace app::ui
