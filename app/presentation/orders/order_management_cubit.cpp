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

QCoro::Task<> OrderManagementCubit::loadOrders()
{
    auto alive = lifetime();
    const std::shared_ptr<BillingRepository> repository = m_repository;
    emit(state().copyWith({.isInitialLoading = true}));
    try {
        const Result<BillingPageDataEntity> result = co_await repository->getBillingHistory(1, kPageSize);
        if (!alive)
            co_return;
        if (result.isFailure()) {
            emit(state().copyWith({.isInitialLoading = false, .error = result.error().message}));
            co_return;
        }
        BillingPageData page = BillingPageData::fromEntity(result.data());
        emit(state().copyWith(
            {.isInitialLoading = false, .orders = std::move(page.records), .currentPage = page.current, .totalRecords = page.total}));
    } catch (...) {
        if (alive)
            emit(state().copyWith(
                {.isInitialLoading = false, .error = QStringLiteral("加载订单列表失败: ") + exceptionText(std::current_exception())}));
    }
}

QCoro::Task<> OrderManagementCubit::loadMoreOrders()
{
    if (!state().hasMore() || state().isLoadingMore)
        co_return;
    auto alive = lifetime();
    const std::shared_ptr<BillingRepository> repository = m_repository;
    emit(state().copyWith({.isLoadingMore = true}));
    try {
        const Result<BillingPageDataEntity> result = co_await repository->getBillingHistory(int(state().currentPage) + 1, kPageSize);
        if (!alive)
            co_return;
        if (result.isFailure()) {
            emit(state().copyWith({.isLoadingMore = false, .error = result.error().message}));
            co_return;
        }
        const BillingPageData page = BillingPageData::fromEntity(result.data());
        QList<BillingRecord> orders = state().orders;
        orders.append(page.records);
        emit(state().copyWith(
            {.isLoadingMore = false, .orders = std::move(orders), .currentPage = page.current, .totalRecords = page.total}));
    } catch (...) {
        if (alive)
            emit(state().copyWith(
                {.isLoadingMore = false, .error = QStringLiteral("加载更多订单失败: ") + exceptionText(std::current_exception())}));
    }
}

QCoro::Task<> OrderManagementCubit::retryLoad()
{
    auto alive = lifetime();
    emit(state().copyWith({}));
    co_await loadOrders();
}

}  // namespace app
