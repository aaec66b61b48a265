/*
 * Converts points data between JSON and typed records, one fromJson and toJson pair per response,
 * plus writers for two requests. The balance and transaction records share a base whose read and
 * write handle the common members, and each derived method runs that base step and then adds its
 * own keys. An unset optional is written as an explicit null, so a record written out and read
 * back keeps the difference between no value and a zero or empty text. The records hold plain
 * values and share no state, so calls are independent of each other.
 */
#include "app/data/entity/points_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"

namespace app {

using namespace json;
using record::orNull;
using record::textForm;

// Assigns every shared member, so calling it on a used record replaces the old values instead of
// merging. The two times go through textForm because they may arrive as numbers or arrays as well
// as texts; a number such as 1700000000000 is kept as the text "1700000000000".
void PointsAuditFields::read(const QJsonObject &j)
{
    createTime = textForm(j, u"createTime");
    updateTime = textForm(j, u"updateTime");
    creator = optString(j, u"creator");
    updater = optString(j, u"updater");
    deleted = optBool(j, u"deleted");
    id = optInt(j, u"id");
    userId = optInt(j, u"userId");
}

// Adds the shared keys to the caller's object and leaves its other keys alone, which lets toJson
// of a derived record add its own afterwards. A time read from a number goes out as a text.
void PointsAuditFields::write(QJsonObject &o) const
{
    o.insert(QStringLiteral("createTime"), orNull(createTime));
    o.insert(QStringLiteral("updateTime"), orNull(updateTime));
    o.insert(QStringLiteral("creator"), orNull(creator));
    o.insert(QStringLiteral("updater"), orNull(updater));
    o.insert(QStringLiteral("deleted"), orNull(deleted));
    o.insert(QStringLiteral("id"), orNull(id));
    o.insert(QStringLiteral("userId"), orNull(userId));
}

UserPointsBalanceResponse UserPointsBalanceResponse::fromJson(const QJsonObject &j)
{
    UserPointsBalanceResponse r;
    r.read(j);
    r.usedPoints = optInt(j, u"usedPoints");
    r.remainingPoints = optInt(j, u"remainingPoints");
    r.frozenPoints = optInt(j, u"frozenPoints");
    return r;
}

QJsonObject UserPointsBalanceResponse::toJson() const
{
    QJsonObject o;
    write(o);
    o.insert(QStringLiteral("usedPoints"), orNull(usedPoints));
    o.insert(QStringLiteral("remainingPoints"), orNull(remainingPoints));
    o.insert(QStringLiteral("frozenPoints"), orNull(frozenPoints));
    return o;
}

UserPointsTransactionResponse UserPointsTransactionResponse::fromJson(const QJsonObject &j)
{
    UserPointsTransactionResponse r;
    r.read(j);
    r.pointsType = optInt(j, u"pointsType");
    r.avatarCode = optString(j, u"avatarCode");
    r.avatarName = optString(j, u"avatarName");
    r.orderNo = optString(j, u"orderNo");
    r.pointsAmount = optInt(j, u"pointsAmount");
    r.pointsStatus = optInt(j, u"pointsStatus");
    r.summaryStatus = optInt(j, u"summaryStatus");
    r.remark = optString(j, u"remark");
    r.usedType = optInt(j, u"usedType");
    return r;
}

QJsonObject UserPointsTransactionResponse::toJson() const
{
    QJsonObject o;
    write(o);
    o.insert(QStringLiteral("pointsType"), orNull(pointsType));
    o.insert(QStringLiteral("avatarCode"), orNull(avatarCode));
    o.insert(QStringLiteral("avatarName"), orNull(avatarName));
    o.insert(QStringLiteral("orderNo"), orNull(orderNo));
    o.insert(QStringLiteral("pointsAmount"), orNull(pointsAmount));
    o.insert(QStringLiteral("pointsStatus"), orNull(pointsStatus));
    o.insert(QStringLiteral("summaryStatus"), orNull(summaryStatus));
    o.insert(QStringLiteral("remark"), orNull(remark));
    o.insert(QStringLiteral("usedType"), orNull(usedType));
    return o;
}

PointsTransactionsPageResponse PointsTransactionsPageResponse::fromJson(const QJsonObject &j)
{
    PointsTransactionsPageResponse r;
    // Each array element is turned into a record by UserPointsTransactionResponse::fromJson, so an
    // error thrown for one element ends the reading of the whole page.
    r.records = record::arrayOf<UserPointsTransactionResponse>(j, u"records");
    r.total = optInt(j, u"total");
    r.size = optInt(j, u"size");
    r.current = optInt(j, u"current");
    r.pages = optInt(j, u"pages");
    return r;
}

QJsonObject PointsTransactionsPageResponse::toJson() const
{
    // Both branches are wrapped in QJsonValue because the conditional needs one common type. A
    // missing list is written as null and an empty list as [], and the two must stay distinct for
    // the record to survive a round trip.
    return {{QStringLiteral("records"), records ? QJsonValue(record::array(*records)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("total"), orNull(total)},
            {QStringLiteral("size"), orNull(size)},
            {QStringLiteral("current"), orNull(current)},
            {QStringLiteral("pages"), orNull(pages)}};
}

QString PointsTransactionsRequest::toQuery() const
{
    // With type 2, page 3 and size 20 the result is "pointsType=2&pageNo=3&pageSize=20". The outer
    // QString gives both branches the same type even when + yields a string builder expression. No
    // percent encoding is needed, since only fixed names and numbers are joined.
    const QString type = pointsType ? QString(QStringLiteral("pointsType=") + QString::number(*pointsType))
                                    : QStringLiteral("pointsType");
    return type + QStringLiteral("&pageNo=") + QString::number(pageNo) + QStringLiteral("&pageSize=")
        + QString::number(pageSize);
}

QJsonObject RewardAvatarRequest::toJson() const
{
    return {{QStringLiteral("avatarCode"), avatarCode}, {QStringLiteral("pointsAmount"), pointsAmount}};
}

}  // namespace app
