/*
 * Keeps the queue of attachments for a chat question and uploads them. A picked path is sized off
 * the calling thread, queued as a waiting task and then uploaded without being awaited, so several
 * files can be under way together. The state structs are values whose methods return a changed
 * copy, and the cubit emits that copy. A running upload has a cancel token stored under its task
 * id; after each wait the code checks that the holder is alive before touching members, and a
 * removed task's late result is dropped.
 */
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/core/utils/trace_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtDebug>

#include <algorithm>
#include <exception>

#include "app/core/network/app_exception.h"
#include "app/core/services/device/file_picker_backend.h"
#include "app/core/services/download/safe_file_name.h"
#include "app/core/utils/background.h"
#include "app/core/utils/checked_write.h"
#include "app/core/utils/file_util.h"
#include "app/core/utils/image_util.h"
#include "app/data/repositories/ai_chat_repository.h"

namespace app {

namespace {

// Failed tasks count as unfinished too, so a queue with a failure keeps hasUnfinishedTasks set
// until that task is retried successfully or removed.
bool isUnfinished(UploadStatus status) { return status != UploadStatus::success; }

QString unknownFileName() { return QStringLiteral("未知文件"); }
QString unknownText() { return QStringLiteral("unknown"); }
QString removedText() { return QStringLiteral("removed"); }

// Touches the disk, which is why addFile runs it in the background. QFileInfo reports 0 for a file
// that does not exist, which is then shown as "0 B".
qint64 fileLength(const QString &path) { return QFileInfo(path).size(); }

QString fileNameOf(const QString &path)
{
    // "/a/b.png" gives "b.png", a path without a slash is returned whole, and one ending in a
    // slash gives an empty name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The coroutines log through these: g++ 12 rejects string literals inside their frames.
void logUploaded(const QString &name) { qCInfo(app::lcTrace).noquote() << QString(QStringLiteral("文件上传成功: ") + name); }
void logUploadFailed(const QString &name, const QString &message)
{
    qCInfo(app::lcTrace).noquote() << QString(QStringLiteral("文件上传失败: ") + name + QStringLiteral(", 错误: ") + message);
}
void logUploadThrew(const QString &name, const QString &message)
{
    qCInfo(app::lcTrace).noquote() << QString(QStringLiteral("文件上传异常: ") + name + QStringLiteral(", 异常: ") + message);
}
void logGalleryPicked(qsizetype count)
{
    qCInfo(app::lcTrace).noquote() << QString(QStringLiteral("从相册选择 ") + QString::number(count) + QStringLiteral(" 张图片"));
}
void logGalleryFailed(const QString &error) { qWarning().noquote() << QString(QStringLiteral("从相册选择图片失败: ") + error); }
void logPhoto(const QString &path) { qCInfo(app::lcTrace).noquote() << QString(QStringLiteral("拍照成功: ") + path); }
void logPhotoFailed(const QString &error) { qWarning().noquote() << QString(QStringLiteral("拍照失败: ") + error); }
void logTaskNotFound() { qWarning("Task not found"); }

// Started uploads are not awaited; what they throw ends here.
QCoro::Task<> sink(QCoro::Task<> task)
{
    // The task is taken by value and so lives in this coroutine's frame until it finishes,
    // although the caller drops the returned task.
    try {
        co_await std::move(task);
    } catch (...) {
        // The name is left empty because only the task is known here. startUpload reports failures
        // of the transfer itself; this catches what is thrown outside its try block.
        logUploadThrew(QString(), errorText(std::current_exception()));
    }
}

}  // namespace

UploadFileInfo UploadFileInfo::fromFileUploadData(const FileUploadData &data)
{
    bool ok = false;
    // A missing or non-numeric size leaves ok false and is formatted as 0, giving "0 B" instead of
    // failing the upload.
    const qint64 size = data.fileSize.value_or(QString()).toLongLong(&ok);
    return {
        .id = data.id.value_or(unknownText()),
        .fileName = data.fileName.value_or(unknownFileName()),
        .fileType = data.fileSuffix.value_or(unknownText()),
        .fileUrl = data.fileUrl.value_or(QString()),
        .fileSize = formatFileSize(ok ? size : 0),
        .uploadTime = QDateTime::currentDateTime(),
        .isResource = false,
    };
}

UploadTask UploadTask::copyWith(Changes changes) const
{
    UploadTask copy = *this;
    if (changes.status)
        copy.status = *changes.status;
    if (changes.progress)
        copy.progress = *changes.progress;
    // Unlike status and progress, these two are replaced even when the change leaves them out. A
    // retry or a progress step therefore drops an old error message, and a success step has to
    // pass its file info.
    copy.errorMessage = std::move(changes.errorMessage);
    copy.fileInfo = std::move(changes.fileInfo);
    return copy;
}

ChatUploadState ChatUploadState::copyWith(Changes changes) const
{
    ChatUploadState copy = *this;
    if (changes.tasks)
        copy.tasks = std::move(*changes.tasks);
    if (changes.uploadedFiles)
        copy.uploadedFiles = std::move(*changes.uploadedFiles);
    // Both flags are worked out again from the copied tasks unless given explicitly, so changing
    // the task list cannot leave them stale. This must come after the tasks are replaced above.
    copy.hasUploadingTasks = changes.hasUploadingTasks.value_or(
        std::any_of(copy.tasks.cbegin(), copy.tasks.cend(), [](const UploadTask &t) { return t.status == UploadStatus::uploading; }));
    copy.hasUnfinishedTasks = changes.hasUnfinishedTasks.value_or(
        std::any_of(copy.tasks.cbegin(), copy.tasks.cend(), [](const UploadTask &t) { return isUnfinished(t.status); }));
    return copy;
}

ChatUploadState ChatUploadState::addTask(const UploadTask &task) const
{
    QList<UploadTask> list = tasks;
    list.append(task);
    return copyWith({.tasks = list});
}

ChatUploadState ChatUploadState::updateTask(const UploadTask &task) const
{
    QList<UploadTask> list = tasks;
    // An id that is not in the queue changes nothing; the task is not appended.
    for (UploadTask &t : list) {
        if (t.id == task.id)
            t = task;
    }
    return copyWith({.tasks = list});
}

ChatUploadState ChatUploadState::addUploadedFile(const UploadFileInfo &info) const
{
    QList<UploadFileInfo> files = uploadedFiles;
    files.append(info);
    return copyWith({.uploadedFiles = files});
}

// Takes the task and its uploaded file out together, so a removed attachment is not sent with the
// question. Returns nothing for an unknown id, which lets the caller tell that case from a real
// change.
std::optional<ChatUploadState> ChatUploadState::removeTask(const QString &taskId) const
{
    const UploadTask *found = task(taskId);
    if (!found)
        return std::nullopt;
    QList<UploadFileInfo> files = uploadedFiles;
    if (found->fileInfo) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (files[i].id == found->fileInfo->id) {
                files.removeAt(i);
                // Only one entry goes for one task. Uploads whose reply had no id share the same
                // substitute id, and the other tasks' files must stay.
                break;
            }
        }
    }
    QList<UploadTask> list = tasks;
    list.removeIf([&](const UploadTask &t) { return t.id == taskId; });
    return copyWith({.tasks = list, .uploadedFiles = files});
}

// The pointer leads into this state's own list, so it must not be used after the state has been
// replaced by an emit.
const UploadTask *ChatUploadState::task(const QString &taskId) const
{
    for (const UploadTask &t : tasks) {
        if (t.id == taskId)
            return &t;
    }
    return nullptr;
}

std::optional<QString> sendBlockedReason(const ChatUploadState &state)
{
    // Unfinished transfers are tested before failures: with one task uploading and another failed,
    // the user is first told to wait. No reason, as with an empty queue, means the question may be
    // sent.
    const auto any = [&](auto pred) { return std::any_of(state.tasks.cbegin(), state.tasks.cend(), pred); };
    if (any([](const UploadTask &t) { return t.status == UploadStatus::waiting || t.status == UploadStatus::uploading; }))
        return QStringLiteral("附件上传中，请稍候再发送");
    if (any([](const UploadTask &t) { return t.status == UploadStatus::failed; }))
        return QStringLiteral("附件上传失败，请重试或移除后再发送");
    return std::nullopt;
}

QString formatFileSize(qint64 bytes)
{
    // Steps are powers of 1024, with one decimal from KB upwards: 1023 gives "1023 B", 1536 gives
    // "1.5 KB" and 1048576 gives "1.0 MB".
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return QString::number(double(bytes) / 1048576, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1073741824, 'f', 1) + QStringLiteral(" GB");
}

QString fileKindOf(const QString &fileName)
{
    // Without a dot, lastIndexOf gives -1 and the whole name is taken as the extension: "README"
    // becomes "other". Case is ignored and only the last part counts, so "a.PNG" is an image and
    // "a.tar.gz" is "other".
    const QString extension = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    static const QStringList images = {"jpg", "jpeg", "png", "gif", "bmp", "webp"};
    static const QStringList documents = {"pdf", "doc", "docx", "txt", "rtf"};
    static const QStringList media = {"mp3", "wav", "mp4", "avi", "mov", "mkv"};
    if (images.contains(extension))
        return QStringLiteral("image");
    if (documents.contains(extension))
        return QStringLiteral("document");
    if (media.contains(extension))
        return QStringLiteral("media");
    return QStringLiteral("other");
}

// The base is initialised before the members, so it gets its copy of the repository pointer before
// the pointer is moved into m_repository.
ChatUploadCubit::ChatUploadCubit(QString code, std::shared_ptr<AiChatRepository> repository, QObject *parent)
    : BaseCubit(withRepositories, {repository}, ChatUploadState{}, parent), m_code(std::move(code)),
      m_repository(std::move(repository))
{
}

ChatUploadCubit::~ChatUploadCubit()
{
    // A cancelled upload may resume at once: it must find the holder already gone.
    scope().end();
    for (CancelToken &token : m_uploads)
        token.cancel(removedText());
}

QString ChatUploadCubit::newTaskId() const
{
    // Two files queued in the same millisecond may draw the same number: draw again.
    QString id;
    do {
        id = QStringLiteral("upload_") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
             QString::number(QRandomGenerator::global()->bounded(1000));
    } while (state().task(id));
    return id;
}

QCoro::Task<> ChatUploadCubit::addFile(QString path)
{
    const auto alive = lifetime();
    QFuture<qint64> sizing = runInBackground([path] { return fileLength(path); });
    const qint64 size = co_await sizing;
    // The holder may have been destroyed while the size was read; no member may be touched before
    // this check.
    if (!alive)
        co_return;
    const QString name = fileNameOf(path);
    UploadTask task{
        .id = newTaskId(),
        .filePath = path,
        .fileName = name,
        .fileKind = fileKindOf(name),
        .fileSize = formatFileSize(size),
        .status = UploadStatus::waiting,
        .progress = 0.0,
        .createdAt = QDateTime::currentDateTime(),
    };
    // The task must be in the state before the upload starts, because startUpload gives up on an
    // id it cannot find there.
    emit(state().addTask(task));
    // Not awaited: a QCoro task starts running at once, so addFile returns when the upload reaches
    // its first wait, not when it ends.
    sink(startUpload(std::move(task)));
}

QCoro::Task<> ChatUploadCubit::startUpload(UploadTask task)
{
    const auto alive = lifetime();
    if (isClosed() || !state().task(task.id))
        co_return;
    // Later steps are all built from this snapshot, so each report carries the uploading status
    // and no leftover error.
    const UploadTask base = task.copyWith({.status = UploadStatus::uploading, .progress = 0.0});
    emit(state().updateTask(base));

    CancelToken token;
    m_uploads.insert(task.id, token);
    // Checks alive first, so that a callback arriving after the holder is destroyed stops there
    // and does not read the state through a dead pointer.
    const QString taskId = task.id;
    // Reports and results of a task that left the queue change nothing.
    auto stillQueued = [this, alive, taskId, token] { return alive && !token.isCancelled() && state().task(taskId); };
    ProgressCallback progress = [this, base, stillQueued](qint64 sent, qint64 total) {
        // An unknown total is skipped, which also avoids dividing by zero. With 256 of 1024 bytes
        // sent the progress becomes 0.25.
        if (total > 0 && stillQueued())
            emit(state().updateTask(base.copyWith({.progress = double(sent) / double(total)})));
    };
    FileUploadRequest request;
    request.filePath = task.filePath;
    request.avatarCode = m_code;
    request.cancelToken = token;
    // A local copy of the pointer keeps the repository alive for the whole transfer, even if the
    // holder goes away during it.
    std::shared_ptr<AiChatRepository> repository = m_repository;
    try {
        const Result<FileUploadData> result = co_await repository->uploadFileWithProgress(request, progress);
        // Has to precede any use of m_uploads or state(): the task may have been removed, or the
        // holder destroyed, during the wait.
        if (!stillQueued())
            co_return;
        m_uploads.remove(taskId);
        if (result.isSuccess()) {
            const UploadFileInfo info = UploadFileInfo::fromFileUploadData(result.data());
            // The finished task and its file go out in one emit, so listeners do not see a
            // successful task whose file is still absent from uploadedFiles.
            emit(state()
                     .updateTask(base.copyWith({.status = UploadStatus::success, .progress = 1.0, .fileInfo = info}))
                     .addUploadedFile(info));
            logUploaded(base.fileName);
        } else {
            const QString message = result.error().message;
            emit(state().updateTask(base.copyWith({.status = UploadStatus::failed, .errorMessage = message})));
            logUploadFailed(base.fileName, message);
        }
    } catch (...) {
        const QString message = errorText(std::current_exception());
        if (!stillQueued())
            co_return;
        m_uploads.remove(taskId);
        emit(state().updateTask(base.copyWith({.status = UploadStatus::failed, .errorMessage = message})));
        logUploadThrew(base.fileName, message);
    }
}

QCoro::Task<bool> ChatUploadCubit::retryUpload(QString taskId)
{
    const UploadTask *task = state().task(taskId);
    if (!task) {
        logTaskNotFound();
        co_return false;
    }
    // Only failed tasks are restarted. A waiting or running one is left alone, so the same file is
    // not uploaded twice at once, and the answer is still true.
    if (task->status != UploadStatus::failed)
        co_return true;
    // Copied out of the state first, since the emit in startUpload replaces the list the pointer
    // leads into.
    UploadTask again = task->copyWith({.status = UploadStatus::waiting, .progress = 0.0});
    co_await startUpload(std::move(again));
    // True says that the task was found, not that the upload worked; a second failure shows in the
    // task's status.
    co_return true;
}

void ChatUploadCubit::abortUpload(const QString &taskId)
{
    if (auto it = m_uploads.find(taskId); it != m_uploads.end()) {
        // The token is taken out and its entry erased before cancelling, because cancelling may
        // resume the upload at once and the iterator must not be needed after that.
        CancelToken token = *it;
        m_uploads.erase(it);
        token.cancel(removedText());
    }
}

bool ChatUploadCubit::removeTask(const QString &taskId)
{
    std::optional<ChatUploadState> next = state().removeTask(taskId);
    if (!next) {
        logTaskNotFound();
        return false;
    }
    // The task leaves the state before its upload is cancelled, so an upload that resumes during
    // the cancel no longer finds it. Finished tasks have no token, and the abort then does
    // nothing.
    emit(std::move(*next));
    abortUpload(taskId);
    return true;
}

void ChatUploadCubit::clearAllTasks()
{
    emit(state().clear());
    // The ids are copied because abortUpload erases from m_uploads, which must not happen while
    // iterating over it.
    const QList<QString> ids = m_uploads.keys();
    for (const QString &id : ids)
        abortUpload(id);
}

void ChatUploadCubit::addUploadedResource(QString fileId, QString fileName, QString fileSize, QString fileType,
                                          QString fileUrl, bool isResource)
{
    const UploadFileInfo info{
        .id = std::move(fileId),
        .fileName = fileName,
        .fileType = fileType,
        .fileUrl = std::move(fileUrl),
        .fileSize = fileSize,
        .uploadTime = QDateTime::currentDateTime(),
        .isResource = isResource,
    };
    // Enters the queue already successful, with no local path, so nothing is uploaded and sending
    // is not held up. The kind is the given type as it stands, not derived by fileKindOf. The
    // strings are moved only here, after info has copied them.
    const UploadTask task{
        .id = newTaskId(),
        .filePath = QString(),
        .fileName = std::move(fileName),
        .fileKind = std::move(fileType),
        .fileSize = std::move(fileSize),
        .status = UploadStatus::success,
        .progress = 1.0,
        .fileInfo = info,
        .createdAt = QDateTime::currentDateTime(),
    };
    emit(state().addTask(task).addUploadedFile(info));
}

QString ChatUploadCubit::createTempFileFromBytes(const QByteArray &bytes, const QString &name)
{
    // The picked name is outside input: only its last path component, made safe, goes into the path.
    const QString safe = SafeFileName::baseName(name);
    const QString path = QDir::tempPath() + QStringLiteral("/temp_") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                         QLatin1Char('_') + QString::number(QRandomGenerator::global()->bounded(1000)) + QLatin1Char('_') +
                         (safe.isEmpty() ? QStringLiteral("file") : safe);
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && writeAllFlushed(file, bytes);
    // Read before close(), which resets the device's error string.
    const QString why = file.errorString();
    file.close();
    // Checked again after closing, since a write error may surface only then. Callers recognise a
    // failure by the empty path returned.
    if (!written || file.error() != QFileDevice::NoError) {
        qWarning().noquote() << QString(QStringLiteral("创建临时文件失败: ") + why);
        file.remove();
        return {};
    }
    return path;
}

QCoro::Task<std::optional<QList<PlatformFile>>> ChatUploadCubit::pickAndUploadFiles()
{
    const auto alive = lifetime();
    const std::optional<FilePickerResult> picked = co_await FileUtil::instance().pickFile(FileType::any, true);
    // Nothing is returned both when the picker gave no result and when the holder went away while
    // it was open.
    if (!alive || !picked)
        co_return std::nullopt;
    for (const PlatformFile &file : picked->files) {
        // The desktop picker always hands over a path; a pick without one is skipped.
        if (file.path.isEmpty())
            continue;
        // Waits only for sizing and queueing, so files enter the queue in picked order while their
        // uploads overlap.
        co_await addFile(file.path);
        if (!alive)
            break;
    }
    // The full pick is returned, including files skipped for lack of a path and those not reached
    // because the holder went away.
    co_return picked->files;
}

QCoro::Task<QStringList> ChatUploadCubit::pickImagesFromGallery()
{
    const auto alive = lifetime();
    try {
        const QStringList images = co_await ImageUtil::pickMultipleImages(85);
        if (!alive || images.isEmpty())
            co_return images;
        for (const QString &path : images) {
            co_await addFile(path);
            if (!alive)
                co_return images;
        }
        logGalleryPicked(images.size());
        co_return images;
    } catch (...) {
        logGalleryFailed(errorText(std::current_exception()));
        // Logged here but passed on, so the caller has to handle a failed pick itself; an empty
        // list only means that no image was chosen.
        throw;
    }
}

QCoro::Task<std::optional<QString>> ChatUploadCubit::takePhoto()
{
    const auto alive = lifetime();
    try {
        const std::optional<QString> photo = co_await ImageUtil::pickImageFromCamera(85, 1920, 1080);
        // No photo is handed back as nothing, without a log entry; only exceptions count as
        // failures, and they are rethrown below.
        if (!alive || !photo)
            co_return photo;
        co_await addFile(*photo);
        logPhoto(*photo);
        co_return photo;
    } catch (...) {
        logPhotoFailed(errorText(std::current_exception()));
        throw;
    }
}

void ChatUploadCubit::close()
{
    BaseCubit::close();
    // Aborted uploads leave m_uploads here, so the destructor does not cancel them a second time.
    const QList<QString> ids = m_uploads.keys();
    for (const QString &id : ids)
        abortUpload(id);
}

}  // namespace app
