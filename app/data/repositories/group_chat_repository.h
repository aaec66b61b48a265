/*
 * Declares the group chat operations as an abstract interface with one implementation, so that
 * code can depend on the interface alone. An operation returns a task that yields a Result, and
 * its request object is taken by value. Most operations are finished once that task is done; the
 * stream operation only then hands over a processor, which its holder still has to start.
 */
#pragma once
// Group conversations of one user with several avatars: group management, messaging,
// the group's reply stream, group sessions, their history and ratings. All but the
// stream carry the repository's cancel token (dispose() stops them); the stream lives as
// long as its holder keeps it.

#include <QList>
#include <QString>

#include "app/data/entity/ai_chat_entity.h"
#include "app/data/entity/group_chat_entity.h"
#include "app/data/repositories/base_repository.h"
#include "app/data/repositories/dialogue_stream.h"

namespace app {

// Inherits the base constructors, so an implementation is created with the same arguments as any
// BaseRepository.
class GroupChatRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    virtual QCoro::Task<Result<CreateGroupResp>> createAiGroup(CreateAiGroupReq req) = 0;
    // This and the other operations with a QString result are acknowledgements: the code decides
    // success, and the text may be empty even then. Test the Result, not the text.
    virtual QCoro::Task<Result<QString>> updateGroup(UpdateGroupReq req) = 0;
    virtual QCoro::Task<Result<QString>> leaveGroup(LeaveGroupReq req) = 0;
    virtual QCoro::Task<Result<QString>> deleteGroup(DeleteGroupReq req) = 0;
    virtual QCoro::Task<Result<QString>> inviteUsers(InviteUsersReq req) = 0;
    virtual QCoro::Task<Result<QString>> removeAvatar(RemoveAvatarReq req) = 0;
    virtual QCoro::Task<Result<GroupDetailResp>> getGroupDetail(QString groupId) = 0;
    // On success the processor has not been started. Connect to its signals first and call start()
    // afterwards, and keep the pointer for as long as events are wanted.
    virtual QCoro::Task<Result<DialogueEventStream>> getGroupChatStream(QString groupId) = 0;
    virtual QCoro::Task<Result<QString>> sendMessage(SendMessageReq req) = 0;
    virtual QCoro::Task<Result<QString>> terminateConversation(TerminateConversationReq req) = 0;
    virtual QCoro::Task<Result<GroupSessionCreateResponse>> createGroupSession(GroupSessionCreateQuery query) = 0;
    // `code` is not used: group sessions live under "/1/".
    virtual QCoro::Task<Result<QList<AiChatSession>>> listGroupSessionHistory(QString code, GroupSessionCreateQuery query) = 0;
    // The implementation does not use `code` here either; the request object alone is sent.
    virtual QCoro::Task<Result<bool>> rateMessage(QString code, MessageRateRequest request) = 0;
    virtual QCoro::Task<Result<SAADialogueHistoryResponse>> getPubHistory(QString sessionId) = 0;
};

// Adds no state of its own: what the operations share comes from the base class, and the one
// private helper only shapes a call.
class GroupChatRepositoryImpl : public GroupChatRepository {
public:
    using GroupChatRepository::GroupChatRepository;

    QCoro::Task<Result<CreateGroupResp>> createAiGroup(CreateAiGroupReq req) override;
    QCoro::Task<Result<QString>> updateGroup(UpdateGroupReq req) override;
    QCoro::Task<Result<QString>> leaveGroup(LeaveGroupReq req) override;
    QCoro::Task<Result<QString>> deleteGroup(DeleteGroupReq req) override;
    QCoro::Task<Result<QString>> inviteUsers(InviteUsersReq req) override;
    QCoro::Task<Result<QString>> removeAvatar(RemoveAvatarReq req) override;
    QCoro::Task<Result<GroupDetailResp>> getGroupDetail(QString groupId) override;
    QCoro::Task<Result<DialogueEventStream>> getGroupChatStream(QString groupId) override;
    QCoro::Task<Result<QString>> sendMessage(SendMessageReq req) override;
    QCoro::Task<Result<QString>> terminateConversation(TerminateConversationReq req) override;
    QCoro::Task<Result<GroupSessionCreateResponse>> createGroupSession(GroupSessionCreateQuery query) override;
    QCoro::Task<Result<QList<AiChatSession>>> listGroupSessionHistory(QString code, GroupSessionCreateQuery query) override;
    QCoro::Task<Result<bool>> rateMessage(QString code, MessageRateRequest request) override;
    QCoro::Task<Result<SAADialogueHistoryResponse>> getPubHistory(QString sessionId) override;

private:
    // Posts `body` and reads the answer as an acknowledgement. `path` is read as Latin-1, so it
    // must be a null-terminated string without characters beyond that set.
    QCoro::Task<Result<QString>> postForText(const char *path, QJsonObject body);
};

}  // namespace app
