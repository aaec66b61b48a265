#pragma once
// Esc, Alt+Left, the mouse's back button and a page's back arrow take the top layer away,
// and only it; where there is a layer or a page to leave, they leave it.
#include "tests/walk/walk_check.h"

namespace walk {

bool isWayBack(const Step &step);

class BackCheck : public Check {
public:
    using Check::Check;

    void before(const Step &step) override;
    void after(const Step &step) override;

private:
    // Why a way back may leave everything as it was; empty when it must take something away.
    QString mayStay(const Step &step, const QList<Layer> &before) const;

    QList<Layer> m_before;
    QImage m_picture;  // the window before it
    QList<QRect> m_toasts;
};

}  // namespace walk
