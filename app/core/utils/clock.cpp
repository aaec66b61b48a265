/*
 * Reads the system clock unless a replacement function is set, which is then called again for each
 * reading.
 */
#include "app/core/utils/clock.h"

#include <QDateTime>

namespace app {

namespace {
std::function<qint64()> &source()
{
    static std::function<qint64()> fn;
    return fn;
}
}  // namespace

qint64 Clock::nowMs()
{
    return source() ? source()() : QDateTime::currentMSecsSinceEpoch();
}

void Clock::setSource(std::function<qint64()> fn)
{
    source() = std::move(fn);
}

}  // namespace app
