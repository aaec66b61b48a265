#include "app/presentation/edit_avatar/edit_avatar_resource_cubit.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/app_exception.h"
#include "app/data/repositories/folder_repository.h"
#include "app/data/repositories/memory_repository.h"

#include <QSet>

#include <exception>

namespace app::edit_avatar {

namespace {

QString pickerFoldersFailed(const QString &m) { return QStringLiteral("加载文件夹失败: ") + m; }
QString pickerContentsFailed(const QString &m) { return QStringLiteral("加载内容失败: ") + m; }
QString pickerOpeningThrew(const QString &m) { return QStringLiteral("加载数据失败: ") + m; }
QString pickerMoreFailed(const QString &m) { return QStringLiteral("加载更多内容失败: ") + m; }
QString pickerRefreshThrew(const QString &m) { return QStringLiteral("刷新失败: ") + m; }
QString pickerBadFolderId() { return QStringLiteral("文件夹ID格式错误"); }

std::optional<qint64> folderNumber(const QString &id)
{
    bool number = false;
    const qint64 value = id.toLongLong(&number);
    return number ? std::optional<qint64>(value) : std::nullopt;
}

QList<ContentSourceRespVO> recordsOf(const IPage<ContentSourceRespVO> &page)
{
    return page.records.value_or(QList<ContentSourceRespVO>{});
}

}  // namespace

FolderNode systemFolder() { return {QStringLiteral("0"), QStringLiteral("系统文件夹"), false}; }

QString documentKey(const ContentSourceRespVO &document)
{
    return document.id ? QString::number(*document.id) : QStringLiteral("null");
}

EditAvatarResourceCubit::EditAvatarResourceCubit(std::shared_ptr<FolderRepository> folders,
                                                 std::shared_ptr<MemoryRepository> memory, std::shared_ptr<AuthCubit> auth,
                                                 QObject *parent)
    : BaseCubit(withRepositories, {folders, memory}, EditAvatarResourceState{}, parent),
      m_folders(std::move(folders)),
      m_memory(std::move(memory)),
      m_auth(std::move(auth))
{
}

std::optional<qint64> EditAvatarResourceCubit::userId() const
{
    if (!m_auth || !m_auth->state().userInfo || !m_auth->state().userInfo->userId)
        return std::nullopt;
    return folderNumber(*m_auth->state().userInfo->userId);
}

QCoro::Task<> EditAvatarResourceCubit::initializeData()
{
    const auto alive = lifetime();
    const int generation = ++m_generation;
    m_pageInFlight = false;
    EditAvatarResourceState loading = state();
    loading.isLoading = true;
    emit(std::move(loading));

    const std::shared_ptr<FolderRepository> folderRepo = m_folders;
    const std::shared_ptr<MemoryRepository> memory = m_memory;
    const std::optional<qint64> user = userId();
    std::optional<QString> thrown;
    try {
        auto treeTask = folderRepo->getFolderTreeVO();
        Result<QList<FolderTreeVO>> tree = co_await std::move(treeTask);
        if (!alive || generation != m_generation)
            co_return;
        if (!tree.isSuccess()) {
            EditAvatarResourceState next = state();
            next.isLoading = false;
            next.hasError = true;
            next.error = pickerFoldersFailed(tree.error().message);
            emit(std::move(next));
            co_return;
        }
        QList<FolderNode> folders{systemFolder()};
        for (const FolderTreeVO &vo : tree.data())
            folders.append({vo.id ? QString::number(*vo.id) : QString(), vo.name.value_or(QString()), vo.hasChildren.value_or(false)});
        const qint64 firstFolder = 0;
        auto pageTask = memory->getContentSourcesByParentIdPage(1, kPageSize, user, std::nullopt, firstFolder);
        Result<IPage<ContentSourceRespVO>> page = co_await std::move(pageTask);
        if (!alive || generation != m_generation)
            co_return;
        EditAvatarResourceState next = state();
        next.folders = folders;
        next.selectedFolder = folders.first();
        next.isLoading = false;
        if (page.isSuccess()) {
            next.contents = recordsOf(page.data());
            next.hasMore = next.contents.size() >= kPageSize;
            next.hasError = false;
        } else {
            next.hasError = true;
            next.error = pickerContentsFailed(page.error().message);
        }
        emit(std::move(next));
    } catch (...) {
        thrown = pickerOpeningThrew(errorText(std::current_exception()));
    }
    if (!thrown || !alive || generation != m_generation)
        co_return;
    EditAvatarResourceState failed = state();
    failed.isLoading = false;
    failed.hasError = true;
    failed.error = thrown;
    emit(std::move(failed));
}

void EditAvatarResourceCubit::setInitialSelectedDocumentIds(const QStringList &ids)
{
    EditAvatarResourceState next = state();
    next.selectedContents = ids;
    emit(std::move(next));
}

QCoro::Task<> EditAvatarResourceCubit::selectFolder(FolderNode folder)
{
    if (state().selectedFolder && state().selectedFolder->id == folder.id)
        co_return;
    const int generation = ++m_generation;
    m_pageInFlight = false;
    EditAvatarResourceState next = state();
    next.selectedFolder = folder;
    next.contents.clear();
    next.isLoading = true;
    next.hasMore = true;
    next.hasError = false;
    emit(std::move(next));
    co_await loadFolderContents(folder, generation);
}

QCoro::Task<> EditAvatarResourceCubit::loadFolderContents(FolderNode folder, int generation)
{
    const auto alive = lifetime();
    const std::optional<qint64> parentId = folderNumber(folder.id);
    if (!parentId) {
        EditAvatarResourceState next = state();
        next.isLoading = false;
        next.hasError = true;
        next.error = pickerBadFolderId();
        emit(std::move(next));
        co_return;
    }
    const std::shared_ptr<MemoryRepository> memory = m_memory;
    const std::optional<qint64> user = userId();
    std::optional<Result<IPage<ContentSourceRespVO>>> page;
    std::optional<QString> failure;
    try {
        auto pageTask = memory->getContentSourcesByParentIdPage(1, kPageSize, user, std::nullopt, *parentId);
        page.emplace(co_await std::move(pageTask));
    } catch (...) {
        failure = pickerContentsFailed(errorText(std::current_exception()));
    }
    if (!alive || generation != m_generation)
        co_return;
    EditAvatarResourceState next = state();
    next.isLoading = false;
    if (!failure && !page->isSuccess())
        failure = pickerContentsFailed(page->error().message);
    if (failure) {
        next.hasError = true;
        next.error = failure;
    } else {
        next.contents = recordsOf(page->data());
        next.hasMore = next.contents.size() >= kPageSize;
        next.hasError = false;
    }
    emit(std::move(next));
}

QCoro::Task<> EditAvatarResourceCubit::loadMoreContents()
{
    if (!state().selectedFolder || !state().hasMore || m_pageInFlight)
        co_return;
    const std::optional<qint64> parentId = folderNumber(state().selectedFolder->id);
    if (!parentId)
        co_return;
    const auto alive = lifetime();
    const int generation = m_generation;
    const qint64 pageNo = state().contents.size() / kPageSize + 1;
    const std::shared_ptr<MemoryRepository> memory = m_memory;
    const std::optional<qint64> user = userId();
    m_pageInFlight = true;
    std::optional<Result<IPage<ContentSourceRespVO>>> page;
    std::optional<QString> failure;
    try {
        auto pageTask = memory->getContentSourcesByParentIdPage(pageNo, kPageSize, user, std::nullopt, *parentId);
        page.emplace(co_await std::move(pageTask));
    } catch (...) {
        failure = pickerMoreFailed(errorText(std::current_exception()));
    }
    if (!alive || generation != m_generation)
        co_return;
    m_pageInFlight = false;
    EditAvatarResourceState next = state();
    if (!failure && !page->isSuccess())
        failure = pickerMoreFailed(page->error().message);
    if (failure) {
        next.hasError = true;
        next.error = failure;
    } else {
        const QList<ContentSourceRespVO> records = recordsOf(page->data());
        next.contents.append(records);
        next.hasMore = records.size() >= kPageSize;
        next.hasError = false;
    }
    emit(std::move(next));
}

QCoro::Task<> EditAvatarResourceCubit::refreshContents()
{
    if (!state().selectedFolder)
        co_return;
    const std::optional<qint64> parentId = folderNumber(state().selectedFolder->id);
    if (!parentId)
        co_return;
    const auto alive = lifetime();
    // A page asked for before the refresh belongs to the old list.
    const int generation = ++m_generation;
    m_pageInFlight = false;
    const std::shared_ptr<MemoryRepository> memory = m_memory;
    const std::optional<qint64> user = userId();
    std::optional<Result<IPage<ContentSourceRespVO>>> page;
    std::optional<QString> failure;
    try {
        auto pageTask = memory->getContentSourcesByParentIdPage(1, kPageSize, user, std::nullopt, *parentId);
        page.emplace(co_await std::move(pageTask));
    } catch (...) {
        failure = pickerRefreshThrew(errorText(std::current_exception()));
    }
    if (!alive || generation != m_generation)
        co_return;
    EditAvatarResourceState next = state();
    if (!failure && !page->isSuccess())
        failure = page->error().message;
    if (failure) {
        next.hasError = true;
        next.error = failure;
    } else {
        next.contents = recordsOf(page->data());
        next.hasMore = next.contents.size() >= kPageSize;
        next.hasError = false;
    }
    emit(std::move(next));
}

void EditAvatarResourceCubit::toggleContentSelection(const ContentSourceRespVO &document)
{
    const QString key = documentKey(document);
    EditAvatarResourceState next = state();
    if (next.selectedContents.contains(key))
        next.selectedContents.removeAll(key);
    else
        next.selectedContents.append(key);
    emit(std::move(next));
}

void EditAvatarResourceCubit::selectAll()
{
    EditAvatarResourceState next = state();
    QStringList ids;
    for (const ContentSourceRespVO &document : next.contents)
        ids.append(documentKey(document));
    next.selectedContents = ids;
    emit(std::move(next));
}

void EditAvatarResourceCubit::invertSelection()
{
    EditAvatarResourceState next = state();
    QSet<QString> skip(next.selectedContents.cbegin(), next.selectedContents.cend());
    QStringList ids;
    for (const ContentSourceRespVO &document : next.contents) {
        const QString key = documentKey(document);
        if (!skip.contains(key)) {
            ids.append(key);
            skip.insert(key);
        }
    }
    next.selectedContents = ids;
    emit(std::move(next));
}

}  // namespace app::edit_avatar
