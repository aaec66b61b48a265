#pragma once
// What other desktop pages do with an avatar of the world: open its profile as a dialog,
// or switch the main window to a conversation with it.
#include "app/data/entity/user_avatar_entity.h"

#include <QString>

namespace app {

// The profile route "/profile" at 400 x 700, not opened from a chat; nothing for an empty code.
void openAvatarCardDetail(const QString &avatarCode);

// The conversation record the main window selects (or takes as a temporary one).
UserAvatarConversationResponse avatarChatConversation(const QString &avatarCode, const QString &avatarName,
                                                      const QString &avatarUrl, bool isFavorited);

// Emits a SwitchToConversationEvent with that record; callers check the login first.
void openDesktopAvatarChat(const QString &avatarCode, const QString &avatarName, const QString &avatarUrl,
                           bool isFavorited);

}  // namespace app
