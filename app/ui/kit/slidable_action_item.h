#pragma once
// A row that reveals action buttons at its right edge when dragged to the left (pin,
// unpin, delete). The same actions are in the row's context menu.
//
// SlideController holds the motion (drag offset, the 0..1 controller value and its
// animation) so that painted lists can slide their rows the same way.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace app::ui {

struct SlidableActionConfig {
    QColor backgroundColor;
    QString label;  // may hold a line break
    QColor textColor = Qt::white;
    QColor iconColor = Qt::white;
    std::function<void()> onTap;
};

class SlideController : public QObject {
    Q_OBJECT
public:
    SlideController(int actionCount, qreal actionWidth, int durationMs = 250, QObject *parent = nullptr);

    qreal stripWidth() const { return m_actionCount * m_actionWidth; }
    qreal actionWidth() const { return m_actionWidth; }
    int actionCount() const { return m_actionCount; }
    qreal value() const { return m_value; }
    qreal dragOffset() const { return m_dragOffset; }
    // The visible fraction of the strip (the value through an ease-out-cubic curve).
    qreal reveal() const;
    // Where the content sits: the drag offset less 20 x the value.
    qreal contentShift() const { return m_dragOffset - 20 * m_value; }
    bool isAnimating() const;

    void dragUpdate(qreal dx);
    // velocity: logical pixels per second, negative to the left.
    void dragEnd(qreal velocity);
    void close();
    // A tap on the content: closes an open row (true) or leaves it to the row's tap (false).
    bool contentTapped();
    // The index of the action under x (0 at the strip's left), or -1; x counted from the
    // row's left, the row `rowWidth` wide.
    int actionAt(qreal x, qreal rowWidth) const;

Q_SIGNALS:
    void changed();

private:
    void animateTo(qreal target);

    int m_actionCount;
    qreal m_actionWidth;
    int m_duration;
    qreal m_value = 0;
    qreal m_dragOffset = 0;
    qreal m_target = 0;
    QVariantAnimation *m_animation;
};

// Paints the revealed part of the strip into `row` (the row's full rectangle).
void paintActionStrip(QPainter &painter, const QRectF &row, const SlideController &controller,
                      const QList<SlidableActionConfig> &actions);

class SlidableActionItem : public QWidget {
    Q_OBJECT
public:
    SlidableActionItem(QWidget *content, QList<SlidableActionConfig> actions, qreal actionWidth,
                       std::function<void()> onTap = {}, int durationMs = 250, QWidget *parent = nullptr);

    static SlidableActionItem *deleteAction(QWidget *content, std::function<void()> onDelete,
                                            std::function<void()> onTap = {}, QWidget *parent = nullptr);
    static SlidableActionItem *topWithDelete(QWidget *content, std::function<void()> onDelete,
                                             std::function<void()> onTap, std::function<void()> onPin,
                                             QWidget *parent = nullptr);
    static SlidableActionItem *unpinWithDelete(QWidget *content, std::function<void()> onDelete,
                                               std::function<void()> onTap, std::function<void()> onUnpin,
                                               QWidget *parent = nullptr);

    static QList<SlidableActionConfig> deleteActions(std::function<void()> onDelete);
    static QList<SlidableActionConfig> topWithDeleteActions(std::function<void()> onDelete, std::function<void()> onPin);
    static QList<SlidableActionConfig> unpinWithDeleteActions(std::function<void()> onDelete,
                                                              std::function<void()> onUnpin);

    SlideController *controller() const { return m_controller; }
    const QList<SlidableActionConfig> &actions() const { return m_actions; }
    QWidget *content() const { return m_content; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void runAction(int index);
    void placeContent();
    bool pointerPress(QPointF pos, quint64 time);
    bool pointerMove(QPointF pos, quint64 time);
    bool pointerRelease(QPointF pos, quint64 time, bool onContent);

    QWidget *m_content;
    QList<SlidableActionConfig> m_actions;
    std::function<void()> m_onTap;
    SlideController *m_controller;
    enum class Drag { none, pending, horizontal, ignored } m_drag = Drag::none;
    QPointF m_pressAt;
    QPointF m_lastAt;
    quint64 m_lastTime = 0;
    qreal m_velocity = 0;
};

}  // namespace app::ui
