#pragma once
// The console lines of normal operation (progress, stream traces, handled failures) go to
// the category "mirelo.trace", off by default: QT_LOGGING_RULES="mirelo.trace*=true" shows
// them. A normal run prints warnings only.
#include <QLoggingCategory>

namespace app {
Q_DECLARE_LOGGING_CATEGORY(lcTrace)
}
