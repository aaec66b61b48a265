#pragma once
#include <QtCore/qglobal.h>

#include <functional>

namespace app {

// The device clock in epoch milliseconds; tests pin it to check boundaries.
class Clock {
public:
    static qint64 nowMs();
    // An empty function restores the real clock.
    static void setSource(std::function<qint64()> source);
};

}  // namespace app
