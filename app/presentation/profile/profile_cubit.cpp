/*
 * Keeps the state of an avatar's page and publishes each change as a copy made by copyWith(). The
 * loads and the follow change are coroutines: each takes a lifetime guard before it waits, and
 * drops its answer if the holder has gone or closed by then. Follow changes made elsewhere arrive
 * through handleSyncEvent(), which only the newest live holder is registered for. Joining and
 * leaving that sync must stay paired, because the registered callback holds a raw pointer to its
 * holder.
 */
#include "app/presentation/profile/profile_cubit.h"

#include "app/core/managers/avatar_info_follow.h"
#include "app/core/managers/event_bus.h"
#include "app/data/repositories/base_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace app::profile {

namespace {

// The profile holders alive, oldest first. The follow sync keeps one callback per key:
// the newest holder has it, and when that one goes the one beneath takes it back, so a
// management screen closing over the profile page does not cut the page off.
std::vector<ProfileCubit *> &liveProfileHolders()
{
    static std::vector<ProfileCubit *> holders;
    return holders;
}

QString thrownText(std::exception_ptr thrown) { return ErrorHandler::handle(thrown).message(); }
QString loadFailedPrefix() { return QStringLiteral("加载失败: "); }
QString actionFailedPrefix() { return QStringLiteral("操作失败: "); }

}  // namespace

// A field that is not given keeps its value, so an optional field cannot be emptied this way. Only
// errorMessage can, through clearError, which is applied last for that reason.
ProfileState ProfileState::copyWith(Changes changes) const
{
    ProfileState next = *this;
    if (changes.status)
        next.status = *changes.status;
    if (changes.avatar)
        next.avatar = std::move(changes.avatar);
    if (changes.userAvatarDetail)
        next.userAvatarDetail = std::move(changes.userAvatarDetail);
    if (changes.isFavorited)
        next.isFavorited = changes.isFavorited;
    if (changes.errorMessage)
        next.errorMessage = std::move(changes.errorMessage);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.showMenu)
        next.showMenu = *changes.showMenu;
    if (changes.clearError)
        next.errorMessage.reset();
    return next;
}

ProfileCubit::ProfileCubit(std::shared_ptr<PlatformAvatarRepository> platformAvatarRepository,
                           std::shared_ptr<PersonalityUserAvatarRepository> userAvatarRepository, QObject *parent)
    : Cubit(ProfileState{}, parent),
      m_platformAvatarRepository(std::move(platformAvatarRepository)),
      m_userAvatarRepository(std::move(userAvatarRepository)),
      m_syncManager(FollowSyncManager::instance())
{
    joinSync();
    // A saved edit of this avatar shows on its page at once.
    EventBus::instance()->follow<AvatarInfoSavedEvent>(this, [this](const AvatarInfoSavedEvent &saved) {
        if (isClosed() || !state().avatar)
            return;
        AvatarDO avatar = *state().avatar;
        // Nothing is published when applyAvatarInfo() returns false for this avatar's record.
        if (applyAvatarInfo(avatar, saved))
            emit(state().copyWith({.avatar = std::move(avatar)}));
    });
}

ProfileCubit::~ProfileCubit()
{
    m_scope.end();
    // The callback points at this holder: it must not outlive it.
    leaveSync();
}

void ProfileCubit::close()
{
    if (isClosed())
        return;
    // Closing and destroying both leave the sync. The second call finds the holder gone from the
    // list and returns.
    leaveSync();
    Cubit::close();
}

void ProfileCubit::joinSync()
{
    // Listed even without a sync manager, so that leaveSync() can rely on the list alone to tell
    // whether this holder has already left.
    liveProfileHolders().push_back(this);
    if (m_syncManager)
        m_registration = m_syncManager->registerPage([this](const FollowEvent &event) { handleSyncEvent(event); }, pageKey);
}

void ProfileCubit::leaveSync()
{
    auto &holders = liveProfileHolders();
    const auto it = std::find(holders.begin(), holders.end(), this);
    if (it == holders.end())
        return;
    holders.erase(it);
    // A false answer leaves the key with whoever has it. With A opened before B, B leaving hands
    // the key back to A, while A leaving first must not disturb B.
    if (!m_syncManager || !m_syncManager->unregisterPage(pageKey, m_registration))
        return;
    if (!holders.empty()) {
        ProfileCubit *beneath = holders.back();
        // The new registration is stored in the holder beneath, which needs it to give up the key
        // when it leaves in its turn.
        beneath->m_registration = m_syncManager->registerPage(
            [beneath](const FollowEvent &event) { beneath->handleSyncEvent(event); }, pageKey);
    }
}

QCoro::Task<> ProfileCubit::loadAvatarDetail(QString avatarCode)
{
    if (isClosed())
        co_return;
    auto alive = m_scope.guard();
    // Each load takes the next number. If load 2 starts while load 1 is waiting, the answer to 1
    // finds 2 in the member and is dropped.
    const int generation = ++m_loadGeneration;
    emit(state().copyWith({.status = ProfileStatus::loading, .isLoading = true}));
    // A local copy keeps the repository alive across the wait, even if the holder is destroyed
    // meanwhile.
    const std::shared_ptr<PlatformAvatarRepository> repository = m_platformAvatarRepository;
    // Stays empty when the call throws, which tells that case apart from an answer that reports an
    // error.
    std::optional<Result<AvatarDO>> result;
    QString thrown;
    try {
        result.emplace(co_await repository->getAvatarDetail(std::move(avatarCode)));
    } catch (...) {
        thrown = thrownText(std::current_exception());
    }
    // The order matters: the later tests read members, which exist only while `alive` holds.
    if (!alive || isClosed() || generation != m_loadGeneration)
        co_return;
    // Both failure branches leave an avatar loaded earlier in the state, so a page that already
    // shows one can keep it.
    if (!result) {
        emit(state().copyWith({.status = ProfileStatus::error, .errorMessage = loadFailedPrefix() + thrown, .isLoading = false}));
    } else if (result->isSuccess()) {
        const AvatarDO &avatar = result->data();
        emit(state().copyWith({.status = ProfileStatus::loaded,
                               .avatar = avatar,
                               .isFavorited = avatar.isFavorited.value_or(false),
                               .isLoading = false,
                               .clearError = true}));
    } else {
        emit(state().copyWith({.status = ProfileStatus::error, .errorMessage = result->error().message, .isLoading = false}));
    }
}

QCoro::Task<> ProfileCubit::loadUserAvatarDetail(QString avatarCode)
{
    if (isClosed())
        co_return;
    auto alive = m_scope.guard();
    const std::shared_ptr<PersonalityUserAvatarRepository> repository = m_userAvatarRepository;
    try {
        const Result<UserAvatarDetailResponse> result = co_await repository->getUserAvatar(std::move(avatarCode));
        if (alive && !isClosed() && result.isSuccess())
            emit(state().copyWith({.userAvatarDetail = result.data()}));
    } catch (...) {
        // Not the user's avatar, or no answer: no greeting.
    }
}

QCoro::Task<> ProfileCubit::toggleFavorite(QString avatarCode, bool isFavorited)
{
    // A tap while the record loads (or while a change is on its way) sends nothing.
    if (isClosed() || state().status != ProfileStatus::loaded)
        co_return;
    auto alive = m_scope.guard();
    const bool wanted = !isFavorited;
    // The wanted value is shown before the service answers. The status set here also turns away a
    // second tap until the answer is in.
    emit(state().copyWith({.status = ProfileStatus::favoriteUpdating, .isFavorited = wanted, .clearError = true}));

    const std::shared_ptr<PlatformAvatarRepository> repository = m_platformAvatarRepository;
    const UserAvatarFavoriteAddRequest request{.avatarCode = avatarCode};
    std::optional<Result<void>> result;
    QString thrown;
    try {
        if (isFavorited)
            result.emplace(co_await repository->removeFavorite(request));
        else
            result.emplace(co_await repository->addFavorite(request));
    } catch (...) {
        thrown = thrownText(std::current_exception());
    }
    // Another status means that a load has begun meanwhile; the answer is then neither applied nor
    // passed on to other pages.
    if (!alive || isClosed() || state().status != ProfileStatus::favoriteUpdating)
        co_return;
    if (result && result->isSuccess()) {
        ProfileState::Changes changes{.status = ProfileStatus::loaded, .isFavorited = wanted, .clearError = true};
        // The record carries the flag too, so it is updated along with the state's own copy.
        if (state().avatar)
            changes.avatar = state().avatar->copyWith(wanted);
        emit(state().copyWith(std::move(changes)));
        if (m_syncManager)
            m_syncManager->publishEvent(FollowEvent(avatarCode, wanted, pageKey));
        co_return;
    }
    // An answer brings its own message; only a thrown error gets the prefix.
    const QString message = result ? result->error().message : actionFailedPrefix() + thrown;
    // Puts back the value shown before the tap. Listeners see this state once, with the message,
    // before the next line replaces it.
    emit(state().copyWith({.status = ProfileStatus::actionFailure, .isFavorited = isFavorited, .errorMessage = message}));
    // Back to loaded, so that the next tap is sent and applied.
    emit(state().copyWith({.status = ProfileStatus::loaded}));
}

void ProfileCubit::toggleMenu(std::optional<bool> show)
{
    if (isClosed())
        return;
    emit(state().copyWith({.showMenu = show.value_or(!state().showMenu)}));
}

void ProfileCubit::handleSyncEvent(const FollowEvent &event)
{
    // Events about other avatars, or arriving before the record is loaded, are ignored.
    if (isClosed() || !state().avatar || state().avatar->avatarCode != event.avatarCode)
        return;
    emit(state().copyWith({.avatar = state().avatar->copyWith(event.isFavorited), .isFavorited = event.isFavorited}));
}

}  // namespace app::profile
