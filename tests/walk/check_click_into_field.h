#pragma once
// A click into a text field, or into the box drawn round it, is where the user types next.
#include "tests/walk/walk_check.h"

namespace walk {

class ClickIntoFieldCheck : public Check {
public:
    using Check::Check;

    void after(const Step &step) override;
};

}  // namespace walk
