#pragma once
// The user's available coupons, 20 a page, and the redemption code input. Both coupon
// views (the phone screen and the settings dialog's page) bind their field to
// `codeController()`. The payment repository is the caller's: closing leaves it alone.
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "app/data/entity/payment_entity.h"

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class PaymentRepository;
class TextController;

using Coupon = UserAvailableRedemptionCodeRespDTO;

struct CouponState {
    bool isLoading = false;
    bool isLoadingMore = false;
    QList<Coupon> coupons;
    bool hasMore = false;
    qint64 currentPage = 1;
    std::optional<QString> error;

    struct Changes {
        std::optional<bool> isLoading{};
        std::optional<bool> isLoadingMore{};
        std::optional<QList<Coupon>> coupons{};
        std::optional<bool> hasMore{};
        std::optional<qint64> currentPage{};
        std::optional<QString> error{};
        bool clearError = false;
    };
    CouponState copyWith(Changes changes) const;

    bool operator==(const CouponState &) const = default;
};

class CouponCubit : public BaseCubit<CouponState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit CouponCubit(std::shared_ptr<PaymentRepository> repository, QObject *parent = nullptr);
    // Over a repository from the locator, with the first page already asked for.
    static CouponCubit *create(QObject *parent = nullptr);

    TextController *codeController() const { return m_code; }

    QCoro::Task<> loadCoupons(bool refresh);
    QCoro::Task<> refreshCoupons();
    QCoro::Task<> loadMoreCoupons();
    QCoro::Task<> bindRedemptionCode();

    void close() override;

    // "去使用": avatar creation with the voucher's codes for a type-1 voucher, else none.
    static std::optional<QString> useLocation(const Coupon &coupon);
    static QString titleOf(const Coupon &coupon);
    static QString validityOf(const Coupon &coupon);

private:
    std::shared_ptr<PaymentRepository> m_repository;
    TextController *m_code;
    Pager m_pager;
    // Enter and a click on the button can both land while one bind is on its way.
    bool m_redeeming = false;
};

}  // namespace app
