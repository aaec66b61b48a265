#pragma once
// A button drawn by a function of its own: the share panel's items, the export
// sheet's tiles, close mark and confirm button. The kit's ring goes over the drawing
// after keyboard use.

#include "app/ui/kit/focus_ring.h"

#include <QAbstractButton>
#include <QPainter>

#include <functional>

namespace app {

class SharePaintedButton : public QAbstractButton {
public:
    using Paint = std::function<void(QPainter &painter, const QRect &rect, bool down)>;

    SharePaintedButton(QSize size, Paint paint, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_paint(std::move(paint))
    {
        setFixedSize(size);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    // The ring's corners and how far inside the edge it runs (clear of a drawn border).
    void setRingShape(qreal radius, qreal inset = 0)
    {
        m_ringRadius = radius;
        m_ringInset = inset;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, rect(), isDown());
        if (ui::showsFocusRing(this))
            ui::paintFocusRing(painter, QRectF(rect()).adjusted(m_ringInset, m_ringInset, -m_ringInset, -m_ringInset),
                               m_ringRadius);
    }

private:
    Paint m_paint;
    qreal m_ringRadius = 8;
    qreal m_ringInset = 0;
};

}  // namespace app
