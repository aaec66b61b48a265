#pragma once
// Has this order been paid? True only when the service reports its charge as
// paid; any failure answers false and the caller decides about retries.
#include "app/data/repositories/payment_repository.h"

#include <memory>

namespace app {

class PaymentService {
public:
    virtual ~PaymentService() = default;
    virtual QCoro::Task<bool> verifyPayment(QString orderNo) = 0;
};

class AndroidOhosPaymentService : public PaymentService {
public:
    explicit AndroidOhosPaymentService(std::shared_ptr<PaymentRepository> repository);
    QCoro::Task<bool> verifyPayment(QString orderNo) override;

private:
    std::shared_ptr<PaymentRepository> m_repository;
};

class PaymentServiceFactory {
public:
    static std::unique_ptr<PaymentService> create(std::shared_ptr<PaymentRepository> repository);
};

}  // namespace app
