#pragma once
// A painted list whose rows slide open to the left, one at a time or several, each row's
// slide kept under the row's key so that it follows the row when the list changes. The
// same actions are in the row's context menu; a tap on a revealed action runs it.
#include "app/ui/kit/base_list_view.h"
#include "app/ui/kit/slidable_action_item.h"

#include <QHash>
#include <QList>
#include <QString>

namespace app::ui {

class SlidableListView : public KitListView {
    Q_OBJECT
public:
    SlidableListView(int actionCount, qreal actionWidth, QWidget *parent = nullptr);

    // The row's slide (made on first use), keyed by keyOf(row).
    SlideController *slide(int row);
    SlideController *existingSlide(int row) const;
    virtual QList<SlidableActionConfig> actionsFor(int row) = 0;

protected:
    // What identifies the row's record across list changes.
    virtual QString keyOf(int row) const = 0;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int m_actionCount;
    qreal m_actionWidth;
    QHash<QString, SlideController *> m_slides;
    int m_pressRow = -1;
    QPointF m_pressAt;
    QPointF m_lastAt;
    quint64 m_lastTime = 0;
    qreal m_velocity = 0;
    bool m_dragging = false;
};

}  // namespace app::ui
