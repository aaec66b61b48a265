/*
 * Creates prepay orders, follows an order's payment and creation, and handles redemption codes.
 * The methods take their arguments by reference, yet are not coroutines: they build path and body
 * before returning the task, so an argument need not outlive the call. Turning one into a
 * coroutine would bring that lifetime into question. Apart from the charge query, they hand
 * sending and judging to handleResponse.
 */
#include "app/data/repositories/payment_repository.h"

namespace app {

namespace {

using repo::post;

}  // namespace

QCoro::Task<Result<DesktopPrepayResponseVO>> PaymentRepository::desktopPrepayRenewal(
    const DesktopPrepayRenewalRequest &request) const
{
    // Renewal and avatar purchase post to the same path and read the same record; only the body,
    // made by the request type, tells them apart. A change of path has to be made in both methods.
    return handleResponse<DesktopPrepayResponseVO>(QStringLiteral("/payment/prepay/order"),
                                                   json::objectReader(&DesktopPrepayResponseVO::fromJson),
                                                   post(request.toJson()));
}

QCoro::Task<Result<DesktopPrepayResponseVO>> PaymentRepository::desktopPrepayCreateAvatar(
    const DesktopPrepayCreateAvatarRequest &request) const
{
    return handleResponse<DesktopPrepayResponseVO>(QStringLiteral("/payment/prepay/order"),
                                                   json::objectReader(&DesktopPrepayResponseVO::fromJson),
                                                   post(request.toJson()));
}

QCoro::Task<Result<Charge>> PaymentRepository::getPaymentStatus(const QString &orderNo) const
{
    // Both envelope tests are switched off, so a success means that a Charge could be read, not
    // that the envelope reported code 0. Callers should judge the payment by the charge itself.
    return inlineStyle<Charge>(client().get(QStringLiteral("/payment/charge/") + pathSegment(orderNo)),
                               {.testShape = false, .testCode = false}, json::objectReader(&Charge::fromJson));
}

QCoro::Task<Result<CreationStatusResponseVO>> PaymentRepository::getCreationStatus(const QString &orderNo) const
{
    // The order number is one segment in the middle of the path, so it goes through pathSegment
    // alone before the fixed tail is added.
    return handleResponse<CreationStatusResponseVO>(
        QStringLiteral("/payment/order/") + pathSegment(orderNo) + QStringLiteral("/creation-status"),
        json::objectReader(&CreationStatusResponseVO::fromJson));
}

QCoro::Task<Result<IPage<UserAvailableRedemptionCodeRespDTO>>> PaymentRepository::getAvailableRedemptionCodes(
    const RedemptionCodeQueryDTO &query) const
{
    // The page reader needs the item reader as a second argument, hence the lambda where other
    // methods use objectReader.
    return handleResponse<IPage<UserAvailableRedemptionCodeRespDTO>>(
        QStringLiteral("/user/redemption/code/available/page"),
        [](const QJsonValue &data) {
            return IPage<UserAvailableRedemptionCodeRespDTO>::fromJson(json::asObject(data),
                                                                      &UserAvailableRedemptionCodeRespDTO::fromJson);
        },
        post(query.toJson()));
}

QCoro::Task<Result<RedemptionCodeRespDTO>> PaymentRepository::bindRedemptionCode(const QString &code) const
{
    // The body holds just the one key, so it is written in place without a request type.
    return handleResponse<RedemptionCodeRespDTO>(QStringLiteral("/user/redemption/code/bind"),
                                                 json::objectReader(&RedemptionCodeRespDTO::fromJson),
                                                 post({{QStringLiteral("code"), code}}));
}

QCoro::Task<Result<RedemptionOrderRespDTO>> PaymentRepository::useRedeemCode(const RedemptionCodeUseDTO &request) const
{
    return handleResponse<RedemptionOrderRespDTO>(QStringLiteral("/user/redemption/code/use"),
                                                  json::objectReader(&RedemptionOrderRespDTO::fromJson),
                                                  post(request.toJson()));
}

}  // namespace app
