/*
 * Writes the request bodies of group chat and reads its replies. Plain string fields are sent even
 * when empty, while an unset optional one either goes through value or leaves its key out. The
 * readers also call typed readers on keys the structs do not hold and drop the results, so that a
 * wrongly typed field fails the whole reply. Those bare calls are part of the check, and removing
 * one makes a reader accept more.
 */
#include "app/data/entity/group_chat_entity.h"

#include "app/data/entity/record_json.h"

namespace app {

using namespace record;

QJsonObject AiAgentInfo::toJson() const
{
    return {{"avatarCode", avatarCode}, {"avatarName", avatarName}, {"avatarUrl", value(avatarUrl)}};
}

QJsonObject CreateAiGroupReq::toJson() const
{
    QJsonObject o{{"creatorId", creatorId}, {"creatorName", creatorName}, {"groupName", groupName}, {"aiAgents", array(aiAgents)}};
    if (creatorAvatar) o.insert(u"creatorAvatar", *creatorAvatar);
    return o;
}

QJsonObject UpdateGroupReq::toJson() const
{
    QJsonObject o{{"operatorId", operatorId}, {"groupId", groupId}};
    if (groupName) o.insert(u"groupName", *groupName);
    if (description) o.insert(u"description", *description);
    return o;
}

QJsonObject LeaveGroupReq::toJson() const { return {{"operatorId", operatorId}, {"groupId", groupId}, {"userId", userId}}; }
QJsonObject DeleteGroupReq::toJson() const { return {{"operatorId", operatorId}, {"groupId", groupId}}; }

QJsonObject InviteMemberInfo::toJson() const
{
    return {{"userId", userId}, {"nickName", nickName}, {"avatarUrl", value(avatarUrl)}};
}

QJsonObject InviteUsersReq::toJson() const
{
    return {{"operatorId", operatorId}, {"groupId", groupId}, {"members", array(members)}};
}

QJsonObject RemoveAvatarReq::toJson() const { return {{"groupId", groupId}, {"avatarId", avatarId}}; }

QJsonObject SendMessageReq::toJson() const
{
    return {{"userId", userId}, {"groupId", groupId}, {"sessionId", sessionId}, {"message", message}};
}

QJsonObject TerminateConversationReq::toJson() const
{
    return {{"groupId", groupId}, {"sessionId", sessionId}, {"terminateMessage", terminateMessage}};
}

QJsonObject GroupSessionCreateQuery::toJson() const
{
    QJsonObject o{{"groupId", groupId}, {"type", type}};
    if (title) o.insert(u"title", *title);
    return o;
}

CreateGroupResp CreateGroupResp::fromJson(const QJsonObject &j)
{
    CreateGroupResp r;
    r.groupId = text(j, u"groupId");
    text(j, u"groupName");
    text(j, u"userToken");
    // The tokens are read only to test that each value is a string; a missing aiTokens skips the
    // loop.
    if (const auto tokens = json::optObject(j, u"aiTokens"))
        for (const QJsonValue &v : *tokens) json::asString(v);
    return r;
}

GroupSessionCreateResponse GroupSessionCreateResponse::fromJson(const QJsonObject &j)
{
    GroupSessionCreateResponse r;
    r.id = text(j, u"id");
    text(j, u"groupId");
    text(j, u"title");
    whole(j, u"type");
    return r;
}

GroupMemberResp GroupMemberResp::fromJson(const QJsonObject &j)
{
    GroupMemberResp m;
    m.userId = text(j, u"userId");
    m.name = text(j, u"userName");
    // Falls back when userName gave no value, not when it is empty text: a null userName with
    // nickName "Bo" gives "Bo".
    if (!m.name) m.name = text(j, u"nickName");
    m.picture = text(j, u"userAvatar");
    if (!m.picture) m.picture = text(j, u"avatarUrl");
    m.role = text(j, u"role");
    m.active = truth(j, u"active");
    text(j, u"leaveReason");
    // Repeats the two fallback keys because the reads above are skipped when the first choice is
    // set: with userName "Ann" and nickName 7, this line still throws.
    text(j, u"nickName");
    text(j, u"avatarUrl");
    return m;
}

GroupDetailResp GroupDetailResp::fromJson(const QJsonObject &j)
{
    GroupDetailResp d;
    d.groupId = text(j, u"groupId");
    d.groupName = text(j, u"groupName");
    d.ownerId = text(j, u"ownerId");
    whole(j, u"maxRounds");
    whole(j, u"currentRound");
    text(j, u"status");
    // Tested only for being an array; its elements are not looked at.
    json::optArray(j, u"aiUserIds");
    d.description = text(j, u"description");
    // Each member goes through GroupMemberResp::fromJson, so one wrongly typed member fails the
    // whole group.
    d.members = arrayOf<GroupMemberResp>(j, u"members");
    d.isPinned = truth(j, u"isPinned");
    return d;
}

}  // namespace app
