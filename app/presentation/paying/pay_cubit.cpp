/*
 * Carries a payment from creating the order to the result handed back to the caller. createOrder
 * obtains an order number, paymentPageUrl builds the address to show for it, handlePageMessage
 * interprets what that page reports, and verifyAndUpdatePaymentStatus asks the service and sets
 * the final state, from which result() is read. A page's success message changes no state; only
 * the check does. Each coroutine tests that the cubit is still alive and open after a wait before
 * it emits.
 */
#include "app/presentation/paying/pay_cubit.h"

#include "app/core/config/app_settings.h"
#include "app/core/services/payment_service.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_keys.h"
#include "app/core/utils/signal_wait.h"
#include "app/core/utils/trace_log.h"
#include "app/data/repositories/payment_repository.h"
#include "app/presentation/paying/describe_exception.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <exception>

namespace app {

namespace {

QString orderFailurePrefix() { return QStringLiteral("创建订单失败: "); }
QString verifyFailurePrefix() { return QStringLiteral("支付验证异常: "); }
QString noOrderNumberText() { return QStringLiteral("未返回订单号"); }

}  // namespace

// An absent status, isSubmitting or paymentOrderId keeps its old value, so none of them can be
// emptied this way. The error is assigned regardless: a failed state copied with only a new status
// loses its message.
PayState PayState::copyWith(Changes changes) const
{
    PayState next = *this;
    if (changes.status)
        next.status = *changes.status;
    if (changes.isSubmitting)
        next.isSubmitting = *changes.isSubmitting;
    next.error = changes.error;
    if (changes.paymentOrderId)
        next.paymentOrderId = *changes.paymentOrderId;
    return next;
}

// The repository is shared with the base and m_repository first and moved into the service last;
// m_service is also declared after them, so the move cannot empty it too early.
PayCubit::PayCubit(std::shared_ptr<PaymentRepository> repository, std::shared_ptr<KVStorage> storage, QObject *parent)
    : BaseCubit(withRepositories, {repository}, PayState{}, parent),
      m_repository(repository),
      m_storage(std::move(storage)),
      m_service(PaymentServiceFactory::create(std::move(repository)))
{
}

// Defined here because the unique_ptr needs the full PaymentService type to delete it, and the
// header only declares its name.
PayCubit::~PayCubit() = default;

// Encoding keeps reserved characters from splitting the query: "A&1" becomes "A%261". The encoded
// bytes are plain ASCII, so fromLatin1 loses nothing.
QString PayCubit::paymentPageUrl(const QString &orderNo)
{
    // The order number is one query value, whatever characters the service put in it.
    return AppSettings::current().webHost + QStringLiteral("/pay?prepayOrderNo=") + QString::fromLatin1(QUrl::toPercentEncoding(orderNo));
}

// A call during a running submission returns none and leaves the state alone. After success the
// state stays pending with isSubmitting true, so further orders are refused until a page failure
// or the verification clears it.
QCoro::Task<std::optional<QString>> PayCubit::createOrder(PayRequest request)
{
    if (isClosed() || state().isSubmitting)
        co_return std::nullopt;
    auto alive = lifetime();
    emit(state().copyWith({.status = PayStatus::pending, .isSubmitting = true}));
    // Copies in the coroutine keep both objects alive if the cubit is destroyed during a wait.
    const std::shared_ptr<PaymentRepository> repository = m_repository;
    const std::shared_ptr<KVStorage> storage = m_storage;
    std::optional<Result<DesktopPrepayResponseVO>> answer;
    std::exception_ptr error;
    try {
        if (request.type == PaymentType::createAvatar) {
            const DesktopPrepayCreateAvatarRequest body{.inviteCode = request.inviteCode,
                                                        .soulForgeRequest = request.soulForgeRequest};
            answer.emplace(co_await repository->desktopPrepayCreateAvatar(body));
        } else {
            const DesktopPrepayRenewalRequest body{.avatarCode = request.avatarCode};
            answer.emplace(co_await repository->desktopPrepayRenewal(body));
        }
    } catch (...) {
        // Only stored here: the lifetime check has to come before the state is touched, on this
        // path too.
        error = std::current_exception();
    }
    if (!alive || isClosed())
        co_return std::nullopt;
    if (error) {
        emit(state().copyWith({.status = PayStatus::failed, .isSubmitting = false,
                               .error = orderFailurePrefix() + describeException(error)}));
        co_return std::nullopt;
    }
    if (!answer->isSuccess()) {
        emit(state().copyWith({.status = PayStatus::failed, .isSubmitting = false, .error = answer->error().message}));
        co_return std::nullopt;
    }
    const QString orderNo = answer->data().orderNo;
    // Without an order number there is nothing to pay for.
    if (orderNo.trimmed().isEmpty()) {
        emit(state().copyWith({.status = PayStatus::failed, .isSubmitting = false, .error = orderFailurePrefix() + noOrderNumberText()}));
        co_return std::nullopt;
    }
    if (storage) {
        const bool stored = co_await storage->setString(StorageKeys::paymentOrderNo, orderNo);
        if (!alive || isClosed())
            co_return std::nullopt;
        // A failed write is only logged; the order exists and can still be paid.
        if (!stored)
            qWarning("payment order number not stored");
    }
    co_return orderNo;
}

// A missing or null type is well formed but leads to no action, while a type of 5 is rejected as
// malformed. {"type":"payment_fail"} without msg gives the default failure text; timeout and
// cancel use fixed texts and ignore msg.
PayPageAction PayCubit::handlePageMessage(const QString &text)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    const QJsonObject message = doc.object();
    const QJsonValue type = message.value(QLatin1String("type"));
    const QJsonValue msg = message.value(QLatin1String("msg"));
    if (!doc.isObject() || !(type.isString() || type.isUndefined() || type.isNull())
        || !(msg.isString() || msg.isUndefined() || msg.isNull())) {
        qCDebug(lcTrace).noquote() << "JS消息解析失败: "
                                   << (doc.isObject() ? QStringLiteral("字段类型错误") : parseError.errorString());
        return {};
    }
    qCDebug(lcTrace).noquote() << "收到JS回调: " << type.toString() << ", data: "
                               << QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    const QString kind = type.toString();
    PayPageAction action;
    if (kind == QLatin1String("payment_success"))
        return {PayPageAction::paid, {}};
    if (kind == QLatin1String("payment_fail"))
        action = {PayPageAction::failure, msg.isString() ? msg.toString() : QStringLiteral("支付失败")};
    else if (kind == QLatin1String("payment_timeout"))
        action = {PayPageAction::failure, QStringLiteral("支付超时")};
    else if (kind == QLatin1String("payment_cancel"))
        action = {PayPageAction::failure, QStringLiteral("用户取消支付")};
    else
        return {};
    reportPageFailure(action.message);
    return action;
}

// An empty message or a closed cubit changes nothing and shows no toast.
void PayCubit::reportPageFailure(const QString &message)
{
    if (isClosed() || message.isEmpty())
        return;
    emit(state().copyWith({.status = PayStatus::failed, .isSubmitting = false, .error = message}));
    ToastUtil::show(message);
}

// Two unpaid answers still return true, with the state processing. Unpaid at first and paid after
// the delay gives completed; an exception in either check gives failed and false.
QCoro::Task<bool> PayCubit::verifyAndUpdatePaymentStatus(QString orderNo)
{
    if (isClosed())
        co_return false;
    auto alive = lifetime();
    PaymentService *service = m_service.get();
    const std::chrono::milliseconds delay = m_recheckDelay;
    VerificationResult outcome = VerificationResult::processing;
    std::exception_ptr error;
    try {
        bool paid = co_await service->verifyPayment(orderNo);
        if (!alive || isClosed())
            co_return false;
        if (!paid) {
            // No sender is given, so the wait serves purely as the pause between the checks.
            co_await waitForSignal<QObject>(nullptr, &QObject::destroyed, delay);
            if (!alive || isClosed())
                co_return false;
            paid = co_await service->verifyPayment(orderNo);
            if (!alive || isClosed())
                co_return false;
        }
        outcome = paid ? VerificationResult::success : VerificationResult::processing;
    } catch (...) {
        error = std::current_exception();
    }
    // Needed again for the exception path, which skips the checks inside the try block.
    if (!alive || isClosed())
        co_return false;
    if (error) {
        emit(state().copyWith({.status = PayStatus::failed, .isSubmitting = false,
                               .error = verifyFailurePrefix() + describeException(error)}));
        co_return false;
    }
    const PayStatus status = outcome == VerificationResult::success ? PayStatus::completed : PayStatus::processing;
    emit(state().copyWith({.status = status, .isSubmitting = false, .paymentOrderId = orderNo}));
    co_return true;
}

// Both results carry the order number and differ only in isProcessing; before verification, or
// after a failure, there is none.
std::optional<PayResult> PayCubit::result() const
{
    if (state().status == PayStatus::completed)
        return PayResult{.isProcessing = false, .orderNo = state().paymentOrderId};
    if (state().status == PayStatus::processing)
        return PayResult{.isProcessing = true, .orderNo = state().paymentOrderId};
    return std::nullopt;
}

}  // namespace app
