/*
 * Loads the user's avatars, selects one and gathers the dating service's answers about them. A
 * load publishes the list and hands its first entry to selectAvatar, which shows a cached status
 * and starts a fetch; the fetched answer goes into the cache and, if that avatar is still
 * selected, into the visible status. State changes go through publish and copyWith, except in
 * cleanAll, which starts over from a default state. The coroutines test a guard after their await
 * before they touch the state.
 */
#include "app/presentation/dating/dating_cubit.h"

#include "app/core/auth/account_guard.h"

namespace app {

// An absent change keeps the old value, so a selected avatar can be replaced here but not removed.
DatingState DatingState::copyWith(Changes c) const
{
    DatingState s = *this;
    if (c.status)
        s.status = *c.status;
    s.errorMessage = c.errorMessage;
    if (c.avatarStatus)
        s.avatarStatus = *c.avatarStatus;
    if (c.userAvatars)
        s.userAvatars = *c.userAvatars;
    if (c.currentAvatar)
        s.currentAvatar = c.currentAvatar;
    if (c.avatarStatusCache)
        s.avatarStatusCache = *c.avatarStatusCache;
    if (c.plazaList)
        s.plazaList = *c.plazaList;
    return s;
}

std::optional<AvatarStatusVO> DatingState::currentAvatarStatus() const
{
    if (!currentAvatar || !currentAvatar->avatarCode)
        return std::nullopt;
    const auto it = avatarStatusCache.constFind(*currentAvatar->avatarCode);
    if (it == avatarStatusCache.constEnd())
        return std::nullopt;
    return *it;
}

DatingAvatarStatus datingAvatarStatusOf(const AvatarStatusVO &status)
{
    const bool complete = status.profileCompleted.value_or(false) && status.preferenceCompleted.value_or(false);
    return complete ? DatingAvatarStatus::avatarCompleted : DatingAvatarStatus::avatarNotCompleted;
}

QString formatDatingNumber(qint64 n)
{
    const QString digits = QString::number(n < 0 ? -n : n);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the count of digits left divides by three: 1234567 gets
        // one at i = 1 (six left) and at i = 4 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(digits.at(i));
    }
    return n < 0 ? QString(QLatin1Char('-') + out) : out;
}

DatingCubit::DatingCubit(std::shared_ptr<PersonalityUserAvatarRepository> avatars, std::shared_ptr<DatingRepository> dating,
                         QObject *parent)
    : BaseCubit(DatingState{}, parent), m_avatars(std::move(avatars)), m_dating(std::move(dating))
{
}

void DatingCubit::publish(DatingState::Changes changes) { emit(state().copyWith(std::move(changes))); }

QCoro::Task<> DatingCubit::loadUserAvatars()
{
    const AccountGuard alive(lifetime(), m_avatarLoads);
    publish({.status = DatingStatus::loading, .errorMessage = QString()});
    // The coroutine holds its own share of the repository, which keeps it alive through the await
    // even if the cubit goes.
    const std::shared_ptr<PersonalityUserAvatarRepository> repo = m_avatars;
    const Result<QList<UserAvatarBriefResponse>> result = co_await repo->listUserAvatars();
    if (alive.drops([this] { cleanAll(); }))
        co_return;
    if (result.isFailure()) {
        publish({.status = DatingStatus::failure, .errorMessage = result.error().message});
        co_return;
    }
    const QList<UserAvatarBriefResponse> &avatars = result.data();
    // first() below needs a list with an entry, so an empty one ends the load here.
    if (avatars.isEmpty()) {
        publish({.status = DatingStatus::success, .avatarStatus = DatingAvatarStatus::noAvatar, .userAvatars = avatars});
        co_return;
    }
    publish({.status = DatingStatus::success, .userAvatars = avatars});
    selectAvatar(avatars.first());
}

void DatingCubit::selectAvatar(const UserAvatarBriefResponse &avatar)
{
    DatingState::Changes c{.currentAvatar = avatar};
    if (avatar.avatarCode) {
        const auto it = state().avatarStatusCache.constFind(*avatar.avatarCode);
        if (it != state().avatarStatusCache.constEnd())
            c.avatarStatus = datingAvatarStatusOf(*it);
    }
    publish(std::move(c));
    // Runs on a cache hit too, so a successful answer refreshes the cached status.
    if (avatar.avatarCode)
        fetchAvatarStatus(*avatar.avatarCode);
}

QCoro::Task<> DatingCubit::fetchAvatarStatus(QString avatarCode)
{
    const AccountGuard alive(lifetime());
    const std::shared_ptr<DatingRepository> repo = m_dating;
    const Result<AvatarStatusVO> result = co_await repo->getAvatarStatus(avatarCode);
    if (!alive || result.isFailure())
        co_return;
    // Copied after the await, so entries that other fetches added in the meantime are kept.
    QHash<QString, AvatarStatusVO> cache = state().avatarStatusCache;
    cache.insert(avatarCode, result.data());
    publish({.avatarStatusCache = cache});
    const std::optional<UserAvatarBriefResponse> &current = state().currentAvatar;
    // Another avatar may have been selected during the wait; then the answer only fills the cache.
    if (current && current->avatarCode == avatarCode)
        publish({.avatarStatus = datingAvatarStatusOf(result.data())});
}

QCoro::Task<> DatingCubit::loadPlazaList()
{
    const AccountGuard alive(lifetime());
    const std::shared_ptr<DatingRepository> repo = m_dating;
    const Result<PlazaListResp> result = co_await repo->getPlazaList();
    if (!alive || result.isFailure())
        co_return;
    // The outer optional is set here, so the answer replaces the list even when its content is
    // empty.
    publish({.plazaList = std::optional<std::optional<QList<PlazaProfileVO>>>(result.data().content)});
}

void DatingCubit::cleanAll() { emit(DatingState{}); }

}  // namespace app
