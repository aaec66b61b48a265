/*
 * Lays pages side by side and moves them by one fractional position, where 1.25 is a quarter of
 * the way from page 1 to page 2. Drags, the pager's own animation and a followed TabController all
 * go through `setPosition`, which clamps the value, makes missing pages, places them and reports
 * page changes. Mouse drags are recognised in an application-wide event filter, which leaves
 * events to the widgets inside until a horizontal drag is certain. On release, `settle` slides to
 * the nearest page.
 */
#include "app/ui/kit/swipe_pager.h"

#include "app/ui/kit/custom_tab_bar.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QEasingCurve>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QVariantAnimation>

#include <cmath>

namespace app::ui {

namespace {

// The property `keepHorizontalDrags` sets on a widget, read by `ownsDrags`.
const char *const kKeepsDrags = "swipePagerKeepsDrags";

}  // namespace

SwipePager::SwipePager(QWidget *parent) : QWidget(parent)
{
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(300);
    QEasingCurve ease(QEasingCurve::BezierSpline);
    ease.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    m_animation->setEasingCurve(ease);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPosition(value.toReal()); });
    // Presses and drags go to the widgets inside first; the pager watches them on the way.
    qApp->installEventFilter(this);
}

void SwipePager::setPageCount(int count, std::function<QWidget *(int)> maker)
{
    m_animation->stop();
    m_drag = Drag::none;
    // The list is swapped for empty slots before the old pages are deleted, so nothing run by
    // their destruction can reach a dead page through it.
    const QList<QWidget *> old = std::exchange(m_pages, QList<QWidget *>(std::max(0, count), nullptr));
    qDeleteAll(old);
    m_maker = std::move(maker);
    m_position = qBound(0.0, m_position, qreal(std::max(0, count - 1)));
    // Recorded before `setPosition`, so a position clamped by a smaller count changes silently:
    // from page 4 to a count of 3 gives page 2 with no `pageChanged`.
    m_reported = currentPage();
    setPosition(m_position);
}

void SwipePager::addPage(QWidget *page)
{
    page->setParent(this);
    m_pages.append(page);
    setPosition(m_position);
}

// Rounds to the nearest page: 1.4 is page 1 and 1.5 is page 2. An empty pager gives 0.
int SwipePager::currentPage() const { return qBound(0, int(std::lround(m_position)), std::max(0, pageCount() - 1)); }

void SwipePager::setCurrentPage(int index)
{
    m_animation->stop();
    setPosition(index);
}

void SwipePager::animateToPage(int index)
{
    index = qBound(0, index, std::max(0, pageCount() - 1));
    m_animation->stop();
    // Starts from the present position, so a slide interrupted halfway goes on without a jump.
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(qreal(index));
    m_animation->start();
}

void SwipePager::follow(TabController *tabs)
{
    if (m_tabs)
        disconnect(m_tabs, nullptr, this, nullptr);
    m_tabs = tabs;
    if (!tabs)
        return;
    connect(tabs, &TabController::animationChanged, this, [this] {
        // During a drag the pager leads and passes its position to the controller; the signal
        // coming back is ignored.
        if (m_tabs && m_drag != Drag::taken)
            setPosition(m_tabs->animationValue());
    });
    m_animation->stop();
    setPosition(tabs->animationValue());
}

void SwipePager::keepHorizontalDrags(QWidget *widget) { widget->setProperty(kKeepsDrags, true); }

void SwipePager::setPosition(qreal pagePosition)
{
    m_position = qBound(0.0, pagePosition, qreal(std::max(0, pageCount() - 1)));
    const int w = width();
    // A drag makes the pages it brings into sight; a slide over several pages makes only
    // the one it goes to.
    const int destination = m_drag == Drag::taken ? -1
        : m_tabs                                  ? m_tabs->index()
        : m_animation->state() == QAbstractAnimation::Running ? int(std::lround(m_animation->endValue().toReal()))
                                                              : currentPage();
    for (int i = 0; i < pageCount(); ++i) {
        // Pages out of sight are hidden, so the keyboard's focus never walks into them.
        const bool inSight = std::abs(i - m_position) < 1.0;
        if (!m_pages[i] && inSight && m_maker && (destination < 0 || i == destination)) {
            m_pages[i] = m_maker(i);
            if (m_pages[i])
                m_pages[i]->setParent(this);
        }
        if (QWidget *page = m_pages[i]) {
            // At position 1.25 and width 400, page 1 sits at -100 and page 2 at 300.
            page->setGeometry(qRound((i - m_position) * w), 0, w, height());
            page->setVisible(inSight);
        }
    }
    const int page = currentPage();
    // Fires as the position crosses the midpoint between pages, even in mid-drag, and after the
    // pages have been placed.
    if (page != m_reported) {
        m_reported = page;
        Q_EMIT pageChanged(page);
    }
}

// Only the position decides, not the speed: 0.4 goes back to 0 and 0.6 on to 1. With a controller,
// the motion returns through `animationChanged`, so the drag must already be over when this is
// called.
void SwipePager::settle()
{
    const int target = currentPage();
    if (m_tabs)
        m_tabs->animateTo(target);
    else
        animateToPage(target);
}

void SwipePager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setPosition(m_position);
}

// Looks from the pressed widget up to the pager for something that uses sideways drags itself: a
// marked widget, a line edit, a horizontal slider, or a scroll area with room to scroll sideways.
bool SwipePager::ownsDrags(QWidget *pressed) const
{
    for (QWidget *w = pressed; w && w != this; w = w->parentWidget()) {
        if (w->property(kKeepsDrags).toBool() || qobject_cast<QLineEdit *>(w))
            return true;
        if (const auto *slider = qobject_cast<QAbstractSlider *>(w); slider && slider->orientation() == Qt::Horizontal)
            return true;
        if (const auto *area = qobject_cast<QAbstractScrollArea *>(w); area && area->horizontalScrollBar()->maximum() > 0)
            return true;
    }
    return false;
}

bool SwipePager::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || (target != this && !isAncestorOf(target)) || !isVisible() || pageCount() < 2)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF at = mouse->globalPosition();
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton
            || (m_drag != Drag::none && at == m_pressAt && mouse->timestamp() == m_pressTime))
            return false;  // another button, or the same press passed on to a parent
        m_animation->stop();
        m_pressAt = at;
        m_pressTime = mouse->timestamp();
        m_pressed = target;
        m_drag = ownsDrags(target) ? Drag::refused : Drag::pending;
        return false;
    case QEvent::MouseMove: {
        if (!(mouse->buttons() & Qt::LeftButton) || m_drag == Drag::none || m_drag == Drag::refused)
            return false;
        const QPointF moved = at - m_pressAt;
        if (m_drag == Drag::pending) {
            const int slop = QGuiApplication::styleHints()->startDragDistance();
            // With a distance of 10, (3, -12) is refused and (12, 5) is taken; a tie such as (10,
            // 10) goes to the list.
            if (std::abs(moved.y()) >= slop && std::abs(moved.y()) >= std::abs(moved.x())) {
                m_drag = Drag::refused;  // up or down: the list's
                return false;
            }
            if (std::abs(moved.x()) < slop)
                return false;
            m_drag = Drag::taken;
            m_dragStartPosition = m_position;
            // The press ends away from the widget that had it: a button or a row clicks nothing.
            if (QWidget *pressed = m_pressed) {
                const QPointF away(-1e6, -1e6);
                QMouseEvent cancel(QEvent::MouseButtonRelease, away, away, Qt::LeftButton, Qt::NoButton,
                                   mouse->modifiers());
                // The release sent here passes through this same filter, which would otherwise
                // take it as the end of the drag and settle.
                m_drag = Drag::none;  // let the cancel through
                QCoreApplication::sendEvent(pressed, &cancel);
                m_drag = Drag::taken;
            }
        }
        if (width() > 0) {
            // Counted from the press point, so the first step includes the distance spent on
            // recognising the drag. Dragging 100 left from page 1 at width 400 gives 1.25.
            setPosition(m_dragStartPosition - moved.x() / width());
            if (m_tabs)
                m_tabs->setAnimationValue(m_position);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton || m_drag == Drag::none)
            return false;
        const bool taken = m_drag == Drag::taken;
        m_drag = Drag::none;
        // A plain press also stops a running slide, so a release without a drag must settle a
        // pager left between pages.
        if (taken || m_position != std::round(m_position))
            settle();
        // Only a drag's release is withheld; after a plain press the widget gets it and can click.
        return taken;
    }
    default:
        return false;
    }
}

}  // namespace app::ui
