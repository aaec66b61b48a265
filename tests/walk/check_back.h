#pragma once
// Esc, Alt+Left, the mouse's back button and a page's back arrow take the top layer away,
// and only it.
#include "tests/walk/walk_check.h"

namespace walk {

bool isWayBack(const Step &step);

class BackCheck : public Check {
public:
    using Check::Check;

    void before(const Step &step) override;
    void after(const Step &step) override;

private:
    QList<Layer> m_before;
};

}  // namespace walk
