#pragma once
// A chat list that makes widgets only for the rows in view, plus a margin, and hands
// them from row to row as the list scrolls (widgets of one kind are interchangeable).
//
// Row heights come from the widgets' heightForWidth, cached per row key and width; a
// row not measured yet counts with the delegate's estimate until it is met. A row's
// widget that asks for another height (updateGeometry) is measured again. When a
// height above the view changes, the first row in view keeps its place on screen.
//
// Following the end: while the user has left the list within 100 px of its end and is
// not scrolling, `scrollToBottom` (run on each new scroll request of the dialogue)
// animates to the end over 200 ms and then corrects with one jump when the content
// grew meanwhile. A list that sits exactly at its end while following stays there when
// its last rows grow, so a streamed answer is followed frame by frame.

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <vector>

class QTimer;
class QVariantAnimation;

namespace app {

class MessageListDelegate {
public:
    virtual ~MessageListDelegate() = default;
    virtual int rowCount() const = 0;
    // Identifies a row's content for the height cache and for keeping its widget.
    virtual QString rowKey(int row) const = 0;
    virtual int rowKind(int row) const = 0;
    virtual QWidget *createWidget(int kind, QWidget *parent) = 0;
    virtual void bindWidget(QWidget *widget, int row) = 0;
    virtual int estimateHeight(int row, int width) const = 0;
};

class MessageListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kNearBottomPx = 100;
    static constexpr int kAtEndGapPx = 50;
    static constexpr int kScrollAnimationMs = 200;
    static constexpr int kScrollEndIdleMs = 150;
    static constexpr int kOverscanPx = 300;
    static constexpr int kRowSpacing = 16;
    static constexpr int kSidePadding = 24;
    static constexpr int kEdgePadding = 16;

    explicit MessageListView(MessageListDelegate *delegate, QWidget *parent = nullptr);
    ~MessageListView() override;

    // The rows were replaced; cached heights of unchanged keys are kept.
    void resetRows();
    // The content of these keys changed: their widgets are bound again and measured anew.
    void invalidate(const QString &key);
    // Every row's content changed (share mode, a new picture): heights stay as estimates.
    void invalidateAll();
    // Only this row changed (a streamed answer): nothing else is laid out. While the user
    // has scrolled away from the end, a row whose end is out of view is not even bound: it
    // is bound and measured when the list next lays it out.
    void rowChanged(int row);

    void scrollToBottom();

    // Room around the rows (the defaults are kSidePadding and kEdgePadding) and the distance
    // from the end within which the list follows (kNearBottomPx).
    void setPadding(int side, int top, int bottom);
    void setNearBottomPx(int px) { m_nearBottomPx = px; }
    // Paints the space between the rows in `color`: the list then scrolls by copying what
    // stays in view. Without it the list is transparent and repainted whole as it scrolls.
    void setBackground(QColor color);

    bool isUserScrolling() const { return m_isUserScrolling; }
    bool isNearBottom() const { return m_isNearBottom; }
    bool isAutoScrolling() const { return m_isAutoScrolling; }
    int maxOffset() const;
    int offset() const;
    int contentHeight() const;
    // Widgets that exist for rows, shown or pooled.
    int widgetCount() const { return m_widgetCount; }
    QWidget *widgetForRow(int row) const;
    QList<int> shownRows() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Measure {
        int width = -1;
        int height = 0;
        bool fresh = false;
    };

    int contentWidth() const;
    bool changeOutOfView(int row) const;
    int rowAt(int y) const;
    void recomputeTops(int fromRow);
    QWidget *acquire(int row);
    void releaseExcept(const QSet<QString> &keep);
    // `anchorRow`/`anchorDelta`: the row that keeps its place, when the rows were replaced.
    void layoutRows(int anchorRow = -1, int anchorDelta = 0);
    void applyScrollRange(int value);
    void remeasureShown();
    void userScrollAction();
    void endUserScroll();
    void runScrollToBottom();

    MessageListDelegate *m_delegate;
    QList<QString> m_keys;
    std::vector<int> m_kinds;
    std::vector<int> m_heights;
    std::vector<int> m_tops;  // size rows + 1: the end of the last row at the back
    QHash<QString, Measure> m_cache;
    QSet<QString> m_dirty;
    QSet<QString> m_waiting;  // changed while out of view, not bound since

    QHash<QString, QWidget *> m_active;
    QHash<QWidget *, int> m_widgetKind;
    QHash<QWidget *, quint64> m_boundGeneration;
    quint64 m_generation = 1;
    QHash<int, QList<QWidget *>> m_pool;
    int m_widgetCount = 0;

    int m_sidePadding = kSidePadding;
    int m_topPadding = kEdgePadding;
    int m_bottomPadding = kEdgePadding;
    int m_nearBottomPx = kNearBottomPx;
    bool m_inLayout = false;
    bool m_isUserScrolling = false;
    bool m_isNearBottom = true;
    bool m_isAutoScrolling = false;
    QTimer *m_scrollEnd;
    QPointer<QVariantAnimation> m_animation;
};

}  // namespace app
