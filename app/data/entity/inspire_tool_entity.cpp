/*
 * Reads tool types and tools from replies and builds the paged query for tools, with three grades
 * of missing field: required numbers, texts that become empty, and optionals that stay unset.
 */
#include "app/data/entity/inspire_tool_entity.h"

#include "app/data/entity/record_fields.h"

namespace app {

using namespace json;
using record::required;

InspireToolType InspireToolType::fromJson(const QJsonObject &j)
{
    InspireToolType r;
    r.type = required(optInt(j, u"type"), u"type");
    r.typeName = optString(j, u"typeName").value_or(QString());
    return r;
}

InspireTool InspireTool::fromJson(const QJsonObject &j)
{
    InspireTool r;
    r.id = required(optInt(j, u"id"), u"id");
    r.avatarCode = optString(j, u"avatarCode");
    r.icon = optString(j, u"icon");
    r.title = optString(j, u"title").value_or(QString());
    r.description = optString(j, u"description");
    r.sceneIntro = optString(j, u"sceneIntro");
    r.promptExample = optString(j, u"promptExample");
    r.toolType = optInt(j, u"toolType");
    r.toolTypeName = optString(j, u"toolTypeName");
    r.createTime = optInt(j, u"createTime");
    r.updateTime = optInt(j, u"updateTime");
    return r;
}

// A fresh request gives pageNo 1 and pageSize 20 with no toolType key; pageSize is a static
// constant, so callers move through the list by pageNo alone.
QJsonObject InspireToolPageRequest::toJson() const
{
    QJsonObject o{{QStringLiteral("pageNo"), pageNo}, {QStringLiteral("pageSize"), pageSize}};
    if (toolType)
        o.insert(QStringLiteral("toolType"), *toolType);
    return o;
}

}  // namespace app
