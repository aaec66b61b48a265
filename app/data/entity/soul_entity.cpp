/*
 * Writes two small requests and reads the daily poem, tolerating several forms of its id and date.
 * The poem's fromJson refuses an empty object first, then gives some members a plain default and
 * leaves others optional.
 */
#include "app/data/entity/soul_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"

#include <QJsonArray>
#include <QStringList>

namespace app {

using namespace json;
using record::orNull;
using record::textForm;

namespace {

// "17" gives 17, while "abc" or digits too large for 64 bits give 0, as does a missing id. So 0
// does not tell these cases apart.
qint64 lenientId(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return 0;
    if (v.isString())
        return v.toString().toLongLong();  // 0 when it is not a number
    // asInt sees only the value, so the key is put in front of its message here before the error
    // goes on.
    try {
        return asInt(v);
    } catch (const JsonTypeError &e) {
        throw JsonTypeError(QStringLiteral("\"id\": ") + e.text());
    }
}

QString dateText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (!v.isArray())
        return {};
    QStringList parts;
    // Padding only lengthens: 3 becomes "03" and 2024 stays. An element without a text form adds
    // "null", and an empty array gives an empty text.
    for (const QJsonValue &element : v.toArray())
        parts << jsonTextForm(element).value_or(QStringLiteral("null")).rightJustified(2, QLatin1Char('0'));
    return parts.join(QLatin1Char('-'));
}

}  // namespace

QJsonObject SoulRequestVo::toJson() const
{
    return {{QStringLiteral("avatarCode"), orNull(avatarCode)}};
}

QJsonObject UpdateClickStatusRequest::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("isClicked"), isClicked}};
}

SoulDailyPoemVO SoulDailyPoemVO::fromJson(const QJsonObject &j)
{
    if (j.isEmpty())
        throw JsonTypeError(QStringLiteral("心象诗数据为空"));
    SoulDailyPoemVO r;
    r.id = lenientId(j.value(QLatin1String("id")));
    r.userId = optInt(j, u"userId");
    r.date = dateText(j.value(QLatin1String("date")));
    r.dailySummary = optString(j, u"dailySummary");
    r.ip = optString(j, u"ip").value_or(QString());
    r.poem = optString(j, u"poem").value_or(QString());
    r.imageUrl = optString(j, u"imageUrl");
    r.fileId = optString(j, u"fileId");
    // From here a missing status reads as 0 and a missing flag as false. The flag is a boolean on
    // this side, though the click report sends it as an integer.
    r.generationStatus = optInt(j, u"generationStatus").value_or(0);
    r.isClicked = optBool(j, u"isClicked").value_or(false);
    r.description = optString(j, u"description");
    r.createTime = textForm(j, u"createTime");
    r.updateTime = textForm(j, u"updateTime");
    return r;
}

}  // namespace app
