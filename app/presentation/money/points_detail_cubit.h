#pragma once
// The points page's holder: the balance and the transactions, page by page (20 a page),
// and how a transaction reads.
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "app/data/entity/points_entity.h"

#include <memory>

#include <qcoro/qcorotask.h>

namespace app {

class PointRepository;

struct PointsDetailState {
    bool isInitialLoading = false;
    bool isLoadingMore = false;
    std::optional<UserPointsBalanceResponse> balance;
    QList<UserPointsTransactionResponse> records;
    qint64 currentPage = 0;
    qint64 totalRecords = 0;
    qint64 totalPages = 0;
    std::optional<QString> error;

    // `error` takes what is given, so leaving it out clears it; `clearError` forces none.
    struct Changes {
        std::optional<bool> isInitialLoading{};
        std::optional<bool> isLoadingMore{};
        std::optional<std::optional<UserPointsBalanceResponse>> balance{};
        std::optional<QList<UserPointsTransactionResponse>> records{};
        std::optional<qint64> currentPage{};
        std::optional<qint64> totalRecords{};
        std::optional<qint64> totalPages{};
        std::optional<QString> error{};
        bool clearError = false;
    };
    PointsDetailState copyWith(Changes changes) const;

    bool hasData() const { return !records.isEmpty(); }
    bool isEmpty() const { return !isInitialLoading && records.isEmpty() && !error; }
    bool hasMore() const { return currentPage < totalPages; }
    bool operator==(const PointsDetailState &) const = default;
};

class PointsDetailCubit : public BaseCubit<PointsDetailState> {
    Q_OBJECT
public:
    static constexpr qint64 kPageSize = 20;

    explicit PointsDetailCubit(std::shared_ptr<PointRepository> repository, QObject *parent = nullptr);

    // The balance and page 1 together; nothing while a first load runs.
    QCoro::Task<> loadInitialData();
    // The next page, only below the page count and while none is on its way.
    QCoro::Task<> loadMoreRecords();
    // The list emptied at once (the balance kept), then the first load.
    QCoro::Task<> refreshData();

private:
    QCoro::Task<> loadPage(PageLoad load);

    std::shared_ptr<PointRepository> m_repository;
    Pager m_pager;
};

namespace money {

// "-" for points spent (type 2), else "+", then the amount without its sign.
QString pointsAmountText(const UserPointsTransactionResponse &transaction);
// "yyyy年MM月dd日 HH:mm:ss" in local time from epoch milliseconds or ISO 8601 text; "--"
// without a time; a text that reads as neither, unchanged.
QString pointsTimeText(const std::optional<QString> &createTime);
// "使用分身：" (spent) or "分身：" with the avatar's name; empty without one.
QString pointsAvatarText(const UserPointsTransactionResponse &transaction);

}  // namespace money

}  // namespace app
