#pragma once
#include <algorithm>
#include <cmath>

namespace app {

// One level report of the recorder: linear values, `max` being full scale.
struct RecordAmplitude {
    double current = 0;
    double max = 0;

    // current / max within 0..1; 0 when max is not above 0 (or not a number).
    double normalized() const
    {
        if (!(max > 0) || std::isnan(current))
            return 0;
        return std::clamp(current / max, 0.0, 1.0);
    }

    bool operator==(const RecordAmplitude &) const = default;
};

}  // namespace app
