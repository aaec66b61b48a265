/*
 * Turns the JSON of personal voices, an avatar's bound voice and its MCP tools into plain records
 * and back. Each reader fills a local record key by key and returns it only at the end, so a throw
 * part way leaves the caller no half-read record. The three envelope readers hand their payload to
 * the record types through the array and object helpers. Keys are spelled once in the reader and
 * again in the writer, and the compiler can't catch a difference, so change both together. Keys
 * not named here are dropped.
 */
#include "app/data/entity/voice_resource_entity.h"

#include "app/data/entity/record_json.h"
#include "app/data/entity/record_values.h"

namespace app {

namespace {

using record::k;

}  // namespace

PersonalVoiceConfigDO PersonalVoiceConfigDO::fromJson(const QJsonObject &j)
{
    PersonalVoiceConfigDO r;
    r.userId = record::whole(j, u"userId");
    r.tenantId = record::whole(j, u"tenantId");
    // The two times go through textForm rather than text, so a time sent as a number is accepted
    // instead of throwing.
    r.createTime = record::textForm(j, u"createTime");
    r.updateTime = record::textForm(j, u"updateTime");
    r.creator = record::text(j, u"creator");
    r.updater = record::text(j, u"updater");
    // A JSON boolean, separate from the whole number isDeleted below; neither is derived from the
    // other, and they may disagree.
    r.deleted = record::truth(j, u"deleted");
    r.id = record::text(j, u"id");
    r.voiceAttachmentId = record::text(j, u"voiceAttachmentId");
    r.documentLibId = record::text(j, u"documentLibId");
    r.voiceId = record::text(j, u"voiceId");
    r.voiceName = record::text(j, u"voiceName");
    r.url = record::text(j, u"url");
    r.voicePrompt = record::text(j, u"voicePrompt");
    r.description = record::text(j, u"description");
    r.voiceType = record::text(j, u"voiceType");
    // The flag is kept as a number, so a JSON true here is the wrong kind and throws.
    r.isDefault = record::whole(j, u"isDefault");
    r.status = record::whole(j, u"status");
    r.isDeleted = record::whole(j, u"isDeleted");
    r.duration = record::whole(j, u"duration");
    r.durationFormatted = record::text(j, u"durationFormatted");
    return r;
}

QJsonObject PersonalVoiceConfigDO::toJson() const
{
    // QJsonObject orders its keys by name, so the order of these calls has no effect on the
    // result.
    QJsonObject o;
    record::put(o, k("userId"), userId);
    record::put(o, k("tenantId"), tenantId);
    // Written from the text field, so a time that arrived as a number goes out as a string and a
    // round trip doesn't restore its kind.
    record::put(o, k("createTime"), createTime);
    record::put(o, k("updateTime"), updateTime);
    record::put(o, k("creator"), creator);
    record::put(o, k("updater"), updater);
    record::put(o, k("deleted"), deleted);
    record::put(o, k("id"), id);
    record::put(o, k("voiceAttachmentId"), voiceAttachmentId);
    record::put(o, k("documentLibId"), documentLibId);
    record::put(o, k("voiceId"), voiceId);
    record::put(o, k("voiceName"), voiceName);
    record::put(o, k("url"), url);
    record::put(o, k("voicePrompt"), voicePrompt);
    record::put(o, k("description"), description);
    record::put(o, k("voiceType"), voiceType);
    record::put(o, k("isDefault"), isDefault);
    record::put(o, k("status"), status);
    record::put(o, k("isDeleted"), isDeleted);
    record::put(o, k("duration"), duration);
    record::put(o, k("durationFormatted"), durationFormatted);
    return o;
}

AvatarBoundVoiceVO AvatarBoundVoiceVO::fromJson(const QJsonObject &j)
{
    AvatarBoundVoiceVO r;
    r.avatarCode = record::text(j, u"avatarCode");
    r.voiceConfigId = record::text(j, u"voiceConfigId");
    r.voiceId = record::text(j, u"voiceId");
    r.voiceName = record::text(j, u"voiceName");
    r.voiceType = record::text(j, u"voiceType");
    r.description = record::text(j, u"description");
    r.url = record::text(j, u"url");
    r.isDefault = record::whole(j, u"isDefault");
    r.status = record::whole(j, u"status");
    // Taken as sent, not worked out from voiceId, so a record can hold true here with no voiceId.
    r.hasBoundVoice = record::truth(j, u"hasBoundVoice");
    return r;
}

QJsonObject AvatarBoundVoiceVO::toJson() const
{
    QJsonObject o;
    record::put(o, k("avatarCode"), avatarCode);
    record::put(o, k("voiceConfigId"), voiceConfigId);
    record::put(o, k("voiceId"), voiceId);
    record::put(o, k("voiceName"), voiceName);
    record::put(o, k("voiceType"), voiceType);
    record::put(o, k("description"), description);
    record::put(o, k("url"), url);
    record::put(o, k("isDefault"), isDefault);
    record::put(o, k("status"), status);
    record::put(o, k("hasBoundVoice"), hasBoundVoice);
    return o;
}

McpResourceDO McpResourceDO::fromJson(const QJsonObject &j)
{
    McpResourceDO r;
    // A whole number here, while a personal voice's id is text; a quoted id such as "12" throws.
    r.id = record::whole(j, u"id");
    r.mcpCode = record::text(j, u"mcpCode");
    r.mcpName = record::text(j, u"mcpName");
    r.mcpDescription = record::text(j, u"mcpDescription");
    r.mcpSource = record::text(j, u"mcpSource");
    r.createTime = record::textForm(j, u"createTime");
    r.updateTime = record::textForm(j, u"updateTime");
    r.creator = record::text(j, u"creator");
    r.updater = record::text(j, u"updater");
    r.iconUrl = record::text(j, u"iconUrl");
    return r;
}

QJsonObject McpResourceDO::toJson() const
{
    QJsonObject o;
    record::put(o, k("id"), id);
    record::put(o, k("mcpCode"), mcpCode);
    record::put(o, k("mcpName"), mcpName);
    record::put(o, k("mcpDescription"), mcpDescription);
    record::put(o, k("mcpSource"), mcpSource);
    record::put(o, k("createTime"), createTime);
    record::put(o, k("updateTime"), updateTime);
    record::put(o, k("creator"), creator);
    record::put(o, k("updater"), updater);
    record::put(o, k("iconUrl"), iconUrl);
    return o;
}

PersonalVoiceListResponse PersonalVoiceListResponse::fromJson(const QJsonObject &j)
{
    PersonalVoiceListResponse r;
    r.code = record::whole(j, u"code");
    // Read whatever the code is: an answer with code 500 and data "" throws, and its msg is lost
    // to the caller. A null data leaves the list unset, while [] gives a set, empty list, and the
    // two compare unequal.
    r.data = record::arrayOf<PersonalVoiceConfigDO>(j, u"data");
    r.msg = record::text(j, u"msg");
    return r;
}

QJsonObject PersonalVoiceListResponse::toJson() const
{
    QJsonObject o;
    record::put(o, k("code"), code);
    record::put(o, k("data"), data);
    record::put(o, k("msg"), msg);
    return o;
}

AvatarBoundVoiceResponse AvatarBoundVoiceResponse::fromJson(const QJsonObject &j)
{
    AvatarBoundVoiceResponse r;
    r.code = record::whole(j, u"code");
    // One object rather than a list, so an array here throws, even an empty one. A null leaves
    // data unset, which differs from a set record whose fields are all unset.
    r.data = record::objectOf<AvatarBoundVoiceVO>(j, u"data");
    r.msg = record::text(j, u"msg");
    return r;
}

QJsonObject AvatarBoundVoiceResponse::toJson() const
{
    QJsonObject o;
    record::put(o, k("code"), code);
    record::put(o, k("data"), data);
    record::put(o, k("msg"), msg);
    return o;
}

McpListResponse McpListResponse::fromJson(const QJsonObject &j)
{
    McpListResponse r;
    r.code = record::whole(j, u"code");
    r.data = record::arrayOf<McpResourceDO>(j, u"data");
    r.msg = record::text(j, u"msg");
    return r;
}

QJsonObject McpListResponse::toJson() const
{
    QJsonObject o;
    // The code is written as held, with no default, so an envelope built without one goes out with
    // a null code.
    record::put(o, k("code"), code);
    record::put(o, k("data"), data);
    record::put(o, k("msg"), msg);
    return o;
}

}  // namespace app
