/*
 * Remembers a text field's content before a one-character key step and, after it, reports a fault
 * if that field, still visible and focused, reads the same.
 */
#include "tests/walk/check_typed_text.h"

#include <QApplication>

namespace walk {

void TypedTextCheck::before(const Step &step)
{
    const bool letter = step.kind == Step::Kind::key && step.key.size() == 1;
    // Null for a step with nothing to judge, which makes after() pass it over.
    m_typedInto = letter ? freeTextField(QApplication::focusWidget()) : nullptr;
    m_textBefore = m_typedInto ? fieldText(m_typedInto) : QString();
}

void TypedTextCheck::after(const Step &step)
{
    if (m_typedInto && m_typedInto->isVisible() && QApplication::focusWidget() == m_typedInto
        && fieldText(m_typedInto) == m_textBefore)
        m_report.broke(QStringLiteral("typed-lost ") + identityOf(m_typedInto),
                       QStringLiteral("the letter '%1' typed into %2, which holds the keyboard, never showed there (on %3)")
                           .arg(step.key, identityOf(m_typedInto), m_scene.screenKey()));
}

}  // namespace walk
