/*
 * Extends the shared group engine with the group's details and the state of two phone controls.
 * Construction queues a fetch of the details; their arrival is published and then fills pictures
 * into replies already in the list, while replies that start later get theirs through
 * replyAvatarUrl. Button taps turn into published states, with the anchor choice also written to
 * storage. State changes go through the engine's publish, and the fetch looks at the lifetime flag
 * before touching the holder again.
 */
#include "app/presentation/group_chat/group_chat_cubit.h"
#include "app/core/utils/trace_log.h"
#include "app/core/services/toast/toast_util.h"

#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"

#include <QDebug>
#include <QHash>
#include <QMetaObject>

namespace app {

namespace {

QString detailFailedPrefix() { return QString::fromUtf8("加载群聊详情失败: "); }

}  // namespace

GroupChatCubit::GroupChatCubit(std::shared_ptr<AiChatRepository> chatRepository,
                               std::shared_ptr<GroupChatRepository> groupRepository,
                               std::shared_ptr<AudioPlayService> speech, std::shared_ptr<AuthCubit> auth,
                               std::optional<QString> conversationId, bool enableInput, QString groupId,
                               QString sessionId, std::shared_ptr<MonotonicClock> clock)
    : GroupChatEngine(std::move(chatRepository), std::move(groupRepository), std::move(speech), std::move(auth),
                      std::move(conversationId), enableInput, std::move(groupId), std::move(sessionId),
                      std::move(clock))
{
    // Queued after the tasks the shared constructor queued.
    QMetaObject::invokeMethod(
        this, [this] { detach(loadGroupDetail(), detailFailedPrefix()); }, Qt::QueuedConnection);
}

// A failed fetch is only logged: groupDetail keeps its value and no toast appears. The group id
// and the repository are held in local copies, so the request does not depend on the holder while
// it waits.
QCoro::Task<> GroupChatCubit::loadGroupDetail()
{
    auto alive = lifetime();
    const QString group = groupId();
    const std::shared_ptr<GroupChatRepository> groups = groupRepository();
    const Result<GroupDetailResp> result = co_await groups->getGroupDetail(group);
    if (!alive)
        co_return;
    if (!result.isSuccess()) {
        qCDebug(app::lcTrace).noquote() << detailFailedPrefix() + result.error().message;
        co_return;
    }
    const GroupDetailResp detail = result.data();
    // The detail goes out before the backfill, whose own publish builds on a state that already
    // has it.
    publish(current().copyWith({.groupDetail = detail}));
    backfillMessageAvatars(detail);
}

void GroupChatCubit::backfillMessageAvatars(const GroupDetailResp &detail)
{
    if (!detail.members || detail.members->isEmpty())
        return;
    // Members without an id or with an empty picture stay out, so a lookup for them gives an empty
    // string and the message is skipped below.
    QHash<QString, QString> pictures;
    for (const GroupMemberResp &member : *detail.members) {
        if (member.userId && member.picture && !member.picture->isEmpty())
            pictures.insert(*member.userId, *member.picture);
    }
    ChatMessageList messages = current().messages;
    bool changed = false;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &m = messages[i];
        // Candidates are assistant messages with no picture that know their avatar code. With a
        // member "u1" whose picture is "a.png", a bare reply coded "u1" gets "a.png", while one
        // coded "u2" stays as it was.
        if (m.role != ChatMessageRole::assistant || (m.senderAvatarUrl && !m.senderAvatarUrl->isEmpty()) || !m.metadata
            || !m.metadata->contains(QStringLiteral("avatarCode")))
            continue;
        const QString picture = pictures.value(m.metadata->value(QStringLiteral("avatarCode")).toString());
        if (picture.isEmpty())
            continue;
        messages.replace(i, m.copyWith({.senderAvatarUrl = picture}));
        changed = true;
    }
    if (changed)
        publish(current().copyWith({.messages = messages}));
}

void GroupChatCubit::failureRecorded(const QString &text)
{
    if (!text.isEmpty())
        ToastUtil::showError(text);
}

// The first member whose id matches decides, even if it has no picture. A member without an id
// cannot match, since an empty optional never equals a string.
std::optional<QString> GroupChatCubit::replyAvatarUrl(const QString &avatarCode) const
{
    if (avatarCode.isEmpty() || !current().groupDetail || !current().groupDetail->members)
        return std::nullopt;
    for (const GroupMemberResp &member : *current().groupDetail->members) {
        if (member.userId == avatarCode)
            return member.picture;
    }
    return std::nullopt;
}

void GroupChatCubit::toggleMoreMenu()
{
    publish(current().copyWith({.showMoreMenu = !current().showMoreMenu}));
}

void GroupChatCubit::hideMoreMenu()
{
    publish(current().copyWith({.showMoreMenu = false}));
}

// Two separate pairs share the button: disabled and enabled swap and are stored, playing and
// paused swap and are not. A tap during playback therefore pauses the voice and leaves the anchor
// mode on.
void GroupChatCubit::onAnchorButtonTap()
{
    switch (current().anchorState) {
    case AnchorPlayState::disabled:
        publish(current().copyWith({.anchorState = AnchorPlayState::enabled}));
        detach(saveAnchorEnabledState(true), QStringLiteral("anchor flag"));
        break;
    case AnchorPlayState::enabled:
        publish(current().copyWith({.anchorState = AnchorPlayState::disabled}));
        detach(saveAnchorEnabledState(false), QStringLiteral("anchor flag"));
        break;
    case AnchorPlayState::playing:
        detach(speech().pause(), QStringLiteral("pause"));
        publish(current().copyWith({.anchorState = AnchorPlayState::paused}));
        break;
    case AnchorPlayState::paused:
        detach(speech().resume(), QStringLiteral("resume"));
        publish(current().copyWith({.anchorState = AnchorPlayState::playing}));
        break;
    }
}

// Runs detached after the new state is published, so the button does not wait for storage. Without
// a storage object the choice lasts only as long as this holder.
QCoro::Task<> GroupChatCubit::saveAnchorEnabledState(bool enabled)
{
    std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
    if (storage)
        co_await storage->setBool(anchorStateKey(), enabled);
}

}  // namespace app
