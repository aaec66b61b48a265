#pragma once
// Three dots that swing in size while replies are awaited.
#include <QColor>
#include <QWidget>

namespace app {

class ThreeDotsLoading : public QWidget {
public:
    ThreeDotsLoading(qreal minSize, qreal maxSize, QColor color, int durationMs, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_min;
    qreal m_max;
    QColor m_color;
};

}  // namespace app
