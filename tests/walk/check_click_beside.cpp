#include "tests/walk/check_click_beside.h"

namespace walk {

void ClickBesideCheck::before(const Step &step)
{
    // Taken before the press acts, which may close it.
    m_passedBy = nullptr;
    m_passedByName.clear();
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
}

void ClickBesideCheck::after(const Step &step)
{
    if (!m_passedBy || !m_passedBy->isVisible())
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

}  // namespace walk
