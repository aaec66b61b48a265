#pragma once
// Prepay orders, the charge state of a paid order, the creation state of an
// avatar bought by an order, and redemption codes. All "handled" except
// getPaymentStatus ("inline": any failure carries 500, the envelope code is not
// tested, and dispose does not stop it).
#include "app/data/entity/i_page.h"
#include "app/data/entity/payment_entity.h"
#include "app/data/repositories/base_repository.h"

namespace app {

class PaymentRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    QCoro::Task<Result<DesktopPrepayResponseVO>> desktopPrepayRenewal(const DesktopPrepayRenewalRequest &request) const;
    QCoro::Task<Result<DesktopPrepayResponseVO>> desktopPrepayCreateAvatar(const DesktopPrepayCreateAvatarRequest &request) const;
    QCoro::Task<Result<Charge>> getPaymentStatus(const QString &orderNo) const;
    QCoro::Task<Result<CreationStatusResponseVO>> getCreationStatus(const QString &orderNo) const;
    QCoro::Task<Result<IPage<UserAvailableRedemptionCodeRespDTO>>> getAvailableRedemptionCodes(
        const RedemptionCodeQueryDTO &query) const;
    QCoro::Task<Result<RedemptionCodeRespDTO>> bindRedemptionCode(const QString &code) const;
    QCoro::Task<Result<RedemptionOrderRespDTO>> useRedeemCode(const RedemptionCodeUseDTO &request) const;
};

using PaymentRepositoryImpl = PaymentRepository;

}  // namespace app
