#include "app/core/utils/page_dialog.h"

#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/snack_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>

namespace app {
namespace {

// The box's pixels that lie wholly inside its rounded outline. The box is cut to them, so
// an opaque page never hides the window under the corners' edge pixels; the dialog paints
// those itself, smooth at the device's pixels (a mask alone gives stairs at any scale).
// A sheet's bottom corners stand on the window's edge and stay square.
QRegion wholePixelsInside(QSize size, int radius, bool roundBottom)
{
    const int r = std::min({radius, size.width() / 2, size.height() / 2});
    QRegion region(0, r, size.width(), size.height() - (roundBottom ? 2 * r : r));
    for (int y = 0; y < r; ++y) {
        // The row's first pixel whose outer corner is within the arc.
        int x = 0;
        while (x < r && (r - x) * (r - x) + (r - y) * (r - y) > r * r)
            ++x;
        region += QRect(x, y, size.width() - 2 * x, 1);
        region += roundBottom ? QRect(x, size.height() - 1 - y, size.width() - 2 * x, 1)
                              : QRect(0, size.height() - 1 - y, size.width(), 1);
    }
    return region;
}

}  // namespace

PageDialog::PageDialog(QWidget *window, QWidget *page, QSize boxSize)
    : QWidget(window), m_page(page), m_boxSize(boxSize)
{
    setObjectName(QStringLiteral("pageDialog"));
    setAttribute(Qt::WA_NoSystemBackground);
    // It holds the keyboard when nothing inside can, but a press on its dim or on a blank part
    // of its page takes it from no control inside.
    setFocusPolicy(Qt::TabFocus);
    m_previousFocus = QApplication::focusWidget();

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("pageDialogBox"));
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    ui::markSnackBarPage(page);

    window->installEventFilter(this);
    page->installEventFilter(this);
    layoutBox();
    ui::keepFocusWithin(this);
}

PageDialog::~PageDialog()
{
    // Closed with its window: the caller still gets its answer.
    answer(std::nullopt);
}

PageDialog *PageDialog::of(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<PageDialog *>(w))
            return dialog;
    }
    return nullptr;
}

bool PageDialog::pop(QWidget *inside, const QVariant &value)
{
    auto *dialog = of(inside);
    if (!dialog)
        return false;
    dialog->finish(value.isValid() ? std::optional<QVariant>(value) : std::nullopt);
    return true;
}

void PageDialog::answer(std::optional<QVariant> value)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_sink) {
        m_sink->value = std::move(value);
        Q_EMIT m_sink->finished();
    }
}

void PageDialog::focusFirst()
{
    if (QWidget *start = ui::startControlIn(this)) {
        start->setFocus(Qt::PopupFocusReason);
        return;
    }
    setFocus(Qt::PopupFocusReason);
    focusNextPrevChild(true);
}

void PageDialog::finish(std::optional<QVariant> value)
{
    if (m_finished)
        return;
    answer(std::move(value));
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    if (m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    deleteLater();
}

bool PageDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        layoutBox();
    else if (watched == m_page && event->type() == QEvent::LayoutRequest && m_sizedToPage)
        layoutBox();
    else if (watched == m_page && event->type() == QEvent::Paint && m_edge.isValid() && m_form == PageDialogForm::box) {
        // Drawn before the page's own painting and its children: the page's part of the edge,
        // inside the box's whole pixels (the dialog draws the corners' part).
        QPainter painter(m_page);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_edge, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(edgePath(QRectF(m_page->rect())));
    }
    return QWidget::eventFilter(watched, event);
}

void PageDialog::setForm(PageDialogForm form)
{
    if (form == m_form)
        return;
    m_form = form;
    layoutBox();
    update();
}

void PageDialog::setSizedToPage(bool sized)
{
    m_sizedToPage = sized;
    layoutBox();
}

void PageDialog::setCornerRadius(int radius)
{
    m_radius = radius;
    layoutBox();
    update();
}

void PageDialog::setEdgeColor(QColor edge)
{
    m_edge = edge;
    update();
    m_page->update();
}

QSize PageDialog::pageFit(QSize area) const
{
    const QSize hint = m_page->sizeHint();
    const int width = std::min(std::clamp(hint.width(), m_page->minimumWidth(), m_page->maximumWidth()), area.width());
    const int height = m_page->hasHeightForWidth() ? m_page->heightForWidth(width) : -1;
    return QSize(width, std::min(height >= 0 ? height : hint.height(), area.height()));
}

QPainterPath PageDialog::edgePath(QRectF box) const
{
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
    return path;
}

void PageDialog::layoutBox()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    const QRect area = rect();
    QRect box;
    switch (m_form) {
    case PageDialogForm::box:
        // Never larger than the window: a phone-sized window shows the whole page, narrower.
        box = QRect(QPoint(0, 0), m_sizedToPage ? pageFit(area.size()) : m_boxSize.boundedTo(area.size()));
        box.moveCenter(area.center());
        break;
    case PageDialogForm::sheet: {
        const int height = std::min(m_boxSize.height(), area.height());
        box = QRect(0, area.height() - height, area.width(), height);
        break;
    }
    case PageDialogForm::page:
        box = area;
        break;
    }
    m_box->setFixedSize(box.size());
    m_box->move(box.topLeft());
    if (m_form == PageDialogForm::page)
        m_box->clearMask();
    else
        m_box->setMask(wholePixelsInside(box.size(), m_radius, m_form == PageDialogForm::box));
    update();
}

QPainterPath PageDialog::outline() const
{
    const QRectF box(m_box->geometry());
    QPainterPath path;
    if (m_form == PageDialogForm::box) {
        path.addRoundedRect(box, m_radius, m_radius);
        return path;
    }
    if (m_form == PageDialogForm::page) {
        path.addRect(box);
        return path;
    }
    const qreal d = 2.0 * std::min<qreal>({qreal(m_radius), box.width() / 2, box.height() / 2});
    path.moveTo(box.bottomLeft());
    path.lineTo(box.left(), box.top() + d / 2);
    path.arcTo(QRectF(box.left(), box.top(), d, d), 180, -90);
    path.lineTo(box.right() - d / 2, box.top());
    path.arcTo(QRectF(box.right() - d, box.top(), d, d), 90, -90);
    path.lineTo(box.bottomRight());
    path.closeSubpath();
    return path;
}

void PageDialog::paintEvent(QPaintEvent *)
{
    if (m_form == PageDialogForm::page)
        return;  // the page covers the whole window
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBarrierColor));
    // The corners' edge pixels, left out of the box: the page's colour as far as the arc covers them.
    const QRect box = m_box->geometry();
    painter.setClipRegion(QRegion(box).subtracted(m_box->mask().translated(box.topLeft())));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool filled = m_page && m_page->autoFillBackground();
    painter.setBrush(filled ? m_page->palette().brush(m_page->backgroundRole()) : QBrush(Qt::white));
    painter.drawPath(outline());
    if (m_edge.isValid() && m_form == PageDialogForm::box) {
        painter.setPen(QPen(m_edge, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(edgePath(QRectF(box)));
    }
}

void PageDialog::mousePressEvent(QMouseEvent *event)
{
    // Presses inside the box reach the page; only the barrier gets here.
    if (m_dismissible && !m_box->geometry().contains(event->position().toPoint()))
        finish(std::nullopt);
    event->accept();
}

void PageDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_onEscape)
            m_onEscape();
        else if (m_dismissible)
            finish(std::nullopt);
        event->accept();
        return;
    }
    // Keys stay in the dialog: nothing beneath a modal page reacts to them.
    event->accept();
}

bool PageDialog::focusNextPrevChild(bool next)
{
    // Tab cycles through the page only, never into the window beneath; a hidden dialog
    // (set aside under a pushed page) lets the focus go.
    if (!isVisible())
        return QWidget::focusNextPrevChild(next);
    QWidget *start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = this;
    QWidget *w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != this && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w != start);
    return true;
}

}  // namespace app
