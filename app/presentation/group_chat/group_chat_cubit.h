#pragma once
// The group dialogue of the phone group screen: the desktop holder's behaviour plus
// the group's details with the members' pictures, the more menu and the anchor button.
#include "app/presentation/group_chat/group_chat_engine.h"

namespace app {

class GroupChatCubit : public GroupChatEngine<GroupChatState> {
    Q_OBJECT
public:
    GroupChatCubit(std::shared_ptr<AiChatRepository> chatRepository,
                   std::shared_ptr<GroupChatRepository> groupRepository, std::shared_ptr<AudioPlayService> speech,
                   std::shared_ptr<AuthCubit> auth, std::optional<QString> conversationId, bool enableInput,
                   QString groupId, QString sessionId, std::shared_ptr<MonotonicClock> clock = nullptr);

    QCoro::Task<> loadGroupDetail();
    void toggleMoreMenu();
    void hideMoreMenu();
    // Switches the anchor mode on and off (storing the choice), or pauses and resumes its voice.
    void onAnchorButtonTap();

protected:
    std::optional<QString> replyAvatarUrl(const QString &avatarCode) const override;
    // The phone screen says every failure, however often the same text comes again.
    void failureRecorded(const QString &text) override;

private:
    void backfillMessageAvatars(const GroupDetailResp &detail);
    QCoro::Task<> saveAnchorEnabledState(bool enabled);
};

}  // namespace app
