/*
 * Sends each window request as a named method call over one platform channel and reduces the
 * response to a bool. The WindowManager methods differ only in method name and arguments; `invoke`
 * does the work for them, logging the error text of a failed call and answering false.
 */
#include "app/core/services/window_manager.h"

#include "app/core/platform_messenger.h"
#include "engine/plugin_channels.h"

#include <QVariantList>
#include <QVariantMap>

namespace app {
namespace {

// Parameters are taken by value so that the coroutine frame owns them across the `co_await`;
// `method` is read again afterwards for the warning.
QCoro::Task<bool> invoke(QString method, QVariant arguments = {})
{
    const auto channel = platformChannel(QString::fromLatin1(engine::channels::kWindowManager));
    const engine::MethodResponse response = co_await channel.call(method, arguments);
    if (!response.isSuccess())
        qWarning("[WindowManager] %s failed: %s", qPrintable(method), qPrintable(response.errorMessage));
    co_return response.isSuccess();
}

// Width comes first: QSize(800, 600) travels as the list [800, 600].
QVariantList pair(QSize size) { return {size.width(), size.height()}; }

}  // namespace

QCoro::Task<bool> WindowManager::ensureInitialized() { return invoke(QStringLiteral("ensureInitialized")); }

QCoro::Task<bool> WindowManager::waitUntilReadyToShow(WindowOptions options)
{
    return invoke(QStringLiteral("waitUntilReadyToShow"),
                  QVariantMap{{QStringLiteral("size"), pair(options.size)},
                              {QStringLiteral("minimumSize"), pair(options.minimumSize)},
                              {QStringLiteral("titleBarStyle"),
                               options.titleBarHidden ? QStringLiteral("hidden") : QStringLiteral("normal")}});
}

QCoro::Task<bool> WindowManager::show() { return invoke(QStringLiteral("show")); }

QCoro::Task<bool> WindowManager::focus() { return invoke(QStringLiteral("focus")); }

}  // namespace app
