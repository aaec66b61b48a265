#pragma once
// Which of the router's routes a walk reached under its own name. Each walk writes its
// places to <out>/reach.txt ("ROUTE <path>", "LAYER <name>", then "UNREACHED <path>" for
// every route of the table it did not reach); scripts/walk-reach reads those of many walks
// and prints the routes none of them reached.
#include <QString>
#include <QStringList>

namespace walk {

// Every path of the router's table, in its order.
QStringList routePaths();

// The routes of the table among none of `places` (lines "ROUTE <path>", "LAYER <name>").
QStringList unreachedRoutes(const QStringList &places);

// Writes the places and the routes not reached to `outDir`/reach.txt.
void writeReach(const QString &outDir, const QStringList &places, const QStringList &unreached);

}  // namespace walk
