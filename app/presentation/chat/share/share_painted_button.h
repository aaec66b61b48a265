#pragma once
// A button drawn by a function of its own: the share panel's items, the export
// sheet's tiles, close mark and confirm button.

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

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, rect(), isDown());
    }

private:
    Paint m_paint;
};

}  // namespace app
