#pragma once
#include <QString>
#include <QtGlobal>

class QWidget;

namespace testing_support {

// Renders a widget to <build>/test-output/<name>.png and returns the path, so a
// layout can be looked at after the run.
QString grabToPng(QWidget *widget, const QString &name);

// Whether a library whose path contains `nameFragment` is loaded in this process.
bool libraryLoaded(const char *nameFragment);

// This process's resident memory in KiB (0 when it cannot be read).
qint64 residentKiB();

}  // namespace testing_support
