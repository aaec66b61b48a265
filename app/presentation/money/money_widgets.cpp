/*
 * Implements the message area, the one-line elided label and the painted list that the money pages
 * share. The list makes no widget per row: relayout() asks the delegate for heights and stores the
 * row tops in m_tops, and painting, hit testing and keyboard scrolling all work from that table.
 * It must therefore be rebuilt through setRowCount(), setGaps() or a resize whenever a height may
 * have changed. Row rectangles are given in viewport coordinates, so the scroll bar's value is
 * subtracted on the way out and added back for a pointer position.
 */
#include "app/presentation/money/money_widgets.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/snack_bar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace app::money {

namespace {

QString kindName(SnackArea::Kind kind)
{
    switch (kind) {
    case SnackArea::Kind::error:
        return QStringLiteral("error: ");
    case SnackArea::Kind::success:
        return QStringLiteral("success: ");
    case SnackArea::Kind::plain:
        break;
    }
    return QStringLiteral("plain: ");
}

}  // namespace

SnackArea::SnackArea(QWidget *host) : QObject(host), m_timer(new QTimer(this))
{
    // snackAreaOf() finds areas by this name, so the two strings must stay the same.
    setObjectName(QStringLiteral("snackArea"));
    m_timer->setSingleShot(true);
}

// The running timer decides whether a message still counts; m_text itself is not cleared when the
// time is up.
QString SnackArea::text() const { return m_timer->isActive() ? m_text : QString(); }

void SnackArea::showMessage(const QString &text, Kind kind, int milliseconds)
{
    m_text = text;
    m_kind = kind;
    m_history.append(kindName(kind) + text);
    // Starting a running timer restarts it, so a message that replaces another gets its full time.
    m_timer->start(milliseconds);
    const auto snack = kind == Kind::error ? ui::redSnack : kind == Kind::success ? ui::greenSnack : ui::plainSnack;
    ui::SnackBar::showIn(qobject_cast<QWidget *>(parent()), snack(text, std::chrono::milliseconds(milliseconds)));
}

ElidedText::ElidedText(QString text, int pixelSize, int weight, QRgb colour, Qt::TextElideMode mode)
    : m_font(ui::AppFonts::font(pixelSize, weight)), m_colour(colour), m_mode(mode)
{
    // The ignored width lets a layout squeeze or stretch the label regardless of its text. A long
    // text then cannot widen the page, but the label needs a stretch or a width from outside.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(QFontMetrics(m_font).height());
    setText(std::move(text));
}

void ElidedText::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    setToolTip(text);
    update();
}

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(QColor::fromRgba(m_colour));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(m_font).elidedText(m_text, m_mode, width()));
}

SnackArea *snackAreaOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        // Only direct children count at each step up. A deep search from an outer page could
        // return the area of some other page or sheet nested inside it.
        if (auto *area = w->findChild<SnackArea *>(QStringLiteral("snackArea"), Qt::FindDirectChildrenOnly))
            return area;
    }
    return nullptr;
}

// ---- PaintedRowList

PaintedRowList::PaintedRowList(Delegate delegate, QWidget *parent) : QAbstractScrollArea(parent), m_delegate(std::move(delegate))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and hovering would not show.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(24);
}

void PaintedRowList::setRowCount(int count)
{
    m_count = count;
    // Keeps the current row inside the list: with row 4 current, shrinking to 3 rows makes it row
    // 2, and shrinking to none makes it -1, no row.
    if (m_current >= count)
        m_current = count - 1;
    relayout();
}

void PaintedRowList::setGaps(int spacing, int sideMargin)
{
    m_spacing = spacing;
    m_sideMargin = sideMargin;
    relayout();
}

// Each entry is a row's top, and one more marks the end. With a spacing of 12 and heights of 50
// and 80 the tops are 12, 74 and 166, so the end includes the space after the last row, and the
// footer starts there.
void PaintedRowList::relayout()
{
    const int width = std::max(0, viewport()->width() - 2 * m_sideMargin);
    m_tops.assign(1, m_spacing);
    m_tops.reserve(size_t(m_count) + 1);
    for (int row = 0; row < m_count; ++row)
        m_tops.push_back(m_tops.back() + m_delegate.height(row, width) + m_spacing);
    m_footer = m_delegate.footerHeight ? m_delegate.footerHeight(width) : 0;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    viewport()->update();
}

QRect PaintedRowList::rowRect(int row) const
{
    if (row < 0 || row >= m_count || size_t(row) + 1 >= m_tops.size())
        return {};
    const int top = m_tops[size_t(row)] - verticalScrollBar()->value();
    // The next top minus this one still contains the spacing: in the example above, row 0 gets 74
    // - 12 - 12 = 50.
    const int height = m_tops[size_t(row) + 1] - m_tops[size_t(row)] - m_spacing;
    return {m_sideMargin, top, std::max(0, viewport()->width() - 2 * m_sideMargin), height};
}

QRect PaintedRowList::footerRect() const
{
    if (m_footer <= 0 || m_tops.empty())
        return {};
    return {0, m_tops.back() - verticalScrollBar()->value(), viewport()->width(), m_footer};
}

int PaintedRowList::rowAt(QPoint point) const
{
    const int y = point.y() + verticalScrollBar()->value();
    // The first top beyond y belongs to the next row, so one step back is the candidate. With tops
    // 12, 74 and 166 a y of 70 gives row 0, whose box ends before it; the rectangle test then
    // turns the gap into -1.
    auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    const int row = int(it - m_tops.begin()) - 1;
    if (row < 0 || row >= m_count)
        return -1;
    return rowRect(row).contains(point) ? row : -1;
}

void PaintedRowList::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    const int bottom = offset + viewport()->height();
    auto first = std::upper_bound(m_tops.begin(), m_tops.end(), offset);
    const bool ring = ui::showsFocusRing(this);
    // Starts at the row that covers the upper edge, found by binary search, and stops at the first
    // one below the viewport. Above the first top the search gives -1, hence the lower bound of 0.
    for (int row = std::max(0, int(first - m_tops.begin()) - 1); row < m_count; ++row) {
        if (m_tops[size_t(row)] > bottom)
            break;
        const QRect box = rowRect(row);
        const QPoint hover = row == m_hoverRow ? m_hoverPoint - box.topLeft() : QPoint(-1, -1);
        // Saving and restoring keeps a pen, clip or transform set by the delegate from reaching
        // the next row.
        p.save();
        m_delegate.paint(p, box, row, hover, ring && row == m_current);
        p.restore();
    }
    const QRect footer = footerRect();
    if (!footer.isEmpty() && footer.top() <= viewport()->height() && m_delegate.paintFooter)
        m_delegate.paintFooter(p, footer);
}

void PaintedRowList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Rows are painted from the scroll bar's value, so a scroll needs only a repaint and no child
// widgets are moved.
void PaintedRowList::scrollContentsBy(int, int) { viewport()->update(); }

void PaintedRowList::mouseMoveEvent(QMouseEvent *event)
{
    m_hoverRow = rowAt(event->position().toPoint());
    m_hoverPoint = event->position().toPoint();
    viewport()->update();
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PaintedRowList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressedRow = rowAt(event->position().toPoint());
    QAbstractScrollArea::mousePressEvent(event);
}

void PaintedRowList::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // A click counts only when press and release fall on the same row; dragging to another row or
    // into a gap cancels it.
    if (event->button() == Qt::LeftButton && row >= 0 && row == m_pressedRow && m_delegate.activate) {
        m_current = row;
        m_delegate.activate(row, event->position().toPoint() - rowRect(row).topLeft());
    }
    m_pressedRow = -1;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PaintedRowList::leaveEvent(QEvent *event)
{
    m_hoverRow = -1;
    viewport()->update();
    QAbstractScrollArea::leaveEvent(event);
}

void PaintedRowList::focusInEvent(QFocusEvent *event)
{
    // Reached by Tab with no row current yet, the first row in view is: the ring shows there.
    const bool tab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (m_current < 0 && m_count > 0 && tab) {
        const auto below = std::upper_bound(m_tops.begin(), m_tops.end(), verticalScrollBar()->value());
        // The table's last entry is the end, not a row, so the result is clamped to the last row.
        // If only the gap under that row is in view, its bottom is negative and the next row is
        // taken instead.
        m_current = std::clamp(int(below - m_tops.begin()) - 1, 0, m_count - 1);
        if (rowRect(m_current).bottom() < 0 && m_current + 1 < m_count)
            ++m_current;
    }
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void PaintedRowList::focusOutEvent(QFocusEvent *event)
{
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void PaintedRowList::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The arrows are handled before the delegate's key callback, which does not see them while
    // there are rows. With no current row either arrow picks row 0, as -1 + 1 is 0 and -2 is
    // clamped.
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && m_count > 0) {
        m_current = std::clamp(m_current + (key == Qt::Key_Down ? 1 : -1), 0, m_count - 1);
        const QRect box = rowRect(m_current);
        QScrollBar *bar = verticalScrollBar();
        if (box.top() < 0)
            bar->setValue(bar->value() + box.top() - m_spacing);
        else if (box.bottom() > viewport()->height())
            bar->setValue(bar->value() + box.bottom() - viewport()->height() + m_spacing);
        viewport()->update();
        return;
    }
    if (m_current >= 0 && m_current < m_count && m_delegate.key && m_delegate.key(m_current, key))
        return;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_current >= 0 && m_delegate.activate) {
        m_delegate.activate(m_current, QPoint(-1, -1));
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace app::money
