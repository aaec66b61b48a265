/*
 * Declares the request and the nested records for a paged list of groups: a page holds groups, and
 * a group holds its AI members. Almost every received member is optional, so a caller must check
 * for a value before using it and can tell a missing one from zero or an empty text. The defaulted
 * comparisons go member by member through the nested lists.
 */
#pragma once
// Popular public group chats, page by page. Member ids may arrive as numbers or
// texts and are kept as texts.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace app {

struct PublicGroupPageRequest {
    // Pages are counted from 1 by default, and a default request asks for the first 10 groups.
    qint64 pageNo = 1;
    qint64 pageSize = 10;
    QJsonObject toJson() const;
};

struct GroupAiMember {
    std::optional<QString> userId;
    std::optional<QString> nickName;
    std::optional<QString> avatarUrl;

    static GroupAiMember fromJson(const QJsonObject &json);
    QJsonObject toJson() const;  // nulls included
    bool operator==(const GroupAiMember &) const = default;
};

struct PublicGroupEntity {
    std::optional<qint64> id;
    std::optional<QString> groupId;
    std::optional<QString> sessionId;
    std::optional<QString> groupName;
    std::optional<QString> description;
    std::optional<QString> topic;
    std::optional<qint64> heat;
    std::optional<QString> ownerId;
    std::optional<QString> status;
    // Separate from aiMembers: neither list is derived from the other when a group is read, so
    // their lengths need not agree.
    std::optional<QStringList> aiUserIds;
    std::optional<QList<GroupAiMember>> aiMembers;
    std::optional<qint64> createTime;
    std::optional<qint64> updateTime;

    static PublicGroupEntity fromJson(const QJsonObject &json);
    QJsonObject toJson() const;  // nulls included
    bool operator==(const PublicGroupEntity &) const = default;
};

struct PublicGroupPageResponse {
    std::optional<QList<PublicGroupEntity>> records;  // null stays null
    std::optional<qint64> total;
    std::optional<qint64> size;
    std::optional<qint64> current;
    std::optional<qint64> pages;

    static PublicGroupPageResponse fromJson(const QJsonObject &json);
    bool operator==(const PublicGroupPageResponse &) const = default;
};

}  // namespace app
