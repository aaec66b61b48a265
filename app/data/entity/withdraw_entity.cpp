/*
 * Turns withdrawal requests into JSON bodies and service answers into plain value structs. The
 * helpers at the top read one member each and put an empty string or a zero where the optional
 * reader yields nothing; the fromJson functions apply them member by member to a fresh struct.
 * Amounts pass through JsonNumber, which remembers whether the number was whole, so that it can be
 * written back as the same kind. A page reads its records, and a record its invoice details,
 * through record::arrayOf, so one call on the page builds the whole tree.
 */
#include "app/data/entity/withdraw_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"

#include <QJsonArray>

namespace app {

using namespace json;
using record::textForm;

namespace {

QString textOrEmpty(const QJsonObject &j, QStringView key)
{
    return optString(j, key).value_or(QString());
}

qint64 integer(const QJsonObject &j, QStringView key)
{
    return optInt(j, key).value_or(0);
}

// Yields nothing when optDouble does, so a caller can tell a missing amount from an amount of 0.
// The checked double serves only as a gate: the value is read again from the raw member, because a
// double alone no longer says whether the number was whole.
std::optional<JsonNumber> optNumber(const QJsonObject &j, QStringView key)
{
    const std::optional<double> checked = optDouble(j, key);  // refuses other kinds
    if (!checked)
        return std::nullopt;
    return JsonNumber::read(j.value(key));
}

// A missing amount becomes the default JsonNumber, value 0 with integer true, and would be written
// out as the integer 0.
JsonNumber number(const QJsonObject &j, QStringView key)
{
    return optNumber(j, key).value_or(JsonNumber{});
}

}  // namespace

JsonNumber JsonNumber::read(const QJsonValue &v)
{
    asDouble(v);
    // A whole 100 is kept as {100.0, true}, while 99.5 is kept as {99.5, false}.
    if (jsonIsInteger(v))
        return whole(v.toInteger());
    return real(v.toDouble());
}

QJsonValue JsonNumber::toJson() const
{
    // The flag, not the value, picks the kind: {100.0, true} goes out as the integer 100. Since
    // value is a double, whole numbers beyond 2^53 may already have been rounded when they were
    // stored.
    return integer ? QJsonValue(qint64(value)) : QJsonValue(value);
}

QJsonObject WithdrawRecordsRequestEntity::toJson() const
{
    return {{QStringLiteral("pageNum"), pageNum}, {QStringLiteral("pageSize"), 10}};
}

QJsonObject WithdrawApplyRequestEntity::toJson() const
{
    // No member is left out when it is empty: unset texts go out as empty strings and an empty
    // invoiceUrls as an empty array.
    return {{QStringLiteral("accountName"), accountName},
            {QStringLiteral("bankName"), bankName},
            {QStringLiteral("bankCardNumber"), bankCardNumber},
            {QStringLiteral("invoiceUrls"), QJsonArray::fromStringList(invoiceUrls)},
            {QStringLiteral("withdrawalAmount"), withdrawalAmount.toJson()},
            {QStringLiteral("idCardNumber"), idCardNumber},
            {QStringLiteral("bankNumber"), bankNumber}};
}

InvoiceDetailEntity InvoiceDetailEntity::fromJson(const QJsonObject &j)
{
    InvoiceDetailEntity r;
    r.invoiceCode = textOrEmpty(j, u"invoiceCode");
    r.invoiceNumber = textOrEmpty(j, u"invoiceNumber");
    r.invoiceAmount = number(j, u"invoiceAmount");
    r.taxExcludedAmount = number(j, u"taxExcludedAmount");
    r.taxAmount = number(j, u"taxAmount");
    r.invoiceType = textOrEmpty(j, u"invoiceType");
    r.invoiceDate = textOrEmpty(j, u"invoiceDate");
    r.buyerName = textOrEmpty(j, u"buyerName");
    r.buyerTaxNumber = textOrEmpty(j, u"buyerTaxNumber");
    r.sellerName = textOrEmpty(j, u"sellerName");
    r.sellerTaxNumber = textOrEmpty(j, u"sellerTaxNumber");
    // An invoice counts as passed only when the service says so; a missing flag reads as not
    // passed.
    r.verifyPassed = optBool(j, u"verifyPassed").value_or(false);
    r.verifyMessage = textOrEmpty(j, u"verifyMessage");
    r.invoiceUrl = textOrEmpty(j, u"invoiceUrl");
    return r;
}

WithdrawRecordEntity WithdrawRecordEntity::fromJson(const QJsonObject &j)
{
    WithdrawRecordEntity r;
    r.id = integer(j, u"id");
    r.userId = integer(j, u"userId");
    r.userMobile = textOrEmpty(j, u"userMobile");
    r.accountName = textOrEmpty(j, u"accountName");
    r.bankName = textOrEmpty(j, u"bankName");
    r.bankCardNumber = textOrEmpty(j, u"bankCardNumber");
    // An element without a text form becomes the word null instead of being dropped, so the
    // entries keep their positions.
    r.invoiceUrls = optList<QString>(j, u"invoiceUrls", [](const QJsonValue &v) {
                        return jsonTextForm(v).value_or(QStringLiteral("null"));
                    }).value_or(QStringList());
    r.withdrawalAmount = number(j, u"withdrawalAmount");
    r.invoiceVerifyStatus = integer(j, u"invoiceVerifyStatus");
    r.invoiceVerifyStatusName = textOrEmpty(j, u"invoiceVerifyStatusName");
    r.invoiceVerifyTime = textForm(j, u"invoiceVerifyTime");
    // Stays optional, unlike withdrawalAmount, so that no total yet and a total of 0 remain
    // different.
    r.invoiceTotalAmount = optNumber(j, u"invoiceTotalAmount");
    // There is no fallback here: an absent list stays distinct from an empty one, whereas the
    // page's records treat both as empty.
    r.invoiceDetails = record::arrayOf<InvoiceDetailEntity>(j, u"invoiceDetails");
    r.invoiceVerifyDetail = optString(j, u"invoiceVerifyDetail");
    r.aiPreCheckTime = textForm(j, u"aiPreCheckTime");
    r.aiPreCheckResult = textForm(j, u"aiPreCheckResult");
    r.isApproved = integer(j, u"isApproved");
    r.isApprovedName = textOrEmpty(j, u"isApprovedName");
    r.paymentStatus = integer(j, u"paymentStatus");
    r.paymentStatusName = textOrEmpty(j, u"paymentStatusName");
    r.remark = optString(j, u"remark");
    r.approvalRemark = optString(j, u"approvalRemark");
    r.approvalTime = textForm(j, u"approvalTime");
    r.paymentTime = textForm(j, u"paymentTime");
    r.createdAt = textForm(j, u"createdAt").value_or(QString());
    r.updatedAt = textForm(j, u"updatedAt");
    r.bankNumber = textForm(j, u"bankNumber").value_or(QString());
    return r;
}

WithdrawRecordsPageEntity WithdrawRecordsPageEntity::fromJson(const QJsonObject &j)
{
    WithdrawRecordsPageEntity r;
    r.records = record::arrayOf<WithdrawRecordEntity>(j, u"records").value_or(QList<WithdrawRecordEntity>());
    r.total = integer(j, u"total");
    r.size = integer(j, u"size");
    // Falls back to 1 like the field's own default, not to the 0 that integer() would give; the
    // request's pageNum starts at 1 too.
    r.current = optInt(j, u"current").value_or(1);
    r.pages = integer(j, u"pages");
    return r;
}

VerifyIdCardEntity VerifyIdCardEntity::fromJson(const QJsonObject &j)
{
    VerifyIdCardEntity r;
    // success and verified are read separately, so an answer can succeed and still report a failed
    // check. Both fall back to false, so an incomplete answer never counts as verified.
    r.success = optBool(j, u"success").value_or(false);
    r.verified = optBool(j, u"verified").value_or(false);
    r.message = textOrEmpty(j, u"message");
    r.maskedIdCardNumber = textOrEmpty(j, u"maskedIdCardNumber");
    r.gender = textOrEmpty(j, u"gender");
    r.birthDate = textOrEmpty(j, u"birthDate");
    r.age = integer(j, u"age");
    r.province = textOrEmpty(j, u"province");
    r.city = textOrEmpty(j, u"city");
    return r;
}

UploadInvoiceFileEntity UploadInvoiceFileEntity::fromJson(const QJsonObject &j)
{
    // Filled by position, so the order must follow the struct's declaration. The first three
    // members are all QString, and swapping two of them would still compile.
    return {textOrEmpty(j, u"cosUrl"), textOrEmpty(j, u"fileName"), textOrEmpty(j, u"fileType"), integer(j, u"fileSize")};
}

CommissionSummaryEntity CommissionSummaryEntity::fromJson(const QJsonObject &j)
{
    CommissionSummaryEntity r;
    r.userId = integer(j, u"userId");
    r.totalCommission = number(j, u"totalCommission");
    r.withdrawnAmount = number(j, u"withdrawnAmount");
    r.availableAmount = number(j, u"availableAmount");
    r.pendingAmount = number(j, u"pendingAmount");
    r.unsettledCommission = number(j, u"unsettledCommission");
    return r;
}

}  // namespace app
