#include "tests/walk/check_click_beside.h"

namespace walk {

void ClickBesideCheck::before(const Step &step)
{
    // Taken before the press acts, which may close it.
    m_passedBy = nullptr;
    m_passedByName.clear();
    if (step.kind != Step::Kind::clickBelow)
        return;
    const QList<Layer> stack = m_scene.layers();
    if (!stack.isEmpty() && !stack.last().page && stack.last().widget && !stack.last().widget->isWindow()) {
        m_passedBy = stack.last().widget;
        m_passedByName = stack.last().name;
    }
}

void ClickBesideCheck::after(const Step &)
{
    QWidget *clicked = m_scene.lastClicked.data();
    if (m_passedBy && m_passedBy->isVisible() && clicked && clicked != m_passedBy.data() && !m_passedBy->isAncestorOf(clicked))
        m_report.broke(QStringLiteral("click-beside-keeps ") + m_passedByName,
                       QStringLiteral("a click on %1 beside the open %2 left it open over the page (on %3)")
                           .arg(identityOf(clicked), m_passedByName, m_scene.screenKey()));
}

}  // namespace walk
