#pragma once
// The invoice application's rules, shared by the phone page and the desktop dialog:
// what is checked, the body sent, the amount shown and how an answer reads.
#include "app/data/entity/billing_entity.h"
#include "app/presentation/orders/billing_record.h"

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class BillingRepository;

struct InvoiceForm {
    static QString corporate() { return QStringLiteral("CORPORATE"); }
    static QString personal() { return QStringLiteral("PERSONAL"); }

    QString headerType = personal();
    QString name;
    QString taxId;
    QString phone;
    QString bankName;
    QString bankAccount;
    QString email;

    bool isCorporate() const { return headerType == corporate(); }
};

// The first refusal of the form, none when it may be sent.
std::optional<QString> invoiceFormError(const InvoiceForm &form);
// Trimmed texts, empty ones left out; a private person's hidden bank fields are not sent.
InvoiceParamsEntity invoiceParams(const InvoiceForm &form, const QList<BillingRecord> &orders);
// The orders' sum, added in fen, as yuan with two decimals and "元".
QString invoiceAmountText(const QList<BillingRecord> &orders);

struct InvoiceSubmission {
    bool accepted = false;
    QString message;  // the toast: success or the refusal
};
QCoro::Task<InvoiceSubmission> submitInvoice(std::shared_ptr<BillingRepository> repository, InvoiceParamsEntity params);

}  // namespace app
