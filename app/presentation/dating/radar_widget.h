#pragma once
// The matchmaker's radar while a match is looked for: rings, a turning sweep, drifting
// dots, a pulsing heart and the two lines of text. It takes every press on its area.
#include "app/core/utils/countdown.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;

namespace app {

namespace radar {
inline constexpr int kScanMs = 2500;
inline constexpr int kPulseMs = 1500;  // one way; the pulse runs forward and back
inline constexpr int kDotCount = 12;

struct Dot {
    double radius = 120;  // 120..220
    double size = 4;      // 4..8
    double speed = 8;     // 8..12
    double phase = 0;     // 0..2
};
// Four draws in [0, 1) per dot, in order.
Dot dotFrom(double u1, double u2, double u3, double u4);
// The three animation values at `ms` since the radar started: the sweep's turn (0..1),
// the pulse (0..1..0) and the dots' value (seconds).
double scanValue(qint64 ms);
double pulseValue(qint64 ms);
double dotsValue(qint64 ms);
}  // namespace radar

class CustomRadarWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    // `seed`: repeatable dots (gallery); none draws them at random.
    explicit CustomRadarWidget(QWidget *parent = nullptr, std::shared_ptr<MonotonicClock> clock = nullptr,
                               std::optional<quint32> seed = std::nullopt);
    ~CustomRadarWidget() override;

    const QList<radar::Dot> &dots() const { return m_dots; }
    qint64 elapsedMs() const;
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<MonotonicClock> m_clock;
    qint64 m_startMs;
    QList<radar::Dot> m_dots;
    QTimer *m_frames;
};

}  // namespace app
