/*
 * Opens an avatar's profile as a page of its own, or asks for a switch to a conversation with it
 * by sending an event on the bus. The conversation record is built here from the four values the
 * caller already has, so nothing is fetched first.
 */
#include "app/presentation/explore/avatar_world_actions.h"

#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/routes/route_args.h"

#include <memory>

namespace app {

void openAvatarCardDetail(const QString &avatarCode)
{
    if (avatarCode.isEmpty())
        return;
    // Through the route table, so whatever builds "/profile" today is what opens.
    QWidget *profile = buildRoutePage(routeLocation(QStringLiteral("/profile"), {{QStringLiteral("avatarCode"), avatarCode}}));
    if (profile)
        PlatformUtils::showPage(profile, 400, 700);
}

UserAvatarConversationResponse avatarChatConversation(const QString &avatarCode, const QString &avatarName,
                                                      const QString &avatarUrl, bool isFavorited)
{
    UserAvatarConversationResponse conversation;
    conversation.conversationType = 1;
    conversation.avatarCode = avatarCode;
    conversation.avatarName = avatarName;
    conversation.avatarUrl = avatarUrl;
    conversation.isFavorited = isFavorited;
    return conversation;
}

void openDesktopAvatarChat(const QString &avatarCode, const QString &avatarName, const QString &avatarUrl,
                           bool isFavorited)
{
    // The record travels as a shared pointer to const, so a handler can keep it after this call
    // returns but cannot change it for others.
    EventBus::instance()->emit(std::make_shared<SwitchToConversationEvent>(
        std::make_shared<const UserAvatarConversationResponse>(avatarChatConversation(avatarCode, avatarName, avatarUrl, isFavorited))));
}

}  // namespace app
