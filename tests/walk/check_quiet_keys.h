#pragma once
// With no control holding the keyboard, keys change nothing on screen: a letter, Space,
// Return, the arrows and a paste.
#include "tests/walk/walk_check.h"

namespace walk {

class QuietKeysCheck : public Check {
public:
    using Check::Check;

    void before(const Step &step) override;
    void after(const Step &step) override;

private:
    QImage m_before;
    QList<QRect> m_toasts;
    QList<QRect> m_elsewhere;
    QList<Layer> m_layers;
};

}  // namespace walk
