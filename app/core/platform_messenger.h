#pragma once
#include "engine/messenger.h"

namespace app {

// The messenger through which the app reaches the runner and its plug-ins. Set
// once by the entry; tests set one of their own.
engine::Messenger *platformMessenger();
void setPlatformMessenger(engine::Messenger *messenger);

// The app's side of a named channel.
engine::MethodChannel platformChannel(const QString &name);

}  // namespace app
