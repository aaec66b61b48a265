/*
 * Drops warnings that start with a given prefix while a piece of work runs, through a temporary
 * message handler that passes other messages to the one before it.
 */
#include "app/core/utils/quiet_warning.h"

#include <QtGlobal>

#include <mutex>

namespace app {

namespace {

QtMessageHandler handlerBeforeQuiet = nullptr;
QLatin1String quietPrefix;

void leaveOutQuietWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(quietPrefix))
        return;
    if (handlerBeforeQuiet)
        handlerBeforeQuiet(type, context, text);
}

}  // namespace

void runWithoutWarning(QLatin1String prefix, const std::function<void()> &work)
{
    // Qt has one handler for every thread: one thread at a time swaps it.
    static std::recursive_mutex lock;
    // Recursive, so `work` may itself call this function on the same thread.
    const std::lock_guard guard(lock);
    const QLatin1String outer = quietPrefix;
    quietPrefix = prefix;
    const QtMessageHandler before = qInstallMessageHandler(leaveOutQuietWarning);
    // In a nested call the filter is already installed; recording it here would make it forward to
    // itself endlessly.
    if (before != leaveOutQuietWarning)
        handlerBeforeQuiet = before;
    work();
    qInstallMessageHandler(before);
    quietPrefix = outer;
}

}  // namespace app
