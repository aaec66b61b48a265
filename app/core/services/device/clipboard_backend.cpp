#include "app/core/services/device/clipboard_backend.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace app {

namespace {
std::shared_ptr<ClipboardBackend> &installed()
{
    static std::shared_ptr<ClipboardBackend> backend;
    return backend;
}

QClipboard *systemClipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("no clipboard without a GUI application");
    return QGuiApplication::clipboard();
}
}  // namespace

std::shared_ptr<ClipboardBackend> ClipboardBackend::current()
{
    if (!installed())
        installed() = std::make_shared<SystemClipboard>();
    return installed();
}

void ClipboardBackend::setCurrent(std::shared_ptr<ClipboardBackend> backend)
{
    installed() = std::move(backend);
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
