#pragma once
// The editor's document picker: the user's folders, the documents of the chosen one a
// page of 20 at a time, and a selection of document ids kept across folders.
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "app/data/entity/i_page.h"
#include "app/data/entity/memory_entity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class AuthCubit;
class FolderRepository;
class MemoryRepository;

namespace edit_avatar {

struct FolderNode {
    QString id;
    QString name;
    bool hasChildren = false;

    bool operator==(const FolderNode &) const = default;
};

struct EditAvatarResourceState {
    QList<FolderNode> folders{};
    std::optional<FolderNode> selectedFolder{};
    QList<ContentSourceRespVO> contents{};
    bool isLoading = false;
    bool hasMore = true;
    bool hasError = false;
    std::optional<QString> error{};
    QStringList selectedContents{};

    bool operator==(const EditAvatarResourceState &) const = default;
};

// The fixed first folder, "系统文件夹" (id "0").
FolderNode systemFolder();
// A document's selection key: its id as text.
QString documentKey(const ContentSourceRespVO &document);

class EditAvatarResourceCubit : public BaseCubit<EditAvatarResourceState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    // `auth` may be null: requests then carry no user id.
    EditAvatarResourceCubit(std::shared_ptr<FolderRepository> folders, std::shared_ptr<MemoryRepository> memory,
                            std::shared_ptr<AuthCubit> auth, QObject *parent = nullptr);

    QCoro::Task<> initializeData();
    void setInitialSelectedDocumentIds(const QStringList &ids);
    QCoro::Task<> selectFolder(FolderNode folder);
    QCoro::Task<> loadMoreContents();
    QCoro::Task<> refreshContents();
    void toggleContentSelection(const ContentSourceRespVO &document);
    void selectAll();
    void invertSelection();

private:
    std::optional<qint64> userId() const;
    // `failureText` makes the message shown; none: a refresh's (the service's own words).
    QCoro::Task<> loadPage(Pager::Ticket ticket, FolderNode folder, QString (*failureText)(const QString &));
    // Whether the answer of `ticket` is shown; one of an account that has gone empties the picker.
    bool takes(const Pager::Ticket &ticket);
    void show(const Pager::Ticket &ticket, std::optional<IPage<ContentSourceRespVO>> page, QString failure);

    std::shared_ptr<FolderRepository> m_folders;
    std::shared_ptr<MemoryRepository> m_memory;
    std::shared_ptr<AuthCubit> m_auth;
    // A folder change and a reload each start a new list: a page for an earlier one is dropped.
    Pager m_pager;
};

}  // namespace edit_avatar
}  // namespace app
