/*
 * Builds the page request for public groups and turns the answer into nested records: the page
 * reads its groups, and each group reads its AI members. Groups and members can also be written
 * back to JSON with unset values as null, while the page itself is only read. Ids that pass
 * through textForm come back out as texts even if they arrived as numbers.
 */
#include "app/data/entity/public_group_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"

#include <QJsonArray>

namespace app {

using namespace json;
using record::orNull;
using record::textForm;

QJsonObject PublicGroupPageRequest::toJson() const
{
    return {{QStringLiteral("pageNo"), pageNo}, {QStringLiteral("pageSize"), pageSize}};
}

GroupAiMember GroupAiMember::fromJson(const QJsonObject &j)
{
    // The values fill the members by position, so this order must match the declaration order in
    // the struct. A userId of 42 becomes "42".
    return {textForm(j, u"userId"), optString(j, u"nickName"), optString(j, u"avatarUrl")};
}

QJsonObject GroupAiMember::toJson() const
{
    return {{QStringLiteral("userId"), orNull(userId)},
            {QStringLiteral("nickName"), orNull(nickName)},
            {QStringLiteral("avatarUrl"), orNull(avatarUrl)}};
}

PublicGroupEntity PublicGroupEntity::fromJson(const QJsonObject &j)
{
    PublicGroupEntity r;
    r.id = optInt(j, u"id");
    r.groupId = optString(j, u"groupId");
    r.sessionId = optString(j, u"sessionId");
    r.groupName = optString(j, u"groupName");
    r.description = optString(j, u"description");
    r.topic = optString(j, u"topic");
    r.heat = optInt(j, u"heat");
    // The owner's id takes any JSON type and is kept as text, whereas the elements of aiUserIds
    // below are read with asString. The two times here are whole numbers, unlike the text times of
    // the points records.
    r.ownerId = textForm(j, u"ownerId");
    r.status = optString(j, u"status");
    r.aiUserIds = optList<QString>(j, u"aiUserIds", asString);
    r.aiMembers = record::arrayOf<GroupAiMember>(j, u"aiMembers");
    r.createTime = optInt(j, u"createTime");
    r.updateTime = optInt(j, u"updateTime");
    return r;
}

QJsonObject PublicGroupEntity::toJson() const
{
    // Starts as null and is replaced only when a list is held, so a group with an empty member
    // list writes [] and one without a list writes null.
    QJsonValue members(QJsonValue::Null);
    if (aiMembers)
        members = record::array(*aiMembers);
    return {{QStringLiteral("id"), orNull(id)},
            {QStringLiteral("groupId"), orNull(groupId)},
            {QStringLiteral("sessionId"), orNull(sessionId)},
            {QStringLiteral("groupName"), orNull(groupName)},
            {QStringLiteral("description"), orNull(description)},
            {QStringLiteral("topic"), orNull(topic)},
            {QStringLiteral("heat"), orNull(heat)},
            {QStringLiteral("ownerId"), orNull(ownerId)},
            {QStringLiteral("status"), orNull(status)},
            {QStringLiteral("aiUserIds"), aiUserIds ? QJsonValue(QJsonArray::fromStringList(*aiUserIds)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("aiMembers"), members},
            {QStringLiteral("createTime"), orNull(createTime)},
            {QStringLiteral("updateTime"), orNull(updateTime)}};
}

PublicGroupPageResponse PublicGroupPageResponse::fromJson(const QJsonObject &j)
{
    PublicGroupPageResponse r;
    r.records = record::arrayOf<PublicGroupEntity>(j, u"records");
    r.total = optInt(j, u"total");
    r.size = optInt(j, u"size");
    r.current = optInt(j, u"current");
    r.pages = optInt(j, u"pages");
    return r;
}

}  // namespace app
