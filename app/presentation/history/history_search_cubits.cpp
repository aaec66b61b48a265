/*
 * Turns changes of a search field into keyword searches: a change restarts a timer, its timeout
 * copies the trimmed text into the state, and a coroutine asks the repository and publishes the
 * answer. One request runs at a time; when its answer arrives, the keyword sent is compared with
 * the one now in the state, and a mismatch starts another round. The first holder keeps a flat
 * result list and signals changes itself; the second builds on BaseCubit and adds pages. Closing
 * stops the timer and lets a late answer fall away.
 */
#include "app/presentation/history/history_search_cubits.h"

#include <QTimer>

namespace app {
namespace {

// start() on a running timer begins the interval again, so a burst of changes comes due once:
// changes at 0, 300 and 600 ms give one timeout at 1100 ms.
QTimer *debounceTimer(QObject *owner)
{
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(kSearchDebounceMs);
    return timer;
}

}  // namespace

// A field left unset in `c` keeps its value. An error is cleared by passing an empty string, which
// leaves the optional set, so readers must test the text as well as the optional.
HistoryChatSearchState HistoryChatSearchState::copyWith(Changes c) const
{
    HistoryChatSearchState s = *this;
    if (c.results) s.results = std::move(*c.results);
    if (c.isLoading) s.isLoading = *c.isLoading;
    if (c.errorMessage) s.errorMessage = std::move(*c.errorMessage);
    if (c.keyword) s.keyword = std::move(*c.keyword);
    return s;
}

HistoryChatSearchCubit::HistoryChatSearchCubit(std::shared_ptr<AiChatRepository> repository, QString avatarCode,
                                               QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_avatarCode(std::move(avatarCode)),
      m_controller(new TextController(this)), m_timer(debounceTimer(this))
{
    connect(m_controller, &TextController::textChanged, this, &HistoryChatSearchCubit::fieldChanged);
    connect(m_timer, &QTimer::timeout, this, &HistoryChatSearchCubit::keywordDue);
}

HistoryChatSearchCubit::~HistoryChatSearchCubit() { close(); }

bool HistoryChatSearchCubit::isSearchDue() const { return m_timer && m_timer->isActive(); }

void HistoryChatSearchCubit::fieldChanged()
{
    if (!m_closed)
        m_timer->start();
}

void HistoryChatSearchCubit::keywordDue()
{
    // The keyword is published before search() runs, because a search already under way compares
    // against it. The returned task can be dropped: a QCoro task starts at the call and goes on
    // without its handle.
    publish(m_state.copyWith({.keyword = m_controller->text().trimmed()}));
    search();
}

void HistoryChatSearchCubit::publish(HistoryChatSearchState state)
{
    if (m_closed)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

QCoro::Task<> HistoryChatSearchCubit::search()
{
    // A running search looks at the keyword again when it ends.
    if (m_closed || m_state.isLoading)
        co_return;
    auto alive = m_scope.guard();
    // A reference of its own, since close() empties m_repository while the request may still be
    // waiting.
    const auto repository = m_repository;
    const QString keyword = m_state.keyword;
    if (keyword.isEmpty()) {
        publish(m_state.copyWith({.results = QList<AiChatSessionSearchResponse>(), .isLoading = false,
                                  .errorMessage = QString()}));
        co_return;
    }
    publish(m_state.copyWith({.isLoading = true, .errorMessage = QString()}));
    AiChatSessionSearchQuery query;
    query.avatarCode = m_avatarCode;
    query.keyword = keyword;
    const Result<QList<AiChatSessionSearchResponse>> result = co_await repository->searchContent(m_avatarCode, query);
    // `alive` comes first: once the holder is destroyed, m_closed must not be read.
    if (!alive || m_closed)
        co_return;
    if (m_state.keyword != keyword) {
        // isLoading has to drop before the nested call, or search() would return at its first
        // check. If the keyword was cleared meanwhile, that call takes the empty branch and sends
        // no request.
        publish(m_state.copyWith({.isLoading = false}));
        co_await search();
        co_return;
    }
    if (result.isFailure())
        publish(m_state.copyWith({.isLoading = false, .errorMessage = result.error().message}));
    else
        publish(m_state.copyWith({.results = result.data(), .isLoading = false, .errorMessage = QString()}));
}

void HistoryChatSearchCubit::clearSearch()
{
    if (m_closed)
        return;
    m_controller->clear();
    publish(m_state.copyWith({.results = QList<AiChatSessionSearchResponse>(), .keyword = QString()}));
}

void HistoryChatSearchCubit::close()
{
    if (m_closed)
        return;
    // Set before the rest, so that publish() and fieldChanged() already do nothing. A second
    // close() returns above, which keeps dispose() to one call.
    m_closed = true;
    m_scope.end();
    m_timer->stop();
    disconnect(m_controller, nullptr, this, nullptr);
    m_controller->deleteLater();
    if (const auto repository = std::exchange(m_repository, nullptr))
        repository->dispose();
}

HistorySearchState HistorySearchState::copyWith(Changes c) const
{
    HistorySearchState s = *this;
    if (c.records) s.records = std::move(*c.records);
    if (c.pageNum) s.pageNum = *c.pageNum;
    if (c.total) s.total = *c.total;
    if (c.isLoading) s.isLoading = *c.isLoading;
    if (c.errorMessage) s.errorMessage = std::move(*c.errorMessage);
    if (c.keyword) s.keyword = std::move(*c.keyword);
    return s;
}

HistorySearchCubit::HistorySearchCubit(std::shared_ptr<AiChatRepository> repository, QString avatarCode, QObject *parent)
    : BaseCubit(HistorySearchState{}, parent), m_repository(std::move(repository)), m_avatarCode(std::move(avatarCode)),
      m_controller(new TextController(this)), m_timer(debounceTimer(this))
{
    connect(m_controller, &TextController::textChanged, this, &HistorySearchCubit::fieldChanged);
    connect(m_timer, &QTimer::timeout, this, &HistorySearchCubit::keywordDue);
    refresh();
}

HistorySearchCubit::~HistorySearchCubit() = default;

bool HistorySearchCubit::isSearchDue() const { return m_timer->isActive(); }

void HistorySearchCubit::fieldChanged()
{
    if (!isClosed())
        m_timer->start();
}

void HistorySearchCubit::keywordDue()
{
    emit(state().copyWith({.keyword = m_controller->text().trimmed()}));
    refresh();
}

QCoro::Task<> HistorySearchCubit::refresh() { return load(true); }

QCoro::Task<> HistorySearchCubit::loadMore() { return load(false); }

// With a total of 45, pages 1 and 2 leave 20 and 40 records, so hasMore() holds; page 3 brings 45
// and a further loadMore() returns at once. An empty keyword sets the total to 0 to the same
// effect.
QCoro::Task<> HistorySearchCubit::load(bool refresh)
{
    // A running search looks at the keyword again when it ends.
    if (isClosed() || state().isLoading || (!refresh && !state().hasMore()))
        co_return;
    auto alive = lifetime();
    const auto repository = m_repository;
    const QString keyword = state().keyword;
    if (keyword.isEmpty()) {
        emit(state().copyWith({.records = QList<AiChatSession>(), .pageNum = 1, .total = 0, .isLoading = false,
                               .errorMessage = QString()}));
        co_return;
    }
    const qint64 page = refresh ? 1 : state().pageNum + 1;
    // A refresh empties the list at once, while a further page keeps the rows on show until its
    // own are appended.
    if (refresh)
        emit(state().copyWith({.records = QList<AiChatSession>(), .isLoading = true, .errorMessage = QString()}));
    else
        emit(state().copyWith({.isLoading = true, .errorMessage = QString()}));
    SessionPageQuery query;
    query.avatarCode = m_avatarCode;
    query.currentPage = page;
    query.pageSize = HistorySearchState::kPageSize;
    query.query = keyword;
    const Result<IPageAiChatSession> result = co_await repository->pageSessionList(m_avatarCode, query);
    if (!alive || isClosed())
        co_return;
    if (state().keyword != keyword) {
        // Rows of the old keyword are dropped, and the next round starts at page 1 even when this
        // one was loading a further page.
        emit(state().copyWith({.records = QList<AiChatSession>(), .isLoading = false}));
        co_await load(true);
        co_return;
    }
    if (result.isFailure()) {
        emit(state().copyWith({.isLoading = false, .errorMessage = result.error().message}));
        co_return;
    }
    const QList<AiChatSession> records = result.data().records.value_or(QList<AiChatSession>());
    emit(state().copyWith({.records = refresh ? records : state().records + records, .pageNum = page,
                           .total = result.data().total.value_or(state().total), .isLoading = false,
                           .errorMessage = QString(), .keyword = keyword}));
}

void HistorySearchCubit::clearSearch()
{
    if (isClosed())
        return;
    m_controller->clear();
    emit(state().copyWith({.keyword = QString()}));
    refresh();
}

void HistorySearchCubit::close()
{
    if (isClosed())
        return;
    m_timer->stop();
    disconnect(m_controller, nullptr, this, nullptr);
    m_controller->deleteLater();
    BaseCubit::close();
}

}  // namespace app
