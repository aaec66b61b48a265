/*
 * Converts paid orders, their pages and invoice applications between JSON and records. Order
 * records insist on their numbers, while their text members take any kind of value. An invoice
 * request is built from InvoiceParamsEntity and the order numbers it lists. Its reply is read by
 * InvoiceApplyOutcome through invoiceFlag and invoiceCount, which return an empty value for
 * unreadable input, so that the outcome can count doubt as failure.
 */
#include "app/data/entity/billing_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"

#include <QJsonArray>

#include <cmath>

namespace app {

using namespace json;
using record::orNull;
using record::required;
using record::textForm;

namespace {

// For fields that are plain QString: an absent member becomes the four-letter word "null", for
// which isEmpty() is false. Code that wants to show a blank must test for that word.
QString textOrNull(const QJsonObject &j, QStringView key)
{
    return textForm(j, key).value_or(QStringLiteral("null"));
}

// Unset and empty are treated alike and leave no key at all, unlike orNull, which keeps the key
// with a null value.
void putText(QJsonObject &o, const QString &key, const std::optional<QString> &v)
{
    if (v && !v->isEmpty())
        o.insert(key, *v);
}

}  // namespace

BillingRecordEntity BillingRecordEntity::fromJson(const QJsonObject &j)
{
    BillingRecordEntity r;
    // The field defaults to 0, so without the required check a missing id could pass for order 0.
    // The other required numbers follow the same rule.
    r.id = required(optInt(j, u"id"), u"id");
    r.userId = required(optInt(j, u"userId"), u"userId");
    r.paymentOrderNo = textOrNull(j, u"paymentOrderNo");
    r.orderType = required(optInt(j, u"orderType"), u"orderType");
    r.amount = required(optDouble(j, u"amount"), u"amount");
    r.currency = textOrNull(j, u"currency");
    r.paymentChannel = textOrNull(j, u"paymentChannel");
    r.paymentStatus = required(optInt(j, u"paymentStatus"), u"paymentStatus");
    r.paymentTime = textOrNull(j, u"paymentTime");
    // Uses textForm directly because the field is optional, so absence is kept instead of turning
    // into the word "null".
    r.payerAccount = textForm(j, u"payerAccount");
    r.recipientAccount = textForm(j, u"recipientAccount");
    r.chargeId = textForm(j, u"chargeId");
    r.subject = textForm(j, u"subject");
    r.body = textForm(j, u"body");
    r.clientIp = textForm(j, u"clientIp");
    r.createTime = textOrNull(j, u"createTime");
    r.updateTime = textOrNull(j, u"updateTime");
    r.invoiceStatus = required(optInt(j, u"invoiceStatus"), u"invoiceStatus");
    r.invoiceStatusDesc = textOrNull(j, u"invoiceStatusDesc");
    r.invoiceDownloadUrl = textForm(j, u"invoiceDownloadUrl");
    return r;
}

QJsonObject BillingRecordEntity::toJson() const
{
    // The plain texts are written as they stand, so a currency that was absent on reading goes out
    // as the text "null", not as a JSON null. The optional fields do go out as JSON null.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("userId"), userId},
            {QStringLiteral("paymentOrderNo"), paymentOrderNo},
            {QStringLiteral("orderType"), orderType},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("currency"), currency},
            {QStringLiteral("paymentChannel"), paymentChannel},
            {QStringLiteral("paymentStatus"), paymentStatus},
            {QStringLiteral("paymentTime"), paymentTime},
            {QStringLiteral("payerAccount"), orNull(payerAccount)},
            {QStringLiteral("recipientAccount"), orNull(recipientAccount)},
            {QStringLiteral("chargeId"), orNull(chargeId)},
            {QStringLiteral("subject"), orNull(subject)},
            {QStringLiteral("body"), orNull(body)},
            {QStringLiteral("clientIp"), orNull(clientIp)},
            {QStringLiteral("createTime"), createTime},
            {QStringLiteral("updateTime"), updateTime},
            {QStringLiteral("invoiceStatus"), invoiceStatus},
            {QStringLiteral("invoiceStatusDesc"), invoiceStatusDesc},
            {QStringLiteral("invoiceDownloadUrl"), orNull(invoiceDownloadUrl)}};
}

BillingPageDataEntity BillingPageDataEntity::fromJson(const QJsonObject &j)
{
    BillingPageDataEntity r;
    // A page without its list is an error rather than an empty page. Each element goes through the
    // strict record reader, so one order lacking a required number spoils the whole page.
    r.records = required(record::arrayOf<BillingRecordEntity>(j, u"records"), u"records");
    r.total = required(optInt(j, u"total"), u"total");
    r.size = required(optInt(j, u"size"), u"size");
    r.current = required(optInt(j, u"current"), u"current");
    r.pages = required(optInt(j, u"pages"), u"pages");
    return r;
}

QJsonObject BillingPageDataEntity::toJson() const
{
    return {{QStringLiteral("records"), record::array(records)},
            {QStringLiteral("total"), total},
            {QStringLiteral("size"), size},
            {QStringLiteral("current"), current},
            {QStringLiteral("pages"), pages}};
}

QJsonObject InvoiceOrderDetailEntity::toJson() const
{
    // Wrapped in an object because invoiceDetails is a list of objects, not of bare order numbers.
    return {{QStringLiteral("orderNo"), orderNo}};
}

QJsonObject InvoiceParamsEntity::toJson() const
{
    // These two keys are present even when their text is empty; the five below appear only with
    // content.
    QJsonObject o{{QStringLiteral("headerType"), headerType}, {QStringLiteral("name"), name}};
    putText(o, QStringLiteral("taxId"), taxId);
    putText(o, QStringLiteral("phone"), phone);
    putText(o, QStringLiteral("bankName"), bankName);
    putText(o, QStringLiteral("bankAccount"), bankAccount);
    putText(o, QStringLiteral("email"), email);
    // Written without a condition, so an application with no orders still carries the key.
    o.insert(QStringLiteral("invoiceDetails"), record::array(invoiceDetails));
    return o;
}

namespace {

// A flag as the service may write it: true or false, also as the text "true" or "false".
std::optional<bool> invoiceFlag(const QJsonValue &value)
{
    // Numbers are not taken as flags: 1 and 0 fall through to the empty result.
    if (value.isBool())
        return value.toBool();
    if (value.isString()) {
        // Trimmed and compared without regard to case, so " TRUE " reads as true while "yes" reads
        // as nothing.
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

// A count as the service may write it: a whole number, also as decimal digits in a text.
std::optional<qint64> invoiceCount(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double n = value.toDouble();
        // Accepts 3 and rejects -1 and 2.5. The upper bound lies below 2^53, up to which a double
        // holds whole numbers exactly, so the cast neither rounds nor overflows.
        if (n >= 0 && n <= 1e15 && n == std::floor(n))
            return qint64(n);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        // " 3 " gives 3; an empty text, "3.0" or a number too large for 64 bits leaves ok false.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok && n >= 0)
            return n;
    }
    return std::nullopt;
}

}  // namespace

InvoiceApplyOutcome InvoiceApplyOutcome::fromJson(const QJsonObject &j)
{
    InvoiceApplyOutcome r;
    // Done only when every reading says so: a flag or count that is present but reads as
    // neither is doubt, and doubt is no success.
    const QJsonValue all = j.value(QLatin1String("allSuccess"));
    const QJsonValue failCount = j.value(QLatin1String("failCount"));
    // A null counts as absent, not as doubt. The raw presence is needed because an empty result
    // from the parsers alone could mean either missing or unreadable.
    const bool hasFlag = !all.isUndefined() && !all.isNull();
    const bool hasCount = !failCount.isUndefined() && !failCount.isNull();
    const std::optional<bool> flag = invoiceFlag(all);
    const std::optional<qint64> failures = invoiceCount(failCount);
    // {} is a success, as nothing speaks against it. {"allSuccess": "yes"} and {"failCount": -1}
    // are unreadable and so failures. {"allSuccess": true, "failCount": 2} is readable but fails
    // on the count.
    if ((hasFlag && !flag) || (hasCount && !failures))
        r.allSuccess = false;
    else
        r.allSuccess = flag.value_or(true) && failures.value_or(0) == 0;

    // The message at the top level wins; the records are consulted only if it is missing or empty.
    std::optional<QString> message = jsonTextForm(j.value(QLatin1String("errorMessage")));
    if (!message || message->isEmpty()) {
        const QJsonValue records = j.value(QLatin1String("invoiceRecords"));
        // Looks at the first record alone, and checks each kind on the way, so an empty list or a
        // non-object element simply yields no message.
        if (records.isArray() && !records.toArray().isEmpty() && records.toArray().first().isObject())
            message = jsonTextForm(records.toArray().first().toObject().value(QLatin1String("errorMessage")));
    }
    // Stays unset rather than holding an empty text. It does not depend on allSuccess, so a
    // success can carry a message too.
    if (message && !message->isEmpty())
        r.errorMessage = message;
    return r;
}

}  // namespace app
