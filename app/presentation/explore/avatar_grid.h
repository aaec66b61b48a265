#pragma once
// A scrolling grid of avatar cards at a fixed width-to-height ratio. Only the rows near
// the viewport have card widgets, recycled as the list scrolls, however many pages are
// loaded; the optional trailing cell is the loading indicator. Tab moves by screen
// position over the cards and their buttons.
#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>

#include <functional>

class QScrollBar;

namespace app {

class ExploreAvatarCard;

struct AvatarGridLayout {
    int columns = 2;
    qreal ratio = 0.65;  // width / height of a cell
    qreal left = 16, top = 16, right = 16, bottom = 24;
    qreal spacing = 16;

    qreal cellWidth(qreal width) const;
    qreal cellHeight(qreal width) const { return cellWidth(width) / ratio; }
    // The cell of `index` in content coordinates.
    QRectF cellRect(int index, qreal width) const;
    qreal contentHeight(int cells, qreal width) const;
    bool operator==(const AvatarGridLayout &) const = default;
};

class AvatarGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using LayoutFor = std::function<AvatarGridLayout(qreal width)>;
    using Bind = std::function<void(ExploreAvatarCard *card, int index)>;

    // Remaining scroll below the view under which `nearEnd` fires.
    static constexpr int nearEndDistance = 200;

    AvatarGridView(LayoutFor layoutFor, Bind bind, QWidget *parent = nullptr);

    // The number of cards and whether the loading cell follows them; binds the shown cards anew.
    void setCount(int count, bool loadingCell);
    int count() const { return m_count; }
    bool hasLoadingCell() const { return m_loadingCell; }
    AvatarGridLayout currentLayout() const;
    // The card widget of `index` while it is laid out (near the viewport), else null.
    ExploreAvatarCard *cardAt(int index) const { return m_active.value(index); }
    QWidget *loadingCell() const { return m_spinner; }
    int activeCards() const { return int(m_active.size()); }

    // Paints the space between the cards in `color`: the view then scrolls by copying what
    // stays in view. Without it the view is transparent and repainted whole at each step.
    void setBackground(QColor color);

    // Whether Tab moves over the cards by position here (else a page above orders them).
    void setOwnTabOrder(bool own) { m_ownTabOrder = own; }

    // Called when the view scrolls (or the list changes) within nearEndDistance of the end.
    std::function<void()> onNearEnd;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    void relayout();
    void checkNearEnd();

    LayoutFor m_layoutFor;
    Bind m_bind;
    int m_count = 0;
    bool m_loadingCell = false;
    QHash<int, ExploreAvatarCard *> m_active;
    QList<ExploreAvatarCard *> m_spare;
    QWidget *m_spinner = nullptr;
    QScrollBar *m_overlayBar = nullptr;
    bool m_ownTabOrder = true;
};

}  // namespace app
