/*
 * Answers whether an order is paid by asking the repository for its charge. The factory hands the
 * repository to the service, which shares ownership of it.
 */
#include "app/core/services/payment_service.h"

namespace app {

AndroidOhosPaymentService::AndroidOhosPaymentService(std::shared_ptr<PaymentRepository> repository)
    : m_repository(std::move(repository))
{
}

QCoro::Task<bool> AndroidOhosPaymentService::verifyPayment(QString orderNo)
{
    // The repository is kept alive by this frame, whatever happens to the service.
    std::shared_ptr<PaymentRepository> repository = m_repository;
    try {
        const Result<Charge> result = co_await repository->getPaymentStatus(orderNo);
        // Needs both a successful result and `paid` set to true; a charge whose `paid` is unset
        // counts as unpaid.
        co_return result.isSuccess() && result.data().paid.value_or(false);
    } catch (...) {
        co_return false;
    }
}

std::unique_ptr<PaymentService> PaymentServiceFactory::create(std::shared_ptr<PaymentRepository> repository)
{
    return std::make_unique<AndroidOhosPaymentService>(std::move(repository));
}

}  // namespace app
