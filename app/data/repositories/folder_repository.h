#pragma once
// Folders of the knowledge library: the folder tree, the tree view of the document
// picker, and folder creation. "local-code": a code other than 0 (or none), or no data,
// fails with the code (-1 when absent) and "msg", else the operation's fixed text; any
// thrown error fails with -1 and its text. No request carries the cancel token.
#include "app/data/entity/folder_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QList>
#include <QString>

namespace app {

class FolderRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    // The query carries "avatarCode" only when given.
    virtual QCoro::Task<Result<QList<FolderRespVO>>> getFolderTree(std::optional<QString> avatarCode = std::nullopt) = 0;
    virtual QCoro::Task<Result<QList<FolderTreeVO>>> getFolderTreeVO() = 0;
    // The new folder's id.
    virtual QCoro::Task<Result<qint64>> createFolder(FolderCreateReqVO request) = 0;
};

class FolderRepositoryImpl : public FolderRepository {
public:
    using FolderRepository::FolderRepository;

    QCoro::Task<Result<QList<FolderRespVO>>> getFolderTree(std::optional<QString> avatarCode = std::nullopt) override;
    QCoro::Task<Result<QList<FolderTreeVO>>> getFolderTreeVO() override;
    QCoro::Task<Result<qint64>> createFolder(FolderCreateReqVO request) override;
};

}  // namespace app
