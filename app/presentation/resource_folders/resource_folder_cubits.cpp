/*
 * Loads one avatar's folder tree and creates new folders, publishing progress as cubit states for
 * the pages. Both coroutines take the same path: emit a loading state, await the repository, stop
 * if the cubit has ended meanwhile, then emit the outcome. A thrown exception and a failed result
 * both become error text, and data becomes the success state.
 */
#include "app/presentation/resource_folders/resource_folder_cubits.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/app_exception.h"
#include "app/data/repositories/folder_repository.h"

namespace app {

namespace {

// Compares by position, so the same folders in another order count as different.
bool sameFolders(const QList<FolderRespVO> &a, const QList<FolderRespVO> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].toJson() != b[i].toJson())
            return false;
    }
    return true;
}

}  // namespace

bool MyResourceState::operator==(const MyResourceState &other) const
{
    // Once the has_value comparison passes, both system folders are set or both are empty, which
    // makes the two dereferences valid.
    return isLoading == other.isLoading && error == other.error && systemFolder.has_value() == other.systemFolder.has_value()
           && (!systemFolder || systemFolder->toJson() == other.systemFolder->toJson()) && sameFolders(folders, other.folders)
           && sameFolders(voiceFolders, other.voiceFolders);
}

MyResourceCubit::MyResourceCubit(std::shared_ptr<FolderRepository> folders, AuthCubit *auth, std::optional<QString> avatarCode)
    : BaseCubit(withRepositories, {folders}, MyResourceState{}),
      m_repository(std::move(folders)),
      m_auth(auth),
      m_avatarCode(std::move(avatarCode))
{
}

qint64 MyResourceCubit::systemUserId(const QList<FolderRespVO> &answer, const std::optional<QString> &signedInId)
{
    for (const FolderRespVO &folder : answer) {
        if (folder.userId && *folder.userId >= 1)
            return *folder.userId;
    }
    bool ok = false;
    // Text that is not a whole number leaves ok false, so "abc" and a missing id both end as 0,
    // while "42" gives 42.
    const qint64 id = signedInId ? signedInId->toLongLong(&ok) : 0;
    return ok ? id : 0;
}

QCoro::Task<> MyResourceCubit::loadResources()
{
    const auto alive = lifetime();
    // Earlier folders stay in the copied state, so a reload keeps the list on screen; dropping the
    // old error lets hasData hold again.
    MyResourceState loading = state();
    loading.isLoading = true;
    loading.error.reset();
    emit(std::move(loading));
    const std::shared_ptr<FolderRepository> repository = m_repository;
    const std::optional<QString> code = m_avatarCode;
    // Stays empty only when the call throws, which tells an exception from an answer reporting
    // failure.
    std::optional<Result<QList<FolderRespVO>>> answer;
    QString thrown;
    try {
        answer.emplace(co_await repository->getFolderTree(code));
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    if (!alive)
        co_return;
    MyResourceState next = state();
    next.isLoading = false;
    if (!answer) {
        next.error = QStringLiteral("加载资源异常: ") + thrown;
    } else if (!answer->isSuccess()) {
        next.error = answer->error().message;
    } else {
        const QList<FolderRespVO> all = answer->data();
        // next began as a copy of the last state, so both lists are emptied before the split.
        // Types 1, 0, 1 give two voice folders and one other.
        next.folders.clear();
        next.voiceFolders.clear();
        for (const FolderRespVO &folder : all)
            (folder.folderType == 1 ? next.voiceFolders : next.folders).append(folder);
        std::optional<QString> signedInId;
        if (m_auth && m_auth->state().userInfo)
            signedInId = m_auth->state().userInfo->userId;
        // Built on each success, so even an empty answer leaves hasData true.
        FolderRespVO system;
        system.id = 0;
        system.parentId = 0;
        system.userId = systemUserId(all, signedInId);
        system.name = QStringLiteral("系统文件夹");
        system.folderType = 0;
        next.systemFolder = system;
    }
    emit(std::move(next));
}

CreateResourceCubit::CreateResourceCubit(std::shared_ptr<FolderRepository> folders, std::optional<QString> avatarCode)
    : BaseCubit(withRepositories, {folders}, CreateResourceState{CreateResourceInitial{}}),
      m_repository(std::move(folders)),
      m_avatarCode(std::move(avatarCode))
{
}

QCoro::Task<> CreateResourceCubit::createResource(QString name)
{
    const auto alive = lifetime();
    // Emitted before the await, so the page can refuse a second submit while the request runs.
    emit(CreateResourceLoading{});
    FolderCreateReqVO request;
    request.avatarCode = m_avatarCode;
    request.name = name;
    const std::shared_ptr<FolderRepository> repository = m_repository;
    std::optional<Result<qint64>> answer;
    QString thrown;
    try {
        answer.emplace(co_await repository->createFolder(request));
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    if (!alive)
        co_return;
    if (!answer)
        emit(CreateResourceError{QStringLiteral("创建文件夹异常: ") + thrown});
    else if (!answer->isSuccess())
        emit(CreateResourceError{QStringLiteral("创建文件夹失败: ") + answer->error().message});
    else
        emit(CreateResourceSuccess{QString::number(answer->data())});
}

}  // namespace app
