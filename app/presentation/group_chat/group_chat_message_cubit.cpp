/*
 * Builds the desktop page's group conversation holder by handing each constructor argument on to
 * the engine, which does the sending, polling and speech itself.
 */
#include "app/presentation/group_chat/group_chat_message_cubit.h"

namespace app {

// Arguments are taken by value and moved on, so no extra copy is made; a null clock is passed
// through unchanged.
GroupChatMessageCubit::GroupChatMessageCubit(std::shared_ptr<AiChatRepository> chatRepository,
                                             std::shared_ptr<GroupChatRepository> groupRepository,
                                             std::shared_ptr<AudioPlayService> speech, std::shared_ptr<AuthCubit> auth,
                                             std::optional<QString> conversationId, bool enableInput, QString groupId,
                                             QString sessionId, std::shared_ptr<MonotonicClock> clock)
    : GroupChatEngine(std::move(chatRepository), std::move(groupRepository), std::move(speech), std::move(auth),
                      std::move(conversationId), enableInput, std::move(groupId), std::move(sessionId),
                      std::move(clock))
{
}

}  // namespace app
