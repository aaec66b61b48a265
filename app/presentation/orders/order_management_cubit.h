#pragma once
// The paid orders, page by page, for the phone screen and the desktop page. The
// holder shares the application's one BillingRepository and never disposes it:
// a late answer after close is dropped, and the repository stays usable for the
// next list. Every "invoice_applied" reloads page 1 while the holder lives.
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "app/presentation/orders/billing_record.h"

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class BillingRepository;

struct OrderManagementState {
    bool isInitialLoading = false;
    bool isLoadingMore = false;
    QList<BillingRecord> orders;
    qint64 currentPage = 0;
    qint64 totalRecords = 0;
    std::optional<QString> error;

    bool hasMore() const { return orders.size() < totalRecords; }
    bool isEmpty() const { return orders.isEmpty() && !isInitialLoading; }

    // `error` is not kept: a copy carries only the error given.
    struct Changes {
        std::optional<bool> isInitialLoading{};
        std::optional<bool> isLoadingMore{};
        std::optional<QList<BillingRecord>> orders{};
        std::optional<qint64> currentPage{};
        std::optional<qint64> totalRecords{};
        std::optional<QString> error{};
    };
    OrderManagementState copyWith(Changes changes) const;

    bool operator==(const OrderManagementState &) const = default;
};

class OrderManagementCubit : public BaseCubit<OrderManagementState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    explicit OrderManagementCubit(std::shared_ptr<BillingRepository> repository, QObject *parent = nullptr);
    // Over the locator's repository, with page 1 already asked for.
    static OrderManagementCubit *create(QObject *parent = nullptr);

    QCoro::Task<> loadOrders();
    QCoro::Task<> loadMoreOrders();
    QCoro::Task<> retryLoad();

private:
    QCoro::Task<> loadPage(PageLoad load);

    std::shared_ptr<BillingRepository> m_repository;
    Pager m_pager;
};

}  // namespace app
