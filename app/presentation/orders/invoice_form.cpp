/*
 * Turns the texts typed into an invoice form into a refusal, a request body, an amount text and a
 * sent application. A caller runs invoiceFormError first, because invoiceParams builds its body
 * without refusing anything; submitInvoice then sends that body and folds failures and exceptions
 * into one InvoiceSubmission.
 */
#include "app/presentation/orders/invoice_form.h"

#include "app/data/repositories/billing_repository.h"
#include "app/presentation/invites/withdraw_records.h"

#include <cmath>

namespace app {

namespace {

std::optional<QString> present(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

}  // namespace

std::optional<QString> invoiceFormError(const InvoiceForm &form)
{
    if (form.name.trimmed().isEmpty())
        return QStringLiteral("请填写发票抬头");
    // The tax number is required for a corporate header; a personal one may leave it blank, and
    // invoiceParams then sends none.
    if (form.isCorporate() && form.taxId.trimmed().isEmpty())
        return QStringLiteral("请填写纳税人识别号");
    return std::nullopt;
}

InvoiceParamsEntity invoiceParams(const InvoiceForm &form, const QList<BillingRecord> &orders)
{
    InvoiceParamsEntity params;
    params.headerType = form.headerType;
    params.name = form.name.trimmed();
    params.taxId = present(form.taxId);
    params.phone = present(form.phone);
    params.email = present(form.email);
    if (form.isCorporate()) {
        params.bankName = present(form.bankName);
        params.bankAccount = present(form.bankAccount);
    }
    for (const BillingRecord &order : orders)
        params.invoiceDetails.append({order.paymentOrderNo});
    return params;
}

QString invoiceAmountText(const QList<BillingRecord> &orders)
{
    qint64 fen = 0;
    // Each amount is rounded to whole fen before it is added, so the sum stays an integer: 1990
    // and 505 give 2495, shown as "24.95 元".
    for (const BillingRecord &order : orders)
        fen += std::llround(order.amount);
    return QString::number(double(fen) / 100.0, 'f', 2) + QStringLiteral(" 元");
}

// Both arguments are taken by value, so the coroutine's frame keeps them through the await even
// when the form that asked is gone.
QCoro::Task<InvoiceSubmission> submitInvoice(std::shared_ptr<BillingRepository> repository, InvoiceParamsEntity params)
{
    try {
        const Result<InvoiceApplyOutcome> result = co_await repository->applyInvoice(std::move(params));
        if (result.isFailure())
            co_return InvoiceSubmission{false, result.error().message};
        if (!result.data().allSuccess) {
            const std::optional<QString> &reason = result.data().errorMessage;
            co_return InvoiceSubmission{false, reason && !reason->isEmpty() ? *reason : QStringLiteral("开票失败")};
        }
        co_return InvoiceSubmission{true, QStringLiteral("开票申请已提交")};
    } catch (...) {
        co_return InvoiceSubmission{false, QStringLiteral("开票申请失败: ") + exceptionText(std::current_exception())};
    }
}

}  // namespace app
