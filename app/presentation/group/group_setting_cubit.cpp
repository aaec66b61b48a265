/*
 * Reads one group through its repository, sends changes to it and turns the answers into new
 * states for listeners. Calls follow one path: take a lifetime guard, await the repository, return
 * if the cubit is gone or closed, then publish just the changed fields. Renaming and describing
 * share updateGroup; leaving and dismissing share finishLeaving, which also removes the
 * conversation row. The group id in the state comes from a successful loadGroupInfo, so the other
 * requests depend on that call having finished first.
 */
#include "app/presentation/group/group_setting_cubit.h"

#include "app/core/managers/app_events.h"
#include "app/core/services/user_service.h"

namespace app {

namespace {

QString textOr(const std::optional<QString> &value) { return value.value_or(QString()); }

// A conversation row id written as a plain decimal integer.
std::optional<qint64> conversationRowId(const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return std::nullopt;
    // toLongLong alone would also take "+42" or " 42", so the loop turns those away first. "4-2"
    // passes the loop but fails the parse, as does a number beyond 64 bits; "-7" gives -7.
    for (QChar c : *id) {
        if (!c.isDigit() && c != u'-')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = id->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

QCoro::Task<QString> storedUserId()
{
    const std::optional<UserInfo> user = co_await UserService::getUserInfo();
    co_return user && user->userId ? *user->userId : QString();
}

// A field left empty in c keeps its present value. error has two layers: an empty outer optional
// keeps the old message, while an outer one holding an empty inner clears it. conversationId has
// one layer, so a change can replace it but not remove it.
GroupSettingState GroupSettingState::copyWith(Changes c) const
{
    GroupSettingState s = *this;
    if (c.isLoading)
        s.isLoading = *c.isLoading;
    if (c.error)
        s.error = *c.error;
    if (c.groupId)
        s.groupId = *c.groupId;
    if (c.groupName)
        s.groupName = *c.groupName;
    if (c.groupDescription)
        s.groupDescription = *c.groupDescription;
    if (c.members)
        s.members = *c.members;
    if (c.memberIds)
        s.memberIds = *c.memberIds;
    if (c.currentUserRole)
        s.currentUserRole = *c.currentUserRole;
    if (c.currentUserNickname)
        s.currentUserNickname = *c.currentUserNickname;
    if (c.isPinned)
        s.isPinned = *c.isPinned;
    if (c.conversationId)
        s.conversationId = *c.conversationId;
    if (c.ownerId)
        s.ownerId = *c.ownerId;
    if (c.currentUserId)
        s.currentUserId = *c.currentUserId;
    return s;
}

GroupSettingCubit::GroupSettingCubit(std::shared_ptr<GroupChatRepository> groups,
                                     std::shared_ptr<PersonalityUserAvatarRepository> conversations, EventBus *bus,
                                     QObject *parent)
    : Cubit({}, parent), m_groups(std::move(groups)), m_conversations(std::move(conversations)), m_bus(bus)
{
}

GroupSettingCubit::~GroupSettingCubit() = default;

// Builds on the state at the moment of the call, not on one read before an await, so requests that
// finish in turn keep each other's fields.
void GroupSettingCubit::publish(GroupSettingState::Changes changes)
{
    if (!isClosed())
        emit(state().copyWith(std::move(changes)));
}

void GroupSettingCubit::clearError() { publish({.error = std::optional<QString>()}); }

QCoro::Task<> GroupSettingCubit::loadGroupInfo(QString groupId, std::optional<QString> conversationId)
{
    // alive sits in the coroutine's frame and can be tested after the cubit is gone. It comes
    // first in the tests below because isClosed() reads the cubit itself.
    auto alive = m_lifetime.guard();
    publish({.isLoading = true, .error = std::optional<QString>(), .conversationId = conversationId});
    // The local copy keeps the repository in being if the cubit is destroyed while the call is
    // pending.
    const std::shared_ptr<GroupChatRepository> groups = m_groups;
    const Result<GroupDetailResp> result = co_await groups->getGroupDetail(groupId);
    const QString userId = co_await storedUserId();
    if (!alive || isClosed())
        co_return;
    if (!result.isSuccess()) {
        publish({.isLoading = false, .error = std::optional<QString>(result.error().message)});
        co_return;
    }
    const GroupDetailResp &detail = result.data();
    QStringList pictures, ids;
    std::optional<GroupMemberResp> me;
    for (const GroupMemberResp &m : detail.members.value_or(QList<GroupMemberResp>())) {
        // active is optional, and an unknown value is skipped just like false.
        if (m.active != true)
            continue;
        // A missing picture or id is added as empty text, so one index means the same member in
        // both lists.
        pictures.append(textOr(m.picture));
        ids.append(textOr(m.userId));
        // The first active match is kept. A member without an id does not match even when no user
        // is stored and userId is empty.
        if (!me && m.userId == userId)
            me = m;
    }
    publish({.isLoading = false,
             .groupId = detail.groupId.value_or(groupId),
             .groupName = textOr(detail.groupName),
             .groupDescription = textOr(detail.description),
             .members = pictures,
             .memberIds = ids,
             .currentUserRole = me && me->role ? *me->role : QStringLiteral("member"),
             .currentUserNickname = me ? textOr(me->name) : QString(),
             .isPinned = detail.isPinned.value_or(false),
             .ownerId = textOr(detail.ownerId),
             .currentUserId = userId});
}

// Callers give one of the two texts; name decides which field is published. The state takes the
// new text after the service has accepted it, so a failure leaves the old one beside the error.
QCoro::Task<> GroupSettingCubit::updateGroup(std::optional<QString> name, std::optional<QString> description)
{
    auto alive = m_lifetime.guard();
    const QString operatorId = co_await storedUserId();
    if (!alive || isClosed())
        co_return;
    UpdateGroupReq req{.operatorId = operatorId, .groupId = state().groupId, .groupName = name, .description = description};
    const std::shared_ptr<GroupChatRepository> groups = m_groups;
    const Result<QString> result = co_await groups->updateGroup(std::move(req));
    if (!alive || isClosed())
        co_return;
    if (!result.isSuccess())
        publish({.error = std::optional<QString>(result.error().message)});
    else if (name)
        publish({.groupName = *name});
    else
        publish({.groupDescription = description});
}

QCoro::Task<> GroupSettingCubit::updateGroupName(QString name) { return updateGroup(std::move(name), std::nullopt); }

QCoro::Task<> GroupSettingCubit::updateGroupDescription(QString description)
{
    return updateGroup(std::nullopt, std::move(description));
}

QCoro::Task<> GroupSettingCubit::togglePinned(bool pinned)
{
    auto alive = m_lifetime.guard();
    UserAvatarConversationPinRequest req;
    req.groupId = state().groupId;
    req.isPinned = pinned;
    const std::shared_ptr<PersonalityUserAvatarRepository> conversations = m_conversations;
    const Result<bool> result = co_await conversations->pinUserAvatarConversation(req);
    if (!alive || isClosed())
        co_return;
    if (result.isSuccess())
        publish({.isPinned = pinned});
    else
        publish({.error = std::optional<QString>(result.error().message)});
}

QCoro::Task<> GroupSettingCubit::exitGroup()
{
    // No await lies between this test and the publish that raises isLoading, so a second press
    // finds it raised and returns.
    if (state().isLoading || isClosed())
        co_return;
    auto alive = m_lifetime.guard();
    publish({.isLoading = true, .error = std::optional<QString>()});
    const QString userId = co_await storedUserId();
    if (!alive || isClosed())
        co_return;
    const std::shared_ptr<GroupChatRepository> groups = m_groups;
    LeaveGroupReq req{.operatorId = userId, .groupId = state().groupId, .userId = userId};
    Result<QString> result = co_await groups->leaveGroup(std::move(req));
    if (!alive || isClosed())
        co_return;
    co_await finishLeaving(std::move(result));
}

QCoro::Task<> GroupSettingCubit::dismissGroup()
{
    if (state().isLoading || isClosed())
        co_return;
    auto alive = m_lifetime.guard();
    publish({.isLoading = true, .error = std::optional<QString>()});
    const QString userId = co_await storedUserId();
    if (!alive || isClosed())
        co_return;
    const std::shared_ptr<GroupChatRepository> groups = m_groups;
    DeleteGroupReq req{.operatorId = userId, .groupId = state().groupId};
    Result<QString> result = co_await groups->deleteGroup(std::move(req));
    if (!alive || isClosed())
        co_return;
    co_await finishLeaving(std::move(result));
}

// Runs with isLoading raised and lowers it on success and failure alike. Once the group call has
// succeeded, the row is deleted and then the bus is told; a failed step stops the rest. Id "42"
// deletes row 42; a missing or non-numeric id passes over both deletion and event.
QCoro::Task<> GroupSettingCubit::finishLeaving(Result<QString> result)
{
    auto alive = m_lifetime.guard();
    if (!result.isSuccess()) {
        publish({.isLoading = false, .error = std::optional<QString>(result.error().message)});
        co_return;
    }
    if (const std::optional<qint64> row = conversationRowId(state().conversationId)) {
        const std::shared_ptr<PersonalityUserAvatarRepository> conversations = m_conversations;
        const Result<bool> deleted = co_await conversations->deleteUserAvatarConversation(*row);
        if (!alive || isClosed())
            co_return;
        if (!deleted.isSuccess()) {
            publish({.isLoading = false, .error = std::optional<QString>(deleted.error().message)});
            co_return;
        }
        if (m_bus)
            m_bus->emit(std::make_shared<ConversationDeletedEvent>());
    }
    publish({.isLoading = false});
}

}  // namespace app
