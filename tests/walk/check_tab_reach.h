#pragma once
// Every control of a layer that takes a click is among the stops of a Tab round. A round that
// came back to its start (`closed`) without reaching some of them that take Tab is a trap:
// Tab only goes round that cycle, reported once, naming it.
#include "tests/walk/walk_report.h"
#include "tests/walk/walk_sight.h"

namespace walk {

void checkTabReach(Report &report, Scene &scene, const QList<Target> &census, const QList<QPointer<QWidget>> &stops,
                   QWidget *root, bool closed);

}  // namespace walk
