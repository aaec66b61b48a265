#pragma once
// The user's knowledge library on the service: content sources in folders, file uploads,
// an avatar's resource files, chat attachments, the documents bound to an avatar and an
// avatar's key memories.
//
// Every operation is "handled" and ends on dispose(), except uploadFileWithProgress: it
// runs to its end, and throws what the transport raises (no connection, time-out, an
// HTTP error status) instead of answering a Failure; its callers catch it. Both uploads
// throw std::runtime_error, before any request, when the local file cannot be read.
// A multipart upload sends its text fields in the order given, a list as one field per
// element, and the file part last.
#include "app/data/entity/i_page.h"
#include "app/data/entity/memory_entity.h"
#include "app/data/repositories/base_repository.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace app {

// `userId` none (signed out): the key is left out.
class MemoryRepository : public BaseRepository {
public:
    using BaseRepository::BaseRepository;

    virtual QCoro::Task<Result<IPage<ContentSourceRespVO>>> getContentSourcesByParentIdPage(
        qint64 pageNo, qint64 pageSize, std::optional<qint64> userId, std::optional<QString> avatarCode = std::nullopt,
        std::optional<qint64> parentId = std::nullopt, std::optional<qint64> dataSourceType = std::nullopt) = 0;
    // The new content source's id.
    virtual QCoro::Task<Result<qint64>> createContentSource(qint64 type, QString content, QString name,
                                                            std::optional<qint64> parentId = std::nullopt,
                                                            std::optional<qint64> userId = std::nullopt,
                                                            std::optional<QString> subType = std::nullopt,
                                                            std::optional<QStringList> avatarCodes = std::nullopt) = 0;
    virtual QCoro::Task<Result<bool>> deleteContentSource(qint64 id) = 0;
    virtual QCoro::Task<Result<QList<MemoryFileUploadRespVO>>> uploadFile(
        QString filePath, qint64 folderId, std::optional<QStringList> avatarCodes = std::nullopt) = 0;
    virtual QCoro::Task<Result<QList<MemoryFileUploadRespVO>>> uploadFileWithProgress(
        QString filePath, qint64 folderId, std::optional<QString> avatarCode, std::optional<QStringList> avatarCodes,
        ProgressCallback onSendProgress) = 0;
    virtual QCoro::Task<Result<IPageResourceFileRespVO>> getResourceFilesPage(QString avatarCode, qint64 currentPage,
                                                                              qint64 pageSize, qint64 type) = 0;
    virtual QCoro::Task<Result<IPageChatSessionFileRespVO>> getSessionFiles(qint64 currentPage, qint64 pageSize) = 0;
    virtual QCoro::Task<Result<QStringList>> getAvatarBoundDocumentIds(QString avatarCode) = 0;
    virtual QCoro::Task<Result<MemoryProductGetAllResponse>> getAllMemories(MemoryProductGetAllRequest request) = 0;
};

class MemoryRepositoryImpl : public MemoryRepository {
public:
    using MemoryRepository::MemoryRepository;

    QCoro::Task<Result<IPage<ContentSourceRespVO>>> getContentSourcesByParentIdPage(
        qint64 pageNo, qint64 pageSize, std::optional<qint64> userId, std::optional<QString> avatarCode = std::nullopt,
        std::optional<qint64> parentId = std::nullopt, std::optional<qint64> dataSourceType = std::nullopt) override;
    QCoro::Task<Result<qint64>> createContentSource(qint64 type, QString content, QString name,
                                                    std::optional<qint64> parentId = std::nullopt,
                                                    std::optional<qint64> userId = std::nullopt,
                                                    std::optional<QString> subType = std::nullopt,
                                                    std::optional<QStringList> avatarCodes = std::nullopt) override;
    QCoro::Task<Result<bool>> deleteContentSource(qint64 id) override;
    QCoro::Task<Result<QList<MemoryFileUploadRespVO>>> uploadFile(QString filePath, qint64 folderId,
                                                                  std::optional<QStringList> avatarCodes = std::nullopt) override;
    QCoro::Task<Result<QList<MemoryFileUploadRespVO>>> uploadFileWithProgress(QString filePath, qint64 folderId,
                                                                              std::optional<QString> avatarCode,
                                                                              std::optional<QStringList> avatarCodes,
                                                                              ProgressCallback onSendProgress) override;
    QCoro::Task<Result<IPageResourceFileRespVO>> getResourceFilesPage(QString avatarCode, qint64 currentPage, qint64 pageSize,
                                                                      qint64 type) override;
    QCoro::Task<Result<IPageChatSessionFileRespVO>> getSessionFiles(qint64 currentPage, qint64 pageSize) override;
    QCoro::Task<Result<QStringList>> getAvatarBoundDocumentIds(QString avatarCode) override;
    QCoro::Task<Result<MemoryProductGetAllResponse>> getAllMemories(MemoryProductGetAllRequest request) override;
};

}  // namespace app
