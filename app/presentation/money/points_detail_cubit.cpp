#include "app/presentation/money/points_detail_cubit.h"

#include "app/data/repositories/point_repository.h"
#include "app/presentation/invites/withdraw_records.h"

#include <QDateTime>

namespace app {

namespace {

QString pointsLoadFailedPrefix() { return QStringLiteral("加载数据失败: "); }
QString pointsMoreFailedPrefix() { return QStringLiteral("加载更多失败: "); }

}  // namespace

PointsDetailState PointsDetailState::copyWith(Changes c) const
{
    PointsDetailState next = *this;
    if (c.isInitialLoading)
        next.isInitialLoading = *c.isInitialLoading;
    if (c.isLoadingMore)
        next.isLoadingMore = *c.isLoadingMore;
    if (c.balance)
        next.balance = *c.balance;
    if (c.records)
        next.records = *c.records;
    if (c.currentPage)
        next.currentPage = *c.currentPage;
    if (c.totalRecords)
        next.totalRecords = *c.totalRecords;
    if (c.totalPages)
        next.totalPages = *c.totalPages;
    next.error = c.clearError ? std::nullopt : c.error;
    return next;
}

PointsDetailCubit::PointsDetailCubit(std::shared_ptr<PointRepository> repository, QObject *parent)
    : BaseCubit(withRepositories, {repository}, PointsDetailState{}, parent), m_repository(std::move(repository))
{
}

QCoro::Task<> PointsDetailCubit::loadInitialData()
{
    if (state().isInitialLoading)
        co_return;
    auto alive = lifetime();
    const std::shared_ptr<PointRepository> repository = m_repository;
    emit(state().copyWith({.isInitialLoading = true}));
    try {
        PointsTransactionsRequest request;
        request.pageNo = 1;
        request.pageSize = kPageSize;
        // Both on their way before either is awaited.
        QCoro::Task<Result<UserPointsBalanceResponse>> balanceCall = repository->getUserPointsBalance();
        QCoro::Task<Result<PointsTransactionsPageResponse>> pageCall = repository->getPointsTransactions(request);
        const Result<UserPointsBalanceResponse> balance = co_await std::move(balanceCall);
        const Result<PointsTransactionsPageResponse> page = co_await std::move(pageCall);
        if (!alive)
            co_return;
        const std::optional<UserPointsBalanceResponse> kept = balance.isSuccess() ? std::optional(balance.data()) : state().balance;
        if (page.isFailure()) {
            emit(state().copyWith({.isInitialLoading = false, .balance = kept, .error = page.error().message}));
            co_return;
        }
        const PointsTransactionsPageResponse &answer = page.data();
        emit(state().copyWith({.isInitialLoading = false,
                               .balance = kept,
                               .records = answer.records.value_or(QList<UserPointsTransactionResponse>{}),
                               .currentPage = answer.current.value_or(1),
                               .totalRecords = answer.total.value_or(0),
                               .totalPages = answer.pages.value_or(0)}));
    } catch (...) {
        if (alive)
            emit(state().copyWith({.isInitialLoading = false,
                                   .error = pointsLoadFailedPrefix() + exceptionText(std::current_exception())}));
    }
}

QCoro::Task<> PointsDetailCubit::loadMoreRecords()
{
    if (!state().hasMore() || state().isLoadingMore)
        co_return;
    auto alive = lifetime();
    const std::shared_ptr<PointRepository> repository = m_repository;
    const qint64 next = state().currentPage + 1;
    emit(state().copyWith({.isLoadingMore = true}));
    try {
        PointsTransactionsRequest request;
        request.pageNo = next;
        request.pageSize = kPageSize;
        const Result<PointsTransactionsPageResponse> page = co_await repository->getPointsTransactions(request);
        if (!alive)
            co_return;
        if (page.isFailure()) {
            emit(state().copyWith({.isLoadingMore = false, .error = page.error().message}));
            co_return;
        }
        const PointsTransactionsPageResponse &answer = page.data();
        QList<UserPointsTransactionResponse> records = state().records;
        records.append(answer.records.value_or(QList<UserPointsTransactionResponse>{}));
        emit(state().copyWith({.isLoadingMore = false,
                               .records = records,
                               .currentPage = answer.current.value_or(next),
                               .totalRecords = answer.total.value_or(state().totalRecords),
                               .totalPages = answer.pages.value_or(state().totalPages)}));
    } catch (...) {
        if (alive)
            emit(state().copyWith({.isLoadingMore = false, .error = pointsMoreFailedPrefix() + exceptionText(std::current_exception())}));
    }
}

QCoro::Task<> PointsDetailCubit::refreshData()
{
    emit(state().copyWith({.records = QList<UserPointsTransactionResponse>{}, .currentPage = 0}));
    return loadInitialData();
}

namespace money {

QString pointsAmountText(const UserPointsTransactionResponse &t)
{
    const qint64 amount = t.pointsAmount.value_or(0);
    const QString sign = t.pointsType == 2 ? QStringLiteral("-") : QStringLiteral("+");
    return sign + QString::number(amount < 0 ? -amount : amount);
}

QString pointsTimeText(const std::optional<QString> &createTime)
{
    if (!createTime || createTime->trimmed().isEmpty())
        return QStringLiteral("--");
    const QString text = createTime->trimmed();
    bool isNumber = false;
    const qint64 ms = text.toLongLong(&isNumber);
    QDateTime at;
    if (isNumber) {
        at = QDateTime::fromMSecsSinceEpoch(ms);
    } else {
        // A blank between date and time stands for ISO's "T".
        QString iso = text;
        if (iso.size() > 10 && iso.at(10) == u' ')
            iso[10] = u'T';
        at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    }
    if (!at.isValid())
        return *createTime;
    return at.toLocalTime().toString(QStringLiteral("yyyy年MM月dd日 HH:mm:ss"));
}

QString pointsAvatarText(const UserPointsTransactionResponse &t)
{
    if (!t.avatarName || t.avatarName->isEmpty())
        return {};
    return (t.pointsType == 2 ? QStringLiteral("使用分身：") : QStringLiteral("分身：")) + *t.avatarName;
}

}  // namespace money

}  // namespace app
