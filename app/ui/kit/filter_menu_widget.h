#pragma once
// A horizontally scrolling row of filter chips, one of them selected. The screen keeps
// the selection; a tap only reports the chip's value. The row is one Tab stop: the arrows
// walk its chips, and Space or Return reports the chip the ring is on, as a tap does.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace app::ui {

struct FilterMenuItem {
    QString label;
    QVariant value;
};

class FilterMenuWidget : public QWidget {
    Q_OBJECT
public:
    FilterMenuWidget(QList<FilterMenuItem> items, QVariant selectedValue,
                     std::function<void(const QVariant &)> onSelected, int height = 50,
                     std::optional<QColor> backgroundColor = std::nullopt, int horizontalPadding = 16,
                     int verticalPadding = 9, QWidget *parent = nullptr);

    void setItems(QList<FilterMenuItem> items);
    void setSelectedValue(QVariant value);
    bool isSelected(int index) const;

    // Chip rectangles in content coordinates (before scrolling).
    QList<QRectF> chipRects() const;
    qreal contentWidth() const;
    qreal scrollOffset() const { return m_offset; }
    void setScrollOffset(qreal offset);
    // The chip the keyboard is on: Space or Return reports it.
    int currentIndex() const { return m_current; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int chipAt(QPointF position) const;
    int selectedIndex() const;  // the first selected chip, -1 for none
    void relayout();
    void setCurrent(int index, bool reveal = true);  // `reveal`: scrolled into view

    QList<FilterMenuItem> m_items;
    QVariant m_selected;
    std::function<void(const QVariant &)> m_onSelected;
    int m_height;
    QColor m_background;
    int m_hPadding;
    int m_vPadding;
    QList<QRectF> m_rects;
    qreal m_offset = 0;
    int m_pressed = -1;
    int m_current = 0;
};

}  // namespace app::ui
