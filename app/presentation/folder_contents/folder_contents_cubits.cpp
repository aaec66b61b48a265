/*
 * Holds the state behind one folder's screens: paging and deleting its contents, picking and
 * uploading local files, and submitting a text or a link. Each change copies the current state,
 * edits the copy and emits it. The coroutines take a lifetime token before their first wait and
 * test it afterwards, before touching the object again. Exceptions from the awaited calls are
 * turned into text, so failures reach the page through the state, and for picks and uploads
 * through a toast as well. A finished deletion ends by reloading the first page.
 */
#include "app/presentation/folder_contents/folder_contents_cubits.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/file_util.h"
#include "app/core/utils/image_util.h"
#include "app/data/repositories/memory_repository.h"

namespace app {

namespace {

QString contentsLoadThrown() { return QStringLiteral("加载资源列表异常: "); }
QString contentsDeleteFailed() { return QStringLiteral("删除资源失败: "); }
QString contentsDeleteThrown() { return QStringLiteral("删除资源异常: "); }
QString deletedText() { return QStringLiteral("删除成功"); }

// Wraps the single code in the list form the repository calls take. No code stays no value and
// does not become an empty list.
std::optional<QStringList> codeList(const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    return QStringList{*code};
}

}  // namespace

// ---- contents ----

EditResourceCubit::EditResourceCubit(std::shared_ptr<MemoryRepository> repository, qint64 userId, std::optional<qint64> parentId,
                                     std::optional<QString> avatarCode)
    : BaseCubit(withRepositories, {repository}, EditResourceState{}),
      m_repository(std::move(repository)),
      m_userId(userId),
      m_parentId(parentId),
      m_avatarCode(std::move(avatarCode))
{
}

// A refresh asks for page 1 and replaces the list; otherwise the page after the current one is
// appended. A refresh is never turned away, so several can be under way at once, and the counter
// decides whose answer counts.
QCoro::Task<> EditResourceCubit::loadResources(bool isRefresh)
{
    const auto alive = lifetime();
    // The `hasMore` test applies only once a page has loaded. In a fresh state currentPage is 0
    // and hasMore is false, and the call must still go through to fetch page 1.
    if (!isRefresh && (state().isLoadingMore || (state().currentPage > 0 && !state().hasMore)))
        co_return;
    const qint64 page = isRefresh ? 1 : state().currentPage + 1;
    if (isRefresh)
        ++m_refreshes;
    // Read after the increment, so a refresh matches its own number. If a next page starts at
    // count 1 and a refresh then raises it to 2, the page's answer finds 1 != 2 and is dropped.
    const quint64 refreshesAtStart = m_refreshes;
    EditResourceState start = state();
    if (isRefresh) {
        start.isLoading = true;
        start.successMessage.reset();
    } else {
        start.isLoadingMore = true;
    }
    start.error.reset();
    emit(std::move(start));

    // Locals keep the repository and the arguments alive across the wait, even if this object is
    // destroyed meanwhile.
    const std::shared_ptr<MemoryRepository> repository = m_repository;
    const qint64 userId = m_userId;
    const std::optional<QString> code = m_avatarCode;
    const std::optional<qint64> parent = m_parentId;
    // Left empty when the call throws, which is how the code below tells an exception from an
    // answer that reports failure.
    std::optional<Result<IPage<ContentSourceRespVO>>> answer;
    QString thrown;
    try {
        answer.emplace(co_await repository->getContentSourcesByParentIdPage(page, pageSize, userId, code, parent));
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    // Has to come before any use of a member or of state(), since the object may be gone.
    if (!alive)
        co_return;
    // A newer refresh applies its own answer; a next page asked before the latest refresh
    // would append to the wrong list.
    if (isRefresh && refreshesAtStart != m_refreshes)
        co_return;
    // Taken afresh after the wait: edit mode or the selection may have changed meanwhile, and
    // emitting the earlier copy would undo that.
    EditResourceState next = state();
    const bool stale = !isRefresh && refreshesAtStart != m_refreshes;
    if (isRefresh)
        next.isLoading = false;
    else
        next.isLoadingMore = false;
    // The outdated page only takes back its loading flag; the list, the page number and the
    // messages stay as the refresh leaves them.
    if (stale) {
        emit(std::move(next));
        co_return;
    }
    if (!answer || !answer->isSuccess()) {
        next.isLoading = false;
        next.isLoadingMore = false;
        next.error = answer ? answer->error().message : contentsLoadThrown() + thrown;
        // The same text is kept twice because clearMessages removes `error` once shown, while
        // `loadFailure` stays until a load succeeds. Resources and currentPage are untouched, so
        // the next attempt asks for the same page.
        next.loadFailure = next.error;
        emit(std::move(next));
        co_return;
    }
    // A successful answer without a record list counts as an empty page.
    const QList<ContentSourceRespVO> records = answer->data().records.value_or(QList<ContentSourceRespVO>());
    // A full page is taken to mean that more may follow: 20 records set hasMore, 19 end the list.
    // A folder of exactly 40 therefore costs one more request, whose empty page 3 clears the flag.
    next.hasMore = records.size() >= pageSize;
    next.loadFailure.reset();
    next.error.reset();
    if (isRefresh) {
        next.resources = records;
        next.currentPage = 1;
        next.successMessage.reset();
    } else {
        next.resources.append(records);
        next.currentPage = page;
    }
    emit(std::move(next));
}

QCoro::Task<> EditResourceCubit::refreshResources() { co_await loadResources(true); }

QCoro::Task<> EditResourceCubit::loadMoreResources() { co_await loadResources(false); }

// Both entering and leaving edit mode empty the selection, so no earlier choice can reach a later
// deletion.
void EditResourceCubit::enterEditMode()
{
    EditResourceState next = state();
    next.isEditing = true;
    next.selectedResources.clear();
    emit(std::move(next));
}

void EditResourceCubit::exitEditMode()
{
    EditResourceState next = state();
    next.isEditing = false;
    next.selectedResources.clear();
    emit(std::move(next));
}

void EditResourceCubit::toggleResourceSelection(qint64 id)
{
    EditResourceState next = state();
    // removeOne reports whether the id was there; only an absent one is appended, which keeps the
    // selection free of repeats.
    if (!next.selectedResources.removeOne(id))
        next.selectedResources.append(id);
    emit(std::move(next));
}

// Without ids this takes the resources loaded so far, not those on pages still to be fetched.
// Given ids replace the selection and are not checked against the list.
void EditResourceCubit::selectAll(std::optional<QList<qint64>> ids)
{
    QList<qint64> wanted;
    if (ids) {
        wanted = *ids;
    } else {
        for (const ContentSourceRespVO &r : state().resources)
            wanted.append(r.id.value_or(0));
    }
    EditResourceState next = state();
    next.selectedResources.clear();
    // Keeps the first of each repeated id in its place: 5, 3, 5 becomes 5, 3.
    for (qint64 id : std::as_const(wanted)) {
        if (!next.selectedResources.contains(id))
            next.selectedResources.append(id);
    }
    emit(std::move(next));
}

void EditResourceCubit::unselectAll()
{
    EditResourceState next = state();
    next.selectedResources.clear();
    emit(std::move(next));
}

// Leaves `loadFailure` alone, so a failed load stays visible after its one-shot message is gone.
void EditResourceCubit::clearMessages()
{
    EditResourceState next = state();
    next.error.reset();
    next.successMessage.reset();
    emit(std::move(next));
}

// Deletes one resource after another and stops at the first failure. With 4, 7 and 9 selected and
// a failure at 7, resource 4 is gone while 7 and 9 stay selected in edit mode, ready for another
// try.
QCoro::Task<> EditResourceCubit::deleteSelectedResources()
{
    const auto alive = lifetime();
    // A copy, because the loop takes ids out of the selection in the state as it goes.
    const QList<qint64> ids = state().selectedResources;
    if (ids.isEmpty())
        co_return;
    const std::shared_ptr<MemoryRepository> repository = m_repository;
    for (qint64 id : ids) {
        std::optional<Result<bool>> answer;
        QString thrown;
        try {
            answer.emplace(co_await repository->deleteContentSource(id));
        } catch (...) {
            thrown = errorText(std::current_exception());
        }
        if (!alive)
            co_return;
        EditResourceState next = state();
        if (!answer || !answer->isSuccess()) {
            next.error = answer ? contentsDeleteFailed() + answer->error().message : contentsDeleteThrown() + thrown;
            emit(std::move(next));
            co_return;
        }
        // Gone on the service: out of the list and the selection at once, so a retry
        // sends only the rest.
        next.selectedResources.removeOne(id);
        next.resources.removeIf([id](const ContentSourceRespVO &r) { return r.id.value_or(0) == id; });
        emit(std::move(next));
    }
    EditResourceState done = state();
    done.isEditing = false;
    done.selectedResources.clear();
    done.successMessage = deletedText();
    // Emitted before the reload, because the first state of a refresh resets successMessage.
    // Listeners see the message in this state.
    emit(std::move(done));
    co_await refreshResources();
}

// ---- uploads ----

EditUploadCubit::EditUploadCubit(std::shared_ptr<MemoryRepository> repository, std::optional<QString> avatarCode)
    : BaseCubit(withRepositories, {repository}, EditUploadState::initial()),
      m_repository(std::move(repository)),
      m_avatarCode(std::move(avatarCode))
{
}

// lastIndexOf gives -1 for a separator that is absent, so the larger result is the last separator
// of either kind. In C:\docs/a.pdf they stand at 2 and 7, and the key is a.pdf.
QString EditUploadCubit::fileKey(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

// Written without dots. The list only filters the dialog of selectFiles; paths that come another
// way are not checked against it.
QStringList EditUploadCubit::fileExtensions()
{
    return {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"), QStringLiteral("xlsx"),
            QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("txt"), QStringLiteral("zip"), QStringLiteral("rar"),
            QStringLiteral("7z"),  QStringLiteral("mp3"),  QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("mov"),
            QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("bmp")};
}

// A new pick replaces the earlier one and does not add to it. An empty pick changes nothing, so
// cancelling keeps the files already chosen.
void EditUploadCubit::applyPick(const QStringList &files)
{
    if (files.isEmpty())
        return;
    EditUploadState next = state();
    next.selectedFiles = files;
    next.isSelectionComplete = true;
    next.error.reset();
    emit(std::move(next));
}

// The state gets the text with its prefix, the toast the bare text. The earlier selection is kept.
void EditUploadCubit::pickFailed(const QString &prefix, const QString &text)
{
    EditUploadState next = state();
    next.error = prefix + text;
    emit(std::move(next));
    ToastUtil::showError(text);
}

QCoro::Task<> EditUploadCubit::selectFiles()
{
    const auto alive = lifetime();
    const QStringList extensions = fileExtensions();
    std::optional<FilePickerResult> picked;
    QString thrown;
    // A flag of its own, so that a failure with an empty text is still told apart from a cancelled
    // pick.
    bool failed = false;
    try {
        picked = co_await FileUtil::instance().pickFile(FileType::custom, true, extensions);
    } catch (...) {
        failed = true;
        thrown = errorText(std::current_exception());
    }
    if (!alive)
        co_return;
    if (failed) {
        pickFailed(QStringLiteral("选择文件失败: "), thrown);
        co_return;
    }
    // No result means nothing was picked; it is not an error, and the state stays as it is.
    if (!picked)
        co_return;
    QStringList files;
    for (const PlatformFile &f : picked->files) {
        // Keeps the first files up to the limit: of 12 picked, the first 9 are taken and the
        // others dropped without a message.
        if (files.size() == maxFiles)
            break;
        files.append(f.path);
    }
    applyPick(files);
}

QCoro::Task<> EditUploadCubit::selectImages()
{
    const auto alive = lifetime();
    QStringList picked;
    QString thrown;
    bool failed = false;
    try {
        picked = co_await ImageUtil::pickMultipleImages(80);
    } catch (...) {
        failed = true;
        thrown = errorText(std::current_exception());
    }
    if (!alive)
        co_return;
    if (failed) {
        pickFailed(QStringLiteral("选择图片失败: "), thrown);
        co_return;
    }
    // mid() returns a shorter list whole, so only picks beyond the limit are cut.
    applyPick(picked.mid(0, maxFiles));
}

QCoro::Task<> EditUploadCubit::takePhoto()
{
    const auto alive = lifetime();
    std::optional<QString> photo;
    QString thrown;
    bool failed = false;
    try {
        photo = co_await ImageUtil::pickImageFromCamera(80);
    } catch (...) {
        failed = true;
        thrown = errorText(std::current_exception());
    }
    if (!alive)
        co_return;
    if (failed) {
        pickFailed(QStringLiteral("拍照失败: "), thrown);
        co_return;
    }
    // A photo goes through applyPick like any other pick, so it becomes the only selected file.
    if (photo)
        applyPick(QStringList{*photo});
}

// Unlike applyPick, an empty list is accepted here and clears the selection, and progress from an
// earlier run is dropped.
void EditUploadCubit::setSelectedFiles(QStringList files)
{
    EditUploadState next = state();
    // Must be read before the list is moved away on the next line.
    next.isSelectionComplete = !files.isEmpty();
    next.selectedFiles = std::move(files);
    next.uploadProgress.clear();
    next.error.reset();
    emit(std::move(next));
}

// Progress and the addresses of the last run stay; only reset() drops these too.
void EditUploadCubit::clearSelection()
{
    EditUploadState next = state();
    next.selectedFiles.clear();
    next.isSelectionComplete = false;
    next.error.reset();
    emit(std::move(next));
}

void EditUploadCubit::reset() { emit(EditUploadState::initial()); }

namespace {

// Updates the entry for the key in place or appends a new one, so entries keep the order in which
// the files were started.
void setProgress(QList<QPair<QString, double>> &progress, const QString &key, double value)
{
    for (auto &entry : progress) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    progress.append({key, value});
}

}  // namespace

// Sends the selected files one at a time, and a failure does not stop the rest. If the second of
// three fails, the progress ends as 1.0, -1.0, 1.0, and `error` still holds the second file's
// text. With nothing selected it only reports an error.
QCoro::Task<> EditUploadCubit::uploadFiles(qint64 folderId)
{
    const auto alive = lifetime();
    if (state().selectedFiles.isEmpty()) {
        EditUploadState next = state();
        next.error = QStringLiteral("请先选择要上传的文件");
        emit(std::move(next));
        co_return;
    }
    EditUploadState start = state();
    start.isUploading = true;
    start.error.reset();
    start.uploadProgress.clear();
    emit(std::move(start));

    const std::shared_ptr<MemoryRepository> repository = m_repository;
    const std::optional<QStringList> codes = codeList(m_avatarCode);
    QStringList addresses;
    // The run keeps its own progress list and writes it whole into each state, so it does not
    // depend on what the state holds between files.
    QList<QPair<QString, double>> progress;
    // The selection is read from the state on every turn, so emptying it during a run ends the
    // loop after the file being sent.
    for (qsizetype i = 0; i < state().selectedFiles.size(); ++i) {
        const QString file = state().selectedFiles.at(i);
        const QString key = fileKey(file);
        setProgress(progress, key, 0.0);
        EditUploadState sending = state();
        sending.uploadProgress = progress;
        emit(std::move(sending));
        std::optional<Result<QList<MemoryFileUploadRespVO>>> answer;
        QString thrown;
        try {
            answer.emplace(co_await repository->uploadFile(file, folderId, codes));
        } catch (...) {
            thrown = errorText(std::current_exception());
        }
        // The folder page has gone: nothing more is sent and nothing is reported.
        if (!alive || isClosed())
            co_return;
        if (answer && answer->isSuccess()) {
            const QList<MemoryFileUploadRespVO> &records = answer->data();
            // An upload that succeeds without a record or a url still counts as done but adds no
            // address, so uploadedFiles can be shorter than the list of files sent.
            if (!records.isEmpty() && records.first().url)
                addresses.append(*records.first().url);
            setProgress(progress, key, 1.0);
            EditUploadState done = state();
            done.uploadProgress = progress;
            emit(std::move(done));
            continue;
        }
        // The state names the file in its error, while the toast shows only the reason. With
        // several failures the state keeps the last one and each gets its own toast.
        const QString text = answer ? answer->error().message : thrown;
        setProgress(progress, key, -1.0);
        EditUploadState failedState = state();
        failedState.uploadProgress = progress;
        failedState.error = QStringLiteral("文件 ") + key + QStringLiteral(" 上传失败: ") + text;
        emit(std::move(failedState));
        ToastUtil::showError(text);
    }
    // Reached whether or not files failed: the selection is emptied either way, and uploadedFiles
    // is replaced by this run's addresses.
    EditUploadState end = state();
    end.isUploading = false;
    end.uploadedFiles = addresses;
    end.selectedFiles.clear();
    end.isSelectionComplete = false;
    emit(std::move(end));
}

// ---- text and link ----

QCoro::Task<std::optional<QString>> ContentSourceTarget::create(qint64 type, QString content, QString name,
                                                                std::optional<QString> subType) const
{
    // All members are copied before the wait, so nothing of this object is read once the request
    // is under way.
    const std::shared_ptr<MemoryRepository> repo = repository;
    const std::optional<qint64> parent = folder.id;
    const std::optional<qint64> user = folder.userId;
    const std::optional<QStringList> codes = codeList(avatarCode);
    std::optional<Result<qint64>> answer;
    QString thrown;
    try {
        answer.emplace(co_await repo->createContentSource(type, content, name, parent, user, subType, codes));
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    // No answer means the call threw. That case and a refused request get different prefixes, so
    // the user's message tells them apart.
    if (!answer)
        co_return std::optional<QString>(QStringLiteral("提交异常: ") + thrown);
    if (!answer->isSuccess())
        co_return std::optional<QString>(QStringLiteral("提交失败: ") + answer->error().message);
    co_return std::nullopt;
}

// The shared submit of both sheets. Blank input is answered with `blank` and sends nothing;
// otherwise the input goes out as typed, since trimming serves only this test. The arguments are
// taken by value so that the coroutine owns them across the wait.
template <typename State>
QCoro::Task<> ContentSourceCubit<State>::submitSource(QString input, qint64 type, QString name, std::optional<QString> subType,
                                                       QString blank)
{
    const auto alive = this->lifetime();
    State next = this->state();
    if (input.trimmed().isEmpty()) {
        next.errorMessage = blank;
        this->emit(std::move(next));
        co_return;
    }
    next.isSubmitting = true;
    next.errorMessage.reset();
    this->emit(std::move(next));
    // A copy in the coroutine's own frame: create() runs as a member of it, and m_target would
    // vanish with the cubit if the sheet were closed during the request.
    const ContentSourceTarget target = m_target;
    const std::optional<QString> failure = co_await target.create(type, input, name, subType);
    if (!alive)
        co_return;
    State end = this->state();
    end.isSubmitting = false;
    // Both fields come from the same result, so a finished submit has either isSubmitted set or a
    // message, not both. The typed input stays in the state for another try.
    end.isSubmitted = !failure;
    end.errorMessage = failure;
    this->emit(std::move(end));
}

// submitSource is defined in this source file and not in the header, so a holder with another
// state type used elsewhere needs its own line here.
template class ContentSourceCubit<AddResourceTxtState>;
template class ContentSourceCubit<AddResourceLinkState>;

AddResourceTxtCubit::AddResourceTxtCubit(std::shared_ptr<MemoryRepository> repository, std::optional<QString> avatarCode,
                                         FolderRespVO folder)
    : ContentSourceCubit(std::move(repository), std::move(avatarCode), std::move(folder))
{
}

// Each edit also removes the last message, so an error does not stay beside text that has since
// changed.
void AddResourceTxtCubit::updateTextContent(const QString &text)
{
    AddResourceTxtState next = state();
    next.textContent = text;
    next.errorMessage.reset();
    emit(std::move(next));
}

// Every note is sent under the same fixed name; only the content comes from the user.
QCoro::Task<> AddResourceTxtCubit::submitText()
{
    co_await submitSource(state().textContent, 3, QStringLiteral("文本笔记"), QStringLiteral("TEXT"), QStringLiteral("请输入文本内容"));
}

AddResourceLinkCubit::AddResourceLinkCubit(std::shared_ptr<MemoryRepository> repository, std::optional<QString> avatarCode,
                                           FolderRespVO folder)
    : ContentSourceCubit(std::move(repository), std::move(avatarCode), std::move(folder))
{
}

void AddResourceLinkCubit::updateLinkUrl(const QString &text)
{
    AddResourceLinkState next = state();
    next.linkUrl = text;
    next.errorMessage.reset();
    emit(std::move(next));
}

QCoro::Task<> AddResourceLinkCubit::submitLink()
{
    // One copy of the address serves as both content and name, so the entry is listed under its
    // link. No subtype is sent, unlike for a text.
    const QString link = state().linkUrl;
    co_await submitSource(link, 2, link, std::nullopt, QStringLiteral("请输入链接地址"));
}

}  // namespace app
