/*
 * Runs paged avatar searches and turns their answers into new copies of one state value.
 * updateSearchQuery and selectDomain store the filters in the state, and searchAvatars reads them
 * from there, so a filter has to be emitted before the search starts. Each search takes a new
 * m_generation, and its answer is applied only while that number is current and the cubit is open.
 * A follow change is shown first, sent second and published through FollowSyncManager on success;
 * events from that manager enter through handleSyncEvent. The sync registration lasts from the
 * constructor until close() or the destructor.
 */
#include "app/presentation/explore/explore_avatar_search_cubit.h"

#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/explore/explore_calls.h"

#include <utility>

namespace app {

namespace {

// Used when the request throws; a failed Result shows its own message instead.
QString searchFailedText() { return QStringLiteral("搜索失败，请稍后重试"); }
QString domainTableCode() { return QStringLiteral("fs_type"); }

}  // namespace

ExploreAvatarSearchState ExploreAvatarSearchState::copyWith(Changes c) const
{
    ExploreAvatarSearchState next = *this;
    if (c.searchQuery)
        next.searchQuery = std::move(*c.searchQuery);
    if (c.searchResults)
        next.searchResults = std::move(*c.searchResults);
    if (c.currentPage)
        next.currentPage = *c.currentPage;
    if (c.totalPages)
        next.totalPages = *c.totalPages;
    if (c.hasMore)
        next.hasMore = *c.hasMore;
    if (c.status)
        next.status = *c.status;
    if (c.error)
        next.error = std::move(*c.error);
    // An unset selectedDomain already means "unchanged", so dropping the filter needs a flag of
    // its own, and the flag wins if both are given.
    if (c.clearSelectedDomain)
        next.selectedDomain.reset();
    else if (c.selectedDomain)
        next.selectedDomain = std::move(c.selectedDomain);
    if (c.domainList)
        next.domainList = std::move(*c.domainList);
    return next;
}

// The base is built before the members, so the braced list copies both pointers before std::move
// empties the parameters.
ExploreAvatarSearchCubit::ExploreAvatarSearchCubit(std::shared_ptr<PlatformAvatarRepository> avatars,
                                                   std::shared_ptr<CodeTableRepository> codeTables, QObject *parent)
    : BaseCubit(withRepositories, {avatars, codeTables}, ExploreAvatarSearchState{}, parent),
      m_avatars(std::move(avatars)),
      m_codeTables(std::move(codeTables)),
      m_syncManager(FollowSyncManager::instance())
{
    // The callback holds a bare this, so the registration must be given back before the cubit
    // dies; leaveSync does that.
    m_registration = m_syncManager->registerPage([this](const FollowEvent &event) { handleSyncEvent(event); }, pageKey);
}

ExploreAvatarSearchCubit::~ExploreAvatarSearchCubit()
{
    // Covers a cubit deleted without close(); after close() the registration is already 0 and
    // leaveSync changes nothing.
    scope().end();
    leaveSync();
}

void ExploreAvatarSearchCubit::leaveSync()
{
    if (m_syncManager && m_registration)
        m_syncManager->unregisterPage(pageKey, m_registration);
    m_registration = 0;
}

void ExploreAvatarSearchCubit::close()
{
    if (isClosed())
        return;
    leaveSync();
    BaseCubit::close();
}

QCoro::Task<> ExploreAvatarSearchCubit::loadDomainList()
{
    if (isClosed())
        co_return;
    auto alive = lifetime();
    // The coroutine's own reference keeps the repository in existence during the wait even if the
    // cubit is destroyed.
    const auto repository = m_codeTables;
    try {
        const Result<QList<CodeTableRespVO>> result = co_await repository->getV2CodeTablesByCode(domainTableCode());
        if (alive && !isClosed() && result.isSuccess())
            emit(state().copyWith({.domainList = result.data()}));
    } catch (...) {
        // No filter row.
    }
}

void ExploreAvatarSearchCubit::selectDomain(std::optional<QString> value)
{
    if (isClosed())
        return;
    // Emitted before the search, because searchAvatars takes the domain from the state.
    if (value)
        emit(state().copyWith({.selectedDomain = value}));
    else
        emit(state().copyWith({.clearSelectedDomain = true}));
    searchAvatars(true);
}

void ExploreAvatarSearchCubit::updateSearchQuery(QString text)
{
    if (!isClosed())
        emit(state().copyWith({.searchQuery = std::move(text)}));
}

QCoro::Task<> ExploreAvatarSearchCubit::searchAvatars(bool isRefresh)
{
    if (isClosed())
        co_return;
    auto alive = lifetime();
    const QString query = state().searchQuery.trimmed();
    // A query of spaces trims to nothing and is passed as no name rather than as an empty one.
    const std::optional<QString> name = query.isEmpty() ? std::nullopt : std::optional<QString>(query);
    // currentPage moves only when an answer is applied: after page 2 this asks for 3, and if that
    // fails the next attempt asks for 3 again.
    const qint64 page = isRefresh ? 1 : state().currentPage + 1;
    const std::optional<QString> domain = state().selectedDomain;
    const quint64 generation = ++m_generation;
    // The error is a filled outer optional around an empty inner one, which clears the old
    // message; a bare nullopt would leave it in place.
    emit(state().copyWith({.status = isRefresh ? ExploreAvatarSearchLoadingStatus::loading
                                               : ExploreAvatarSearchLoadingStatus::loadingMore,
                           .error = std::optional<QString>()}));
    const auto repository = m_avatars;
    std::optional<Result<IPage<AvatarDO>>> result;
    try {
        result.emplace(co_await repository->findPageByParam(int(page), name, domain));
    } catch (...) {
        result.reset();
    }
    // A later search may have begun during the wait: if generation 4 returns while m_generation is
    // 5, its answer or failure is dropped. alive is tested first because the other two tests read
    // the cubit itself.
    if (!alive || isClosed() || generation != m_generation)
        co_return;
    if (!result) {
        emit(state().copyWith({.status = ExploreAvatarSearchLoadingStatus::failure, .error = searchFailedText()}));
        co_return;
    }
    if (result->isFailure()) {
        emit(state().copyWith({.status = ExploreAvatarSearchLoadingStatus::failure, .error = result->error().message}));
        co_return;
    }
    const IPage<AvatarDO> &answer = result->data();
    // Read after the wait, so follow flags changed meanwhile are kept on the pages already shown.
    const QList<AvatarDO> base = isRefresh ? QList<AvatarDO>{} : state().searchResults;
    const QList<AvatarDO> results = base + answer.records.value_or(QList<AvatarDO>{});
    // A missing page number falls back to the one requested, and a missing total to 0, which ends
    // paging. Page 2 of 3 gives hasMore true, page 3 of 3 gives false.
    const qint64 current = answer.current.value_or(page);
    const qint64 pages = answer.pages.value_or(0);
    emit(state().copyWith({.searchResults = results,
                           .currentPage = current,
                           .totalPages = pages,
                           .hasMore = current < pages,
                           .status = results.isEmpty() ? ExploreAvatarSearchLoadingStatus::empty
                                                       : ExploreAvatarSearchLoadingStatus::success,
                           .error = std::optional<QString>()}));
}

QCoro::Task<> ExploreAvatarSearchCubit::refreshSearch()
{
    co_await searchAvatars(true);
}

QCoro::Task<> ExploreAvatarSearchCubit::loadMore()
{
    const auto status = state().status;
    // Starting another page during a running search would raise m_generation and so discard that
    // search's answer.
    if (isClosed() || status == ExploreAvatarSearchLoadingStatus::loading
        || status == ExploreAvatarSearchLoadingStatus::loadingMore || !state().hasMore)
        co_return;
    co_await searchAvatars(false);
}

QCoro::Task<> ExploreAvatarSearchCubit::toggleFavorite(AvatarDO avatar)
{
    const QString code = avatar.avatarCode.value_or(QString());
    if (isClosed() || code.isEmpty())
        co_return;
    auto alive = lifetime();
    // A missing flag counts as not followed, so toggling such an avatar follows it.
    const bool target = !avatar.isFavorited.value_or(false);
    emit(state().copyWith({.searchResults = explore::withFollowFlag(state().searchResults, code, target)}));

    // Held outside the cubit, because a change the service accepted is published even if the cubit
    // was closed or destroyed during the wait.
    const QPointer<FollowSyncManager> sync = m_syncManager;
    const Result<void> result = co_await explore::sendFollowChange(m_avatars, code, target);
    if (result.isSuccess()) {
        if (sync)
            sync->publishEvent(FollowEvent(code, target, pageKey));
        co_return;
    }
    // Puts back the avatar as it was passed in, but within the current list, so pages added during
    // the wait survive.
    if (alive && !isClosed())
        emit(state().copyWith({.searchResults = explore::withEntryReplaced(state().searchResults, code, avatar)}));
}

void ExploreAvatarSearchCubit::handleSyncEvent(const FollowEvent &event)
{
    if (isClosed() || state().searchResults.isEmpty())
        return;
    // Only flags of avatars already listed change; nothing is sent or published from here, so an
    // event cannot set off another.
    emit(state().copyWith({.searchResults = explore::withFollowFlag(state().searchResults, event.avatarCode, event.isFavorited)}));
}

}  // namespace app
