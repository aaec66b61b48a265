/*
 * Turns payment requests into JSON bodies and JSON replies into records. The request writers fix
 * the order type, the page size and the subject themselves, so a caller supplies only what varies.
 * The reply readers go key by key through the json and record helpers; most members stay unset
 * when their key is absent or null, while a value of the wrong kind throws out of fromJson, so no
 * half-filled record reaches the caller. No state is shared between calls.
 */
#include "app/data/entity/payment_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"

namespace app {

using namespace json;
using record::firstKey;
using record::required;
using record::textForm;
using record::orNull;

// For avatarCode "A1" the body is {"orderType": 2, "avatarCode": "A1"}. The 2 is what sets a
// renewal apart from the creation order below, which sends 1.
QJsonObject DesktopPrepayRenewalRequest::toJson() const
{
    return {{QStringLiteral("orderType"), 2}, {QStringLiteral("avatarCode"), avatarCode}};
}

// All three keys are present in every body. orNull turns an unset invite code into a JSON null,
// unlike RedemptionCodeUseDTO, which drops the key.
QJsonObject DesktopPrepayCreateAvatarRequest::toJson() const
{
    return {{QStringLiteral("orderType"), 1}, {QStringLiteral("inviteCode"), orNull(inviteCode)}, {QStringLiteral("soulForgeRequest"), soulForgeRequest}};
}

// The page size is fixed here, so pageNum 3 gives {"pageNum": 3, "pageSize": 20}. Code that works
// out from a reply whether more pages follow has to count with the same 20.
QJsonObject RedemptionCodeQueryDTO::toJson() const
{
    return {{QStringLiteral("pageNum"), pageNum}, {QStringLiteral("pageSize"), 20}};
}

QJsonObject RedemptionCodeUseDTO::toJson() const
{
    // Order type 1 is the same value that DesktopPrepayCreateAvatarRequest sends, so this body
    // also stands for creating an avatar, paid for with a code.
    QJsonObject o{{QStringLiteral("code"), code}, {QStringLiteral("orderType"), 1}};
    // The test is on presence, not content: an unset invite code leaves the key out altogether.
    if (inviteCode)
        o.insert(QStringLiteral("inviteCode"), *inviteCode);
    // Both arms are wrapped in QJsonValue because the conditional needs one common type. When
    // unset, the key stays in the body with an explicit null.
    o.insert(QStringLiteral("soulForgeFinalRequest"),
             soulForgeFinalRequest ? QJsonValue(*soulForgeFinalRequest) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("subject"), QStringLiteral("创建数字分身"));
    return o;
}

// The members are plain values with no unset state, so each optional coming from the readers
// passes through required, together with the key it was read from.
DesktopPrepayResponseVO DesktopPrepayResponseVO::fromJson(const QJsonObject &j)
{
    DesktopPrepayResponseVO r;
    r.orderNo = required(optString(j, u"orderNo"), u"orderNo");
    r.orderType = required(optInt(j, u"orderType"), u"orderType");
    r.amount = required(optInt(j, u"amount"), u"amount");
    r.createTime = required(optInt(j, u"createTime"), u"createTime");
    return r;
}

CreationStatusResponseVO CreationStatusResponseVO::fromJson(const QJsonObject &j)
{
    CreationStatusResponseVO r;
    r.avatarCode = optString(j, u"avatarCode");
    // An absent or null key counts as not created, so callers can't tell it from an explicit
    // false. A value that isn't a boolean still throws.
    r.isCreated = optBool(j, u"isCreated").value_or(false);
    r.status = optInt(j, u"status");
    return r;
}

// Nothing is required here: an empty object gives a Charge with every member unset. Callers must
// test each optional before using it.
Charge Charge::fromJson(const QJsonObject &j)
{
    Charge c;
    c.id = optString(j, u"id");
    c.object = optString(j, u"object");
    c.created = optInt(j, u"created");
    c.livemode = optBool(j, u"livemode");
    c.paid = optBool(j, u"paid");
    c.refunded = optBool(j, u"refunded");
    c.reversed = optBool(j, u"reversed");
    c.app = optString(j, u"app");
    c.channel = optString(j, u"channel");
    c.orderNo = optString(j, u"orderNo");
    c.clientIp = optString(j, u"clientIp");
    c.amount = optInt(j, u"amount");
    c.amountSettle = optInt(j, u"amountSettle");
    c.currency = optString(j, u"currency");
    c.subject = optString(j, u"subject");
    c.body = optString(j, u"body");
    c.timePaid = optInt(j, u"timePaid");
    c.timeExpire = optInt(j, u"timeExpire");
    c.timeSettle = optInt(j, u"timeSettle");
    c.transactionNo = optString(j, u"transactionNo");
    // Nested objects such as this one are kept whole as JSON, and their inner keys aren't checked
    // here.
    c.refunds = optObject(j, u"refunds");
    c.amountRefunded = optInt(j, u"amountRefunded");
    c.failureCode = optString(j, u"failureCode");
    c.failureMsg = optString(j, u"failureMsg");
    c.metadata = optObject(j, u"metadata");
    c.credential = optObject(j, u"credential");
    c.extra = optObject(j, u"extra");
    c.description = optString(j, u"description");
    c.lastResponse = optObject(j, u"lastResponse");
    return c;
}

UserAvailableRedemptionCodeRespDTO UserAvailableRedemptionCodeRespDTO::fromJson(const QJsonObject &j)
{
    UserAvailableRedemptionCodeRespDTO r;
    r.id = optInt(j, u"id");
    r.code = optString(j, u"code");
    r.type = optInt(j, u"type");
    r.createType = optString(j, u"createType");
    // The time goes through textForm rather than optString, because it may arrive in a form other
    // than text. The expiry below is read the same way.
    r.createdAt = textForm(j, u"createdAt");
    r.status = optInt(j, u"status");
    r.statusText = optString(j, u"statusText");
    r.expiryTime = textForm(j, u"expiryTime");
    r.avatarInviteCode = optString(j, u"avatarInviteCode");
    return r;
}

RedemptionCodeRespDTO RedemptionCodeRespDTO::fromJson(const QJsonObject &j)
{
    RedemptionCodeRespDTO r;
    r.id = optInt(j, u"id");
    r.code = optString(j, u"code");
    r.type = optInt(j, u"type");
    r.giftToUserId = optInt(j, u"giftToUserId");
    // Read as a double, so a fraction such as 9.5 survives, whereas the amounts of Charge are
    // whole numbers.
    r.amount = optDouble(j, u"amount");
    r.status = optInt(j, u"status");
    r.remark = optString(j, u"remark");
    r.createdAt = textForm(j, u"createdAt");
    r.updatedAt = textForm(j, u"updatedAt");
    return r;
}

RedemptionOrderRespDTO RedemptionOrderRespDTO::fromJson(const QJsonObject &j)
{
    RedemptionOrderRespDTO r;
    r.id = optInt(j, u"id");
    r.orderNo = optString(j, u"orderNo");
    r.redemptionCodeId = optInt(j, u"redemptionCodeId");
    r.redemptionCode = optString(j, u"redemptionCode");
    r.avatarId = optInt(j, u"avatarId");
    r.orderType = optInt(j, u"orderType");
    r.orderTypeText = optString(j, u"orderTypeText");
    // The three amounts are read independently. Nothing here checks that the original less the
    // deduction equals the final amount.
    r.originalAmount = optDouble(j, u"originalAmount");
    r.deductionAmount = optDouble(j, u"deductionAmount");
    r.finalAmount = optDouble(j, u"finalAmount");
    r.orderStatus = optInt(j, u"orderStatus");
    r.orderStatusText = optString(j, u"orderStatusText");
    r.paymentTime = textForm(j, u"paymentTime");
    r.remark = optString(j, u"remark");
    r.createdAt = textForm(j, u"createdAt");
    return r;
}

}  // namespace app
