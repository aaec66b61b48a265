/*
 * Runs the loads and the selection behind the document picker. Each load first takes a ticket from
 * the one pager, then awaits a repository, and asks takes() before it touches the state, so that
 * an answer for a list since replaced is dropped. Page results and most failures end in show(),
 * which settles the ticket and emits the new state. The selection methods run at once, without a
 * request, and work on the text keys from documentKey().
 */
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

// Gives nothing for text that is empty, not a decimal number or too large for 64 bits: "12" gives
// 12, "" and "abc" give no value. The callers use this to keep a malformed id out of a request.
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

// A document without an id gets the key "null", shared by every such document.
QString documentKey(const ContentSourceRespVO &document)
{
    return document.id ? QString::number(*document.id) : QStringLiteral("null");
}

// The base is initialised before the members, so the list it gets copies both pointers before they
// are moved from.
EditAvatarResourceCubit::EditAvatarResourceCubit(std::shared_ptr<FolderRepository> folders,
                                                 std::shared_ptr<MemoryRepository> memory, std::shared_ptr<AuthCubit> auth,
                                                 QObject *parent)
    : BaseCubit(withRepositories, {folders, memory}, EditAvatarResourceState{}, parent),
      m_folders(std::move(folders)),
      m_memory(std::move(memory)),
      m_auth(std::move(auth))
{
}

// Gives no value without a signed-in user, or when the user's id is not a number; the request then
// goes out without one.
std::optional<qint64> EditAvatarResourceCubit::userId() const
{
    if (!m_auth || !m_auth->state().userInfo || !m_auth->state().userInfo->userId)
        return std::nullopt;
    return folderNumber(*m_auth->state().userInfo->userId);
}

QCoro::Task<> EditAvatarResourceCubit::initializeData()
{
    const auto alive = lifetime();
    // The first folder's page 1 comes with the folders: one load of the list.
    const Pager::Ticket ticket = *m_pager.begin(PageLoad::refresh);
    EditAvatarResourceState loading = state();
    loading.isLoading = true;
    emit(std::move(loading));

    // Local copies keep the repositories alive across the awaits, even if the cubit is destroyed
    // meanwhile.
    const std::shared_ptr<FolderRepository> folderRepo = m_folders;
    const std::shared_ptr<MemoryRepository> memory = m_memory;
    const std::optional<qint64> user = userId();
    std::optional<QString> thrown;
    try {
        auto treeTask = folderRepo->getFolderTreeVO();
        Result<QList<FolderTreeVO>> tree = co_await std::move(treeTask);
        // `alive` must be tested first: takes() reads members, which are gone when the cubit is.
        if (!alive || !takes(ticket))
            co_return;
        if (!tree.isSuccess()) {
            m_pager.fail(ticket);
            EditAvatarResourceState next = state();
            next.isLoading = false;
            next.hasError = true;
            next.error = pickerFoldersFailed(tree.error().message);
            emit(std::move(next));
            co_return;
        }
        // The system folder is put in front of whatever the service returns, so the list is never
        // empty and first() below is valid. A folder without an id gets empty text, which
        // loadPage() later rejects as malformed.
        QList<FolderNode> folders{systemFolder()};
        for (const FolderTreeVO &vo : tree.data())
            folders.append({vo.id ? QString::number(*vo.id) : QString(), vo.name.value_or(QString()), vo.hasChildren.value_or(false)});
        // Matches the id "0" of systemFolder(), which becomes the selected folder below.
        const qint64 firstFolder = 0;
        auto pageTask = memory->getContentSourcesByParentIdPage(1, kPageSize, user, std::nullopt, firstFolder);
        Result<IPage<ContentSourceRespVO>> page = co_await std::move(pageTask);
        if (!alive || !takes(ticket))
            co_return;
        // The folders are emitted before the page's outcome is looked at, so a page request that
        // reports failure still leaves them on show.
        EditAvatarResourceState next = state();
        next.folders = folders;
        next.selectedFolder = folders.first();
        emit(std::move(next));
        if (page.isSuccess())
            show(ticket, page.data(), QString());
        else
            show(ticket, std::nullopt, pickerContentsFailed(page.error().message));
    } catch (...) {
        thrown = pickerOpeningThrew(errorText(std::current_exception()));
    }
    // An exception can arrive before either check above has run, so both are made again here
    // before the error is shown.
    if (!thrown || !alive || !takes(ticket))
        co_return;
    show(ticket, std::nullopt, *thrown);
}

void EditAvatarResourceCubit::setInitialSelectedDocumentIds(const QStringList &ids)
{
    EditAvatarResourceState next = state();
    next.selectedContents = ids;
    emit(std::move(next));
}

// Choosing the folder already selected does nothing, not even a reload. The ticket is taken before
// the emit, which makes pages still on their way for the previous folder stale.
QCoro::Task<> EditAvatarResourceCubit::selectFolder(FolderNode folder)
{
    if (state().selectedFolder && state().selectedFolder->id == folder.id)
        co_return;
    const Pager::Ticket ticket = *m_pager.begin(PageLoad::refresh);
    EditAvatarResourceState next = state();
    next.selectedFolder = folder;
    next.contents.clear();
    next.isLoading = true;
    next.hasMore = true;
    next.hasError = false;
    emit(std::move(next));
    co_await loadPage(ticket, folder, &pickerContentsFailed);
}

QCoro::Task<> EditAvatarResourceCubit::loadMoreContents()
{
    if (!state().selectedFolder || !folderNumber(state().selectedFolder->id))
        co_return;
    // The pager may refuse a further page by giving no ticket; the call then ends without a
    // request or a state change.
    if (const std::optional<Pager::Ticket> ticket = m_pager.begin(PageLoad::more))
        co_await loadPage(*ticket, *state().selectedFolder, &pickerMoreFailed);
}

QCoro::Task<> EditAvatarResourceCubit::refreshContents()
{
    if (!state().selectedFolder || !folderNumber(state().selectedFolder->id))
        co_return;
    co_await loadPage(*m_pager.begin(PageLoad::refresh), *state().selectedFolder, nullptr);
}

// `folder` is a copy, so a change of selection during the await does not affect this request.
// Without `failureText`, an exception gets the refresh wording, while a failed result shows its
// own message unchanged.
QCoro::Task<> EditAvatarResourceCubit::loadPage(Pager::Ticket ticket, FolderNode folder, QString (*failureText)(const QString &))
{
    const auto alive = lifetime();
    const std::optional<qint64> parentId = folderNumber(folder.id);
    if (!parentId) {
        show(ticket, std::nullopt, pickerBadFolderId());
        co_return;
    }
    const std::shared_ptr<MemoryRepository> memory = m_memory;
    const std::optional<qint64> user = userId();
    std::optional<Result<IPage<ContentSourceRespVO>>> page;
    std::optional<QString> failure;
    try {
        auto pageTask = memory->getContentSourcesByParentIdPage(ticket.page(), kPageSize, user, std::nullopt, *parentId);
        page.emplace(co_await std::move(pageTask));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        failure = failureText ? failureText(text) : pickerRefreshThrew(text);
    }
    if (!alive || !takes(ticket))
        co_return;
    // `page` is empty when the request threw; testing `failure` first keeps it from being read
    // then.
    if (!failure && !page->isSuccess())
        failure = failureText ? failureText(page->error().message) : page->error().message;
    show(ticket, failure ? std::nullopt : std::optional(page->data()), failure.value_or(QString()));
}

// Has a side effect: for a signed-out account it resets the whole state, selection included, and
// still answers false.
bool EditAvatarResourceCubit::takes(const Pager::Ticket &ticket)
{
    const Pager::Answer answer = m_pager.accept(ticket);
    if (answer == Pager::Answer::signedOut)
        emit(EditAvatarResourceState{});
    return answer == Pager::Answer::apply;
}

// Call only after takes() has accepted the ticket. A failure leaves the contents already loaded in
// place.
void EditAvatarResourceCubit::show(const Pager::Ticket &ticket, std::optional<IPage<ContentSourceRespVO>> page, QString failure)
{
    EditAvatarResourceState next = state();
    // Whichever page 1 answers last ends the loading, a folder's or a refresh's.
    if (ticket.replaces())
        next.isLoading = false;
    if (!page) {
        m_pager.fail(ticket);
        next.hasError = true;
        next.error = failure;
    } else {
        const QList<ContentSourceRespVO> records = recordsOf(*page);
        // A full page is the sign that more may follow: 20 records keep the list open, 19 end it.
        next.contents = m_pager.land(ticket, next.contents, records, records.size() >= kPageSize);
        next.hasMore = m_pager.hasMore();
        next.hasError = false;
    }
    emit(std::move(next));
}

void EditAvatarResourceCubit::toggleContentSelection(const ContentSourceRespVO &document)
{
    // Taken before the emit, since `document` may refer into the very state that is about to be
    // replaced.
    const QString key = documentKey(document);
    EditAvatarResourceState next = state();
    if (next.selectedContents.contains(key))
        next.selectedContents.removeAll(key);
    else
        next.selectedContents.append(key);
    emit(std::move(next));
}

// Replaces the selection with the loaded documents only; keys picked in other folders are not
// carried over.
void EditAvatarResourceCubit::selectAll()
{
    EditAvatarResourceState next = state();
    QStringList ids;
    for (const ContentSourceRespVO &document : next.contents)
        ids.append(documentKey(document));
    next.selectedContents = ids;
    emit(std::move(next));
}

// The result holds loaded documents only: with 1, 2, 3 loaded and 2, 9 selected it becomes 1, 3.
// Adding each key to `skip` keeps a repeated key from being listed twice.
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
