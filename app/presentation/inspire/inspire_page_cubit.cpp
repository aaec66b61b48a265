/*
 * Fetches the tool types and pages of tools and publishes every step as a changed copy of the
 * state. Loads that replace the list take a new generation number, while loadMore() borrows the
 * current one; after a wait each call compares its number and drops or narrows its result if a
 * newer load has begun. A lifetime guard is checked first, since the holder itself may be gone by
 * then.
 */
#include "app/presentation/inspire/inspire_page_cubit.h"

#include "app/di/service_locator.h"

namespace app {

namespace {

// An answer without a page count is taken as the only page, so nothing more is asked for.
qint64 inspirePages(const IPage<InspireTool> &page) { return page.pages.value_or(1); }

InspireToolPageRequest inspireRequest(qint64 pageNo, std::optional<qint64> toolType)
{
    InspireToolPageRequest request;
    request.pageNo = pageNo;
    request.toolType = toolType;
    return request;
}

std::shared_ptr<InspireToolRepository> inspireRepository()
{
    return std::shared_ptr<InspireToolRepository>(serviceLocator().make<InspireToolRepository>());
}

}  // namespace

// Only the fields set in `c` change. For the two nested optionals the outer one says whether to
// change and the inner one is the new value: an empty std::optional<QString> clears the error,
// while plain std::nullopt leaves it as it was.
InspirePageState InspirePageState::copyWith(Changes c) const
{
    InspirePageState s = *this;
    if (c.toolTypes)
        s.toolTypes = std::move(*c.toolTypes);
    if (c.tools)
        s.tools = std::move(*c.tools);
    if (c.selectedToolType)
        s.selectedToolType = *c.selectedToolType;
    if (c.currentPage)
        s.currentPage = *c.currentPage;
    if (c.hasMore)
        s.hasMore = *c.hasMore;
    if (c.isLoading)
        s.isLoading = *c.isLoading;
    if (c.isLoadingMore)
        s.isLoadingMore = *c.isLoadingMore;
    if (c.errorMessage)
        s.errorMessage = std::move(*c.errorMessage);
    return s;
}

InspirePageCubit::InspirePageCubit(std::shared_ptr<InspireToolRepository> repository, QObject *parent)
    : Cubit(InspirePageState{}, parent), m_repository(repository ? std::move(repository) : inspireRepository())
{
}

InspirePageCubit::~InspirePageCubit() = default;

QCoro::Task<> InspirePageCubit::loadInitialData()
{
    const quint64 generation = ++m_generation;
    auto alive = m_scope.guard();
    // This copy keeps the repository alive until the answers are in, even if the holder goes
    // first.
    const std::shared_ptr<InspireToolRepository> repository = m_repository;
    emit(state().copyWith({.isLoading = true, .errorMessage = std::optional<QString>()}));
    // Both calls start here, before the first wait, so they run side by side.
    QCoro::Task<Result<QList<InspireToolType>>> typesCall = repository->getToolTypes();
    QCoro::Task<Result<IPage<InspireTool>>> pageCall = repository->getToolPage(inspireRequest(1, std::nullopt));
    const Result<QList<InspireToolType>> types = co_await std::move(typesCall);
    const Result<IPage<InspireTool>> page = co_await std::move(pageCall);
    // `alive` must be tested first: isClosed() reads the holder, which may no longer exist.
    if (!alive || isClosed())
        co_return;
    // Failed types give an empty list and no message: the page then has just the all tab.
    const QList<InspireToolType> typeList = types.isSuccess() ? types.data() : QList<InspireToolType>();
    if (!current(generation)) {
        // A tab was chosen meanwhile: its list stands, the types still arrive.
        emit(state().copyWith({.toolTypes = typeList}));
        co_return;
    }
    if (page.isSuccess()) {
        emit(state().copyWith({.toolTypes = typeList,
                               .tools = page.data().records.value_or(QList<InspireTool>()),
                               .currentPage = 1,
                               .hasMore = inspirePages(page.data()) > 1,
                               .isLoading = false,
                               .errorMessage = std::optional<QString>()}));
    } else {
        emit(state().copyWith({.toolTypes = typeList, .isLoading = false, .errorMessage = page.error().message}));
    }
}

QCoro::Task<> InspirePageCubit::loadContent(std::optional<qint64> toolType)
{
    const quint64 generation = ++m_generation;
    auto alive = m_scope.guard();
    const std::shared_ptr<InspireToolRepository> repository = m_repository;
    // Emptying the list at once is what brings up the spinner, since the page shows tools whenever
    // it has some.
    emit(state().copyWith({.tools = QList<InspireTool>(),
                           .selectedToolType = toolType,
                           .currentPage = 0,
                           .hasMore = true,
                           .isLoading = true,
                           .errorMessage = std::optional<QString>()}));
    const Result<IPage<InspireTool>> page = co_await repository->getToolPage(inspireRequest(1, toolType));
    // If tab A takes number 2 and tab B number 3, A's answer finds 3 and is dropped, whichever
    // answer comes first.
    if (!alive || !current(generation))
        co_return;
    if (page.isSuccess()) {
        emit(state().copyWith({.tools = page.data().records.value_or(QList<InspireTool>()),
                               .currentPage = 1,
                               .hasMore = inspirePages(page.data()) > 1,
                               .isLoading = false,
                               .errorMessage = std::optional<QString>()}));
    } else {
        emit(state().copyWith({.isLoading = false, .errorMessage = page.error().message}));
    }
}

QCoro::Task<> InspirePageCubit::loadMore()
{
    if (state().isLoadingMore || !state().hasMore)
        co_return;
    // No new number: a further page extends the list and must not invalidate a load under way.
    const quint64 generation = m_generation;
    auto alive = m_scope.guard();
    const std::shared_ptr<InspireToolRepository> repository = m_repository;
    const qint64 next = state().currentPage + 1;
    // Set before the wait, so further scroll events return at the top.
    emit(state().copyWith({.isLoadingMore = true}));
    const Result<IPage<InspireTool>> page = co_await repository->getToolPage(inspireRequest(next, state().selectedToolType));
    if (!alive || isClosed())
        co_return;
    if (!current(generation) || page.isFailure()) {
        // A failure, or a page of a tab no longer shown: only the flag ends, and the
        // next scroll asks for the same page again.
        emit(state().copyWith({.isLoadingMore = false}));
        co_return;
    }
    QList<InspireTool> tools = state().tools;
    tools.append(page.data().records.value_or(QList<InspireTool>()));
    // Page 2 of 3 leaves hasMore true, page 2 of 2 ends it.
    emit(state().copyWith({.tools = std::move(tools),
                           .currentPage = next,
                           .hasMore = next < inspirePages(page.data()),
                           .isLoadingMore = false}));
}

}  // namespace app
