#include "app/presentation/chat/bubble/three_dots_loading.h"

#include <QPainter>

namespace app {

ThreeDotsLoading::ThreeDotsLoading(qreal minSize, qreal maxSize, QColor color, int, QWidget *parent)
    : QWidget(parent), m_min(minSize), m_max(maxSize), m_color(color)
{
    setFixedSize(int(m_max * 4), int(m_max));
}

void ThreeDotsLoading::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(m_max / 2 + i * m_max * 1.5, m_max / 2), m_min / 2, m_min / 2);
}

}  // namespace app
