#pragma once
// Records of group chat: group management and messaging bodies, group sessions, and the
// answers for a created group, a group's details and a created group session. Members
// marked "validated" are type-checked when read but not kept.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace app {

struct AiAgentInfo {
    QString avatarCode;
    QString avatarName;
    std::optional<QString> avatarUrl;  // written as null when unset
    QJsonObject toJson() const;
};

struct CreateAiGroupReq {
    QString creatorId;
    QString creatorName;
    std::optional<QString> creatorAvatar;  // only when set
    QString groupName;
    QList<AiAgentInfo> aiAgents;
    QJsonObject toJson() const;
};

struct UpdateGroupReq {
    QString operatorId;
    QString groupId;
    std::optional<QString> groupName;    // only when set
    std::optional<QString> description;  // only when set
    QJsonObject toJson() const;
};

struct LeaveGroupReq {
    QString operatorId, groupId, userId;
    QJsonObject toJson() const;
};

struct DeleteGroupReq {
    QString operatorId, groupId;
    QJsonObject toJson() const;
};

struct InviteMemberInfo {
    QString userId;  // the invited avatar's code
    QString nickName;
    std::optional<QString> avatarUrl;
    QJsonObject toJson() const;
};

struct InviteUsersReq {
    QString operatorId, groupId;
    QList<InviteMemberInfo> members;
    QJsonObject toJson() const;
};

struct RemoveAvatarReq {
    QString groupId;
    QString avatarId;  // the member's userId from the group details
    QJsonObject toJson() const;
};

struct SendMessageReq {
    QString userId, groupId, sessionId, message;
    QJsonObject toJson() const;
};

struct TerminateConversationReq {
    QString groupId, sessionId, terminateMessage;
    QJsonObject toJson() const;
};

struct GroupSessionCreateQuery {
    QString groupId;
    qint64 type = 1;
    std::optional<QString> title;  // only when set
    QJsonObject toJson() const;
};

struct CreateGroupResp {
    std::optional<QString> groupId;
    static CreateGroupResp fromJson(const QJsonObject &json);
    bool operator==(const CreateGroupResp &) const = default;
};

struct GroupSessionCreateResponse {
    std::optional<QString> id;
    static GroupSessionCreateResponse fromJson(const QJsonObject &json);
    bool operator==(const GroupSessionCreateResponse &) const = default;
};

struct GroupMemberResp {
    std::optional<QString> userId;
    std::optional<QString> name;     // "userName", else "nickName"
    std::optional<QString> picture;  // "userAvatar", else "avatarUrl"
    std::optional<QString> role;
    std::optional<bool> active;
    static GroupMemberResp fromJson(const QJsonObject &json);
    bool operator==(const GroupMemberResp &) const = default;
};

struct GroupDetailResp {
    std::optional<QString> groupId, groupName, ownerId, description;
    std::optional<QList<GroupMemberResp>> members;
    std::optional<bool> isPinned;
    static GroupDetailResp fromJson(const QJsonObject &json);
    bool operator==(const GroupDetailResp &) const = default;
};

}  // namespace app
