/*
 * Converts avatar records, favourites and charge settings between JSON and structs, and builds the
 * bodies of the update requests. Reading picks a helper by the kind of value expected: text,
 * whole, truth, textList, or textForm where the wire form varies. Writing goes through put, which
 * takes the optional itself, so an unset member becomes a null instead of a missing key. Since
 * each key is spelled out by hand in both directions, a reader and its writer have to be changed
 * together.
 */
#include "app/data/entity/platform_avatar_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"
#include "app/data/entity/record_values.h"

namespace app {

using record::put;
using record::text;
using record::textForm;
using record::textList;
using record::truth;
using record::whole;

namespace {

using record::k;

}  // namespace

// A new member needs a line here and one in toJson. If either is left out, the value is lost when
// a record is written and read back, and the defaulted equality then reports the two as different.
AvatarDO AvatarDO::fromJson(const QJsonObject &j)
{
    AvatarDO r;
    r.userId = whole(j, u"userId");
    r.tenantId = whole(j, u"tenantId");
    r.createTime = textForm(j, u"createTime");
    r.updateTime = textForm(j, u"updateTime");
    r.creator = text(j, u"creator");
    r.updater = text(j, u"updater");
    // This key holds a boolean while isDeleted further down holds a number. They're separate keys,
    // and swapping their helpers would make a valid value throw.
    r.deleted = truth(j, u"deleted");
    r.id = text(j, u"id");
    r.avatarCode = text(j, u"avatarCode");
    r.name = text(j, u"name");
    r.supplementInfo = text(j, u"supplementInfo");
    r.role = text(j, u"role");
    // textForm accepts a number as well as text here. With plain text, a numeric value would throw
    // and the whole avatar would fail to load.
    r.fsType = textForm(j, u"fsType");
    r.domain = text(j, u"domain");
    r.website = text(j, u"website");
    r.definition = text(j, u"definition");
    // Despite its name this is text, not a boolean, so a caller has to compare the string instead
    // of testing it as a flag.
    r.isExtUrl = text(j, u"isExtUrl");
    r.extUrl = text(j, u"extUrl");
    r.detail = text(j, u"detail");
    r.gender = textForm(j, u"gender");
    r.briefIntroduction = text(j, u"briefIntroduction");
    r.tags = text(j, u"tags");
    r.avatarUrl = text(j, u"avatarUrl");
    r.createAt = textForm(j, u"createAt");
    r.isFavorited = truth(j, u"isFavorited");
    r.popularity = whole(j, u"popularity");
    r.sortOrder = whole(j, u"sortOrder");
    r.finish = whole(j, u"finish");
    // This flag and its neighbours isDeleted and isChargeable are numbers on the wire, so they're
    // read with whole; a JSON true would throw.
    r.isPublic = whole(j, u"isPublic");
    r.isDeleted = whole(j, u"isDeleted");
    r.initStatus = whole(j, u"initStatus");
    r.initTime = textForm(j, u"initTime");
    r.userPreference = text(j, u"userPreference");
    r.isChargeable = whole(j, u"isChargeable");
    r.pointsPerQuestion = whole(j, u"pointsPerQuestion");
    r.inviteCode = text(j, u"inviteCode");
    r.inviteCodeStatus = whole(j, u"inviteCodeStatus");
    r.createdByInviteCode = text(j, u"createdByInviteCode");
    r.backgroundImageUrl = text(j, u"backgroundImageUrl");
    r.remark = text(j, u"remark");
    r.greeting = text(j, u"greeting");
    // The optional around the list keeps a missing list apart from one that is present but empty.
    r.suggestedQuestions = textList(j, u"suggestedQuestions");
    r.favoriteCount = whole(j, u"favoriteCount");
    r.usageCount = whole(j, u"usageCount");
    r.likeCount = whole(j, u"likeCount");
    r.posterImage = text(j, u"posterImage");
    r.certificateNumber = text(j, u"certificateNumber");
    r.timeMarkImages = textList(j, u"timeMarkImages");
    r.chatBackgroundColor = text(j, u"chatBackgroundColor");
    r.chatBackgroundImage = text(j, u"chatBackgroundImage");
    // firstKey chooses which of the two spellings to read, and textForm then reads that key. An
    // object holding only "expireTime": "T1" gives expiryTime "T1".
    r.expiryTime = textForm(j, record::firstKey(j, u"expiryTime", u"expireTime"));
    return r;
}

// Values read by textForm are stored as strings and written as strings, so a number received for
// gender goes out as text. The output can therefore differ from the JSON the record came from,
// though fromJson still accepts it.
QJsonObject AvatarDO::toJson() const
{
    QJsonObject o;
    put(o, k("userId"), userId);
    put(o, k("tenantId"), tenantId);
    put(o, k("createTime"), createTime);
    put(o, k("updateTime"), updateTime);
    put(o, k("creator"), creator);
    put(o, k("updater"), updater);
    put(o, k("deleted"), deleted);
    put(o, k("id"), id);
    put(o, k("avatarCode"), avatarCode);
    put(o, k("name"), name);
    put(o, k("supplementInfo"), supplementInfo);
    put(o, k("role"), role);
    put(o, k("fsType"), fsType);
    put(o, k("domain"), domain);
    put(o, k("website"), website);
    put(o, k("definition"), definition);
    put(o, k("isExtUrl"), isExtUrl);
    put(o, k("extUrl"), extUrl);
    put(o, k("detail"), detail);
    put(o, k("gender"), gender);
    put(o, k("briefIntroduction"), briefIntroduction);
    put(o, k("tags"), tags);
    put(o, k("avatarUrl"), avatarUrl);
    put(o, k("createAt"), createAt);
    put(o, k("isFavorited"), isFavorited);
    put(o, k("popularity"), popularity);
    put(o, k("sortOrder"), sortOrder);
    put(o, k("finish"), finish);
    put(o, k("isPublic"), isPublic);
    put(o, k("isDeleted"), isDeleted);
    put(o, k("initStatus"), initStatus);
    put(o, k("initTime"), initTime);
    put(o, k("userPreference"), userPreference);
    put(o, k("isChargeable"), isChargeable);
    put(o, k("pointsPerQuestion"), pointsPerQuestion);
    put(o, k("inviteCode"), inviteCode);
    put(o, k("inviteCodeStatus"), inviteCodeStatus);
    put(o, k("createdByInviteCode"), createdByInviteCode);
    put(o, k("backgroundImageUrl"), backgroundImageUrl);
    put(o, k("remark"), remark);
    put(o, k("greeting"), greeting);
    put(o, k("suggestedQuestions"), suggestedQuestions);
    put(o, k("favoriteCount"), favoriteCount);
    put(o, k("usageCount"), usageCount);
    put(o, k("likeCount"), likeCount);
    put(o, k("posterImage"), posterImage);
    put(o, k("certificateNumber"), certificateNumber);
    put(o, k("timeMarkImages"), timeMarkImages);
    put(o, k("chatBackgroundColor"), chatBackgroundColor);
    put(o, k("chatBackgroundImage"), chatBackgroundImage);
    // Only this spelling is written. A record read from "expireTime" goes out under "expiryTime",
    // which fromJson reads back to the same value.
    put(o, k("expiryTime"), expiryTime);
    return o;
}

// The copy leaves the original untouched. An unset flag means "keep", so with isFavorited true,
// passing no value keeps true and passing false gives false. The method can't turn isFavorited
// back to unset.
AvatarDO AvatarDO::copyWith(std::optional<bool> flag) const
{
    AvatarDO copy = *this;
    // Tests whether a value was given, not whether it is true; otherwise passing false would be
    // ignored and a favourite could never be cleared this way.
    if (flag)
        copy.isFavorited = flag;
    return copy;
}

UserAvatarFavoriteVO UserAvatarFavoriteVO::fromJson(const QJsonObject &j)
{
    // The values are matched to members by position, so their order must follow the declaration.
    // All six have the same type, so a swap would compile and silently mix up fields.
    return {text(j, u"avatarCode"), text(j, u"name"), text(j, u"avatarUrl"),
            text(j, u"briefIntroduction"), text(j, u"fsType"), textForm(j, u"createTime")};
}

QJsonObject UserAvatarFavoriteVO::toJson() const
{
    QJsonObject o;
    put(o, k("avatarCode"), avatarCode);
    put(o, k("name"), name);
    put(o, k("avatarUrl"), avatarUrl);
    put(o, k("briefIntroduction"), briefIntroduction);
    put(o, k("fsType"), fsType);
    put(o, k("createTime"), createTime);
    return o;
}

// An unset avatarCode still yields a body, {"avatarCode": null}, so the caller has to set it
// first.
QJsonObject UserAvatarFavoriteAddRequest::toJson() const
{
    QJsonObject o;
    put(o, k("avatarCode"), avatarCode);
    return o;
}

AvatarChargeInfo AvatarChargeInfo::fromJson(const QJsonObject &j)
{
    // Filled by position as well. The two numbers in the middle share a type, so exchanging them
    // would compile and put the price where the charge flag belongs.
    return {text(j, u"avatarCode"), whole(j, u"isChargeable"), whole(j, u"pointsPerQuestion"), text(j, u"chargeDescription")};
}

QJsonObject AvatarChargeInfo::toJson() const
{
    QJsonObject o;
    put(o, k("avatarCode"), avatarCode);
    put(o, k("isChargeable"), isChargeable);
    put(o, k("pointsPerQuestion"), pointsPerQuestion);
    put(o, k("chargeDescription"), chargeDescription);
    return o;
}

QJsonObject UpdateChargeParams::toJson() const
{
    QJsonObject o;
    put(o, k("avatarCode"), avatarCode);
    // Inserted directly because this member is a plain number without an unset state. A caller who
    // leaves it alone sends 0, which means free.
    o.insert(k("isChargeable"), isChargeable);
    put(o, k("pointsPerQuestion"), pointsPerQuestion);
    return o;
}

// All seven keys are sent each time. Changing only posterImage still sends null for detail, the
// lists and the chat background, so the receiver can't tell an untouched field from one the caller
// means to be null.
QJsonObject UpdateAvatarDiyRequest::toJson() const
{
    QJsonObject o;
    put(o, k("avatarCode"), avatarCode);
    put(o, k("detail"), detail);
    put(o, k("timeMarkImages"), timeMarkImages);
    put(o, k("posterImage"), posterImage);
    put(o, k("suggestQuestions"), suggestQuestions);
    put(o, k("chatBackgroundImage"), chatBackgroundImage);
    put(o, k("chatBackgroundColor"), chatBackgroundColor);
    return o;
}

}  // namespace app
