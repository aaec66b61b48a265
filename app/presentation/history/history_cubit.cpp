#include "app/presentation/history/history_cubit.h"

#include "app/core/auth/account_guard.h"

namespace app {

HistoryCubit::HistoryCubit(std::shared_ptr<AiChatRepository> repository, QObject *parent)
    : BaseCubit(HistoryState{}, parent), m_repository(std::move(repository))
{
}

QCoro::Task<> HistoryCubit::loadHistory(bool refresh)
{
    if (!avatarCode || state().isLoading || (!refresh && !state().hasMore()))
        co_return;
    const AccountGuard alive(lifetime());
    const auto repository = m_repository;  // outlives this holder while the request runs
    const QString code = *avatarCode;
    const qint64 page = refresh ? 1 : state().currentPage + 1;
    HistoryState loading = state();
    loading.isLoading = true;
    loading.error.clear();
    if (refresh)
        loading.records.clear();
    emit(loading);
    SessionPageQuery query;
    query.avatarCode = code;
    query.currentPage = page;
    query.pageSize = state().pageSize;
    const Result<IPageAiChatSession> result = co_await repository->pageSessionList(code, query);
    if (!alive.isAlive())
        co_return;
    if (!alive.sameAccount()) {
        HistoryState empty;  // its account has gone: nothing of it stays
        empty.pageSize = state().pageSize;
        emit(empty);
        co_return;
    }
    HistoryState next = state();
    next.isLoading = false;
    if (result.isFailure()) {
        next.error = result.error().message;
        emit(next);
        co_return;
    }
    const QList<AiChatSession> records = result.data().records.value_or(QList<AiChatSession>());
    next.records = refresh ? records : next.records + records;
    next.error.clear();
    next.currentPage = page;
    if (result.data().total)
        next.total = result.data().total;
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
    if (!alive.isAlive())
        co_return;
    if (!alive.sameAccount()) {
        emit(KeyMemoryState{});
        co_return;
    }
    KeyMemoryState next = state();
    next.isLoading = false;
    if (result.isFailure()) {
        next.error = result.error().message;
    } else {
        next.records = result.data().memories.value_or(QList<MemoryItem>());
        next.total = next.records.size();
        next.error = QString();
    }
    emit(next);
}

QString memoryText(const MemoryItem &item, QStringView key)
{
    const QJsonValue value = item.toJson().value(key);
    return value.isString() ? value.toString() : QString();
}

}  // namespace app
