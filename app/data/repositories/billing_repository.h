#pragma once
// Paid orders and batch invoice applications. One instance serves the whole
// application, so every order list hears of an application made anywhere.
//
// Both operations are "unchecked" (an application's envelope code is tested: a code
// other than 0 is a Failure, and an answer without "allSuccess" or "failCount" is a
// refusal). They carry no
// cancel token (dispose stops nothing; the shared instance stays usable after an
// order list disposes it), and errors go through ErrorHandler (HTTP status, else 500).
//
// invoiceEvents("invoice_applied") follows each fully successful application on a
// later turn of the event loop, after the caller has its result; only those
// connected then hear it.
#include "app/data/entity/billing_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QObject>
#include <QString>

namespace app {

class BillingRepository : public QObject, public BaseRepository {
    Q_OBJECT
public:
    using BaseRepository::BaseRepository;

    static QString invoiceAppliedEvent();  // "invoice_applied"

    // Always asks for 10 orders a page.
    virtual QCoro::Task<Result<BillingPageDataEntity>> getBillingHistory(int pageNum, int pageSize) = 0;
    // Succeeds whatever allSuccess says; the caller shows errorMessage when it is false.
    virtual QCoro::Task<Result<InvoiceApplyOutcome>> applyInvoice(InvoiceParamsEntity params) = 0;

Q_SIGNALS:
    void invoiceEvents(const QString &event);
};

class BillingRepositoryImpl : public BillingRepository {
    Q_OBJECT
public:
    using BillingRepository::BillingRepository;

    QCoro::Task<Result<BillingPageDataEntity>> getBillingHistory(int pageNum, int pageSize) override;
    QCoro::Task<Result<InvoiceApplyOutcome>> applyInvoice(InvoiceParamsEntity params) override;
};

}  // namespace app
