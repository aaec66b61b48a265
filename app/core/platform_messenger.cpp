/*
 * Keeps one process-wide messenger and builds app-side channels over it; the messenger is not
 * owned, and the pointer reads null once it is destroyed.
 */
#include "app/core/platform_messenger.h"

#include <QPointer>

namespace app {
namespace {
QPointer<engine::Messenger> g_messenger;
}

engine::Messenger *platformMessenger() { return g_messenger; }

void setPlatformMessenger(engine::Messenger *messenger) { g_messenger = messenger; }

engine::MethodChannel platformChannel(const QString &name)
{
    return {g_messenger, engine::Messenger::Side::App, name};
}

}  // namespace app
