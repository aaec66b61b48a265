/*
 * Carries out the group chat operations as thin calls: a method names the path, packs its request
 * as a JSON body or query, and passes a reader for the answer's data. Operations that only need an
 * acknowledgement share postForText; those that answer with a record or a list call handleResponse
 * with their own reader. The reply stream is the exception: it goes from the client to
 * openDialogueStream and yields a processor instead of a parsed value.
 */
#include "app/data/repositories/group_chat_repository.h"

#include "app/core/utils/json_text.h"

namespace app {
namespace {

// Data that has no text form becomes the empty text, so this reader does not fail on it.
QString dataText(const QJsonValue &data) { return jsonTextForm(data).value_or(QString()); }

}  // namespace

// An acknowledgement: code 0 is the success, with or without data (then the empty text).
QCoro::Task<Result<QString>> GroupChatRepositoryImpl::postForText(const char *path, QJsonObject body)
{
    // The path is copied into a QString before the call, so the char pointer need not outlive this
    // method. The conversion is Latin-1, which suits the plain ASCII literals passed in.
    return handleResponse<QString>(QString::fromLatin1(path), &dataText,
                                   {.method = HttpMethod::post, .data = body, .acknowledgement = true});
}

QCoro::Task<Result<CreateGroupResp>> GroupChatRepositoryImpl::createAiGroup(CreateAiGroupReq req)
{
    // Does not use postForText, because the caller needs the created group's record from the data
    // and not just its text.
    return handleResponse<CreateGroupResp>(QStringLiteral("/zego/group-chat/group/create"),
                                           json::objectReader(&CreateGroupResp::fromJson),
                                           {.method = HttpMethod::post, .data = req.toJson()});
}

QCoro::Task<Result<QString>> GroupChatRepositoryImpl::updateGroup(UpdateGroupReq req)
{
    return postForText("/zego/group-chat/group/update", req.toJson());
}

QCoro::Task<Result<QString>> GroupChatRepositoryImpl::leaveGroup(LeaveGroupReq req)
{
    return postForText("/zego/group-chat/group/leave", req.toJson());
}

QCoro::Task<Result<QString>> GroupChatRepositoryImpl::deleteGroup(DeleteGroupReq req)
{
    return postForText("/zego/group-chat/group/delete", req.toJson());
}

QCoro::Task<Result<QString>> GroupChatRepositoryImpl::inviteUsers(InviteUsersReq req)
{
    return postForText("/zego/group-chat/group/invite", req.toJson());
}

QCoro::Task<Result<QString>> GroupChatRepositoryImpl::removeAvatar(RemoveAvatarReq req)
{
    return postForText("/zego/group-chat/group/remove-avatar", req.toJson());
}

QCoro::Task<Result<GroupDetailResp>> GroupChatRepositoryImpl::getGroupDetail(QString groupId)
{
    // The group id travels in the query and no body is set; the method is left at the call's
    // default.
    return handleResponse<GroupDetailResp>(QStringLiteral("/zego/group-chat/group/detail"),
                                           json::objectReader(&GroupDetailResp::fromJson),
                                           {.queryParameters = {{QStringLiteral("groupId"), groupId}}});
}

QCoro::Task<Result<DialogueEventStream>> GroupChatRepositoryImpl::getGroupChatStream(QString groupId)
{
    // The request task is handed over without being awaited here; openDialogueStream awaits it, so
    // a transport error reaches the caller as its Failure.
    return openDialogueStream(
        client().getStream(QStringLiteral("/zego/group-chat/group/stream"), {{QStringLiteral("groupId"), groupId}}));
}

QCoro::Task<Result<QString>> GroupChatRepositoryImpl::sendMessage(SendMessageReq req)
{
    return postForText("/zego/group-chat/message/send", req.toJson());
}

QCoro::Task<Result<QString>> GroupChatRepositoryImpl::terminateConversation(TerminateConversationReq req)
{
    return postForText("/zego/group-chat/conversation/terminate", req.toJson());
}

QCoro::Task<Result<GroupSessionCreateResponse>> GroupChatRepositoryImpl::createGroupSession(GroupSessionCreateQuery query)
{
    // The session paths spell out their "/1/" prefix in the literal, unlike the group paths under
    // "/zego/". Nothing is added to them here.
    return handleResponse<GroupSessionCreateResponse>(QStringLiteral("/1/ai/session/create-group-session"),
                                                      json::objectReader(&GroupSessionCreateResponse::fromJson),
                                                      {.method = HttpMethod::post, .data = query.toJson()});
}

QCoro::Task<Result<QList<AiChatSession>>> GroupChatRepositoryImpl::listGroupSessionHistory(QString, GroupSessionCreateQuery query)
{
    // The first parameter is unnamed because it plays no part in the request; the query object
    // alone selects the history.
    return handleResponse<QList<AiChatSession>>(
        QStringLiteral("/1/ai/session/group-session-history"),
        [](const QJsonValue &data) {
            // The sessions keep the order of the answer. The list is built in full before it is
            // returned, so an exception from one element leaves no partial list.
            QList<AiChatSession> out;
            for (const QJsonValue &v : json::asArray(data)) out << AiChatSession::fromJson(json::asObject(v));
            return out;
        },
        {.method = HttpMethod::post, .data = query.toJson()});
}

QCoro::Task<Result<bool>> GroupChatRepositoryImpl::rateMessage(QString, MessageRateRequest request)
{
    // No reader is passed, as there is no record to convert for a bool. The first parameter is not
    // sent.
    return handleResponse<bool>(QStringLiteral("/1/ai/chat/message/rate"), nullptr,
                                {.method = HttpMethod::post, .data = request.toJson()});
}

QCoro::Task<Result<SAADialogueHistoryResponse>> GroupChatRepositoryImpl::getPubHistory(QString sessionId)
{
    // The client joins the doubled "/" into one on the wire.
    return handleResponse<SAADialogueHistoryResponse>(QStringLiteral("/1//saa/chat/public/history"),
                                                      json::objectReader(&SAADialogueHistoryResponse::fromJson),
                                                      {.queryParameters = {{QStringLiteral("sessionId"), sessionId}}});
}

}  // namespace app
