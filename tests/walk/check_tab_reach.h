#pragma once
// Every control of a layer that takes a click is among the stops of a Tab round.
#include "tests/walk/walk_report.h"
#include "tests/walk/walk_sight.h"

namespace walk {

void checkTabReach(Report &report, Scene &scene, const QList<Target> &census, const QList<QPointer<QWidget>> &stops,
                   QWidget *root);

}  // namespace walk
