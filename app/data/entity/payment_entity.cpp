#include "app/data/entity/payment_entity.h"

#include "app/data/entity/record_json.h"

namespace app {

using namespace record;

namespace {

QString k(const char *key) { return QString::fromLatin1(key); }

template <typename T>
T required(const std::optional<T> &v, const char *key)
{
    if (!v)
        throw RecordReadError(QStringLiteral("缺少字段 %1").arg(k(key)).toStdString());
    return *v;
}

}  // namespace

QJsonObject DesktopPrepayRenewalRequest::toJson() const
{
    return {{k("orderType"), 2}, {k("avatarCode"), avatarCode}};
}

QJsonObject DesktopPrepayCreateAvatarRequest::toJson() const
{
    return {{k("orderType"), 1}, {k("inviteCode"), value(inviteCode)}, {k("soulForgeRequest"), soulForgeRequest}};
}

QJsonObject RedemptionCodeQueryDTO::toJson() const
{
    return {{k("pageNum"), pageNum}, {k("pageSize"), 20}};
}

QJsonObject RedemptionCodeUseDTO::toJson() const
{
    QJsonObject o{{k("code"), code}, {k("orderType"), 1}};
    if (inviteCode)
        o.insert(k("inviteCode"), *inviteCode);
    o.insert(k("soulForgeFinalRequest"),
             soulForgeFinalRequest ? QJsonValue(*soulForgeFinalRequest) : QJsonValue(QJsonValue::Null));
    o.insert(k("subject"), QStringLiteral("创建数字分身"));
    return o;
}

DesktopPrepayResponseVO DesktopPrepayResponseVO::fromJson(const QJsonObject &j)
{
    DesktopPrepayResponseVO r;
    r.orderNo = required(text(j, k("orderNo")), "orderNo");
    r.orderType = required(integer(j, k("orderType")), "orderType");
    r.amount = required(integer(j, k("amount")), "amount");
    r.createTime = required(integer(j, k("createTime")), "createTime");
    return r;
}

CreationStatusResponseVO CreationStatusResponseVO::fromJson(const QJsonObject &j)
{
    CreationStatusResponseVO r;
    r.avatarCode = text(j, k("avatarCode"));
    r.isCreated = boolean(j, k("isCreated")).value_or(false);
    r.status = integer(j, k("status"));
    return r;
}

Charge Charge::fromJson(const QJsonObject &j)
{
    Charge c;
    c.id = text(j, k("id"));
    c.object = text(j, k("object"));
    c.created = integer(j, k("created"));
    c.livemode = boolean(j, k("livemode"));
    c.paid = boolean(j, k("paid"));
    c.refunded = boolean(j, k("refunded"));
    c.reversed = boolean(j, k("reversed"));
    c.app = text(j, k("app"));
    c.channel = text(j, k("channel"));
    c.orderNo = text(j, k("orderNo"));
    c.clientIp = text(j, k("clientIp"));
    c.amount = integer(j, k("amount"));
    c.amountSettle = integer(j, k("amountSettle"));
    c.currency = text(j, k("currency"));
    c.subject = text(j, k("subject"));
    c.body = text(j, k("body"));
    c.timePaid = integer(j, k("timePaid"));
    c.timeExpire = integer(j, k("timeExpire"));
    c.timeSettle = integer(j, k("timeSettle"));
    c.transactionNo = text(j, k("transactionNo"));
    c.refunds = record::object(j, k("refunds"));
    c.amountRefunded = integer(j, k("amountRefunded"));
    c.failureCode = text(j, k("failureCode"));
    c.failureMsg = text(j, k("failureMsg"));
    c.metadata = record::object(j, k("metadata"));
    c.credential = record::object(j, k("credential"));
    c.extra = record::object(j, k("extra"));
    c.description = text(j, k("description"));
    c.lastResponse = record::object(j, k("lastResponse"));
    return c;
}

UserAvailableRedemptionCodeRespDTO UserAvailableRedemptionCodeRespDTO::fromJson(const QJsonObject &j)
{
    UserAvailableRedemptionCodeRespDTO r;
    r.id = integer(j, k("id"));
    r.code = text(j, k("code"));
    r.type = integer(j, k("type"));
    r.createType = text(j, k("createType"));
    r.createdAt = textForm(j, k("createdAt"));
    r.status = integer(j, k("status"));
    r.statusText = text(j, k("statusText"));
    r.expiryTime = textForm(j, k("expiryTime"));
    r.avatarInviteCode = text(j, k("avatarInviteCode"));
    return r;
}

RedemptionCodeRespDTO RedemptionCodeRespDTO::fromJson(const QJsonObject &j)
{
    RedemptionCodeRespDTO r;
    r.id = integer(j, k("id"));
    r.code = text(j, k("code"));
    r.type = integer(j, k("type"));
    r.giftToUserId = integer(j, k("giftToUserId"));
    r.amount = real(j, k("amount"));
    r.status = integer(j, k("status"));
    r.remark = text(j, k("remark"));
    r.createdAt = textForm(j, k("createdAt"));
    r.updatedAt = textForm(j, k("updatedAt"));
    return r;
}

RedemptionOrderRespDTO RedemptionOrderRespDTO::fromJson(const QJsonObject &j)
{
    RedemptionOrderRespDTO r;
    r.id = integer(j, k("id"));
    r.orderNo = text(j, k("orderNo"));
    r.redemptionCodeId = integer(j, k("redemptionCodeId"));
    r.redemptionCode = text(j, k("redemptionCode"));
    r.avatarId = integer(j, k("avatarId"));
    r.orderType = integer(j, k("orderType"));
    r.orderTypeText = text(j, k("orderTypeText"));
    r.originalAmount = real(j, k("originalAmount"));
    r.deductionAmount = real(j, k("deductionAmount"));
    r.finalAmount = real(j, k("finalAmount"));
    r.orderStatus = integer(j, k("orderStatus"));
    r.orderStatusText = text(j, k("orderStatusText"));
    r.paymentTime = textForm(j, k("paymentTime"));
    r.remark = text(j, k("remark"));
    r.createdAt = textForm(j, k("createdAt"));
    return r;
}

}  // namespace app
