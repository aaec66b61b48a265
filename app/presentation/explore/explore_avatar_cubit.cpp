/*
 * Holds a paged avatar list as one immutable-style state: each change copies the state through
 * copyWith and emits the copy. First-page loads take a new generation number and loadMore
 * remembers the current one, so an answer that comes back under another number does not touch the
 * items. Follow changes reach the list from toggleFavorite, from the sync manager under the
 * category's page key, and from sign-in or sign-out events on the bus. The coroutines may resume
 * after the cubit has gone, so they take a lifetime guard before waiting and test it before using
 * members again.
 */
#include "app/presentation/explore/explore_avatar_cubit.h"

#include "app/core/auth/account_guard.h"
#include "app/core/managers/avatar_info_follow.h"
#include "app/data/repositories/base_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/explore/explore_calls.h"

#include <exception>
#include <utility>

namespace app {

namespace {

QString contentFailedText() { return QStringLiteral("加载内容失败"); }
QString defaultDomain() { return QStringLiteral("marketing"); }

// The source of a follow event; a tab without category still names itself.
QString followSource(const QString &categoryType)
{
    return QStringLiteral("explore_avatar_") + categoryType;
}

// Only the request gets the fallback domain: an empty category is sent as "marketing", while the
// state keeps it empty and no sync page is registered for it.
QString domainOf(const QString &categoryType)
{
    return categoryType.isEmpty() ? defaultDomain() : categoryType;
}

}  // namespace

ExploreAvatarState ExploreAvatarState::initial(QString categoryType)
{
    ExploreAvatarState s;
    s.categoryType = std::move(categoryType);
    return s;
}

// An unset field in the changes keeps the present value, so callers name only what differs. The
// changes arrive by value, which lets the list and strings be moved out of them.
ExploreAvatarState ExploreAvatarState::copyWith(Changes c) const
{
    ExploreAvatarState next = *this;
    if (c.isLoading)
        next.isLoading = *c.isLoading;
    if (c.isLoadingMore)
        next.isLoadingMore = *c.isLoadingMore;
    if (c.items)
        next.items = std::move(*c.items);
    if (c.total)
        next.total = *c.total;
    if (c.currentPage)
        next.currentPage = *c.currentPage;
    if (c.hasMore)
        next.hasMore = *c.hasMore;
    if (c.error)
        next.error = std::move(c.error);
    if (c.categoryType)
        next.categoryType = std::move(*c.categoryType);
    if (c.searchName)
        next.searchName = std::move(*c.searchName);
    return next;
}

// The base is built first and gets a copy of the repository pointer, so moving it into the member
// afterwards is fine. No sync page is registered here, because the initial category is empty; that
// happens when a category is set.
ExploreAvatarCubit::ExploreAvatarCubit(std::shared_ptr<PlatformAvatarRepository> repository, EventBus *bus, QObject *parent)
    : BaseCubit(withRepositories, {repository}, ExploreAvatarState::initial(), parent),
      m_repository(std::move(repository)),
      m_syncManager(FollowSyncManager::instance())
{
    EventBus *events = bus ? bus : EventBus::instance();
    m_busSubscription = events->subscribe(this, [this](const AppEventPtr &event) { handleBusEvent(event); });
}

// Repeats the clean-up of close() for a cubit destroyed without being closed. Both callbacks
// capture this, so they have to be withdrawn before the members go.
ExploreAvatarCubit::~ExploreAvatarCubit()
{
    scope().end();
    m_busSubscription.cancel();
    leaveSync();
}

QString ExploreAvatarCubit::pageKeyFor(const QString &categoryType)
{
    if (categoryType.isEmpty())
        return {};
    return followSource(categoryType);
}

// Can be called repeatedly: the registration is zeroed, so a second call unregisters nothing. The
// key is stored with it because the state's category may already differ by then.
void ExploreAvatarCubit::leaveSync()
{
    if (m_syncManager && m_registration)
        m_syncManager->unregisterPage(m_registeredKey, m_registration);
    m_registration = 0;
    m_registeredKey.clear();
}

// Leaves the old key before taking the new one, so the cubit has at most one registration.
void ExploreAvatarCubit::moveSyncKey(const QString &categoryType)
{
    leaveSync();
    const QString key = pageKeyFor(categoryType);
    if (key.isEmpty() || !m_syncManager)
        return;
    m_registeredKey = key;
    m_registration = m_syncManager->registerPage([this](const FollowEvent &event) { handleSyncEvent(event); }, key);
}

void ExploreAvatarCubit::close()
{
    if (isClosed())
        return;
    m_busSubscription.cancel();
    leaveSync();
    BaseCubit::close();
}

// Starts over with an empty list and no search name. The new generation makes answers still on
// their way for the old category stale; loading the new one is left to the caller.
void ExploreAvatarCubit::setCategoryType(QString categoryType)
{
    if (isClosed() || categoryType == state().categoryType)
        return;
    moveSyncKey(categoryType);
    ++m_generation;
    emit(ExploreAvatarState::initial(categoryType));
}

QCoro::Task<> ExploreAvatarCubit::loadContent(QString categoryType, std::optional<QString> name)
{
    if (isClosed())
        co_return;
    auto alive = lifetime();
    // Unlike setCategoryType, this keeps the old items visible until the new page arrives.
    if (categoryType != state().categoryType) {
        moveSyncKey(categoryType);
        emit(state().copyWith({.categoryType = categoryType}));
    }
    emit(state().copyWith({.isLoading = true, .searchName = name}));
    // Without a name the search already in the state is kept, so a refresh reloads the filtered
    // list.
    const QString sentName = name.value_or(state().searchName);
    // If one search takes generation 5 and the next takes 6, the answer to 5 is dropped even when
    // it arrives last.
    const quint64 generation = ++m_generation;
    // The local copy keeps the repository alive during the wait, even if the cubit is destroyed.
    const auto repository = m_repository;
    std::optional<Result<IPage<AvatarDO>>> result;
    try {
        result.emplace(co_await repository->findPageByParam(1, sentName, domainOf(categoryType)));
    } catch (...) {
        result.reset();
    }
    // The guard is tested first, since isClosed() and m_generation belong to the cubit. A
    // superseded load leaves isLoading alone, as it now belongs to the newer load.
    if (!alive || isClosed() || generation != m_generation)
        co_return;
    if (!result) {
        emit(state().copyWith({.isLoading = false, .error = contentFailedText()}));
        co_return;
    }
    if (result->isFailure()) {
        emit(state().copyWith({.isLoading = false, .error = result->error().message}));
        co_return;
    }
    const IPage<AvatarDO> &page = result->data();
    emit(state().copyWith({.isLoading = false,
                           .items = page.records.value_or(QList<AvatarDO>{}),
                           .total = page.total.value_or(0),
                           .currentPage = page.current.value_or(1),
                           .hasMore = page.current.value_or(1) < page.pages.value_or(1)}));
}

QCoro::Task<> ExploreAvatarCubit::refreshData(QString categoryType)
{
    co_await loadContent(std::move(categoryType));
}

QCoro::Task<> ExploreAvatarCubit::search(QString name)
{
    if (isClosed())
        co_return;
    emit(state().copyWith({.searchName = name}));
    co_await loadContent(state().categoryType, name);
}

QCoro::Task<> ExploreAvatarCubit::loadMore()
{
    const ExploreAvatarState &s = state();
    // hasMore is false in the initial state, so nothing is appended before a first page has
    // succeeded.
    if (isClosed() || s.isLoading || s.isLoadingMore || !s.hasMore)
        co_return;
    auto alive = lifetime();
    emit(state().copyWith({.isLoadingMore = true}));
    const quint64 generation = m_generation;
    const int page = int(state().currentPage) + 1;
    const QString name = state().searchName;
    const QString domain = domainOf(state().categoryType);
    const auto repository = m_repository;
    const std::optional<IPage<AvatarDO>> answer = co_await explore::dataOrNothing(repository->findPageByParam(page, name, domain));
    if (!alive || isClosed())
        co_return;
    // A page of a list that was loaded anew meanwhile is not appended.
    if (!answer || generation != m_generation) {
        // On a plain failure the items, page number and hasMore stay, so the same page can be
        // asked for again. After a generation change isLoading is left to the newer load.
        emit(state().copyWith({.isLoading = generation != m_generation ? state().isLoading : false, .isLoadingMore = false}));
        co_return;
    }
    emit(state().copyWith({.isLoading = false,
                           .isLoadingMore = false,
                           .items = state().items + answer->records.value_or(QList<AvatarDO>{}),
                           .total = answer->total.value_or(0),
                           .currentPage = answer->current.value_or(1),
                           .hasMore = answer->current.value_or(1) < answer->pages.value_or(1)}));
}

// Flips the flag in the list at once, then sends the change. The avatar passed in must be the
// record as it was before the flip, because it gives the target value and is what a rollback puts
// back.
QCoro::Task<Result<void>> ExploreAvatarCubit::toggleFavorite(AvatarDO avatar)
{
    if (isClosed())
        co_return Failure(-1, QString());
    const AccountGuard alive(lifetime());
    const QString id = avatar.id.value_or(QString());
    QList<AvatarDO> flipped = state().items;
    for (AvatarDO &a : flipped) {
        if (a.id.value_or(QString()) == id)
            a = a.copyWith(!a.isFavorited.value_or(false));
    }
    emit(state().copyWith({.items = flipped}));

    const bool target = !avatar.isFavorited.value_or(false);
    const QString code = avatar.avatarCode.value_or(QString());
    const QString source = followSource(state().categoryType);
    // The manager pointer, code and source are taken before the wait, so the success path can
    // publish without touching the cubit.
    const QPointer<FollowSyncManager> sync = m_syncManager;
    const Result<void> result = co_await explore::sendFollowChange(m_repository, avatar.avatarCode, target);
    if (result.isSuccess()) {
        if (sync && alive.sameAccount())
            sync->publishEvent(FollowEvent(code, target, source));
        co_return result;
    }
    if (alive && !isClosed()) {
        // Starts from the present items, not from the flipped copy, so pages loaded during the
        // wait survive the rollback.
        QList<AvatarDO> rolledBack = state().items;
        for (AvatarDO &a : rolledBack) {
            if (a.id.value_or(QString()) == id)
                a = avatar;
        }
        emit(state().copyWith({.items = rolledBack}));
    }
    co_return result;
}

void ExploreAvatarCubit::clearGuestFavoriteFlags()
{
    if (isClosed())
        return;
    // A page on its way carries the old account's follow flags: it is dropped, and a
    // first page is asked again for the guest.
    ++m_generation;
    // The dropped load will not reset isLoading itself, so a new load has to take over or the list
    // would stay loading.
    const bool reload = state().isLoading;
    if (!state().items.isEmpty()) {
        QList<AvatarDO> items = state().items;
        for (AvatarDO &a : items)
            a = a.copyWith(false);
        emit(state().copyWith({.items = items}));
    }
    if (reload)
        loadContent(state().categoryType);
}

void ExploreAvatarCubit::handleSyncEvent(const FollowEvent &event)
{
    if (isClosed() || state().items.isEmpty())
        return;
    emit(state().copyWith({.items = explore::withFollowFlag(state().items, event.avatarCode, event.isFavorited)}));
}

void ExploreAvatarCubit::handleBusEvent(const AppEventPtr &event)
{
    if (const auto *saved = event->as<AvatarInfoSavedEvent>()) {
        // Works on a copy and emits only when the saved info changed an item.
        ExploreAvatarState next = state();
        if (!isClosed() && applyAvatarInfo(next.items, *saved))
            emit(std::move(next));
        return;
    }
    const auto *auth = event->as<AuthStateChangedEvent>();
    if (!auth || isClosed())
        return;
    if (!auth->isLoggedIn) {
        clearGuestFavoriteFlags();
        return;
    }
    if (!state().categoryType.isEmpty())
        refreshData(state().categoryType);
}

}  // namespace app
