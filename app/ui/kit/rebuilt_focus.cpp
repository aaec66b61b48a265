#include "app/ui/kit/rebuilt_focus.h"

#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLayout>
#include <QSet>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace app::ui {
namespace {

// Marked rather than remembered by address: a new control may take a deleted one's.
const char *const kBefore = "beforeRebuild";

// Shown, or about to be: a widget added to a shown layout shows once the event loop runs.
bool shownSoonWithin(const QWidget *w, const QWidget *container)
{
    for (; w && w != container; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    }
    return w == container;
}

QList<QWidget *> controlsOf(const QWidget *container)
{
    QList<QWidget *> controls;
    for (QWidget *w : container->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && shownSoonWithin(w, container))
            controls.append(w);
    }
    return controls;
}

// The widgets the layouts under `container` hold.
QSet<const QWidget *> placedWithin(const QWidget *container)
{
    QSet<const QWidget *> placed;
    QList<QLayout *> layouts = container->findChildren<QLayout *>();
    if (container->layout())
        layouts.append(container->layout());
    for (const QLayout *layout : std::as_const(layouts)) {
        for (int i = 0; i < layout->count(); ++i) {
            if (const QWidget *w = layout->itemAt(i)->widget())
                placed.insert(w);
        }
    }
    return placed;
}

QString keyOf(const QWidget *w)
{
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w); button && !button->text().isEmpty())
        return button->text();
    return w->objectName();
}

// Shows now what the event loop would show, so the control can take focus at once.
void showNow(QWidget *w, const QWidget *container)
{
    QList<QWidget *> chain;
    for (; w && w != container; w = w->parentWidget())
        chain.prepend(w);
    for (QWidget *link : std::as_const(chain)) {
        if (!link->isVisible())
            link->setVisible(true);
    }
}

}  // namespace

KeyboardStaysThroughRebuild::Place KeyboardStaysThroughRebuild::placeOf(QWidget *control,
                                                                      const QList<QWidget *> &controls) const
{
    const int index = int(controls.indexOf(control));
    return index < 0 ? Place() : Place{control, keyOf(control), index};
}

KeyboardStaysThroughRebuild::KeyboardStaysThroughRebuild(QWidget *container, QWidget *fallback)
    : m_container(container), m_fallback(fallback)
{
    if (!container)
        return;
    const QList<QWidget *> controls = controlsOf(container);
    m_count = controls.size();
    QWidget *focus = QApplication::focusWidget();
    if (focus && container->isAncestorOf(focus)) {
        m_focus = placeOf(focus, controls);
        m_ringShown = m_focus.index >= 0 && showsFocusRing(focus);
    }
    for (QWidget *layer : shownFocusHolders(container->window())) {
        const Place place = placeOf(keyboardReturnOf(layer), controls);
        if (place.index >= 0 && !container->isAncestorOf(layer))
            m_returns.append({layer, place});
    }
    if (m_focus.index < 0 && m_returns.isEmpty())
        return;
    const QSet<const QWidget *> isControl(controls.cbegin(), controls.cend());
    // True for what a layout holds (a control, or a box of them): taken out of it, it goes.
    const QSet<const QWidget *> placed = placedWithin(container);
    for (QWidget *w : container->findChildren<QWidget *>()) {
        const bool inLayout = placed.contains(w);
        if (inLayout || isControl.contains(w)) {
            w->setProperty(kBefore, inLayout);
            m_old.append(w);
        }
    }
}

KeyboardStaysThroughRebuild::~KeyboardStaysThroughRebuild()
{
    const bool shown = m_container && m_container->isVisible();
    QWidget *focus = QApplication::focusWidget();
    // A new control that took the keyboard during the rebuild keeps it.
    const bool takenByNew = focus && m_container && m_container->isAncestorOf(focus) && !focus->property(kBefore).isValid();
    bool another = false;  // fewer entries than before: the successor is another one
    if (QWidget *to = shown && m_focus.index >= 0 && !takenByNew ? successor(m_focus, &another) : nullptr) {
        if (to == m_fallback) {
            // Not where the user clicked: its ring shows, as after a Tab.
            to->setFocus(Qt::OtherFocusReason);
        } else {
            showNow(to, m_container);
            // It stands for the control that had the keyboard, ring or none as that one showed;
            // after one of them went, it is another entry, not where the user clicked: its ring
            // shows, or a Space would act on an entry the user never chose.
            to->setFocus(m_ringShown || another ? Qt::OtherFocusReason : Qt::MouseFocusReason);
        }
    }
    for (const Return &r : std::as_const(m_returns)) {
        if (!shown || !r.layer || keyboardReturnOf(r.layer) != r.place.control)
            continue;  // gone, or it gives the keyboard elsewhere by now
        if (QWidget *to = successor(r.place))
            setKeyboardReturn(r.layer, to);
    }
    for (const QPointer<QWidget> &w : std::as_const(m_old)) {
        if (w)
            w->setProperty(kBefore, QVariant());
    }
}

QWidget *KeyboardStaysThroughRebuild::successor(const Place &place, bool *fewer) const
{
    const QSet<const QWidget *> placed = placedWithin(m_container);
    auto going = [&](const QWidget *w) {
        for (; w && w != m_container; w = w->parentWidget()) {
            if (w->property(kBefore).toBool() && !placed.contains(w))
                return true;
        }
        return false;
    };
    // Kept, the control stays where it was.
    if (place.control && !going(place.control) && shownSoonWithin(place.control, m_container))
        return nullptr;
    QList<QWidget *> candidates;
    for (QWidget *w : controlsOf(m_container)) {
        if (!going(w))
            candidates.append(w);
    }
    if (fewer)
        *fewer = candidates.size() < m_count;
    if (candidates.isEmpty()) {
        QWidget *fallback = m_fallback;
        return fallback && fallback->isVisible() && fallback->isEnabled() && (fallback->focusPolicy() & Qt::TabFocus)
                   ? fallback
                   : nullptr;
    }
    int nearest = -1;
    for (int i = 0; i < candidates.size(); ++i) {
        if (keyOf(candidates.at(i)) == place.key
            && (nearest < 0 || std::abs(i - place.index) < std::abs(nearest - place.index)))
            nearest = i;
    }
    return candidates.at(nearest >= 0 ? nearest : std::min(place.index, int(candidates.size()) - 1));
}

namespace {

// Tops within this much of each other read as one line.
constexpr int kSameLine = 8;

bool readsBefore(QPoint a, QPoint b)
{
    if (std::abs(a.y() - b.y()) > kSameLine)
        return a.y() < b.y();
    return a.x() < b.x();
}

bool takesKeyboard(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisible() && !w->isWindow();
}

// Whether the user sees `w`: enough of it left in view by its ancestors, and nothing laid
// over it there (share mode's tick layer over a message's controls).
bool seenInWindow(const QWidget *w)
{
    const QWidget *window = w->window();
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget *a = w->parentWidget(); a && a != window; a = a->parentWidget())
        r &= QRect(a->mapTo(window, QPoint(0, 0)), a->size());
    r &= window->rect();
    if (r.width() < std::min(w->width(), 12) || r.height() < std::min(w->height(), 12))
        return false;
    const QWidget *hit = window->childAt(r.center());
    return hit && (hit == w || w->isAncestorOf(hit));
}

// The control of `scope` the user sees that reads first at or after `at` (window
// coordinates), else the last before it; none inside `going`, and only ones inside `layer`
// when one holds the window's keyboard.
QWidget *neighbourWithin(const QWidget *scope, QPoint at, const QWidget *going, const QWidget *layer)
{
    QWidget *after = nullptr;
    QWidget *before = nullptr;
    QPoint afterAt;
    QPoint beforeAt;
    for (QWidget *w : scope->findChildren<QWidget *>()) {
        if (!takesKeyboard(w) || (going && (w == going || going->isAncestorOf(w))) || (layer && !layer->isAncestorOf(w))
            || !seenInWindow(w))
            continue;
        const QPoint p = w->mapTo(w->window(), QPoint(0, 0));
        if (!readsBefore(p, at)) {
            if (!after || readsBefore(p, afterAt)) {
                after = w;
                afterAt = p;
            }
        } else if (!before || readsBefore(beforeAt, p)) {
            before = w;
            beforeAt = p;
        }
    }
    return after ? after : before;
}

// The page or layer `w` lies in: what goes as a whole with its own rule for the keyboard.
QWidget *pageOrLayerOf(QWidget *w)
{
    QWidget *page = snackBarPageOf(w);
    QWidget *layer = layerHolding(w);
    return layer && (!page || page->isAncestorOf(layer)) ? layer : page;
}

class KeyboardOutlivesItsControl : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            remember(w);
            break;
        case QEvent::Hide:
            if (!event->spontaneous())
                handOnFromHidden(w);
            break;
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (w == m_held && !QApplication::focusWidget() && reason != Qt::ActiveWindowFocusReason
                && reason != Qt::PopupFocusReason)
                lost(w);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Made while everything is whole: a control being deleted may take its ancestors along.
    void remember(QWidget *focus)
    {
        m_held = focus;
        m_around.clear();
        QWidget *bound = pageOrLayerOf(focus);
        for (QWidget *a = focus->parentWidget(); a; a = a->isWindow() ? nullptr : a->parentWidget()) {
            m_around.append(a);
            if (a == bound)
                break;
        }
    }

    // Qt hands the keyboard of a hidden control to the next one in Tab's chain, wherever it
    // lies: the neighbour takes it first, so Qt leaves it there.
    void handOnFromHidden(QWidget *hidden)
    {
        QWidget *focus = QApplication::focusWidget();
        QWidget *parent = hidden->isWindow() ? nullptr : hidden->parentWidget();
        if (!focus || !parent || !parent->isVisible() || (focus != hidden && !hidden->isAncestorOf(focus)))
            return;
        if (focus != m_held)
            remember(focus);
        QWidget *bound = m_around.isEmpty() ? nullptr : m_around.constLast().data();
        if (!bound || hidden == bound || hidden->isAncestorOf(bound))
            return;
        const QPoint at = focus->mapTo(focus->window(), QPoint(0, 0));
        const QWidget *layer = focusHolderOf(focus);
        for (const QPointer<QWidget> &scope : std::as_const(m_around)) {
            if (!scope || scope == hidden || hidden->isAncestorOf(scope) || !scope->isVisible())
                continue;
            if (QWidget *to = neighbourWithin(scope, at, hidden, layer)) {
                to->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }

    // Deleted (or cleared) with the keyboard: once what goes with it has gone and what comes
    // has been placed, a neighbour takes it, unless something took it meanwhile.
    void lost(QWidget *control)
    {
        QWidget *window = control->window();
        const QPoint at = control->mapTo(window, QPoint(0, 0));
        const QPointer<QWidget> held(m_held);
        const QList<QPointer<QWidget>> around = m_around;
        const QPointer<QWidget> windowGuard(window);
        m_held = nullptr;
        QMetaObject::invokeMethod(this, [this, held, around, windowGuard, at] {
            // A second turn: controls made with the first show only once the loop runs.
            QMetaObject::invokeMethod(this, [held, around, windowGuard, at] {
                QWidget *window = windowGuard;
                if (!window || !window->isActiveWindow() || window->focusWidget() || around.isEmpty())
                    return;
                if (held && held->isVisible() && held->isEnabled())
                    return;  // focus taken from it on purpose
                QWidget *bound = around.constLast();
                if (!bound || !bound->isVisible())
                    return;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                const QWidget *layer = focusHolderOf(window);
                for (const QPointer<QWidget> &scope : around) {
                    if (!scope || !scope->isVisible())
                        continue;
                    if (QWidget *to = neighbourWithin(scope, at, nullptr, layer)) {
                        to->setFocus(Qt::OtherFocusReason);
                        return;
                    }
                }
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }

    QPointer<QWidget> m_held;             // what has the keyboard
    QList<QPointer<QWidget>> m_around;    // its ancestors, the nearest first, up to its page or layer
};

void watchControlsGoing()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->installEventFilter(new KeyboardOutlivesItsControl(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watchControlsGoing)

}  // namespace app::ui
