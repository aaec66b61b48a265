#pragma once
// One walk of the whole program in its real window, in this process: steps drawn from the
// seed (or replayed from a file), each followed by the checks. It reports on stdout, one
// line each, for the driver in the parent process:
//   STEP <n> <step as JSON>      a step done
//   BROKEN <n> <signature>\t<what the user meets>
//   ROUTE <location> / LAYER <kind>   a place reached for the first time
//   NOTE <text>                  what the walk did besides (a window opened again, an end)
//   CRASH walker|program         whose code a fatal signal stopped (walk_turns.h)
//   END                          the walk ended on its own
#include "app/core/config/app_layout.h"
#include "tests/walk/walk_steps.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace walk {

struct WalkOptions {
    app::AppLayout layout = app::AppLayout::desktop;
    std::uint32_t seed = 1;
    int steps = 200;
    std::optional<QList<Step>> replay;  // these steps instead of drawn ones
    QString until;                      // a replay stops once this signature broke
    QString outDir;                     // pictures of broken checks go here
    bool firstRun = false;              // no user yet, the consent not answered (walk_start.h)
};

// Needs a QApplication on a real display; returns the process's exit code.
int walkWindow(const WalkOptions &options);

}  // namespace walk
