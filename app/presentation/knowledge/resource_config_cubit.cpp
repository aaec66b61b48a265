/*
 * Feeds the resource configuration page: it queues local files, uploads them, submits text, links
 * and voice recordings, and lists or deletes the resources held by the service. Page state changes
 * go through a copy of state() that is edited and then emitted, so a copy must be taken after an
 * await, not before it, or edits made meanwhile are lost. The coroutines take a lifetime token
 * first and check it once a request returns, because the cubit may be gone by then. Successful
 * imports end by reloading the list for the kind selected at that moment. Requests read the avatar
 * code and the user id when they are made.
 */
#include "app/presentation/knowledge/resource_config_cubit.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/services/device/file_picker_backend.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/clock.h"
#include "app/core/utils/date_time_util.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace app {

namespace {

// Both parts are read as UTF-8: the prefixes are Chinese text in plain char literals, which a
// Latin-1 conversion would garble.
QString configErrorText(const char *prefix, const std::exception &error)
{
    return QString::fromUtf8(prefix) + QString::fromUtf8(error.what());
}

// The comparison is case-sensitive and the endings are lower case, so the caller must pass a
// lower-cased name.
bool endsWithAny(const QString &name, std::initializer_list<const char *> endings)
{
    for (const char *ending : endings) {
        if (name.endsWith(QLatin1String(ending)))
            return true;
    }
    return false;
}

QString resourceIcon(const char *kind)
{
    // The kind goes into the file name as it stands: "pdf" gives
    // "assets/images/resource/resource_pdf_icon.png". It must therefore match an asset's spelling
    // exactly.
    return QStringLiteral("assets/images/resource/resource_%1_icon.png").arg(QLatin1String(kind));
}

// An http(s) address with a host, spaces around it aside.
bool isWebAddress(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

QString resourceStatusText(std::optional<qint64> status)
{
    // A missing status becomes -1 and so shares the empty text of unknown numbers.
    switch (status.value_or(-1)) {
    case 0:
        return QStringLiteral("解析中");
    case 1:
        return QStringLiteral("学习中");
    case 2:
        return QStringLiteral("完成");
    case 3:
    case 4:
        return QStringLiteral("失败");
    default:
        return {};
    }
}

// Turns a service record into a list item, with a fallback for each absent field. A record without
// an id gets an empty one, which deleteUploadItem refuses.
UploadItem UploadItem::fromResource(const ContentSourceRespVO &record)
{
    UploadItem item;
    item.id = record.id ? QString::number(*record.id) : QString();
    item.name = record.name.value_or(QString());
    // The service's ready-made size text wins; otherwise the bare number is shown without a unit,
    // so a size of 2048 reads "2048".
    item.size = record.sizeFormatted ? *record.sizeFormatted
                                     : (record.size ? QString::number(*record.size) : QStringLiteral("0"));
    // The upload date is preferred, then the creation time; with neither, the date stays empty and
    // formattedDate returns an empty text.
    item.date = record.uploadedDate ? *record.uploadedDate : record.createTime.value_or(QString());
    item.type = record.type.value_or(0);
    item.subType = record.subType;
    item.resourceStatus = record.status;
    return item;
}

UploadItem UploadItem::pending(const QString &path, const QString &name, qint64 bytes, int index)
{
    UploadItem item;
    // The index keeps files of one selection apart, as they can be created within the same
    // millisecond. The underscore also keeps the id from reading as a number, so it can't pass for
    // a service id in deleteUploadItem.
    item.id = QString::number(Clock::nowMs()) + u'_' + QString::number(index);
    item.name = name;
    item.size = formatFileSize(bytes);
    item.date = QDateTime::currentDateTime().toString(Qt::ISODate);
    // The same number as ResourceType::file; subType stays unset, so the icon of a pending file
    // depends on its name.
    item.type = 1;
    item.path = path;
    return item;
}

// The first match wins, from the surest sign to the weakest: text and link kinds, then the file
// ending, then hints in the subtype. Both strings are lower-cased first, so "Report.PDF" gets the
// pdf icon and the subtype "TEXT" sent by submitContent counts as text.
QString UploadItem::iconPath() const
{
    const QString s = subType.value_or(QString()).toLower();
    const QString n = name.toLower();
    if (s == QLatin1String("text") || type == 3)
        return resourceIcon("txt");
    if (s.contains(QLatin1String("link")) || type == 2)
        return QStringLiteral("assets/images/desktop/avatar/import_url.png");
    if (endsWithAny(n, {".pdf"}))
        return resourceIcon("pdf");
    if (endsWithAny(n, {".doc", ".docx"}))
        return resourceIcon("word");
    if (endsWithAny(n, {".xls", ".xlsx"}))
        return resourceIcon("excel");
    if (endsWithAny(n, {".txt", ".text"}))
        return resourceIcon("txt");
    if (endsWithAny(n, {".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp"}))
        return resourceIcon("pic");
    if (endsWithAny(n, {".mp4", ".mov", ".avi", ".mkv", ".flv", ".wmv"}))
        return resourceIcon("vedio");
    if (endsWithAny(n, {".mp3", ".wav", ".aac", ".m4a", ".flac", ".ogg"}))
        return resourceIcon("voice");
    // Reached when the name has no known ending; the subtype then decides, and a document of
    // unknown format gets the default icon.
    if (s.contains(QLatin1String("document")) || s.contains(QLatin1String("doc")))
        return resourceIcon("default");
    if (s.contains(QLatin1String("image")) || s.contains(QLatin1String("pic")))
        return resourceIcon("pic");
    if (s.contains(QLatin1String("video")))
        return resourceIcon("vedio");
    if (s.contains(QLatin1String("audio")) || s.contains(QLatin1String("voice")))
        return resourceIcon("voice");
    return resourceIcon("default");
}

QString UploadItem::formattedDate() const
{
    if (date.isEmpty())
        return {};
    // Accepts a space between date and time, as in "2024-05-01 10:20:30", by turning it into the
    // ISO "T" form. Text that still fails is tried as epoch milliseconds: "1714550400000" is
    // 2024-05-01 08:00 UTC.
    QDateTime when = QDateTime::fromString(QString(date).replace(u' ', u'T'), Qt::ISODateWithMs);
    if (!when.isValid()) {
        bool number = false;
        const qint64 ms = date.toLongLong(&number);
        if (number)
            when = QDateTime::fromMSecsSinceEpoch(ms);
    }
    return when.isValid() ? DateTimeUtil::formatRelativeTime(when) : date;
}

bool UploadItem::operator==(const UploadItem &other) const
{
    return id == other.id && name == other.name && size == other.size && date == other.date && type == other.type &&
           subType == other.subType && path == other.path && status == other.status && progress == other.progress;
}

// The base class is initialised before the members, so it has to copy `repository`; moving it
// there would leave m_repository null.
ResourceConfigPageCubit::ResourceConfigPageCubit(std::shared_ptr<MemoryRepository> repository,
                                                 std::shared_ptr<AuthCubit> auth)
    : BaseCubit(withRepositories, {repository}, ResourceConfigPageState{}), m_repository(std::move(repository)),
      m_auth(std::move(auth))
{
}

// The stored user id is text, while the requests take a number. No auth cubit, no signed-in user
// or an id such as "u42" all give none, never 0.
std::optional<qint64> ResourceConfigPageCubit::userId() const
{
    if (!m_auth || !m_auth->state().userInfo || !m_auth->state().userInfo->userId)
        return std::nullopt;
    bool number = false;
    const qint64 id = m_auth->state().userInfo->userId->toLongLong(&number);
    return number ? std::optional(id) : std::nullopt;
}

// The upload and create requests take a list of codes. Without an avatar the result is no list at
// all, not an empty one.
std::optional<QStringList> ResourceConfigPageCubit::avatarCodes() const
{
    if (!m_avatarCode)
        return std::nullopt;
    return QStringList{*m_avatarCode};
}

// Fetches one page of resources for `kind` and replaces uploadList with it; an answer without
// records empties the list. On failure the list stays as it was and a toast tells why.
QCoro::Task<> ResourceConfigPageCubit::loadMyUploads(ResourceType kind)
{
    // Taken before the await: if the cubit is destroyed while the request runs, neither state()
    // nor emit() may be touched afterwards.
    const auto alive = lifetime();
    try {
        const Result<IPage<ContentSourceRespVO>> page = co_await m_repository->getContentSourcesByParentIdPage(
            1, 20, userId(), m_avatarCode, std::nullopt, qint64(kind));
        if (!alive)
            co_return;
        // A late answer for a kind no longer selected would list the wrong resources.
        if (state().selectedType != kind)
            co_return;
        // Checked after the kind, so an error answer for a kind the user has left raises no toast.
        if (!page.isSuccess()) {
            ToastUtil::showError(page.error().message);
            co_return;
        }
        QList<UploadItem> items;
        for (const ContentSourceRespVO &record : page.data().records.value_or(QList<ContentSourceRespVO>{}))
            items.append(UploadItem::fromResource(record));
        ResourceConfigPageState next = state();
        next.uploadList = items;
        emit(next);
    } catch (const std::exception &error) {
        if (alive)
            ToastUtil::showError(configErrorText("加载资源异常: ", error));
    }
}

// The new kind is emitted before loading starts, because loadMyUploads drops an answer whose kind
// is not the selected one. Clearing the list keeps the old kind's resources from showing under the
// new one, also when the load fails.
void ResourceConfigPageCubit::selectType(ResourceType kind)
{
    if (state().selectedType == kind)
        return;
    ResourceConfigPageState next = state();
    next.selectedType = kind;
    next.uploadList.clear();
    emit(next);
    // Not awaited: a QCoro task starts at once and runs on after its handle is dropped.
    loadMyUploads(kind);
}

void ResourceConfigPageCubit::updateTextContent(const QString &text)
{
    ResourceConfigPageState next = state();
    next.textContent = text;
    emit(next);
}

void ResourceConfigPageCubit::updateLinkUrl(const QString &text)
{
    ResourceConfigPageState next = state();
    next.linkUrl = text;
    emit(next);
}

// Adds the chosen files to those already waiting, so picking the same file twice queues it twice.
// Nothing is sent until uploadPendingFiles runs.
QCoro::Task<> ResourceConfigPageCubit::pickFiles()
{
    const auto alive = lifetime();
    try {
        // The shared pointer keeps this backend alive while the dialog is open, even if another
        // one becomes current.
        const std::shared_ptr<FilePickerBackend> picker = FilePickerBackend::current();
        const std::optional<FilePickerResult> chosen = co_await picker->pickFiles(FileType::any, true, {});
        if (!alive || !chosen || chosen->files.isEmpty())
            co_return;
        ResourceConfigPageState next = state();
        for (int i = 0; i < chosen->files.size(); ++i) {
            const PlatformFile &file = chosen->files.at(i);
            next.pendingFiles.append(UploadItem::pending(file.path, file.name, file.size, i));
        }
        emit(next);
    } catch (const std::exception &error) {
        if (alive)
            ToastUtil::showError(configErrorText("选择文件失败: ", error));
    }
}

void ResourceConfigPageCubit::pickFilesFromPaths(const QStringList &paths)
{
    try {
        ResourceConfigPageState next = state();
        for (int i = 0; i < paths.size(); ++i) {
            const QFileInfo info(paths.at(i));
            // A folder or a missing path is still queued, with 0 bytes; uploadPendingFiles then
            // marks it failed.
            const qint64 bytes = info.isFile() ? info.size() : 0;
            next.pendingFiles.append(UploadItem::pending(paths.at(i), info.fileName(), bytes, i));
        }
        emit(next);
    } catch (const std::exception &error) {
        ToastUtil::showError(configErrorText("添加文件失败: ", error));
    }
}

// Edits the state only. A file not yet reached by a running upload is skipped there, but a request
// already under way is not cancelled.
void ResourceConfigPageCubit::removePendingFile(const QString &id)
{
    ResourceConfigPageState next = state();
    next.pendingFiles.removeIf([&](const UploadItem &item) { return item.id == id; });
    emit(next);
}

// An id no longer in the list changes no item, so late progress for a removed file does not bring
// it back.
void ResourceConfigPageCubit::setPendingStatus(const QString &id, resource::UploadStatus status, double progress)
{
    ResourceConfigPageState next = state();
    for (UploadItem &item : next.pendingFiles) {
        if (item.id == id) {
            item.status = status;
            item.progress = progress;
        }
    }
    emit(next);
}

void ResourceConfigPageCubit::setSubmitting(bool submitting)
{
    ResourceConfigPageState next = state();
    next.isSubmitting = submitting;
    emit(next);
}

// Sends the waiting files one after another. Failures mark their own file and the loop goes on;
// failed files stay in the queue, so the next call tries them again.
QCoro::Task<> ResourceConfigPageCubit::uploadPendingFiles()
{
    if (state().pendingFiles.isEmpty()) {
        ToastUtil::showError(QStringLiteral("请先选择文件"));
        co_return;
    }
    const auto alive = lifetime();
    setSubmitting(true);
    // The loop runs over a copy, since status updates replace the state's list and the user may
    // change it during an await. Files added meanwhile are not part of this batch and stay
    // waiting.
    const QList<UploadItem> batch = state().pendingFiles;
    int uploaded = 0;
    try {
        for (const UploadItem &item : batch) {
            if (!item.path)
                continue;
            // Removed from the grid while an earlier file went up: not sent, not counted.
            if (!std::any_of(state().pendingFiles.cbegin(), state().pendingFiles.cend(),
                             [&](const UploadItem &pending) { return pending.id == item.id; }))
                continue;
            if (!QFileInfo(*item.path).isFile()) {
                setPendingStatus(item.id, resource::UploadStatus::failed, 0);
                continue;
            }
            setPendingStatus(item.id, resource::UploadStatus::uploading, 0);
            // The callback keeps its own copy of the id, so it does not depend on the loop's
            // current item.
            const QString id = item.id;
            auto onProgress = [this, alive, id](qint64 sent, qint64 total) {
                // An unknown total would mean dividing by zero. With 256 of 1024 bytes sent, the
                // progress is 0.25.
                if (alive && total > 0)
                    setPendingStatus(id, resource::UploadStatus::uploading, double(sent) / double(total));
            };
            bool ok = false;
            try {
                const Result<QList<MemoryFileUploadRespVO>> answer = co_await m_repository->uploadFileWithProgress(
                    *item.path, 0, m_avatarCode, avatarCodes(), onProgress);
                ok = answer.isSuccess();
            } catch (const std::exception &) {
                ok = false;  // this file is marked; the others still go
            }
            if (!alive)
                co_return;
            if (ok)
                ++uploaded;
            setPendingStatus(item.id, ok ? resource::UploadStatus::success : resource::UploadStatus::failed, ok ? 1 : 0);
        }
        // With nothing uploaded the failed files are already marked; a success toast would mislead.
        if (uploaded > 0)
            ToastUtil::showSuccess(QStringLiteral("成功上传 %1 个文件").arg(uploaded));
        else
            ToastUtil::showError(QStringLiteral("没有文件上传成功"));
        // Taken from the state as it is now, so files added during the upload survive. Only
        // successful items leave the queue, and the busy flag falls in the same emit.
        ResourceConfigPageState next = state();
        next.pendingFiles.removeIf([](const UploadItem &item) { return item.status == resource::UploadStatus::success; });
        next.isSubmitting = false;
        emit(next);
        co_await loadMyUploads(state().selectedType);
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        ToastUtil::showError(configErrorText("上传异常: ", error));
        setSubmitting(false);
    }
}

QCoro::Task<> ResourceConfigPageCubit::submitText() { return submitContent(ResourceType::text); }

QCoro::Task<> ResourceConfigPageCubit::submitLink() { return submitContent(ResourceType::url); }

// Shared by text and link, which differ in the state field read, the name, the subtype and the
// address check. Input is checked before the busy flag is raised, so a refused entry leaves the
// state untouched.
QCoro::Task<> ResourceConfigPageCubit::submitContent(ResourceType kind)
{
    const bool text = kind == ResourceType::text;
    const QString content = text ? state().textContent : state().linkUrl;
    if (content.trimmed().isEmpty()) {
        ToastUtil::showError(text ? QStringLiteral("请输入文本内容") : QStringLiteral("请输入链接地址"));
        co_return;
    }
    if (!text && !isWebAddress(content)) {
        ToastUtil::showError(QStringLiteral("请输入有效的链接地址"));
        co_return;
    }
    const auto alive = lifetime();
    setSubmitting(true);
    try {
        // Text notes share a fixed name, while a link is listed under its address.
        const QString name = text ? QStringLiteral("文本笔记") : content;
        const std::optional<QString> subType = text ? std::optional(QStringLiteral("TEXT")) : std::nullopt;
        const Result<qint64> created = co_await m_repository->createContentSource(qint64(kind), content, name, 0,
                                                                                  userId(), subType, avatarCodes());
        if (!alive)
            co_return;
        if (!created.isSuccess()) {
            ToastUtil::showError(QStringLiteral("提交失败: ") + created.error().message);
            setSubmitting(false);
            co_return;
        }
        ToastUtil::showSuccess(text ? QStringLiteral("文本导入成功") : QStringLiteral("链接导入成功"));
        // Only the submitted field is cleared, so a draft in the other one remains. After a
        // failure this step is not reached and the typed input is kept for another try.
        ResourceConfigPageState next = state();
        next.isSubmitting = false;
        (text ? next.textContent : next.linkUrl).clear();
        emit(next);
        co_await loadMyUploads(state().selectedType);
    } catch (const std::exception &error) {
        if (!alive)
            co_return;
        ToastUtil::showError(configErrorText("提交异常: ", error));
        setSubmitting(false);
    }
}

// Uploads a finished recording directly, without the pending queue, and returns true only once the
// service has accepted it. The path is taken by value because a reference could dangle once the
// coroutine suspends.
QCoro::Task<bool> ResourceConfigPageCubit::submitVoice(QString path)
{
    if (path.isEmpty()) {
        ToastUtil::showError(QStringLiteral("请先录制语音"));
        co_return false;
    }
    const auto alive = lifetime();
    setSubmitting(true);
    if (!QFileInfo(path).isFile()) {
        ToastUtil::showError(QStringLiteral("录音文件不存在"));
        setSubmitting(false);
        co_return false;
    }
    try {
        const Result<QList<MemoryFileUploadRespVO>> answer =
            co_await m_repository->uploadFileWithProgress(path, 0, m_avatarCode, avatarCodes(), {});
        if (!alive)
            co_return false;
        if (!answer.isSuccess()) {
            ToastUtil::showError(QStringLiteral("上传失败: ") + answer.error().message);
            setSubmitting(false);
            co_return false;
        }
        ToastUtil::showSuccess(QStringLiteral("语音导入成功"));
        setSubmitting(false);
        // Not awaited, so the caller learns of the success without waiting for the list to reload.
        loadMyUploads(state().selectedType);
        co_return true;
    } catch (const std::exception &error) {
        if (!alive)
            co_return false;
        ToastUtil::showError(configErrorText("上传异常: ", error));
        setSubmitting(false);
        co_return false;
    }
}

// Deletes a resource by its service id. Empty, non-numeric and zero ids are refused before any
// request; a pending id such as "1714550400000_0" is among them, and removePendingFile handles
// those.
QCoro::Task<> ResourceConfigPageCubit::deleteUploadItem(QString id)
{
    bool number = false;
    const qint64 value = id.toLongLong(&number);
    if (!number || value == 0) {
        ToastUtil::showError(QStringLiteral("无效的资源ID"));
        co_return;
    }
    const auto alive = lifetime();
    const Result<bool> deleted = co_await m_repository->deleteContentSource(value);
    if (!alive)
        co_return;
    if (!deleted.isSuccess()) {
        ToastUtil::showError(QStringLiteral("删除失败: ") + deleted.error().message);
        co_return;
    }
    // The item leaves the list only after the service confirms, so a failed deletion keeps it
    // visible. The list is edited in place, without a reload.
    ResourceConfigPageState next = state();
    next.uploadList.removeIf([&](const UploadItem &item) { return item.id == id; });
    emit(next);
}

}  // namespace app
