#include "app/ui/kit/rebuilt_focus.h"

#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"

#include <QAbstractButton>
#include <QApplication>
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

KeyboardStaysThroughRebuild::KeyboardStaysThroughRebuild(QWidget *container) : m_container(container)
{
    if (!container)
        return;
    const QList<QWidget *> controls = controlsOf(container);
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
    if (QWidget *to = shown && m_focus.index >= 0 && !takenByNew ? successor(m_focus) : nullptr) {
        showNow(to, m_container);
        // It stands for the control that had the keyboard, ring or none as that one showed.
        to->setFocus(m_ringShown ? Qt::OtherFocusReason : Qt::MouseFocusReason);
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

QWidget *KeyboardStaysThroughRebuild::successor(const Place &place) const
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
    if (candidates.isEmpty())
        return nullptr;
    int nearest = -1;
    for (int i = 0; i < candidates.size(); ++i) {
        if (keyOf(candidates.at(i)) == place.key
            && (nearest < 0 || std::abs(i - place.index) < std::abs(nearest - place.index)))
            nearest = i;
    }
    return candidates.at(nearest >= 0 ? nearest : std::min(place.index, int(candidates.size()) - 1));
}

}  // namespace app::ui
