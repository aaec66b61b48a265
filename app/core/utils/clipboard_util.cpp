/*
 * Turns exceptions from the current clipboard backend into a false result, and sends their text to
 * the debug trace log.
 */
#include "app/core/utils/clipboard_util.h"
#include "app/core/utils/trace_log.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/device/clipboard_backend.h"

#include <QDebug>

#include <exception>

namespace app {

bool ClipboardUtil::copyToClipboard(const QString &text)
{
    try {
        ClipboardBackend::current()->setText(text);
        return true;
    } catch (...) {
        qCDebug(app::lcTrace).noquote() << QStringLiteral("复制到粘贴板失败: ") + errorText(std::current_exception());
        return false;
    }
}

bool ClipboardUtil::checkClipboardPermission()
{
    try {
        // The text is dropped: a read that does not throw is the whole check, whatever the
        // clipboard holds.
        ClipboardBackend::current()->text();
        return true;
    } catch (...) {
        qCDebug(app::lcTrace).noquote() << QStringLiteral("粘贴板权限检查失败: ") + errorText(std::current_exception());
        return false;
    }
}

}  // namespace app
