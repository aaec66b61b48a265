#pragma once
// The resource configuration page's state: the kind being imported (file, text, link,
// voice), the local files waiting for upload with their progress, the typed text and
// link, and the avatar's uploaded resources of the selected kind.
#include "app/core/cubit/base_cubit.h"
#include "app/data/repositories/memory_repository.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class AuthCubit;

// The numbers are the service's data-source types.
enum class ResourceType { file = 1, text = 3, url = 2, voice = 4 };

// Its own namespace: the chat's attachment queue has an UploadStatus of its own.
namespace resource {
enum class UploadStatus { waiting, uploading, success, failed };
}

struct UploadItem {
    QString id;
    QString name;
    QString size;
    QString date;
    qint64 type = 0;
    std::optional<QString> subType{};
    std::optional<QString> path{};
    resource::UploadStatus status = resource::UploadStatus::waiting;
    double progress = 0;
    std::optional<qint64> resourceStatus{};

    static UploadItem fromResource(const ContentSourceRespVO &record);
    // A local file waiting for upload: id "<epoch ms>_<index>".
    static UploadItem pending(const QString &path, const QString &name, qint64 bytes, int index);

    QString iconPath() const;
    // The age of `date`; the text unchanged when it does not read as a time.
    QString formattedDate() const;
    bool operator==(const UploadItem &other) const;
};

// The service's processing state: 0 "解析中", 1 "学习中", 2 "完成", 3 and 4 "失败", else "".
QString resourceStatusText(std::optional<qint64> status);

struct ResourceConfigPageState {
    ResourceType selectedType = ResourceType::file;
    QList<UploadItem> uploadList{};
    QString textContent{};
    QString linkUrl{};
    bool isSubmitting = false;
    QList<UploadItem> pendingFiles{};
    bool operator==(const ResourceConfigPageState &) const = default;
};

class ResourceConfigPageCubit : public BaseCubit<ResourceConfigPageState> {
    Q_OBJECT
public:
    // `auth` none: the requests go without a user id.
    ResourceConfigPageCubit(std::shared_ptr<MemoryRepository> repository, std::shared_ptr<AuthCubit> auth);

    void setAvatarCode(std::optional<QString> code) { m_avatarCode = std::move(code); }
    std::optional<QString> avatarCode() const { return m_avatarCode; }

    QCoro::Task<> loadMyUploads(ResourceType kind);
    void selectType(ResourceType kind);
    void updateTextContent(const QString &text);
    void updateLinkUrl(const QString &text);
    QCoro::Task<> pickFiles();
    void pickFilesFromPaths(const QStringList &paths);
    void removePendingFile(const QString &id);
    QCoro::Task<> uploadPendingFiles();
    QCoro::Task<> submitText();
    QCoro::Task<> submitLink();
    QCoro::Task<bool> submitVoice(QString path);
    QCoro::Task<> deleteUploadItem(QString id);

private:
    std::optional<qint64> userId() const;
    std::optional<QStringList> avatarCodes() const;
    void setPendingStatus(const QString &id, resource::UploadStatus status, double progress);
    void setSubmitting(bool submitting);
    QCoro::Task<> submitContent(ResourceType kind);

    std::shared_ptr<MemoryRepository> m_repository;
    std::shared_ptr<AuthCubit> m_auth;
    std::optional<QString> m_avatarCode;
};

}  // namespace app
