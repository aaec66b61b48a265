/*
 * Fixes the shared group engine to GroupChatMessageState and adds nothing but a constructor.
 */
#pragma once
// The group dialogue of the desktop chat page (see GroupChatEngine).
#include "app/presentation/group_chat/group_chat_engine.h"

namespace app {

// Q_OBJECT needs a concrete class here, since moc does not accept class templates such as the
// engine.
class GroupChatMessageCubit : public GroupChatEngine<GroupChatMessageState> {
    Q_OBJECT
public:
    GroupChatMessageCubit(std::shared_ptr<AiChatRepository> chatRepository,
                          std::shared_ptr<GroupChatRepository> groupRepository,
                          std::shared_ptr<AudioPlayService> speech, std::shared_ptr<AuthCubit> auth,
                          std::optional<QString> conversationId, bool enableInput, QString groupId,
                          QString sessionId, std::shared_ptr<MonotonicClock> clock = nullptr);
};

}  // namespace app
