#include "app/ui/kit/rebuilt_focus.h"

#include "app/ui/kit/focus_ring.h"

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

KeyboardStaysThroughRebuild::KeyboardStaysThroughRebuild(QWidget *container) : m_container(container)
{
    QWidget *focus = QApplication::focusWidget();
    if (!container || !focus || !container->isAncestorOf(focus))
        return;
    const QList<QWidget *> controls = controlsOf(container);
    const QSet<const QWidget *> isControl(controls.cbegin(), controls.cend());
    m_index = int(controls.indexOf(focus));
    if (m_index < 0)
        return;
    m_focus = focus;
    m_ringShown = showsFocusRing(focus);
    m_key = keyOf(focus);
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
    if (QWidget *to = m_index >= 0 && m_container && m_container->isVisible() ? successor() : nullptr) {
        showNow(to, m_container);
        // It stands for the control that had the keyboard, ring or none as that one showed.
        to->setFocus(m_ringShown ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    }
    for (const QPointer<QWidget> &w : std::as_const(m_old)) {
        if (w)
            w->setProperty(kBefore, QVariant());
    }
}

QWidget *KeyboardStaysThroughRebuild::successor() const
{
    const QSet<const QWidget *> placed = placedWithin(m_container);
    auto going = [&](const QWidget *w) {
        for (; w && w != m_container; w = w->parentWidget()) {
            if (w->property(kBefore).toBool() && !placed.contains(w))
                return true;
        }
        return false;
    };
    auto old = [](const QWidget *w) { return w->property(kBefore).isValid(); };
    // Kept, the control keeps the keyboard; a new one that took it keeps it too.
    if (m_focus && !going(m_focus) && shownSoonWithin(m_focus, m_container))
        return nullptr;
    QWidget *focus = QApplication::focusWidget();
    if (focus && m_container->isAncestorOf(focus) && !old(focus))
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
        if (keyOf(candidates.at(i)) == m_key && (nearest < 0 || std::abs(i - m_index) < std::abs(nearest - m_index)))
            nearest = i;
    }
    return candidates.at(nearest >= 0 ? nearest : std::min(m_index, int(candidates.size()) - 1));
}

}  // namespace app::ui
