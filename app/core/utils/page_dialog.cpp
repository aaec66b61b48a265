#include "app/core/utils/page_dialog.h"

#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/snack_bar.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace app {
namespace {

// Gives the box rounded corners at the device's pixels with smooth edges (a widget mask is
// one bit per logical pixel: stairs at any scale). It works on the whole dialog, barrier
// and box: outside the box's arc the barrier is painted again over what the box's page drew.
class RoundedBoxEffect : public QGraphicsEffect {
public:
    RoundedBoxEffect(QWidget *box, qreal radius, QRgb barrier, QObject *parent)
        : QGraphicsEffect(parent), m_box(box), m_radius(radius), m_barrier(barrier)
    {
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull() || !m_box)
            return;
        // Painted in the source's own units, so its device pixels map one to one.
        QImage cut = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        cut.setDevicePixelRatio(source.devicePixelRatio());
        {
            QPainter p(&cut);
            p.setRenderHint(QPainter::Antialiasing);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            const QRectF box = QRectF(m_box->geometry());
            QPainterPath outside;
            outside.addRect(box);
            QPainterPath inside;
            inside.addRoundedRect(box, m_radius, m_radius);
            p.fillPath(outside.subtracted(inside), QColor::fromRgba(m_barrier));
        }
        const QTransform kept = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, cut);
        painter->setWorldTransform(kept);
    }

private:
    QPointer<QWidget> m_box;
    qreal m_radius;
    QRgb m_barrier;
};

}  // namespace

PageDialog::PageDialog(QWidget *window, QWidget *page, QSize boxSize)
    : QWidget(window), m_page(page), m_boxSize(boxSize)
{
    setObjectName(QStringLiteral("pageDialog"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_previousFocus = QApplication::focusWidget();

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("pageDialogBox"));
    m_box->setFixedSize(boxSize);
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    ui::markSnackBarPage(page);

    setGraphicsEffect(new RoundedBoxEffect(m_box, kCornerRadius, kBarrierColor, this));

    window->installEventFilter(this);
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
    // A page that names where its keyboard goes (a search screen's field) gets it there.
    if (m_page && m_page->focusProxy()) {
        m_page->setFocus(Qt::PopupFocusReason);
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
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    deleteLater();
}

bool PageDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        layoutBox();
    return QWidget::eventFilter(watched, event);
}

void PageDialog::layoutBox()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    QRect box(QPoint(0, 0), m_boxSize);
    box.moveCenter(rect().center());
    m_box->setGeometry(box);
}

void PageDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kBarrierColor));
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
        if (m_dismissible)
            finish(std::nullopt);
        event->accept();
        return;
    }
    // Keys stay in the dialog: nothing beneath a modal page reacts to them.
    event->accept();
}

bool PageDialog::focusNextPrevChild(bool next)
{
    // Tab cycles through the page only, never into the window beneath.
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
