/*
 * Pages through a name search and folds every answer into one state value that is emitted whole.
 * The query is stored first and a search reads it back from the state, so updateSearchQuery has to
 * run before searchAvatars. Each search and each reset raises m_generation, and an answer is
 * applied when its number is still the latest. A refresh replaces the list with page 1, while
 * loadMore appends the page after currentPage.
 */
#include "app/presentation/explore/explore_search_cubit.h"

#include "app/data/repositories/platform_avatar_repository.h"

#include <utility>

namespace app {

namespace {

QString nameSearchFailedText() { return QStringLiteral("搜索失败，请稍后重试"); }

}  // namespace

// Unset optionals keep their old value, but status and errorMessage are taken from the change as
// they are. Emitting just a loading status therefore also clears an earlier error, while rows and
// page numbers stay.
ExploreSearchState ExploreSearchState::copyWith(Changes c) const
{
    ExploreSearchState next = *this;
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
    next.status = c.status;
    next.errorMessage = std::move(c.errorMessage);
    return next;
}

ExploreSearchState ExploreSearchState::updateQuery(QString query) const
{
    ExploreSearchState next = *this;
    // Tested before the move below, since the moved-from string can no longer be relied on.
    const bool keep = !query.isEmpty();
    next.searchQuery = std::move(query);
    if (!keep) {
        next.status = ExploreSearchLoadingStatus::initial;
        next.errorMessage.reset();
    }
    return next;
}

ExploreSearchCubit::ExploreSearchCubit(std::shared_ptr<PlatformAvatarRepository> avatars, QObject *parent)
    : BaseCubit(withRepositories, {avatars}, ExploreSearchState{}, parent), m_avatars(std::move(avatars))
{
}

ExploreSearchCubit::~ExploreSearchCubit() { scope().end(); }

void ExploreSearchCubit::updateSearchQuery(QString query)
{
    if (isClosed())
        return;
    // A query of spaces counts as blank and resets everything. The raised generation makes an
    // answer still on its way arrive as outdated, so it can't refill the cleared list.
    if (query.trimmed().isEmpty()) {
        ++m_generation;
        emit(ExploreSearchState{});
        return;
    }
    emit(state().updateQuery(std::move(query)));
}

void ExploreSearchCubit::clearSearch()
{
    if (isClosed())
        return;
    ++m_generation;
    emit(ExploreSearchState{});
}

QCoro::Task<> ExploreSearchCubit::searchAvatars(bool isRefresh)
{
    if (isClosed())
        co_return;
    const QString name = state().searchQuery.trimmed();
    if (name.isEmpty())
        co_return;
    // Taken before the wait, because the cubit may be destroyed while the request runs.
    auto alive = lifetime();
    // With page 2 loaded, loading more asks for 3; a refresh asks for 1 whatever was loaded.
    const qint64 page = isRefresh ? 1 : state().currentPage + 1;
    const quint64 generation = ++m_generation;
    emit(state().copyWith({.status = isRefresh ? ExploreSearchLoadingStatus::loading
                                               : ExploreSearchLoadingStatus::loadingMore}));
    const auto repository = m_avatars;
    const std::optional<QString> nameParam = name;
    std::optional<Result<IPage<AvatarDO>>> result;
    try {
        result.emplace(co_await repository->findPageByParam(int(page), nameParam, std::nullopt));
    } catch (...) {
        result.reset();
    }
    // The order matters: alive must be tested first, as the other two conditions read the cubit
    // itself.
    if (!alive || isClosed() || generation != m_generation)
        co_return;
    // No result means the call threw, so a fixed text is shown; a returned failure brings its own
    // message. Either way the rows and currentPage stay, so a later loadMore asks for the same
    // page again.
    if (!result) {
        emit(state().copyWith({.status = ExploreSearchLoadingStatus::failure, .errorMessage = nameSearchFailedText()}));
        co_return;
    }
    if (result->isFailure()) {
        emit(state().copyWith({.status = ExploreSearchLoadingStatus::failure, .errorMessage = result->error().message}));
        co_return;
    }
    const IPage<AvatarDO> &answer = result->data();
    const QList<AvatarDO> base = isRefresh ? QList<AvatarDO>{} : state().searchResults;
    const QList<AvatarDO> results = base + answer.records.value_or(QList<AvatarDO>{});
    // Without a page number in the answer, the requested one counts; without a page total, 0 does,
    // which ends paging. Page 2 of 3 leaves hasMore true, page 3 of 3 makes it false.
    const qint64 current = answer.current.value_or(page);
    const qint64 pages = answer.pages.value_or(0);
    emit(state().copyWith({.searchResults = results,
                           .currentPage = current,
                           .totalPages = pages,
                           .hasMore = current < pages,
                           .status = results.isEmpty() ? ExploreSearchLoadingStatus::empty
                                                       : ExploreSearchLoadingStatus::success}));
}

QCoro::Task<> ExploreSearchCubit::refreshSearch() { co_await searchAvatars(true); }

QCoro::Task<> ExploreSearchCubit::loadMore()
{
    const ExploreSearchLoadingStatus status = state().status;
    if (isClosed() || status == ExploreSearchLoadingStatus::loading
        || status == ExploreSearchLoadingStatus::loadingMore || !state().hasMore)
        co_return;
    co_await searchAvatars(false);
}

}  // namespace app
