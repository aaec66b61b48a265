/*
 * Turns a code table entry from the service's JSON into a record and back. fromJson and toJson
 * pair the same keys apart from the sort position, so a field added to the record needs a line in
 * both or it is lost when an entry is written out and read again.
 */
#include "app/data/entity/code_table_entity.h"

#include "app/data/entity/record_fields.h"
#include "app/data/entity/record_json.h"
#include "app/data/entity/record_values.h"

namespace app {

using record::put;
using record::text;
using record::textForm;

namespace {

using record::k;

}  // namespace

CodeTableRespVO CodeTableRespVO::fromJson(const QJsonObject &j)
{
    CodeTableRespVO r;
    // A numeric id 7 is held as "7" and toJson writes it as text, which textForm reads back
    // unchanged.
    r.id = textForm(j, u"id");
    r.code = text(j, u"code");
    r.value = textForm(j, u"value");
    r.name = text(j, u"name");
    r.description = text(j, u"description");
    r.parentCode = text(j, u"parentCode");
    // The key is picked before the number is read: {"sortOrder": 3, "sort": 9} gives 3.
    r.sort = record::whole(j, record::firstKey(j, u"sortOrder", u"sort"));
    r.enabled = record::truth(j, u"enabled");
    r.extField1 = text(j, u"extField1");
    r.extField2 = text(j, u"extField2");
    r.extField3 = text(j, u"extField3");
    r.remark = text(j, u"remark");
    r.creator = text(j, u"creator");
    r.createTime = textForm(j, u"createTime");
    r.updater = text(j, u"updater");
    r.updateTime = textForm(j, u"updateTime");
    return r;
}

QJsonObject CodeTableRespVO::toJson() const
{
    QJsonObject o;
    put(o, k("id"), id);
    put(o, k("code"), code);
    put(o, k("value"), value);
    put(o, k("name"), name);
    put(o, k("description"), description);
    put(o, k("parentCode"), parentCode);
    put(o, k("sort"), sort);
    put(o, k("enabled"), enabled);
    put(o, k("extField1"), extField1);
    put(o, k("extField2"), extField2);
    put(o, k("extField3"), extField3);
    put(o, k("remark"), remark);
    put(o, k("creator"), creator);
    put(o, k("createTime"), createTime);
    put(o, k("updater"), updater);
    put(o, k("updateTime"), updateTime);
    return o;
}

}  // namespace app
