/*
 * Works out where each cell of a fixed-ratio grid lies and keeps card widgets only for the rows
 * near the viewport. AvatarGridLayout is plain arithmetic in content coordinates; AvatarGridView
 * subtracts the scroll offset to place widgets. A new count, a resize and a scroll each end in
 * relayout, which moves cards between m_active (by index) and m_spare, and then in checkNearEnd,
 * which may ask the owner for more. The owner fills cards through the bind callback and has to
 * call setCount when its list changes.
 */
#include "app/presentation/explore/avatar_grid.h"

#include "app/presentation/explore/explore_avatar_card.h"
#include "app/presentation/group/group_widgets.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/tab_order.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace app {

qreal AvatarGridLayout::cellWidth(qreal width) const
{
    const int n = std::max(1, columns);
    // At 800 px with 4 columns, margins of 24 and spacing of 16, a cell is (800 - 48 - 48) / 4 =
    // 176 wide. The floor of 1 keeps the width positive in a very narrow view.
    return std::max<qreal>(1, (width - left - right - spacing * (n - 1)) / n);
}

QRectF AvatarGridLayout::cellRect(int index, qreal width) const
{
    const int n = std::max(1, columns);
    const qreal w = cellWidth(width);
    const qreal h = w / ratio;
    // Cells fill row by row: with 4 columns, index 6 gives row 1, column 2.
    const int row = index / n;
    const int column = index % n;
    return QRectF(left + column * (w + spacing), top + row * (h + spacing), w, h);
}

qreal AvatarGridLayout::contentHeight(int cells, qreal width) const
{
    // Zero rows would subtract one spacing in the sum below.
    if (cells <= 0)
        return top + bottom;
    // Rounds up: 9 cells in 4 columns give (9 + 3) / 4 = 3 rows.
    const int rows = (cells + std::max(1, columns) - 1) / std::max(1, columns);
    return top + rows * cellHeight(width) + (rows - 1) * spacing + bottom;
}

// Both callbacks are called without a check, so both must be set.
AvatarGridView::AvatarGridView(LayoutFor layoutFor, Bind bind, QWidget *parent)
    : QAbstractScrollArea(parent), m_layoutFor(std::move(layoutFor)), m_bind(std::move(bind))
{
    setFrameShape(QFrame::NoFrame);
    // The cards and their buttons take focus; a focused card scrolls into view.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The bar floats over the right margin, so the cards have the tab's whole width.
    useThinScrollBars(this);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(48);
    // On the viewport, not over it: a sibling above the viewport would keep its scrolling
    // from copying what stays in view.
    m_overlayBar = new QScrollBar(Qt::Vertical, viewport());
    m_overlayBar->setFocusPolicy(Qt::NoFocus);
    QScrollBar *bar = verticalScrollBar();
    // The hidden bar still holds the real range and value; the floating one mirrors it. setValue
    // signals only when the value changes, so the two value connections do not chase each other.
    connect(bar, &QScrollBar::rangeChanged, m_overlayBar, &QScrollBar::setRange);
    connect(bar, &QScrollBar::valueChanged, m_overlayBar, &QScrollBar::setValue);
    connect(m_overlayBar, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
    // A card that takes keyboard focus is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        for (QWidget *w = now; w && w != viewport(); w = w->parentWidget()) {
            auto *card = qobject_cast<ExploreAvatarCard *>(w);
            if (!card || card->parentWidget() != viewport())
                continue;
            // In viewport coordinates, with the scroll already taken off. In a 600 px view a card
            // whose bottom is 650 scrolls by 51, which puts its last pixel row at 599.
            const QRect shown = card->geometry();
            QScrollBar *bar = verticalScrollBar();
            if (shown.top() < 0)
                bar->setValue(bar->value() + shown.top());
            else if (shown.bottom() > viewport()->height())
                bar->setValue(bar->value() + shown.bottom() - viewport()->height() + 1);
            break;
        }
    });
}

AvatarGridLayout AvatarGridView::currentLayout() const { return m_layoutFor(viewport()->width()); }

void AvatarGridView::setCount(int count, bool loadingCell)
{
    m_count = std::max(0, count);
    m_loadingCell = loadingCell;
    // Every shown card is bound again: the list behind the indices may have changed.
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
        // Indices past the new count have no item to bind; relayout moves those cards to the spare
        // list.
        if (it.key() < m_count)
            m_bind(it.value(), it.key());
    }
    // Sets the scroll range that checkNearEnd reads, so it goes first.
    relayout();
    checkNearEnd();
}

void AvatarGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    checkNearEnd();
}

void AvatarGridView::setBackground(QColor color)
{
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, color);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

void AvatarGridView::scrollContentsBy(int dx, int dy)
{
    // Moves the cards; on an opaque viewport what stays in view is copied, not painted again.
    viewport()->scroll(dx, dy);
    relayout();
    checkNearEnd();
}

bool AvatarGridView::focusNextPrevChild(bool next)
{
    if (m_ownTabOrder && ui::moveFocusByPosition(this, next))
        return true;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

void AvatarGridView::relayout()
{
    const qreal width = viewport()->width();
    const AvatarGridLayout layout = m_layoutFor(width);
    const int cells = m_count + (m_loadingCell ? 1 : 0);
    const int viewHeight = viewport()->height();
    const qreal content = layout.contentHeight(cells, width);
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(0, std::max(0, int(std::ceil(content)) - viewHeight));
    bar->setPageStep(viewHeight);
    m_overlayBar->setPageStep(viewHeight);
    // Scrolling the viewport moves its child widgets, this bar too, so it is put back at the right
    // edge here.
    m_overlayBar->setGeometry(viewport()->width() - 8, 0, 6, viewHeight);
    m_overlayBar->setVisible(bar->maximum() > 0);
    // Read after setRange, which clamps the value when the content got shorter.
    const int offset = bar->value();

    // The rows in view and one more on either side.
    const qreal rowHeight = layout.cellHeight(width) + layout.spacing;
    const int columns = std::max(1, layout.columns);
    // With 4 columns in an 800 x 600 view, top 20 and rows 304.5 apart, offset 700 gives rows 2 to
    // 4 in view, widened to 1 to 5, so indices 4 to 23, cut at the last card.
    const int firstRow = std::max(0, int(std::floor((offset - layout.top) / rowHeight)) - 1);
    const int lastRow = int(std::floor((offset + viewHeight - layout.top) / rowHeight)) + 1;
    const int first = firstRow * columns;
    const int last = std::min(m_count - 1, (lastRow + 1) * columns - 1);

    // Cards that left the range become spare before new indices are served, so the loop below can
    // reuse them at once.
    for (auto it = m_active.begin(); it != m_active.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->hide();
            m_spare << it.value();
            it = m_active.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        ExploreAvatarCard *card = m_active.value(i);
        if (!card) {
            if (m_spare.isEmpty()) {
                card = new ExploreAvatarCard(viewport());
                m_overlayBar->raise();
            } else {
                card = m_spare.takeLast();
            }
            m_active.insert(i, card);
            // Bound only on taking an index; a card that keeps its index is bound again by
            // setCount.
            m_bind(card, i);
        }
        // Rounded before the offset, so a card moves by exactly what the view scrolled.
        card->setGeometry(layout.cellRect(i, width).toRect().translated(0, -offset));
        card->show();
    }
    if (m_loadingCell) {
        if (!m_spinner)
            m_spinner = new ui::CircularProgress(28, 3, viewport());
        // The loading cell takes the place right after the last card.
        const QRectF cell = layout.cellRect(m_count, width);
        m_spinner->setGeometry(QRectF(cell.center() - QPointF(14, 14), QSizeF(28, 28)).toRect().translated(0, -offset));
        m_spinner->show();
    } else if (m_spinner) {
        m_spinner->hide();
    }
}

void AvatarGridView::checkNearEnd()
{
    QScrollBar *bar = verticalScrollBar();
    // Nothing here remembers an earlier call, so the callback can run at several scroll steps in a
    // row. Content shorter than the view has maximum 0 and fires too, so more can load although
    // nothing can scroll.
    if (m_count > 0 && bar->maximum() - bar->value() < nearEndDistance && onNearEnd)
        onNearEnd();
}

}  // namespace app
