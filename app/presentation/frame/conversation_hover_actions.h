#pragma once
// The row actions of the desktop conversation list under the pointer: the same pin (or
// unpin) and delete that the row's slide and context menu offer, shown over the right
// end of the hovered row, exactly as wide as its buttons. The row keeps that end free of
// its texts; a press beside the buttons belongs to the row.
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace app {

namespace ui {
class ConversationListView;
}

class ConversationHoverActions : public QWidget {
    Q_OBJECT
public:
    explicit ConversationHoverActions(ui::ConversationListView *list);

    int row() const { return m_row; }
    // Shows the actions of `row` (the pointer does this by itself).
    void showFor(int row);
    QList<QPushButton *> buttons() const { return m_buttons; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QPoint viewportPos);
    void hideActions();
    void passToRow(QMouseEvent *event);

    QPointer<ui::ConversationListView> m_list;
    QList<QPushButton *> m_buttons;
    int m_row = -1;
};

}  // namespace app
