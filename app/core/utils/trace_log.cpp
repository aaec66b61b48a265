/*
 * Defines the lcTrace logging category, with warnings and above enabled by default.
 */
#include "app/core/utils/trace_log.h"

namespace app {
Q_LOGGING_CATEGORY(lcTrace, "mirelo.trace", QtWarningMsg)
}
