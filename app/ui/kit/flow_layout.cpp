/*
 * Places items left to right and starts a new line when the next would pass the right edge.
 * heightForWidth() and setGeometry() share place(), the first without moving anything, so the
 * height reported matches the lines laid out. The layout owns its items and deletes them with
 * itself.
 */
#include "app/ui/kit/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace app::ui {

FlowLayout::FlowLayout(QWidget *parent, int gap) : QLayout(parent), m_gap(gap) { setContentsMargins(0, 0, 0, 0); }

FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }
int FlowLayout::count() const { return int(m_items.size()); }
QLayoutItem *FlowLayout::itemAt(int i) const { return m_items.value(i); }
QLayoutItem *FlowLayout::takeAt(int i) { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }
QSize FlowLayout::sizeHint() const { return minimumSize(); }

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    int x = rect.x(), y = rect.y(), line = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is one less than the true edge, hence the + 1: in a width of 100 with a
        // gap of 8, items of 48 and 44 share a line. An item wider than the whole line still goes
        // on it when it is the first.
        if (x + hint.width() > rect.right() + 1 && line > 0) {
            x = rect.x();
            y += line + m_gap;
            line = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_gap;
        line = std::max(line, hint.height());
    }
    return y + line - rect.y();
}

}  // namespace app::ui
