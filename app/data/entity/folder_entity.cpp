/*
 * Carries folder records between JSON objects and structs, field by field under the same key
 * names. The static fromJson methods return a new record, and toJson builds a new object from one.
 * FolderRespVO nests through its sub-folder list, while FolderTreeVO is a flat node that reports
 * its children only as a flag and a count. The key lists of a reader and its writer have to change
 * together, or a field is lost on the way through.
 */
#include "app/data/entity/folder_entity.h"

#include "app/data/entity/record_json.h"
#include "app/data/entity/record_values.h"

namespace app {

namespace {

using record::k;

}  // namespace

FolderRespVO FolderRespVO::fromJson(const QJsonObject &j)
{
    FolderRespVO r;
    r.id = record::truncated(j, u"id");
    r.parentId = record::truncated(j, u"parentId");
    r.userId = record::truncated(j, u"userId");
    r.avatarCode = record::text(j, u"avatarCode");
    r.name = record::text(j, u"name");
    r.status = record::truncated(j, u"status");
    r.statusName = record::text(j, u"statusName");
    r.subFolderCount = record::truncated(j, u"subFolderCount");
    r.subFileCount = record::truncated(j, u"subFileCount");
    r.totalWordCount = record::truncated(j, u"totalWordCount");
    r.creator = record::text(j, u"creator");
    // Takes a number or a string alike; as the member is text, a time that came in as a number
    // leaves toJson as a string.
    r.createTime = record::textForm(j, u"createTime");
    r.updater = record::text(j, u"updater");
    r.updateTime = record::textForm(j, u"updateTime");
    r.createTimeFormatted = record::text(j, u"createTimeFormatted");
    r.folderPath = record::text(j, u"folderPath");
    // Each element is read by this same method, so a folder holding one folder that holds another
    // gives three nested records; the descent stops where the list is absent, null or empty.
    r.subFolders = record::arrayOf<FolderRespVO>(j, u"subFolders");
    r.folderType = record::whole(j, u"folderType");
    return r;
}

// Fractions dropped on reading do not come back: a totalWordCount of 12.7 is kept and written as
// 12. The order of the puts is free, since QJsonObject sorts its keys.
QJsonObject FolderRespVO::toJson() const
{
    QJsonObject o;
    record::put(o, k("id"), id);
    record::put(o, k("parentId"), parentId);
    record::put(o, k("userId"), userId);
    record::put(o, k("avatarCode"), avatarCode);
    record::put(o, k("name"), name);
    record::put(o, k("status"), status);
    record::put(o, k("statusName"), statusName);
    record::put(o, k("subFolderCount"), subFolderCount);
    record::put(o, k("subFileCount"), subFileCount);
    record::put(o, k("totalWordCount"), totalWordCount);
    record::put(o, k("creator"), creator);
    record::put(o, k("createTime"), createTime);
    record::put(o, k("updater"), updater);
    record::put(o, k("updateTime"), updateTime);
    record::put(o, k("createTimeFormatted"), createTimeFormatted);
    record::put(o, k("folderPath"), folderPath);
    record::put(o, k("subFolders"), subFolders);
    record::put(o, k("folderType"), folderType);
    return o;
}

FolderTreeVO FolderTreeVO::fromJson(const QJsonObject &j)
{
    FolderTreeVO r;
    r.id = record::truncated(j, u"id");
    r.parentId = record::truncated(j, u"parentId");
    r.name = record::text(j, u"name");
    r.fullPath = record::text(j, u"fullPath");
    r.depth = record::truncated(j, u"depth");
    // An unset flag is kept apart from false, so callers can tell "no children" from "not stated".
    r.hasChildren = record::truth(j, u"hasChildren");
    r.childrenCount = record::truncated(j, u"childrenCount");
    r.fileCount = record::truncated(j, u"fileCount");
    r.totalWords = record::truncated(j, u"totalWords");
    r.status = record::truncated(j, u"status");
    r.statusName = record::text(j, u"statusName");
    r.expanded = record::truth(j, u"expanded");
    r.selectable = record::truth(j, u"selectable");
    return r;
}

QJsonObject FolderTreeVO::toJson() const
{
    QJsonObject o;
    record::put(o, k("id"), id);
    record::put(o, k("parentId"), parentId);
    record::put(o, k("name"), name);
    record::put(o, k("fullPath"), fullPath);
    record::put(o, k("depth"), depth);
    record::put(o, k("hasChildren"), hasChildren);
    record::put(o, k("childrenCount"), childrenCount);
    record::put(o, k("fileCount"), fileCount);
    record::put(o, k("totalWords"), totalWords);
    record::put(o, k("status"), status);
    record::put(o, k("statusName"), statusName);
    record::put(o, k("expanded"), expanded);
    record::put(o, k("selectable"), selectable);
    return o;
}

// The struct has no id and no reader: the caller fills it and it is only written.
QJsonObject FolderCreateReqVO::toJson() const
{
    QJsonObject o;
    record::put(o, k("parentId"), parentId);
    record::put(o, k("userId"), userId);
    record::put(o, k("avatarCode"), avatarCode);
    record::put(o, k("name"), name);
    record::put(o, k("status"), status);
    return o;
}

}  // namespace app
