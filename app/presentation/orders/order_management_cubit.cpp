/*
 * Holds the order list's state and fills it page by page. A load asks the pager for a ticket,
 * emits the loading flags, awaits the repository, then hands the ticket back so the pager decides
 * whether the answer still counts. loadOrders, loadMoreOrders, retryLoad and the repository's
 * applied-invoice event all meet in loadPage. The loading flags are read from the pager at each
 * emit, not tracked here.
 */
#include "app/presentation/orders/order_management_cubit.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/billing_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/invites/withdraw_records.h"

namespace app {

OrderManagementState OrderManagementState::copyWith(Changes c) const
{
    OrderManagementState next = *this;
    if (c.isInitialLoading)
        next.isInitialLoading = *c.isInitialLoading;
    if (c.isLoadingMore)
        next.isLoadingMore = *c.isLoadingMore;
    if (c.orders)
        next.orders = std::move(*c.orders);
    if (c.currentPage)
        next.currentPage = *c.currentPage;
    if (c.totalRecords)
        next.totalRecords = *c.totalRecords;
    // Assigned without a check, unlike the fields above: copyWith({}) keeps the orders and clears
    // the error.
    next.error = std::move(c.error);
    return next;
}

OrderManagementCubit::OrderManagementCubit(std::shared_ptr<BillingRepository> repository, QObject *parent)
    : BaseCubit(OrderManagementState{}, parent), m_repository(std::move(repository))
{
    // Owned by this holder, so the connection ends with it.
    connect(m_repository.get(), &BillingRepository::invoiceEvents, this, [this](const QString &event) {
        if (event == BillingRepository::invoiceAppliedEvent() && !isClosed())
            loadOrders();
    });
}

OrderManagementCubit *OrderManagementCubit::create(QObject *parent)
{
    // Without the application's set-up (tests), a repository of its own.
    std::shared_ptr<BillingRepository> repository = serviceLocator().find<BillingRepository>();
    if (!repository)
        repository = std::make_shared<BillingRepositoryImpl>(std::make_shared<HttpClient>());
    auto *cubit = new OrderManagementCubit(std::move(repository), parent);
    cubit->loadOrders();
    return cubit;
}

QCoro::Task<> OrderManagementCubit::loadOrders() { return loadPage(PageLoad::refresh); }

QCoro::Task<> OrderManagementCubit::loadMoreOrders() { return loadPage(PageLoad::more); }

QCoro::Task<> OrderManagementCubit::loadPage(PageLoad load)
{
    // Without a ticket the pager refuses the load, and the state stays as it is.
    const std::optional<Pager::Ticket> ticket = m_pager.begin(load);
    if (!ticket)
        co_return;
    auto alive = lifetime();
    // A local copy keeps the repository alive through the await, during which this holder may be
    // destroyed; from there until `alive` is checked, the code touches locals only.
    const std::shared_ptr<BillingRepository> repository = m_repository;
    emit(state().copyWith({.isInitialLoading = m_pager.isRefreshing(), .isLoadingMore = m_pager.isLoadingMore()}));
    std::optional<BillingPageData> page;
    QString failure;
    try {
        const Result<BillingPageDataEntity> result = co_await repository->getBillingHistory(ticket->page(), kPageSize);
        if (result.isSuccess())
            page = BillingPageData::fromEntity(result.data());
        else
            failure = result.error().message;
    } catch (...) {
        failure = (ticket->replaces() ? QStringLiteral("加载订单列表失败: ") : QStringLiteral("加载更多订单失败: "))
                  + exceptionText(std::current_exception());
    }
    if (!alive)
        co_return;
    // A signedOut answer resets the list to its empty state; another one that is not to be applied
    // is dropped with no state change.
    const Pager::Answer answer = m_pager.accept(*ticket);
    if (answer == Pager::Answer::signedOut)
        emit(OrderManagementState{});
    if (answer != Pager::Answer::apply)
        co_return;
    if (!page) {
        // The orders already held stay in the state; the failure text is added as its error.
        m_pager.fail(*ticket);
        emit(state().copyWith({.isInitialLoading = m_pager.isRefreshing(), .isLoadingMore = m_pager.isLoadingMore(), .error = failure}));
        co_return;
    }
    // With 25 orders, page 2 gives 20 < 25, so more is true; page 3 gives 30 and ends the list.
    // The cast makes the product 64-bit.
    const bool more = qint64(ticket->page()) * kPageSize < page->total;
    QList<BillingRecord> orders = m_pager.land(*ticket, state().orders, std::move(page->records), more);
    emit(state().copyWith({.isInitialLoading = m_pager.isRefreshing(),
                           .isLoadingMore = m_pager.isLoadingMore(),
                           .orders = std::move(orders),
                           .currentPage = m_pager.currentPage(),
                           .totalRecords = page->total}));
}

QCoro::Task<> OrderManagementCubit::retryLoad()
{
    auto alive = lifetime();
    // Drops the old error at once, before loadPage knows whether it gets a ticket.
    emit(state().copyWith({}));
    co_await loadOrders();
}

}  // namespace app
