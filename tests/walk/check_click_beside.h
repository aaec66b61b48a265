#pragma once
// A click beside an open menu or panel closes it: on a control there or on an empty spot;
// and then acts on the control it hit.
#include "tests/walk/walk_check.h"

namespace walk {

class ClickBesideCheck : public Check {
public:
    using Check::Check;

    void before(const Step &step) override;
    void after(const Step &step) override;

private:
    void judgeActed();

    QPointer<QWidget> m_passedBy;  // the overlay the click passes by
    QString m_passedByName;
    QRect m_passedByBox;  // where the user sees it, in the window
    QImage m_picture;     // the window before the press
    QList<QRect> m_toasts;
};

}  // namespace walk
