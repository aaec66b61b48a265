#pragma once
// The walker's parent process: it runs the walk in a child (a crash ends only the child),
// then finds, for each check that broke, the shortest run of the walk's steps that still
// breaks it, each candidate replayed in a fresh child.
#include <QString>
#include <QStringList>

namespace walk {

struct DriveOptions {
    QString program;         // this program, run again as the child
    QStringList walkArgs;    // the child's layout, seed and steps
    QString outDir;          // step files and pictures
    int shrinkReplays = 40;  // each broken check's budget for its shortest run: replays and seconds
    int shrinkSeconds = 240;
    int plannedSteps = 0;    // the steps the walk is to take; one that ends before them does not pass
};

// Prints the verdict; 0 only when every check held.
int drive(const DriveOptions &options);

}  // namespace walk
