#pragma once
// The screen shows what the window's widgets paint: no native window left painted over
// it, no stale picture.
#include "tests/walk/walk_check.h"

namespace walk {

class PictureCheck : public Check {
public:
    using Check::Check;

    void opened() override;
    void after(const Step &) override;

private:
    int nativeWindows() const;

    int m_nativeBaseline = 0;
    int m_nativeSeen = 0;
};

}  // namespace walk
