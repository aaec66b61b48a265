/*
 * Converts the records of uploaded files, content sources, session files and stored memories
 * between JSON and structs, and reads pages of two of them. Each fromJson picks a reader per key,
 * and that choice decides what a reply may hold: text wants a string, textForm takes a number too,
 * truncated keeps the whole part of a number, and raw keeps the value as it came. The toJson
 * methods write what was kept under the same keys, so a reader and its writer must change
 * together.
 */
#include "app/data/entity/memory_entity.h"

#include "app/data/entity/record_json.h"
#include "app/data/entity/record_values.h"

namespace app {

namespace {

using record::k;

}  // namespace

// Looser than ContentSourceRespVO: name, url and creator go through textForm, so a name sent as
// the number 42 is taken here, where the other record would throw.
MemoryFileUploadRespVO MemoryFileUploadRespVO::fromJson(const QJsonObject &j)
{
    MemoryFileUploadRespVO r;
    r.createTime = record::textForm(j, u"createTime");
    r.updateTime = record::textForm(j, u"updateTime");
    r.creator = record::textForm(j, u"creator");
    r.updater = record::textForm(j, u"updater");
    // Raw fields stay QJsonValue and their kind is not tested, so code using them has to check it
    // first; they may also be undefined, which toJson allows for.
    r.deleted = record::raw(j, u"deleted");
    r.id = record::truncated(j, u"id");
    r.parentId = record::truncated(j, u"parentId");
    r.userId = record::truncated(j, u"userId");
    r.subType = record::raw(j, u"subType");
    r.documentId = record::raw(j, u"documentId");
    r.chunkId = record::raw(j, u"chunkId");
    r.chunkIds = record::raw(j, u"chunkIds");
    r.content = record::raw(j, u"content");
    r.subContent = record::raw(j, u"subContent");
    r.name = record::textForm(j, u"name");
    r.url = record::textForm(j, u"url");
    r.type = record::truncated(j, u"type");
    r.status = record::truncated(j, u"status");
    r.attachmentId = record::textForm(j, u"attachmentId");
    r.description = record::raw(j, u"description");
    r.size = record::truncated(j, u"size");
    // Kept raw, so 12.5 stays 12.5 here, whereas ContentSourceRespVO reads the same key as 12.
    r.wordCount = record::raw(j, u"wordCount");
    r.duration = record::raw(j, u"duration");
    return r;
}

QJsonObject MemoryFileUploadRespVO::toJson() const
{
    QJsonObject o;
    record::put(o, k("createTime"), createTime);
    record::put(o, k("updateTime"), updateTime);
    record::put(o, k("creator"), creator);
    record::put(o, k("updater"), updater);
    // Inserting an undefined value into a QJsonObject removes the key rather than writing it, so
    // undefined is turned into null first. A key that was absent and one that was null are
    // therefore both written as null; the same holds for each raw field below.
    o.insert(k("deleted"), deleted.isUndefined() ? QJsonValue(QJsonValue::Null) : deleted);
    record::put(o, k("id"), id);
    record::put(o, k("parentId"), parentId);
    record::put(o, k("userId"), userId);
    o.insert(k("subType"), subType.isUndefined() ? QJsonValue(QJsonValue::Null) : subType);
    o.insert(k("documentId"), documentId.isUndefined() ? QJsonValue(QJsonValue::Null) : documentId);
    o.insert(k("chunkId"), chunkId.isUndefined() ? QJsonValue(QJsonValue::Null) : chunkId);
    o.insert(k("chunkIds"), chunkIds.isUndefined() ? QJsonValue(QJsonValue::Null) : chunkIds);
    o.insert(k("content"), content.isUndefined() ? QJsonValue(QJsonValue::Null) : content);
    o.insert(k("subContent"), subContent.isUndefined() ? QJsonValue(QJsonValue::Null) : subContent);
    record::put(o, k("name"), name);
    record::put(o, k("url"), url);
    record::put(o, k("type"), type);
    record::put(o, k("status"), status);
    record::put(o, k("attachmentId"), attachmentId);
    o.insert(k("description"), description.isUndefined() ? QJsonValue(QJsonValue::Null) : description);
    record::put(o, k("size"), size);
    o.insert(k("wordCount"), wordCount.isUndefined() ? QJsonValue(QJsonValue::Null) : wordCount);
    o.insert(k("duration"), duration.isUndefined() ? QJsonValue(QJsonValue::Null) : duration);
    return o;
}

// The keys subType, content, subContent and description must hold strings here, or be null or
// absent, while the upload record takes them as they come.
ContentSourceRespVO ContentSourceRespVO::fromJson(const QJsonObject &j)
{
    ContentSourceRespVO r;
    r.id = record::truncated(j, u"id");
    r.avatarCodes = record::textList(j, u"avatarCodes");
    r.parentId = record::truncated(j, u"parentId");
    r.userId = record::truncated(j, u"userId");
    r.name = record::text(j, u"name");
    r.type = record::truncated(j, u"type");
    r.typeName = record::text(j, u"typeName");
    r.dataSourceType = record::text(j, u"dataSourceType");
    r.dataSourceTypeName = record::text(j, u"dataSourceTypeName");
    r.url = record::text(j, u"url");
    r.subContent = record::text(j, u"subContent");
    r.subType = record::text(j, u"subType");
    r.content = record::text(j, u"content");
    r.status = record::truncated(j, u"status");
    r.statusName = record::text(j, u"statusName");
    r.size = record::truncated(j, u"size");
    r.sizeFormatted = record::text(j, u"sizeFormatted");
    r.wordCount = record::truncated(j, u"wordCount");
    r.creator = record::text(j, u"creator");
    // This and updateTime are the only fields of the record that may come as a number or a string;
    // either way they are written back as strings.
    r.createTime = record::textForm(j, u"createTime");
    r.updater = record::text(j, u"updater");
    r.updateTime = record::textForm(j, u"updateTime");
    r.uploadedDate = record::text(j, u"uploadedDate");
    r.description = record::text(j, u"description");
    return r;
}

QJsonObject ContentSourceRespVO::toJson() const
{
    QJsonObject o;
    record::put(o, k("id"), id);
    record::put(o, k("avatarCodes"), avatarCodes);
    record::put(o, k("parentId"), parentId);
    record::put(o, k("userId"), userId);
    record::put(o, k("name"), name);
    record::put(o, k("type"), type);
    record::put(o, k("typeName"), typeName);
    record::put(o, k("dataSourceType"), dataSourceType);
    record::put(o, k("dataSourceTypeName"), dataSourceTypeName);
    record::put(o, k("url"), url);
    record::put(o, k("subContent"), subContent);
    record::put(o, k("subType"), subType);
    record::put(o, k("content"), content);
    record::put(o, k("status"), status);
    record::put(o, k("statusName"), statusName);
    record::put(o, k("size"), size);
    record::put(o, k("sizeFormatted"), sizeFormatted);
    record::put(o, k("wordCount"), wordCount);
    record::put(o, k("creator"), creator);
    record::put(o, k("createTime"), createTime);
    record::put(o, k("updater"), updater);
    record::put(o, k("updateTime"), updateTime);
    record::put(o, k("uploadedDate"), uploadedDate);
    record::put(o, k("description"), description);
    return o;
}

// Apart from ownerAvatarCode its keys are all found in ContentSourceRespVO too, but content,
// wordCount and description are not read, so it cannot stand in for that record.
ResourceFileRespVO ResourceFileRespVO::fromJson(const QJsonObject &j)
{
    ResourceFileRespVO r;
    r.id = record::truncated(j, u"id");
    r.parentId = record::truncated(j, u"parentId");
    r.userId = record::truncated(j, u"userId");
    r.ownerAvatarCode = record::text(j, u"ownerAvatarCode");
    r.name = record::text(j, u"name");
    r.type = record::truncated(j, u"type");
    r.typeName = record::text(j, u"typeName");
    r.dataSourceType = record::text(j, u"dataSourceType");
    r.url = record::text(j, u"url");
    r.size = record::truncated(j, u"size");
    r.sizeFormatted = record::text(j, u"sizeFormatted");
    r.status = record::truncated(j, u"status");
    r.statusName = record::text(j, u"statusName");
    r.createTime = record::textForm(j, u"createTime");
    r.updateTime = record::textForm(j, u"updateTime");
    return r;
}

// size and sizeFormatted are written as they are held, neither worked out from the other, so code
// that changes the size must set its text as well.
QJsonObject ResourceFileRespVO::toJson() const
{
    QJsonObject o;
    record::put(o, k("id"), id);
    record::put(o, k("parentId"), parentId);
    record::put(o, k("userId"), userId);
    record::put(o, k("ownerAvatarCode"), ownerAvatarCode);
    record::put(o, k("name"), name);
    record::put(o, k("type"), type);
    record::put(o, k("typeName"), typeName);
    record::put(o, k("dataSourceType"), dataSourceType);
    record::put(o, k("url"), url);
    record::put(o, k("size"), size);
    record::put(o, k("sizeFormatted"), sizeFormatted);
    record::put(o, k("status"), status);
    record::put(o, k("statusName"), statusName);
    record::put(o, k("createTime"), createTime);
    record::put(o, k("updateTime"), updateTime);
    return o;
}

// The id is text here but a number in the file records above, so the two cannot be compared
// without conversion. Only userId and fileSize are read as numbers.
ChatSessionFileRespVO ChatSessionFileRespVO::fromJson(const QJsonObject &j)
{
    ChatSessionFileRespVO r;
    r.id = record::textForm(j, u"id");
    r.sessionId = record::textForm(j, u"sessionId");
    r.sessionTitle = record::textForm(j, u"sessionTitle");
    r.fileUrl = record::textForm(j, u"fileUrl");
    r.fileKey = record::textForm(j, u"fileKey");
    r.fileSuffix = record::textForm(j, u"fileSuffix");
    r.userId = record::truncated(j, u"userId");
    r.fileName = record::textForm(j, u"fileName");
    r.fileSize = record::truncated(j, u"fileSize");
    r.fileSizeFormatted = record::textForm(j, u"fileSizeFormatted");
    r.processingStatus = record::textForm(j, u"processingStatus");
    r.createTime = record::textForm(j, u"createTime");
    return r;
}

QJsonObject ChatSessionFileRespVO::toJson() const
{
    QJsonObject o;
    record::put(o, k("id"), id);
    record::put(o, k("sessionId"), sessionId);
    record::put(o, k("sessionTitle"), sessionTitle);
    record::put(o, k("fileUrl"), fileUrl);
    record::put(o, k("fileKey"), fileKey);
    record::put(o, k("fileSuffix"), fileSuffix);
    record::put(o, k("userId"), userId);
    record::put(o, k("fileName"), fileName);
    record::put(o, k("fileSize"), fileSize);
    record::put(o, k("fileSizeFormatted"), fileSizeFormatted);
    record::put(o, k("processingStatus"), processingStatus);
    record::put(o, k("createTime"), createTime);
    return o;
}

// Works as IPage does but reads its numbers with truncated, so a total of 20.5 is taken as 20. An
// absent records key leaves the list unset, which is not the same as a page with no entries.
template <typename T>
NumberPage<T> NumberPage<T>::fromJson(const QJsonObject &j)
{
    NumberPage<T> p;
    record::truncated(j, u"size");  // kind-tested, not kept
    p.current = record::truncated(j, u"current");
    p.total = record::truncated(j, u"total");
    p.records = record::arrayOf<T>(j, u"records");
    p.pages = record::truncated(j, u"pages");
    return p;
}

// The body of fromJson is in this source file, so other files can link only to the types
// instantiated here; a page of another record needs its own line, placed after the definition
// above.
template struct NumberPage<ResourceFileRespVO>;
template struct NumberPage<ChatSessionFileRespVO>;

// The key is spelled user_id, with an underscore, unlike the userId of the other records; JSON
// keys match by exact text.
QJsonObject MemoryProductGetAllRequest::toJson() const
{
    QJsonObject o;
    record::putSet(o, k("user_id"), userId);
    return o;
}

MemoryProductGetAllResponse MemoryProductGetAllResponse::fromJson(const QJsonObject &j)
{
    MemoryProductGetAllResponse r;
    // Each element is passed as an object to the MemoryItem constructor, where the pages above
    // read their records with arrayOf.
    r.memories = json::optList<MemoryItem>(j, u"memories", [](const QJsonValue &v) { return MemoryItem(json::asObject(v)); });
    r.code = record::truncated(j, u"code");
    r.message = record::textForm(j, u"message");
    return r;
}

QJsonObject MemoryProductGetAllResponse::toJson() const
{
    QJsonObject o;
    // Keeps absent and empty apart: unset memories are written as null, a set list with no entries
    // as [], and two entries as an array of two in the same order.
    if (memories) {
        QJsonArray items;
        for (const MemoryItem &item : *memories)
            items.append(item.toJson());
        o.insert(k("memories"), items);
    } else {
        o.insert(k("memories"), QJsonValue::Null);
    }
    record::put(o, k("code"), code);
    record::put(o, k("message"), message);
    return o;
}

}  // namespace app
