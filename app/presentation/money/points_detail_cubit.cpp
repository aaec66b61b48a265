/*
 * Loads the points balance and the paged transactions, and formats a transaction for display.
 * First loads, refreshes and further pages all run through loadPage(), where the pager hands out a
 * ticket before the requests and judges it once they are back. The loading flags in the state are
 * copied from the pager, so each emit has to follow the pager call that changes them. An answer
 * the pager does not accept leaves the records alone.
 */
#include "app/presentation/money/points_detail_cubit.h"

#include "app/data/repositories/point_repository.h"
#include "app/presentation/invites/withdraw_records.h"

#include <QDateTime>

namespace app {

namespace {

QString pointsLoadFailedPrefix() { return QStringLiteral("加载数据失败: "); }
QString pointsMoreFailedPrefix() { return QStringLiteral("加载更多失败: "); }

}  // namespace

// A field left out of the changes keeps its value, except for the error: it is not inherited, so
// any copy made without one drops the old message. That is how the emit at the start of a load
// clears an earlier failure.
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
    if (m_pager.isRefreshing())
        co_return;
    co_await loadPage(PageLoad::refresh);
}

QCoro::Task<> PointsDetailCubit::loadMoreRecords() { return loadPage(PageLoad::more); }

QCoro::Task<> PointsDetailCubit::loadPage(PageLoad load)
{
    // No ticket means the pager refuses this load, and the state stays untouched.
    const std::optional<Pager::Ticket> ticket = m_pager.begin(load);
    if (!ticket)
        co_return;
    // Taken before the first suspension, because the cubit may be destroyed while the requests are
    // out. The local shared pointer keeps the repository alive for the calls in that case.
    auto alive = lifetime();
    const std::shared_ptr<PointRepository> repository = m_repository;
    emit(state().copyWith({.isInitialLoading = m_pager.isRefreshing(), .isLoadingMore = m_pager.isLoadingMore()}));
    std::optional<Result<UserPointsBalanceResponse>> balance;
    std::optional<Result<PointsTransactionsPageResponse>> page;
    QString thrown;
    try {
        PointsTransactionsRequest request;
        request.pageNo = ticket->page();
        request.pageSize = kPageSize;
        // The balance comes with page 1; both on their way before either is awaited.
        std::optional<QCoro::Task<Result<UserPointsBalanceResponse>>> balanceCall;
        if (ticket->replaces())
            balanceCall.emplace(repository->getUserPointsBalance());
        QCoro::Task<Result<PointsTransactionsPageResponse>> pageCall = repository->getPointsTransactions(request);
        if (balanceCall)
            balance.emplace(co_await std::move(*balanceCall));
        page.emplace(co_await std::move(pageCall));
    } catch (...) {
        // Reached only by exceptions. A request that answers with a failure keeps its own message,
        // without a prefix.
        thrown = (ticket->replaces() ? pointsLoadFailedPrefix() : pointsMoreFailedPrefix()) + exceptionText(std::current_exception());
    }
    // Must come before any use of m_pager or state(), which are gone with the cubit.
    if (!alive)
        co_return;
    const Pager::Answer answer = m_pager.accept(*ticket);
    // A sign-out during the request resets everything to the start state, so the former user's
    // balance and records do not stay.
    if (answer == Pager::Answer::signedOut)
        emit(PointsDetailState{});
    if (answer != Pager::Answer::apply)
        co_return;
    // A failed balance is not reported; the last known one stays. A balance that did arrive is
    // kept even when the page request fails.
    const std::optional<UserPointsBalanceResponse> kept = balance && balance->isSuccess() ? std::optional(balance->data()) : state().balance;
    if (!page || page->isFailure()) {
        m_pager.fail(*ticket);
        emit(state().copyWith({.isInitialLoading = m_pager.isRefreshing(),
                               .isLoadingMore = m_pager.isLoadingMore(),
                               .balance = kept,
                               .error = page ? page->error().message : thrown}));
        co_return;
    }
    const PointsTransactionsPageResponse &data = page->data();
    // Without a page count a refresh assumes 0 and a further page keeps the earlier count. More
    // pages follow while the ticket's page is below it: page 1 of 3 goes on, page 3 of 3 ends, and
    // a refresh without a count ends after page 1.
    const qint64 pages = data.pages.value_or(ticket->replaces() ? 0 : state().totalPages);
    QList<UserPointsTransactionResponse> records =
        m_pager.land(*ticket, state().records, data.records.value_or(QList<UserPointsTransactionResponse>{}), ticket->page() < pages);
    emit(state().copyWith({.isInitialLoading = m_pager.isRefreshing(),
                           .isLoadingMore = m_pager.isLoadingMore(),
                           .balance = kept,
                           .records = std::move(records),
                           .currentPage = m_pager.currentPage(),
                           .totalRecords = data.total.value_or(ticket->replaces() ? 0 : state().totalRecords),
                           .totalPages = pages}));
}

QCoro::Task<> PointsDetailCubit::refreshData()
{
    m_pager.reset();
    // An empty list given as a change clears the records, while leaving the field out would keep
    // them. The balance is left out on purpose of that rule and stays visible during the reload.
    emit(state().copyWith({.records = QList<UserPointsTransactionResponse>{}, .currentPage = 0}));
    return loadInitialData();
}

namespace money {

// The sign follows the type, not the amount: type 2 gives "-", anything else "+". An amount of -50
// with type 1 reads "+50", and a missing amount counts as 0.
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
    // Plain digits are milliseconds since the epoch. Other text is parsed as ISO, so "2026-01-05
    // 08:07:09" first gets a "T" at index 10.
    if (isNumber) {
        at = QDateTime::fromMSecsSinceEpoch(ms);
    } else {
        // A blank between date and time stands for ISO's "T".
        QString iso = text;
        if (iso.size() > 10 && iso.at(10) == u' ')
            iso[10] = u'T';
        at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    }
    // Text that is no date is shown as it came rather than hidden.
    if (!at.isValid())
        return *createTime;
    // A time with an offset is moved to the device's zone: "2026-01-05T00:07:09Z" shows 08:07:09
    // at UTC+8. Text without an offset is already taken as local.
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
