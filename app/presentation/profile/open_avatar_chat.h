#pragma once
#include <QString>

namespace app {

// Asks the desktop main window, over the event bus, to switch to a one-to-one chat with
// the avatar (the conversation list selects it, or takes it as a new conversation).
void openDesktopAvatarChat(const QString &avatarCode, const QString &name, const QString &avatarUrl, bool isFavorited);

}  // namespace app
