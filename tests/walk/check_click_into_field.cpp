#include "tests/walk/check_click_into_field.h"

#include <QApplication>

namespace walk {

void ClickIntoFieldCheck::after(const Step &step)
{
    QWidget *clicked = m_scene.lastClicked.data();
    // A spot in a field's box beside the field is a click into it (see boxedFieldAt).
    if ((step.kind != Step::Kind::click && step.kind != Step::Kind::clickBelow && step.kind != Step::Kind::point)
        || !clicked)
        return;
    // A modal window of the program's own blocks the field: the click goes nowhere, as it should.
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != clicked->window())
        return;
    QWidget *focus = QApplication::focusWidget();
    if (showsCaret(clicked) && clicked->isVisible() && focus != clicked && !clicked->isAncestorOf(focus))
        m_report.broke(QStringLiteral("click-missed-field ") + identityOf(clicked),
                       QStringLiteral("a click into %1 left the keyboard on %2: what is typed next is lost (on %3)")
                           .arg(identityOf(clicked), identityOf(focus), m_scene.screenKey()));
}

}  // namespace walk
