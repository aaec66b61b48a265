#include "tests/walk/check_keyboard.h"

#include "tests/walk/check_ring.h"

#include <QApplication>
#include "tests/walk/walk_turns.h"

namespace walk {
namespace {

// A view that scrolls to the keyboard may still be on its way.
constexpr int kScrollMs = 1000;

}  // namespace

void KeyboardCheck::before(const Step &)
{
    m_focusBefore = QApplication::focusWidget();
    m_lastStepByMouse = false;  // the Tab round's stops are checked within the step
}

void KeyboardCheck::after(const Step &step)
{
    // A press of the mouse puts rings away: the control it gave the keyboard, or left it
    // with, holds it without one.
    QWidget *focus = QApplication::focusWidget();
    const bool mouse = step.kind == Step::Kind::click || step.kind == Step::Kind::clickBelow
                       || step.kind == Step::Kind::point || step.kind == Step::Kind::back;
    // The control clicked holds it so too when the keyboard comes back to it (a page it
    // opened has closed).
    m_lastStepByMouse = mouse;
    if (mouse) {
        QWidget *clicked = m_scene.lastClicked.data();
        const QString &screen = m_scene.lastClickedScreen;
        // A click that rebuilt its control: the new one in its place stands for it.
        if (!clicked && !m_scene.lastClickedClass.isEmpty())
            m_mouseFocused.append(
                {nullptr, m_scene.lastClickedClass, m_scene.lastClickedLabel, m_scene.lastClickedPlace, screen});
        QWidget *pressed = m_scene.pressed.data();
        // The press went into the control holding the keyboard (a list's viewport, a layer
        // over the control aimed at); not the other way: a press on a page is no click on
        // every control in it.
        const bool focusPressed = focus && pressed && (focus == pressed || focus->isAncestorOf(pressed));
        const bool focusClicked = focus && (related(focus, clicked) || focusPressed || focus == m_focusBefore);
        for (QWidget *w : {focusClicked ? focus : nullptr, clicked, clicked ? clicked->focusProxy() : nullptr}) {
            if (w)
                noteClicked(w, screen);
        }
    }
    if (step.kind != Step::Kind::tabCycle)
        judge(QStringLiteral("after step %1").arg(m_report.step));
}

void KeyboardCheck::noteClicked(QWidget *w, const QString &screen)
{
    m_mouseFocused.append(
        {w, w->metaObject()->className(), labelOf(w), QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()), screen});
}

bool KeyboardCheck::clicked(const QWidget *w) const
{
    const QRect place(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    const QByteArray cls = w->metaObject()->className();
    const QString label = labelOf(w);
    QString screen;
    return std::any_of(m_mouseFocused.begin(), m_mouseFocused.end(), [&](const Clicked &c) {
        if (c.widget == w)
            return true;
        // A rebuild that restyles the chosen one (a selected avatar grows) moves it: its name
        // says it stands for the one clicked, as the program's own hand-over finds it.
        const bool standsFor = c.place == place || (!label.isEmpty() && c.label == label);
        if ((c.widget && c.widget->isVisible()) || c.cls != cls || !standsFor)
            return false;
        if (screen.isEmpty())
            screen = m_scene.screenKey();
        return c.screen == screen;
    });
}

void KeyboardCheck::judge(const QString &when)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus || isWebContent(focus))
        return;  // inside a web page the engine draws its own focus; the walk cannot tell
    const QString who = identityOf(focus);
    const QString where = QStringLiteral(" (%1, on %2)").arg(when, m_scene.screenKey());
    const QPointer<QWidget> held(focus);
    const auto seen = [&] { return held->isVisible() && !inView(held).isEmpty() && uncoveredPoint(held); };
    if (!seen())
        (void)waitFor([&] { return !held || QApplication::focusWidget() != held || seen(); }, kScrollMs);
    if (!held || QApplication::focusWidget() != held)
        return;  // it moved on meanwhile: the next check sees where
    if (!focus->isVisible() || inView(focus).isEmpty()) {
        m_report.broke(QStringLiteral("keyboard-unseen ") + who, who + QStringLiteral(" holds the keyboard out of sight") + where);
        return;
    }
    if (!uncoveredPoint(focus)) {
        const QRect shown = inView(focus);
        const QWidget *over = focus->window()->childAt(focus->mapTo(focus->window(), shown.center()));
        m_report.broke(QStringLiteral("keyboard-covered ") + who,
                       who + QStringLiteral(" holds the keyboard under %1, which covers it").arg(identityOf(over)) + where);
        return;
    }
    const QList<Layer> stack = m_scene.layers();
    if (!stack.isEmpty() && !stack.last().page && stack.last().widget) {
        QWidget *top = stack.last().widget;
        // A popup menu takes the keys while it is open, whatever holds the focus beneath it; a
        // completer's list leaves them with its field, which it names its proxy.
        const bool lendsKeys = top->isWindow()
                               && (QApplication::activePopupWidget() == top || related(top->focusProxy(), focus));
        if (focus != top && !top->isAncestorOf(focus) && !lendsKeys) {
            m_report.broke(QStringLiteral("keyboard-beneath ") + who,
                           who + QStringLiteral(" holds the keyboard beneath the top layer ") + stack.last().name + where);
            return;
        }
    }
    if (showsCaret(focus) || m_scene.isLayerItself(focus))
        return;
    // A click leaves its control the keyboard without a ring, and so does the keyboard
    // coming back to it without keys (a control made anew in its place, as a rebuilt bar's,
    // stands for it); what the program moves it to, and a Tab to anything, shows it.
    const bool byKeyboard = focus->window()->testAttribute(Qt::WA_KeyboardFocusChange);
    if (clicked(focus) && (!byKeyboard || m_lastStepByMouse))
        return;
    checkRing(m_report, m_scene, focus, where);
}

}  // namespace walk
