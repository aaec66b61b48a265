#include "app/data/entity/user_avatar_brief.h"

#include "app/data/entity/record_json.h"

namespace app {

using namespace json;
using record::value;

UserAvatarBriefResponse UserAvatarBriefResponse::fromJson(const QJsonObject &j)
{
    UserAvatarBriefResponse r;
    r.id = optString(j, u"id");
    r.userId = optInt(j, u"userId");
    r.avatarCode = optString(j, u"avatarCode");
    r.name = optString(j, u"name");
    r.role = optString(j, u"role");
    r.avatarUrl = optString(j, u"avatarUrl");
    r.briefIntroduction = optString(j, u"briefIntroduction");
    r.tags = optString(j, u"tags");
    r.popularity = optInt(j, u"popularity");
    r.initStatus = optInt(j, u"initStatus");
    r.isPublic = optInt(j, u"isPublic");
    r.createdByInviteCode = optString(j, u"createdByInviteCode");
    r.fsPerfection = optInt(j, u"fsPerfection");
    r.isFavorited = optBool(j, u"isFavorited");
    return r;
}

QJsonObject UserAvatarBriefResponse::toJson() const
{
    return {
        {QStringLiteral("id"), value(id)},
        {QStringLiteral("userId"), value(userId)},
        {QStringLiteral("avatarCode"), value(avatarCode)},
        {QStringLiteral("name"), value(name)},
        {QStringLiteral("role"), value(role)},
        {QStringLiteral("avatarUrl"), value(avatarUrl)},
        {QStringLiteral("briefIntroduction"), value(briefIntroduction)},
        {QStringLiteral("tags"), value(tags)},
        {QStringLiteral("popularity"), value(popularity)},
        {QStringLiteral("initStatus"), value(initStatus)},
        {QStringLiteral("isPublic"), value(isPublic)},
        {QStringLiteral("createdByInviteCode"), value(createdByInviteCode)},
        {QStringLiteral("fsPerfection"), value(fsPerfection)},
        {QStringLiteral("isFavorited"), value(isFavorited)},
    };
}

}  // namespace app
