#pragma once
// A letter typed into a free text field that holds the keyboard shows in it.
#include "tests/walk/walk_check.h"

namespace walk {

class TypedTextCheck : public Check {
public:
    using Check::Check;

    void before(const Step &step) override;
    void after(const Step &step) override;

private:
    QPointer<QWidget> m_typedInto;
    QString m_textBefore;
};

}  // namespace walk
