#pragma once
// The attachments of the next question of one conversation: each picked file is uploaded
// at once, side by side with the others; files that need no upload join as finished.

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/cubit/base_cubit.h"
#include "app/core/network/cancel_token.h"
#include "app/data/entity/ai_chat_entity.h"

namespace app {

class AiChatRepository;
// file_picker_backend.h: its FileType clashes with the download service's in shared includers.
struct PlatformFile;

enum class UploadStatus { waiting, uploading, success, failed };

struct UploadFileInfo {
    QString id;  // the service's identifier of the file, which a question names
    QString fileName;
    QString fileType;
    QString fileUrl;
    QString fileSize;  // display text
    QDateTime uploadTime;
    bool isResource = false;  // a resource of the user's library

    static UploadFileInfo fromFileUploadData(const FileUploadData &data);
    bool operator==(const UploadFileInfo &) const = default;
};

struct UploadTask {
    QString id;
    QString filePath;  // empty for a file that needs no upload
    QString fileName;
    QString fileKind;
    QString fileSize;
    UploadStatus status = UploadStatus::waiting;
    double progress = 0.0;
    std::optional<QString> errorMessage{};
    std::optional<UploadFileInfo> fileInfo{};
    QDateTime createdAt{};

    // errorMessage and fileInfo are cleared unless given.
    struct Changes {
        std::optional<UploadStatus> status{};
        std::optional<double> progress{};
        std::optional<QString> errorMessage{};
        std::optional<UploadFileInfo> fileInfo{};
    };
    UploadTask copyWith(Changes changes) const;

    bool operator==(const UploadTask &) const = default;
};

struct ChatUploadState {
    QList<UploadTask> tasks;
    bool hasUploadingTasks = false;
    bool hasUnfinishedTasks = false;
    QList<UploadFileInfo> uploadedFiles;  // in the order the uploads finished

    // The two flags follow the task list unless given.
    struct Changes {
        std::optional<QList<UploadTask>> tasks{};
        std::optional<bool> hasUploadingTasks{};
        std::optional<bool> hasUnfinishedTasks{};
        std::optional<QList<UploadFileInfo>> uploadedFiles{};
    };
    ChatUploadState copyWith(Changes changes) const;
    ChatUploadState addTask(const UploadTask &task) const;
    ChatUploadState updateTask(const UploadTask &task) const;
    ChatUploadState addUploadedFile(const UploadFileInfo &info) const;
    // Nothing when no task has that id.
    std::optional<ChatUploadState> removeTask(const QString &taskId) const;
    ChatUploadState clear() const { return {}; }

    const UploadTask *task(const QString &taskId) const;
    bool operator==(const ChatUploadState &) const = default;
};

// Why a question cannot be sent with the queue as it is, or nothing: an attachment still
// uploading, or one that failed and waits for a retry or its removal.
std::optional<QString> sendBlockedReason(const ChatUploadState &state);

// "1023 B", "1.0 KB", "1.5 MB", "2.0 GB".
QString formatFileSize(qint64 bytes);
// "image", "document", "media" or "other", by the text after the name's last ".".
QString fileKindOf(const QString &fileName);

class ChatUploadCubit : public BaseCubit<ChatUploadState> {
public:
    // `code`: the avatar's code, or the group's identifier.
    ChatUploadCubit(QString code, std::shared_ptr<AiChatRepository> repository, QObject *parent = nullptr);
    ~ChatUploadCubit() override;

    // Queues a local file and starts its upload; returns once the task is queued.
    QCoro::Task<> addFile(QString path);
    // Nothing when the user cancelled. The picker's failures reach the caller.
    QCoro::Task<std::optional<QList<PlatformFile>>> pickAndUploadFiles();
    QCoro::Task<QStringList> pickImagesFromGallery();
    QCoro::Task<std::optional<QString>> takePhoto();

    // False when no task has that id; a task that has not failed is left alone.
    QCoro::Task<bool> retryUpload(QString taskId);
    // Also aborts the task's upload. False when no task has that id.
    bool removeTask(const QString &taskId);
    // Aborts every upload in flight.
    void clearAllTasks();
    // A file that needs no upload: a library resource or a file of an earlier chat.
    // `fileId` is the service's identifier of that file.
    void addUploadedResource(QString fileId, QString fileName, QString fileSize, QString fileType, QString fileUrl,
                             bool isResource);

    // Writes picked bytes to a fresh file in the temporary folder; empty on failure.
    static QString createTempFileFromBytes(const QByteArray &bytes, const QString &name);

    void close() override;

private:
    QString newTaskId() const;
    QCoro::Task<> startUpload(UploadTask task);
    void abortUpload(const QString &taskId);

    QString m_code;
    std::shared_ptr<AiChatRepository> m_repository;
    // One per upload in flight: removing its task cancels it.
    QHash<QString, CancelToken> m_uploads;
};

}  // namespace app
