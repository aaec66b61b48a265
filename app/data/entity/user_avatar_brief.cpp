/*
 * Maps one avatar summary between JSON and a record of optionals, key for key under the same
 * names. Reading converts each member by its expected type, and writing keeps all keys, with null
 * for unset ones. A new field has to be added to the struct and to both methods here, or it is
 * lost on one of the two ways.
 */
#include "app/data/entity/user_avatar_brief.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"

namespace app {

using namespace json;
using record::orNull;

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
    // initStatus and isPublic are whole numbers, not booleans, while isFavorited below is a
    // boolean. Changing one reader also means changing the member's type.
    r.initStatus = optInt(j, u"initStatus");
    r.isPublic = optInt(j, u"isPublic");
    r.createdByInviteCode = optString(j, u"createdByInviteCode");
    r.fsPerfection = optInt(j, u"fsPerfection");
    r.isFavorited = optBool(j, u"isFavorited");
    return r;
}

QJsonObject UserAvatarBriefResponse::toJson() const
{
    // The order of the entries has no effect on the result, since QJsonObject keeps its keys
    // sorted. orNull must yield null and not an undefined value, which would drop the key.
    return {
        {QStringLiteral("id"), orNull(id)},
        {QStringLiteral("userId"), orNull(userId)},
        {QStringLiteral("avatarCode"), orNull(avatarCode)},
        {QStringLiteral("name"), orNull(name)},
        {QStringLiteral("role"), orNull(role)},
        {QStringLiteral("avatarUrl"), orNull(avatarUrl)},
        {QStringLiteral("briefIntroduction"), orNull(briefIntroduction)},
        {QStringLiteral("tags"), orNull(tags)},
        {QStringLiteral("popularity"), orNull(popularity)},
        {QStringLiteral("initStatus"), orNull(initStatus)},
        {QStringLiteral("isPublic"), orNull(isPublic)},
        {QStringLiteral("createdByInviteCode"), orNull(createdByInviteCode)},
        {QStringLiteral("fsPerfection"), orNull(fsPerfection)},
        {QStringLiteral("isFavorited"), orNull(isFavorited)},
    };
}

}  // namespace app
