#pragma once
// Folders of the user's knowledge library: a folder with its sub-folders to any depth, a
// node of the tree view, and the creation request. "Number" members take any JSON number
// and drop its fraction; readers give no value for an absent or null key and throw
// json::JsonTypeError for another kind; writers write every key, null for an unset field.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace app {

// One folder with its sub-folders.
struct FolderRespVO {
    std::optional<qint64> id{};
    std::optional<qint64> parentId{};
    std::optional<qint64> userId{};
    std::optional<QString> avatarCode{};
    std::optional<QString> name{};
    std::optional<qint64> status{};
    std::optional<QString> statusName{};
    std::optional<qint64> subFolderCount{};
    std::optional<qint64> subFileCount{};
    std::optional<qint64> totalWordCount{};
    std::optional<QString> creator{};
    std::optional<QString> createTime{};  // any JSON value as its text
    std::optional<QString> updater{};
    std::optional<QString> updateTime{};  // any JSON value as its text
    std::optional<QString> createTimeFormatted{};
    std::optional<QString> folderPath{};
    std::optional<QList<FolderRespVO>> subFolders{};  // absent or null: no list
    std::optional<qint64> folderType{};

    static FolderRespVO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const FolderRespVO &) const = default;
};

// One node of the folder tree view, with its depth and full path.
struct FolderTreeVO {
    std::optional<qint64> id{};
    std::optional<qint64> parentId{};
    std::optional<QString> name{};
    std::optional<QString> fullPath{};
    std::optional<qint64> depth{};
    std::optional<bool> hasChildren{};
    std::optional<qint64> childrenCount{};
    std::optional<qint64> fileCount{};
    std::optional<qint64> totalWords{};
    std::optional<qint64> status{};
    std::optional<QString> statusName{};
    std::optional<bool> expanded{};
    std::optional<bool> selectable{};

    static FolderTreeVO fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const FolderTreeVO &) const = default;
};

// Every key is sent, null for an unset field.
struct FolderCreateReqVO {
    std::optional<qint64> parentId{};
    std::optional<qint64> userId{};
    std::optional<QString> avatarCode{};
    std::optional<QString> name{};
    std::optional<qint64> status{};

    QJsonObject toJson() const;
};

}  // namespace app
