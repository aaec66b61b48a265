/*
 * Reads pages of paid orders and submits batch invoice applications, both through uncheckedStyle,
 * so errors thrown by a request or a reader come back as a Failure. An application's data passes
 * through acceptanceOf, and only if that leaves allSuccess true is the event queued for listeners.
 */
#include "app/data/repositories/billing_repository.h"

#include <QMetaObject>
#include <QPointer>

namespace app {

namespace {

// Posted, not emitted: listeners hear it after the caller has the outcome.
void announceApplied(QPointer<BillingRepository> repository)
{
    QMetaObject::invokeMethod(
        repository,
        [repository] {
            if (repository)
                Q_EMIT repository->invoiceEvents(BillingRepository::invoiceAppliedEvent());
        },
        Qt::QueuedConnection);
}

// An answer that says nothing of acceptance is no acceptance.
InvoiceApplyOutcome acceptanceOf(const QJsonObject &data)
{
    InvoiceApplyOutcome outcome = InvoiceApplyOutcome::fromJson(data);
    // Either key is enough to keep the parsed verdict; with both absent, as in {}, allSuccess is
    // forced to false and no event follows.
    if (!data.contains(QLatin1String("allSuccess")) && !data.contains(QLatin1String("failCount")))
        outcome.allSuccess = false;
    return outcome;
}

}  // namespace

QString BillingRepository::invoiceAppliedEvent()
{
    return QStringLiteral("invoice_applied");
}

QCoro::Task<Result<BillingPageDataEntity>> BillingRepositoryImpl::getBillingHistory(int pageNum, int /*pageSize*/)
{
    const QVariantMap query{{QStringLiteral("pageNum"), pageNum}, {QStringLiteral("pageSize"), 10}};
    return uncheckedStyle<BillingPageDataEntity>(
        client().get(QStringLiteral("/recharge/transactions/page-paid"), {.queryParameters = query}), {},
        &BillingPageDataEntity::fromJson);
}

QCoro::Task<Result<InvoiceApplyOutcome>> BillingRepositoryImpl::applyInvoice(InvoiceParamsEntity params)
{
    // Taken before the first suspension, because the repository may be destroyed while the request
    // is in flight; after the co_await only self may be used, not this.
    const QPointer<BillingRepository> self(this);
    QCoro::Task<HttpResponse> request = client().post(QStringLiteral("/invoice/batch-create"), {.data = QJsonValue(params.toJson())});
    Result<InvoiceApplyOutcome> result =
        co_await uncheckedStyle<InvoiceApplyOutcome>(std::move(request), {.testCode = true}, &acceptanceOf);
    // isSuccess is tested first so that data() is read only from a Success.
    if (result.isSuccess() && result.data().allSuccess && self)
        announceApplied(self);
    co_return result;
}

}  // namespace app
