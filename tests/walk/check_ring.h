#pragma once
// A control holding the keyboard shows a ring on screen.
#include "tests/walk/walk_report.h"
#include "tests/walk/walk_sight.h"

namespace walk {

void checkRing(Report &report, Scene &scene, QWidget *focus, const QString &where);

}  // namespace walk
