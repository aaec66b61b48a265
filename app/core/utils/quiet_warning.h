#pragma once
// Qt warns about some choices this program makes on purpose (a late web engine, video frames
// converted on the processor); such a note would only hide real warnings.
#include <QLatin1String>

#include <functional>

namespace app {

// Runs `work` with Qt's warnings that begin with `prefix` left out; others pass as before.
// On any thread, one thread at a time: another that asks waits for `work` to end.
void runWithoutWarning(QLatin1String prefix, const std::function<void()> &work);

}  // namespace app
