#pragma once
// A row of controls wider than its place that scrolls sideways: the wheel (either
// direction) and a drag move it, and a control that takes the keyboard focus is brought
// into view. It draws nothing itself, and no scroll bar.

#include <QScrollArea>

class QHBoxLayout;

namespace app::ui {

class SideScrollRow : public QScrollArea {
    Q_OBJECT
public:
    explicit SideScrollRow(int spacing, QWidget *parent = nullptr);

    // The row's layout: add the controls here. Each child widget added to it takes part
    // in the drag.
    QHBoxLayout *row() const { return m_row; }
    QWidget *strip() const { return widget(); }
    int offset() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void watch(QObject *child);

    QHBoxLayout *m_row;
    int m_pressX = -1;
    int m_pressOffset = 0;
    bool m_dragging = false;
    bool m_cancelling = false;
};

}  // namespace app::ui
