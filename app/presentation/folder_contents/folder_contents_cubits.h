#pragma once
// One folder of the knowledge library: its contents page by page with an edit mode that
// deletes, the upload queue for local files, and the holders of the text and link sheets.
#include "app/core/cubit/base_cubit.h"
#include "app/data/entity/folder_entity.h"
#include "app/data/entity/memory_entity.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class MemoryRepository;

struct EditResourceState {
    bool isLoading = false;
    bool isLoadingMore = false;
    QList<ContentSourceRespVO> resources{};
    qint64 currentPage = 0;
    bool hasMore = false;
    std::optional<QString> error{};  // one-shot, for the snack bar
    std::optional<QString> successMessage{};  // one-shot
    bool isEditing = false;
    QList<qint64> selectedResources{};  // insertion order, no repeats
    // The last load's failure, kept until a load succeeds: the page shows it with "重试"
    // rather than as an empty folder.
    std::optional<QString> loadFailure{};

    bool operator==(const EditResourceState &) const = default;
};

class EditResourceCubit : public BaseCubit<EditResourceState> {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;

    EditResourceCubit(std::shared_ptr<MemoryRepository> repository, qint64 userId, std::optional<qint64> parentId,
                      std::optional<QString> avatarCode);

    QCoro::Task<> loadResources(bool isRefresh = false);
    QCoro::Task<> refreshResources();
    QCoro::Task<> loadMoreResources();
    void enterEditMode();
    void exitEditMode();
    void toggleResourceSelection(qint64 id);
    void selectAll(std::optional<QList<qint64>> ids = std::nullopt);
    void unselectAll();
    QCoro::Task<> deleteSelectedResources();
    void clearMessages();

private:
    std::shared_ptr<MemoryRepository> m_repository;
    qint64 m_userId;
    std::optional<qint64> m_parentId;
    std::optional<QString> m_avatarCode;
    quint64 m_refreshes = 0;  // refreshes started; a next page from before the latest is stale
};

struct EditUploadState {
    QStringList selectedFiles{};  // local paths, in pick order
    QList<QPair<QString, double>> uploadProgress{};  // key -> 0.0 sending, 1.0 done, -1.0 failed
    bool isUploading = false;
    std::optional<QString> error{};
    QStringList uploadedFiles{};  // addresses of the last finished run
    bool isSelectionComplete = false;

    static EditUploadState initial() { return {}; }
    bool operator==(const EditUploadState &) const = default;
};

class EditUploadCubit : public BaseCubit<EditUploadState> {
    Q_OBJECT
public:
    static constexpr int maxFiles = 9;

    EditUploadCubit(std::shared_ptr<MemoryRepository> repository, std::optional<QString> avatarCode);

    // The last path segment under either separator, else the whole path.
    static QString fileKey(const QString &path);
    static QStringList fileExtensions();

    QCoro::Task<> selectFiles();
    QCoro::Task<> selectImages();
    QCoro::Task<> takePhoto();
    void setSelectedFiles(QStringList files);
    void clearSelection();
    void reset();
    QCoro::Task<> uploadFiles(qint64 folderId);

private:
    void applyPick(const QStringList &files);
    void pickFailed(const QString &prefix, const QString &text);

    std::shared_ptr<MemoryRepository> m_repository;
    std::optional<QString> m_avatarCode;
};

struct AddResourceTxtState {
    QString textContent{};
    bool isSubmitting = false;
    bool isSubmitted = false;
    std::optional<QString> errorMessage{};
    bool operator==(const AddResourceTxtState &) const = default;
};

struct AddResourceLinkState {
    QString linkUrl{};
    bool isSubmitting = false;
    bool isSubmitted = false;
    std::optional<QString> errorMessage{};
    bool operator==(const AddResourceLinkState &) const = default;
};

// What one content source needs beyond its text: where it goes and under which avatar.
struct ContentSourceTarget {
    std::shared_ptr<MemoryRepository> repository;
    FolderRespVO folder;
    std::optional<QString> avatarCode;

    // The failure text with its prefix, none on success.
    QCoro::Task<std::optional<QString>> create(qint64 type, QString content, QString name, std::optional<QString> subType) const;
};

// The text and link holders: one submit, differing in what is sent.
template <typename State>
class ContentSourceCubit : public BaseCubit<State> {
protected:
    ContentSourceCubit(std::shared_ptr<MemoryRepository> repository, std::optional<QString> avatarCode, FolderRespVO folder)
        : BaseCubit<State>(withRepositories, {repository}, State{}),
          m_target{std::move(repository), std::move(folder), std::move(avatarCode)}
    {
    }
    // `blank`: the message for an input of white space only.
    QCoro::Task<> submitSource(QString input, qint64 type, QString name, std::optional<QString> subType, QString blank);

    ContentSourceTarget m_target;
};

class AddResourceTxtCubit : public ContentSourceCubit<AddResourceTxtState> {
    Q_OBJECT
public:
    AddResourceTxtCubit(std::shared_ptr<MemoryRepository> repository, std::optional<QString> avatarCode, FolderRespVO folder);
    void updateTextContent(const QString &text);
    QCoro::Task<> submitText();
};

class AddResourceLinkCubit : public ContentSourceCubit<AddResourceLinkState> {
    Q_OBJECT
public:
    AddResourceLinkCubit(std::shared_ptr<MemoryRepository> repository, std::optional<QString> avatarCode, FolderRespVO folder);
    void updateLinkUrl(const QString &text);
    QCoro::Task<> submitLink();
};

}  // namespace app
