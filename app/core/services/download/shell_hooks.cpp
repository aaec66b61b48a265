#include "app/core/services/download/shell_hooks.h"

#include <QDebug>

namespace app {

ShellHooks ShellHooks::defaults()
{
    ShellHooks hooks;
    hooks.showError = [](const QString &text) { qInfo().noquote() << "[toast error]" << text; };
    hooks.showSuccess = [](const QString &text) { qInfo().noquote() << "[toast success]" << text; };
    hooks.requestStoragePermission = []() -> QCoro::Task<bool> { co_return true; };
    return hooks;
}

ShellHooks &ShellHooks::current()
{
    static ShellHooks hooks = defaults();
    return hooks;
}

}  // namespace app
