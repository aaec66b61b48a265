/*
 * Packs the avatar's code, name, picture address and follow flag into a conversation record and
 * emits it on the event bus as a switch request. Nothing is returned, so the caller does not learn
 * whether the switch took place.
 */
#include "app/presentation/profile/open_avatar_chat.h"

#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/data/entity/user_avatar_entity.h"

#include <memory>

namespace app {

void openDesktopAvatarChat(const QString &avatarCode, const QString &name, const QString &avatarUrl, bool isFavorited)
{
    auto conversation = std::make_shared<UserAvatarConversationResponse>();
    conversation->conversationType = 1;
    conversation->avatarCode = avatarCode;
    conversation->avatarName = name;
    conversation->avatarUrl = avatarUrl;
    conversation->isFavorited = isFavorited;
    EventBus::instance()->emit(std::make_shared<SwitchToConversationEvent>(std::move(conversation)));
}

}  // namespace app
