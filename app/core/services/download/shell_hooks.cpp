/*
 * Keeps one process-wide set of hooks, which begins by logging toasts and granting the permission;
 * current() returns a mutable reference, so a member assigned through it applies to later calls.
 */
#include "app/core/services/download/shell_hooks.h"
#include "app/core/utils/trace_log.h"

#include <QDebug>

namespace app {

ShellHooks ShellHooks::defaults()
{
    ShellHooks hooks;
    hooks.showError = [](const QString &text) { qCInfo(app::lcTrace).noquote() << "[toast error]" << text; };
    hooks.showSuccess = [](const QString &text) { qCInfo(app::lcTrace).noquote() << "[toast success]" << text; };
    hooks.requestStoragePermission = []() -> QCoro::Task<bool> { co_return true; };
    return hooks;
}

ShellHooks &ShellHooks::current()
{
    static ShellHooks hooks = defaults();
    return hooks;
}

}  // namespace app
