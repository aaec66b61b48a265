#pragma once
// The control holding the keyboard is where the user sees it: in view, uncovered, in the
// top layer, and ringed unless a click gave it the keyboard.
#include "tests/walk/walk_check.h"

#include <QSet>

namespace walk {

class KeyboardCheck : public Check {
public:
    using Check::Check;

    void opened() override { m_mouseFocused.clear(); }
    void before(const Step &step) override;
    void after(const Step &step) override;
    // Where the keyboard is now; `when` says at which moment, for the report.
    void judge(const QString &when);

private:
    QSet<QString> m_mouseFocused;  // the controls the user's clicks gave the keyboard
    bool m_lastStepByMouse = false;
    QWidget *m_focusBefore = nullptr;
};

}  // namespace walk
