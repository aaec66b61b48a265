#pragma once
// Three dots that pulse one after another while replies are awaited: each grows from
// the smallest to the largest diameter and back, the second and third starting 150 and
// 300 ms after the first.

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <array>

class QVariantAnimation;

namespace app {

class ThreeDotsLoading : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStaggerMs = 150;
    static constexpr qreal kGap = 3;  // on either side of each dot

    ThreeDotsLoading(qreal minSize, qreal maxSize, QColor color, int durationMs, QWidget *parent = nullptr);

    // Whether dot i has started swinging, and its diameter now.
    bool isDotRunning(int i) const;
    qreal dotSize(int i) const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startDot(int i);
    void updateDot(int i);
    QRectF dotRect(int i, qreal diameter) const;

    qreal m_minSize;
    qreal m_maxSize;
    QColor m_color;
    int m_duration;
    bool m_started = false;
    std::array<QVariantAnimation *, 3> m_controllers{};
    std::array<qreal, 3> m_painted{};  // the diameters last asked to be painted
};

}  // namespace app
