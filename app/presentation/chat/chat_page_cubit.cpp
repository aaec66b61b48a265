/*
 * Loads the records shown around a conversation (the avatar, its owner's record and the group) and
 * publishes each answer as a changed copy of one state. The constructor registers with the follow
 * sync and then starts the fetches side by side, so answers may land in any order and each is
 * copied into whatever state is current by then. Each coroutine takes a guard from m_scope before
 * its first wait and checks it, together with isClosed, before it touches the holder again. A
 * favourite change goes out through the follow sync, and those of other pages come in through
 * handleSyncEvent.
 */
#include "app/presentation/chat/chat_page_cubit.h"

#include "app/core/services/toast/toast_util.h"
#include "app/data/repositories/base_repository.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"

#include <exception>
#include <utility>

namespace app {

namespace {

QString favoriteFailedText() { return QStringLiteral("操作失败，请稍后重试"); }

}  // namespace

// Only the fields set in changes replace the current ones. An unset record means "keep", so a
// loaded record can be replaced but not emptied this way; the conversation's type, id and group id
// have no entry in Changes and stay as constructed.
ChatPageState ChatPageState::copyWith(Changes changes) const
{
    ChatPageState next = *this;
    if (changes.avatarDetail)
        next.avatarDetail = std::move(changes.avatarDetail);
    if (changes.userAvatarDetail)
        next.userAvatarDetail = std::move(changes.userAvatarDetail);
    if (changes.groupDetail)
        next.groupDetail = std::move(changes.groupDetail);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.errorMessage)
        next.errorMessage = std::move(*changes.errorMessage);
    return next;
}

ChatPageCubit::ChatPageCubit(QString avatarCode, std::shared_ptr<GroupChatRepository> groupChatRepository,
                             std::optional<qint64> conversationId, std::optional<qint64> conversationType,
                             std::optional<QString> groupId,
                             std::shared_ptr<PlatformAvatarRepository> platformAvatarRepository,
                             std::shared_ptr<PersonalityUserAvatarRepository> userAvatarRepository, QObject *parent)
    : Cubit(ChatPageState{.conversationType = conversationType, .conversationId = conversationId, .groupId = groupId},
            parent),
      m_avatarCode(std::move(avatarCode)),
      m_groupChatRepository(std::move(groupChatRepository)),
      m_platformAvatarRepository(std::move(platformAvatarRepository)),
      m_userAvatarRepository(std::move(userAvatarRepository)),
      m_syncManager(FollowSyncManager::instance())
{
    // The number kept here tells this registration from a later one under the same pageKey, and
    // both close and the destructor hand it back.
    m_registration = m_syncManager->registerPage([this](const FollowEvent &event) { handleSyncEvent(event); }, pageKey);
    fetchAvatarDetail();
    fetchUserAvatarDetail();
    // A group conversation without an id loads no group detail.
    if (conversationType == 2 && groupId)
        loadGroupDetail(*groupId);
}

ChatPageCubit::~ChatPageCubit()
{
    // Ended first, so that requests still running find their guard false and drop their answers.
    m_scope.end();
    // The callback points at this holder: it must not outlive it.
    if (m_syncManager)
        m_syncManager->unregisterPage(pageKey, m_registration);
}

void ChatPageCubit::close()
{
    if (isClosed())
        return;
    if (m_syncManager)
        m_syncManager->unregisterPage(pageKey, m_registration);
    Cubit::close();
}

// Does nothing until the avatar's record is loaded, since the flag lives in it. A record without a
// flag counts as not favourite: the first tap shows true and sends addFavorite.
QCoro::Task<> ChatPageCubit::toggleFavorite()
{
    if (isClosed() || !state().avatarDetail)
        co_return;
    auto alive = m_scope.guard();
    const AvatarDO before = *state().avatarDetail;
    const bool wasFavorited = before.isFavorited.value_or(false);
    emit(state().copyWith({.avatarDetail = before.copyWith(!wasFavorited)}));

    // Copied: the answer may come after the holder has gone.
    const QString code = m_avatarCode;
    const QPointer<FollowSyncManager> sync = m_syncManager;
    const std::shared_ptr<PlatformAvatarRepository> repository = m_platformAvatarRepository;
    const UserAvatarFavoriteAddRequest request{.avatarCode = code};
    bool accepted = false;
    try {
        if (wasFavorited) {
            const Result<void> result = co_await repository->removeFavorite(request);
            accepted = result.isSuccess();
        } else {
            const Result<void> result = co_await repository->addFavorite(request);
            accepted = result.isSuccess();
        }
    } catch (...) {
        // An exception counts as a refusal, so both end in the same rollback and toast.
        accepted = false;
    }
    if (accepted) {
        // The service took the change: other pages learn of it even if this one has gone.
        if (sync)
            sync->publishEvent(FollowEvent(code, !wasFavorited, pageKey));
        co_return;
    }
    if (!alive || isClosed())
        co_return;
    emit(state().copyWith({.avatarDetail = before}));
    ToastUtil::showError(favoriteFailedText());
}

QCoro::Task<> ChatPageCubit::loadGroupDetail(QString groupId)
{
    auto alive = m_scope.guard();
    const std::shared_ptr<GroupChatRepository> repository = m_groupChatRepository;
    try {
        const Result<GroupDetailResp> result = co_await repository->getGroupDetail(std::move(groupId));
        if (alive && !isClosed() && result.isSuccess())
            emit(state().copyWith({.groupDetail = result.data()}));
    } catch (...) {
        // The page simply shows no group details.
    }
}

// Drops events for other avatars and those that come before the record is loaded. It publishes
// nothing back to the sync, so pages don't echo each other's changes.
void ChatPageCubit::handleSyncEvent(const FollowEvent &event)
{
    if (isClosed() || event.avatarCode != m_avatarCode || !state().avatarDetail)
        return;
    emit(state().copyWith({.avatarDetail = state().avatarDetail->copyWith(event.isFavorited)}));
}

QCoro::Task<> ChatPageCubit::fetchAvatarDetail()
{
    auto alive = m_scope.guard();
    emit(state().copyWith({.isLoading = true}));
    const std::shared_ptr<PlatformAvatarRepository> repository = m_platformAvatarRepository;
    // Filled by the answer or, when the request throws, by an error made from the exception, so
    // one check below serves both. Loading ends in the same emit that brings the record or the
    // message.
    std::optional<Result<AvatarDO>> result;
    try {
        result.emplace(co_await repository->getAvatarDetail(m_avatarCode));
    } catch (...) {
        result.emplace(repo::handledError(std::current_exception()));
    }
    if (!alive || isClosed())
        co_return;
    if (result->isSuccess())
        emit(state().copyWith({.avatarDetail = result->data(), .isLoading = false}));
    else
        emit(state().copyWith({.isLoading = false, .errorMessage = std::optional<QString>(result->error().message)}));
}

// Leaves isLoading and errorMessage alone: a failure here is not shown as a failure of the page.
QCoro::Task<> ChatPageCubit::fetchUserAvatarDetail()
{
    auto alive = m_scope.guard();
    const std::shared_ptr<PersonalityUserAvatarRepository> repository = m_userAvatarRepository;
    try {
        const Result<UserAvatarDetailResponse> result = co_await repository->getUserAvatar(m_avatarCode);
        if (alive && !isClosed() && result.isSuccess())
            emit(state().copyWith({.userAvatarDetail = result.data()}));
    } catch (...) {
        // Not the user's own avatar, or no answer: no greeting audio.
    }
}

}  // namespace app
