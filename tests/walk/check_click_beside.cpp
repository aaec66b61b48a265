#include "tests/walk/check_click_beside.h"

#include "app/my_app.h"

#include <QApplication>

namespace walk {

void ClickBesideCheck::before(const Step &step)
{
    // Taken before the press acts, which may close it.
    m_passedBy = nullptr;
    m_passedByName.clear();
    m_picture = QImage();
    if (step.kind != Step::Kind::clickBelow && step.kind != Step::Kind::point)
        return;
    const QList<Layer> stack = m_scene.layers();
    if (stack.isEmpty() || !m_scene.closesBeside(stack.last()))
        return;
    if (step.kind == Step::Kind::point && m_scene.seenBox(stack.last()).contains(step.at))
        return;
    m_passedBy = stack.last().widget;
    m_passedByName = stack.last().name;
    m_passedByBox = m_scene.seenBox(stack.last());
    if (step.kind == Step::Kind::clickBelow) {
        m_picture = m_scene.windowPicture();
        m_toasts = toastsIn(m_scene.window());
    }
}

void ClickBesideCheck::after(const Step &step)
{
    if (m_passedBy && !m_passedBy->isVisible()) {
        judgeActed();
        return;
    }
    if (!m_passedBy)
        return;
    QString what;
    if (step.kind == Step::Kind::point) {
        what = QStringLiteral("a click at %1,%2 (%3)").arg(step.at.x()).arg(step.at.y()).arg(step.cls);
    } else {
        QWidget *clicked = m_scene.lastClicked.data();
        if (clicked && (clicked == m_passedBy.data() || m_passedBy->isAncestorOf(clicked)))
            return;
        // A control the press made anew (a pin that turns to 取消置顶 rebuilds its header) was
        // pressed beside the layer all the same, if it lay beside it.
        if (!clicked && (m_scene.lastClickedClass.isEmpty() || m_passedByBox.contains(m_scene.lastClickedPlace.center())))
            return;
        what = clicked ? QStringLiteral("a click on ") + identityOf(clicked)
                       : QStringLiteral("a click on %1 '%2' (made anew by the press)")
                             .arg(QString::fromLatin1(m_scene.lastClickedClass), m_scene.lastClickedLabel);
    }
    m_report.broke(QStringLiteral("click-beside-keeps ") + m_passedByName,
                   QStringLiteral("%1 beside the open %2 left it open over the page (on %3)")
                       .arg(what, m_passedByName, m_scene.screenKey()));
}

// The press closed the layer and then acts on what it hit: a control that takes the keyboard
// on a click holds it, unless what the press opened does (the window changed beyond the
// layer's closing).
void ClickBesideCheck::judgeActed()
{
    QWidget *clicked = m_scene.lastClicked.data();
    QWidget *window = m_scene.window();
    // One the press made anew stands in its place (a header rebuilt as the layer closed).
    for (QWidget *w = clicked || m_scene.lastClickedClass.isEmpty() ? nullptr : window->childAt(m_scene.lastClickedPlace.center());
         w && !clicked && w != window; w = w->parentWidget()) {
        if (m_scene.lastClickedClass == w->metaObject()->className())
            clicked = w;
    }
    // A field the press missed is check_click_into_field's to say.
    if (m_picture.isNull() || !clicked || !clicked->isVisible() || !clicked->isEnabled()
        || !(clicked->focusPolicy() & Qt::ClickFocus) || showsCaret(clicked))
        return;
    // A press on the blank of a control that takes presses only where it draws (a pill in a
    // wider row) went to what lies beneath it: that control was not pressed.
    if (const QWidget *pressed = m_scene.pressed.data(); pressed && pressed != clicked && pressed->isAncestorOf(clicked))
        return;
    QWidget *focus = QApplication::focusWidget();
    if (related(focus, clicked) || (focus && focus == clicked->focusProxy()))
        return;
    if (windowChanged(m_picture, m_scene.windowPicture(), m_toasts + toastsIn(window),
                      paintedElsewhere(window) << m_passedByBox))
        return;
    m_report.broke(QStringLiteral("click-beside-lost ") + m_passedByName,
                   QStringLiteral("a click on %1 beside the open %2 closed it, but %1, which takes the keyboard on a click, "
                                  "did not get it: it stays on %3, and the press opened nothing (on %4)")
                       .arg(identityOf(clicked), m_passedByName, identityOf(focus), m_scene.screenKey()));
}

}  // namespace walk
