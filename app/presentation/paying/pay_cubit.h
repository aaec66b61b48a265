#pragma once
// Paying on the service's page: the prepay order, the page's messages, and the
// check with the service that the order was paid. Only a paid answer counts as
// paid; an unanswered check leaves the order "processing", never "completed".
#include "app/core/cubit/base_cubit.h"

#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class KVStorage;
class PaymentRepository;
class PaymentService;

enum class PayStatus { none, pending, processing, completed, failed };
enum class PaymentType { createAvatar, memberSubscription };

struct PayState {
    PayStatus status = PayStatus::none;
    bool isSubmitting = false;
    std::optional<QString> error{};
    std::optional<QString> paymentOrderId{};

    struct Changes {
        std::optional<PayStatus> status{};
        std::optional<bool> isSubmitting{};
        std::optional<QString> error{};  // cleared unless given
        std::optional<QString> paymentOrderId{};
    };
    PayState copyWith(Changes changes) const;
    bool operator==(const PayState &) const = default;
};

// What the pay sheet hands back when it closes after a payment.
struct PayResult {
    bool isProcessing = false;
    std::optional<QString> orderNo{};
    bool operator==(const PayResult &) const = default;
};

enum class VerificationResult { success, processing, failed };

// What the sheet asks for: an avatar bought with an invite code and a forge request,
// or a membership renewed for an avatar.
struct PayRequest {
    PaymentType type = PaymentType::createAvatar;
    std::optional<QString> inviteCode{};
    QJsonObject soulForgeRequest{};
    QString avatarCode{};
};

// What a message of the payment page asks for.
struct PayPageAction {
    enum Kind { none, paid, failure } kind = none;
    QString message{};  // the failure's text
    bool operator==(const PayPageAction &) const = default;
};

class PayCubit : public BaseCubit<PayState> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRecheckDelay{5000};

    PayCubit(std::shared_ptr<PaymentRepository> repository, std::shared_ptr<KVStorage> storage,
             QObject *parent = nullptr);
    ~PayCubit() override;

    // Tests shorten the wait before the second check.
    void setRecheckDelay(std::chrono::milliseconds delay) { m_recheckDelay = delay; }

    // Creates the prepay order; its number, or none after a failure (state `failed`).
    QCoro::Task<std::optional<QString>> createOrder(PayRequest request);
    // Reads one message of the payment page; a failure also sets `failed`.
    PayPageAction handlePageMessage(const QString &text);
    // A failure reported by the page (or its back button): `failed` and a neutral toast.
    void reportPageFailure(const QString &message);
    // Asks the service now and once more after the delay; true when it ended
    // `completed` or `processing`.
    QCoro::Task<bool> verifyAndUpdatePaymentStatus(QString orderNo);
    // The result the sheet closes with, once the state is `completed` or `processing`.
    std::optional<PayResult> result() const;

    static QString paymentPageUrl(const QString &orderNo);

private:
    std::shared_ptr<PaymentRepository> m_repository;
    std::shared_ptr<KVStorage> m_storage;
    std::unique_ptr<PaymentService> m_service;
    std::chrono::milliseconds m_recheckDelay = kRecheckDelay;
};

}  // namespace app
