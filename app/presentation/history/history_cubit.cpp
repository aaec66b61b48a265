/*
 * Loads an avatar's sessions by the page and its key memories in one go, and publishes both as
 * whole states. For sessions the pager hands out a ticket before the request and judges it after
 * the answer, so an overtaken page is discarded before its result is looked at. Both loads do
 * nothing until avatarCode is set.
 */
#include "app/presentation/history/history_cubit.h"

#include "app/core/auth/account_guard.h"

namespace app {

HistoryCubit::HistoryCubit(std::shared_ptr<AiChatRepository> repository, QObject *parent)
    : BaseCubit(HistoryState{}, parent), m_repository(std::move(repository))
{
}

QCoro::Task<> HistoryCubit::loadHistory(bool refresh)
{
    if (!avatarCode)
        co_return;
    // The latest refresh wins: one asked while a page is on its way drops that page.
    const std::optional<Pager::Ticket> ticket = m_pager.begin(refresh ? PageLoad::refresh : PageLoad::more);
    // Without a ticket the call ends before any state is emitted.
    if (!ticket)
        co_return;
    const auto alive = lifetime();
    const auto repository = m_repository;  // outlives this holder while the request runs
    const QString code = *avatarCode;
    HistoryState loading = state();
    loading.isLoading = true;
    loading.error.clear();
    // Only a replacing load empties the rows; a further page keeps them on screen.
    if (ticket->replaces())
        loading.records.clear();
    emit(loading);
    SessionPageQuery query;
    query.avatarCode = code;
    query.currentPage = ticket->page();
    query.pageSize = state().pageSize;
    const Result<IPageAiChatSession> result = co_await repository->pageSessionList(code, query);
    if (!alive)
        co_return;
    // Judged before the result is read, so a dropped request shows neither its rows nor its error.
    switch (m_pager.accept(*ticket)) {
    case Pager::Answer::drop:
        co_return;
    case Pager::Answer::signedOut: {
        HistoryState empty;  // its account has gone: nothing of it stays
        empty.pageSize = state().pageSize;
        emit(empty);
        co_return;
    }
    case Pager::Answer::apply:
        break;
    }
    // Read afresh, since the state may have changed during the await.
    HistoryState next = state();
    if (result.isFailure()) {
        // The pager must hear of the failure first, as isLoading is read from it next.
        m_pager.fail(*ticket);
        next.isLoading = m_pager.isLoading();
        next.error = result.error().message;
        emit(next);
        co_return;
    }
    const IPageAiChatSession &page = result.data();
    // An answer without a total keeps the one known before.
    if (page.total)
        next.total = page.total;
    const QList<AiChatSession> records = page.records.value_or(QList<AiChatSession>());
    // Rows held once this answer is in: 20 shown and 20 arriving make 40, and against a total of
    // 45 more remain. A refresh counts from 0.
    const qsizetype shown = (ticket->replaces() ? 0 : next.records.size()) + records.size();
    next.records = m_pager.land(*ticket, next.records, records, shown < next.total.value_or(0));
    next.isLoading = m_pager.isLoading();
    next.error.clear();
    next.currentPage = ticket->page();
    emit(next);
}

QCoro::Task<> HistoryCubit::refreshHistory() { return loadHistory(true); }

QCoro::Task<> HistoryCubit::loadMoreHistory() { return loadHistory(false); }

KeyMemoryCubit::KeyMemoryCubit(std::shared_ptr<MemoryRepository> repository, QObject *parent)
    : BaseCubit(KeyMemoryState{}, parent), m_repository(std::move(repository))
{
}

QCoro::Task<> KeyMemoryCubit::refresh()
{
    // One load at a time: a second call during a load is ignored.
    if (!avatarCode || state().isLoading)
        co_return;
    const AccountGuard alive(lifetime());
    const auto repository = m_repository;
    KeyMemoryState loading = state();
    loading.isLoading = true;
    loading.error = QString();
    emit(loading);
    MemoryProductGetAllRequest request;
    request.userId = *avatarCode;  // the service keys memories by the avatar
    const Result<MemoryProductGetAllResponse> result = co_await repository->getAllMemories(request);
    // When the guard drops the answer, its callback blanks the state and the result goes unused.
    if (alive.drops([this] { emit(KeyMemoryState{}); }))
        co_return;
    KeyMemoryState next = state();
    next.isLoading = false;
    if (result.isFailure()) {
        next.error = result.error().message;
    } else {
        next.records = result.data().memories.value_or(QList<MemoryItem>());
        // The total is the number of rows received, as the whole list comes at once.
        next.total = next.records.size();
        next.error = QString();
    }
    emit(next);
}

QString memoryText(const MemoryItem &item, QStringView key)
{
    // The lookup goes through the item's JSON form, so `key` is a JSON field name; a number or an
    // object under it gives empty text.
    const QJsonValue value = item.toJson().value(key);
    return value.isString() ? value.toString() : QString();
}

}  // namespace app
