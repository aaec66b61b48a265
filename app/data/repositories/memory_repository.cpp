/*
 * Talks to the service about the knowledge library: paged queries, creating and deleting sources,
 * and file uploads. The plain operations build a JSON body or query and leave sending and judging
 * the answer to handleResponse. The uploads first check the local file, then build a multipart
 * form with the shared helper and read the answer with a shared reader. They part ways at sending:
 * one goes through handleResponse, the other calls the client itself so that it can pass a
 * progress callback.
 */
#include "app/data/repositories/memory_repository.h"

#include "app/data/entity/record_values.h"

#include <QFileInfo>

#include <stdexcept>

namespace app {

namespace {

using repo::path;

using repo::post;

// Thrown before the request: the caller shows it with its own prefix.
void requireReadable(const QString &filePath)
{
    // isFile() turns away directories and missing paths, and isReadable() files without read
    // permission. The message names the file without its directory, and toStdString() encodes it
    // as UTF-8, so whoever shows what() must decode it as UTF-8.
    const QFileInfo info(filePath);
    if (!info.isFile() || !info.isReadable())
        throw std::runtime_error(QString(QStringLiteral("无法读取文件: ") + info.fileName()).toStdString());
}

// Builds the form both uploads send. The readability check comes first, so an unreadable file
// throws before any form exists.
MultipartForm uploadForm(const QString &filePath, qint64 folderId, const std::optional<QString> &avatarCode,
                         const std::optional<QStringList> &avatarCodes)
{
    requireReadable(filePath);
    MultipartForm form;
    form.fields.append({QStringLiteral("folderId"), QString::number(folderId)});
    if (avatarCode)
        form.fields.append({QStringLiteral("avatarCode"), *avatarCode});
    // Repeats one field name per code: {"a","b"} gives two fields, both called "avatarCodes". A
    // list that is present but empty adds no field and so sends the same form as no list at all.
    if (avatarCodes) {
        for (const QString &code : *avatarCodes)
            form.fields.append({QStringLiteral("avatarCodes"), code});
    }
    form.files.append({QStringLiteral("file"), filePath});
    return form;
}

// One place for the path that both uploads use, so a change reaches both.
QString uploadPath() { return QStringLiteral("/memory/upload"); }

// Shared by both uploads, which therefore return the same records in the order of the answer.
QList<MemoryFileUploadRespVO> readUploaded(const QJsonValue &data)
{
    QList<MemoryFileUploadRespVO> out;
    for (const QJsonValue &item : json::asArray(data))
        out.append(MemoryFileUploadRespVO::fromJson(json::asObject(item)));
    return out;
}

}  // namespace

QCoro::Task<Result<IPage<ContentSourceRespVO>>> MemoryRepositoryImpl::getContentSourcesByParentIdPage(
    qint64 pageNo, qint64 pageSize, std::optional<qint64> userId, std::optional<QString> avatarCode,
    std::optional<qint64> parentId, std::optional<qint64> dataSourceType)
{
    // The paging values are always sent. The optional filters below go through putSet, so that an
    // unset one is left out of the body instead of being sent as null.
    QJsonObject body{{QStringLiteral("pageNo"), pageNo}, {QStringLiteral("pageSize"), pageSize}};
    record::putSet(body, QStringLiteral("userId"), userId);
    record::putSet(body, QStringLiteral("avatarCode"), avatarCode);
    record::putSet(body, QStringLiteral("parentId"), parentId);
    record::putSet(body, QStringLiteral("dataSourceType"), dataSourceType);
    return handleResponse<IPage<ContentSourceRespVO>>(
        path("/memory/page/by-parent"),
        [](const QJsonValue &data) { return IPage<ContentSourceRespVO>::fromJson(json::asObject(data), &ContentSourceRespVO::fromJson); },
        post(body));
}

QCoro::Task<Result<qint64>> MemoryRepositoryImpl::createContentSource(qint64 type, QString content, QString name,
                                                                      std::optional<qint64> parentId,
                                                                      std::optional<qint64> userId,
                                                                      std::optional<QString> subType,
                                                                      std::optional<QStringList> avatarCodes)
{
    // The order of the insertions does not matter: QJsonObject keeps its keys sorted. `type`,
    // `content` and `name` are always present, even when the texts are empty.
    QJsonObject body{{QStringLiteral("type"), type}, {QStringLiteral("content"), content}};
    record::putSet(body, QStringLiteral("parentId"), parentId);
    record::putSet(body, QStringLiteral("userId"), userId);
    body.insert(QStringLiteral("name"), name);
    record::putSet(body, QStringLiteral("subType"), subType);
    record::putSet(body, QStringLiteral("avatarCodes"), avatarCodes);
    // The data itself is the id, a bare number, so the number reader is passed instead of an
    // object reader.
    return handleResponse<qint64>(path("/memory/create"), record::asTruncated, post(body));
}

QCoro::Task<Result<bool>> MemoryRepositoryImpl::deleteContentSource(qint64 id)
{
    // The id goes in the query, not in a body, and there is no record to read for a bool.
    return handleResponse<bool>(path("/memory/delete"), nullptr,
                                {.method = HttpMethod::delete_, .queryParameters = {{QStringLiteral("id"), id}}});
}

QCoro::Task<Result<QList<MemoryFileUploadRespVO>>> MemoryRepositoryImpl::uploadFile(QString filePath, qint64 folderId,
                                                                                    std::optional<QStringList> avatarCodes)
{
    // This method is a coroutine, so an exception from uploadForm is stored in the task and
    // surfaces when the caller awaits it, not at the call itself.
    RepositoryCall call;
    call.method = HttpMethod::post;
    // The single avatar code is passed as none; only the list can bind the upload to avatars here.
    call.data = uploadForm(filePath, folderId, std::nullopt, avatarCodes);
    QCoro::Task<Result<QList<MemoryFileUploadRespVO>>> upload =
        handleResponse<QList<MemoryFileUploadRespVO>>(uploadPath(), readUploaded, std::move(call));
    co_return co_await std::move(upload);
}

QCoro::Task<Result<QList<MemoryFileUploadRespVO>>> MemoryRepositoryImpl::uploadFileWithProgress(
    QString filePath, qint64 folderId, std::optional<QString> avatarCode, std::optional<QStringList> avatarCodes,
    ProgressCallback onSendProgress)
{
    // Uses the client's own RequestArgs instead of a RepositoryCall. That is how the progress
    // callback gets in, and why the repository's cancel token is not attached.
    RequestArgs args;
    args.data = uploadForm(filePath, folderId, avatarCode, avatarCodes);
    args.onSendProgress = std::move(onSendProgress);
    QCoro::Task<HttpResponse> upload = client().post(uploadPath(), std::move(args));
    // Nothing is caught around this await, so a transport exception passes straight to the
    // awaiting caller. Only a response that has arrived reaches parseResponse, which can then
    // answer a Failure for its content.
    const HttpResponse response = co_await std::move(upload);
    co_return parseResponse<QList<MemoryFileUploadRespVO>>(response.data, readUploaded);
}

QCoro::Task<Result<IPageResourceFileRespVO>> MemoryRepositoryImpl::getResourceFilesPage(QString avatarCode, qint64 currentPage,
                                                                                        qint64 pageSize, qint64 type)
{
    // All four values are required and always sent, in a posted body; getSessionFiles below sends
    // its paging in the query instead.
    return handleResponse<IPageResourceFileRespVO>(path("/memory/resource-files/page"),
                                                   json::objectReader(&IPageResourceFileRespVO::fromJson),
                                                   post({{QStringLiteral("avatarCode"), avatarCode},
                                                         {QStringLiteral("currentPage"), currentPage},
                                                         {QStringLiteral("pageSize"), pageSize},
                                                         {QStringLiteral("type"), type}}));
}

QCoro::Task<Result<IPageChatSessionFileRespVO>> MemoryRepositoryImpl::getSessionFiles(qint64 currentPage, qint64 pageSize)
{
    return handleResponse<IPageChatSessionFileRespVO>(
        path("/ai/session/session-files"), json::objectReader(&IPageChatSessionFileRespVO::fromJson),
        {.queryParameters = {{QStringLiteral("currentPage"), currentPage}, {QStringLiteral("pageSize"), pageSize}}});
}

QCoro::Task<Result<QStringList>> MemoryRepositoryImpl::getAvatarBoundDocumentIds(QString avatarCode)
{
    // Only the avatar code goes through pathSegment. The fixed parts are joined around it, so
    // their slashes stay separators.
    return handleResponse<QStringList>(
        path("/memory/avatar-binding/avatar/") + pathSegment(avatarCode) + path("/document-ids"), [](const QJsonValue &data) {
            // The answer is an array of bare texts, not objects, so each item is read as a string
            // and the order is kept.
            QStringList out;
            for (const QJsonValue &item : json::asArray(data))
                out.append(json::asString(item));
            return out;
        });
}

QCoro::Task<Result<MemoryProductGetAllResponse>> MemoryRepositoryImpl::getAllMemories(MemoryProductGetAllRequest request)
{
    return handleResponse<MemoryProductGetAllResponse>(path("/memory/get_all"),
                                                       json::objectReader(&MemoryProductGetAllResponse::fromJson),
                                                       post(request.toJson()));
}

}  // namespace app
