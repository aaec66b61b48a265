/*
 * Holds one replaceable clipboard backend for the process, creating the system one on first use
 * and again after null was set. The system backend looks the clipboard up on each call.
 */
#include "app/core/services/device/clipboard_backend.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace app {

namespace {
std::shared_ptr<ClipboardBackend> &installedClipboard()
{
    static std::shared_ptr<ClipboardBackend> backend;
    return backend;
}

QClipboard *systemClipboard()
{
    // A plain QCoreApplication has no clipboard, hence the check by type. With no application at
    // all the cast yields null too, and the same exception is thrown.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("no clipboard without a GUI application");
    return QGuiApplication::clipboard();
}
}  // namespace

std::shared_ptr<ClipboardBackend> ClipboardBackend::current()
{
    if (!installedClipboard())
        installedClipboard() = std::make_shared<SystemClipboard>();
    return installedClipboard();
}

void ClipboardBackend::setCurrent(std::shared_ptr<ClipboardBackend> backend)
{
    installedClipboard() = std::move(backend);
}

void SystemClipboard::setText(const QString &text)
{
    systemClipboard()->setText(text);
}

QString SystemClipboard::text()
{
    return systemClipboard()->text();
}

}  // namespace app
