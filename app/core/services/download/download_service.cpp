/*
 * Looks up what a link points at, downloads it into a folder with progress and cancel, and passes
 * local files to the share sheet or links to the clipboard. Requests go through PlainHttp, and
 * target paths come from SafeFileName. The running download and cancelDownload meet in one shared
 * token slot, which holds the token of the download started last. Toasts and the permission
 * request go through ShellHooks, where each hook may be unset.
 */
#include "app/core/services/download/download_service.h"

#include "app/core/services/download/plain_http.h"
#include "app/core/services/download/safe_file_name.h"
#include "app/core/services/download/share_sheet.h"
#include "app/core/services/download/shell_hooks.h"
#include "app/core/utils/clock.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <exception>

namespace app {

namespace {

// Entries must be lower case and start with the dot: isDownloadableName lowers the name before
// comparing, so an upper-case entry would never match.
const QStringList &downloadableEndings()
{
    static const QStringList endings = {
        QStringLiteral(".pdf"),  QStringLiteral(".doc"),  QStringLiteral(".docx"), QStringLiteral(".xls"),
        QStringLiteral(".xlsx"), QStringLiteral(".ppt"),  QStringLiteral(".pptx"), QStringLiteral(".zip"),
        QStringLiteral(".rar"),  QStringLiteral(".7z"),   QStringLiteral(".txt"),  QStringLiteral(".jpg"),
        QStringLiteral(".jpeg"), QStringLiteral(".png"),  QStringLiteral(".gif"),  QStringLiteral(".mp4"),
        QStringLiteral(".mp3"),  QStringLiteral(".wav")};
    return endings;
}

DownloadResult failedWith(DownloadStatus status, const QString &message)
{
    return DownloadResult{QString(), status, message};
}

QString cancelReason()
{
    return QStringLiteral("用户取消下载");
}

QString fileMissingText()
{
    return QStringLiteral("文件不存在");
}

QString shareFailedText(const QString &why)
{
    return QStringLiteral("分享失败: ") + why;
}

QString noPermissionText()
{
    return QStringLiteral("没有存储权限");
}

QString noDocumentFolderText()
{
    return QStringLiteral("无法获取文档目录");
}

QString unknownType()
{
    return QStringLiteral("unknown");
}

QString downloadFailedText(const QString &why)
{
    return QStringLiteral("下载失败: ") + why;
}

}  // namespace

QString LinkMetadata::formattedFileSize() const
{
    return fileSize ? DownloadService::formattedFileSize(*fileSize) : QStringLiteral("未知大小");
}

// The token slot is created here and starts out empty, so cancelDownload can dereference m_current
// without a null check.
DownloadService::DownloadService(QString documentsFolder, std::shared_ptr<const DownloadHttpClient> client)
    : m_documentsFolder(std::move(documentsFolder)),
      m_client(client ? std::move(client) : std::make_shared<const DownloadHttpClient>()),
      m_current(std::make_shared<std::optional<CancelToken>>())
{
}

// Steps up one unit for each full factor of 1024. For 1536 the scale goes to 1024 and the unit to
// KB, then 1536 is below 1048576, so the text is "1.50 KB". Exactly 1024 gives "1.00 KB", and 1023
// stays "1023.00 B".
QString DownloadService::formattedFileSize(qint64 size)
{
    if (size == 0)
        return QStringLiteral("0 B");
    if (size < 0)
        return QStringLiteral("未知大小");
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    int unit = 0;
    double scale = 1;
    // Whole-number steps: no rounding of a logarithm at exact powers of 1024. Sizes past
    // the last unit stay in TB.
    while (unit < 4 && size >= scale * 1024) {
        scale *= 1024;
        ++unit;
    }
    return QString::number(double(size) / scale, 'f', 2) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

// The first matching word wins, so the order of the tests matters when a type holds several of
// them. Matching is case-sensitive. Office types such as
// "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" are caught by "document".
download::FileType DownloadService::fileTypeFor(const QString &contentType)
{
    const auto has = [&](const char *word) { return contentType.contains(QLatin1String(word), Qt::CaseSensitive); };
    if (has("pdf"))
        return download::FileType::pdf;
    if (has("image"))
        return download::FileType::image;
    if (has("video"))
        return download::FileType::video;
    if (has("audio"))
        return download::FileType::audio;
    if (has("zip") || has("rar"))
        return download::FileType::archive;
    if (has("word") || has("document"))
        return download::FileType::document;
    return download::FileType::unknown;
}

bool DownloadService::isDownloadableName(const QString &fileName)
{
    const QString lower = fileName.toLower();
    for (const QString &ending : downloadableEndings()) {
        if (lower.endsWith(ending))
            return true;
    }
    return false;
}

QString DownloadService::fileNameFromUrl(const QString &url)
{
    // Strict parsing makes a malformed link invalid instead of repairing it; such a link gets the
    // time-stamped name below.
    const QUrl parsed(url, QUrl::StrictMode);
    QString path = parsed.isValid() ? parsed.path(QUrl::FullyEncoded) : QString();
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (!parsed.isValid() || path.isEmpty())
        return QStringLiteral("downloaded_file_") + QString::number(Clock::nowMs());
    // Split first, then decode: an encoded "/" stays inside its segment.
    const QString last = path.section(QLatin1Char('/'), -1);
    // "a%2Fb.pdf" comes back as "a/b.pdf", so the result is a display name and must go through
    // SafeFileName before it is used as a path.
    return QUrl::fromPercentEncoding(last.toUtf8());
}

QCoro::Task<LinkMetadata> DownloadService::fetchLinkMetadata(QString url)
{
    LinkMetadata metadata;
    // Name and flag come from the link alone and are set before the request, so they survive when
    // the HEAD fails and the function returns early.
    metadata.fileName = fileNameFromUrl(url);
    metadata.isDownloadable = isDownloadableName(metadata.fileName);
    const QUrl address(url);
    // A copy made before the wait, so the look-up does not need the service to outlive it.
    const PlainOptions options = m_client->options;
    const PlainAnswer answer = co_await PlainHttp::head(address, options);
    if (!answer.ok())
        co_return metadata;
    const QByteArray contentType = answer.header("content-type");
    metadata.fileType = fileTypeFor(contentType.isEmpty() ? unknownType() : QString::fromUtf8(contentType));
    bool ok = false;
    const qint64 size = answer.header("content-length").trimmed().toLongLong(&ok);
    // A missing or unreadable length leaves the size unset, which LinkMetadata::formattedFileSize
    // shows as unknown rather than as "0 B".
    if (ok)
        metadata.fileSize = size;
    co_return metadata;
}

QCoro::Task<DownloadResult> DownloadService::downloadWithProgress(QString fileName, ProgressCallback onProgress,
                                                                  QString url)
{
    // Nothing of `this` is touched after the first suspension.
    std::shared_ptr<std::optional<CancelToken>> current = m_current;
    QString folder = m_documentsFolder;
    // Held by value because the permission request suspends; the hook being awaited stays alive in
    // this frame even if the installed hooks are replaced meanwhile.
    const ShellHooks hooks = ShellHooks::current();

    // Without a permission hook the download is allowed.
    bool allowed = true;
    if (hooks.requestStoragePermission)
        allowed = co_await hooks.requestStoragePermission();
    if (!allowed)
        co_return failedWith(DownloadStatus::failed, downloadFailedText(noPermissionText()));
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        co_return failedWith(DownloadStatus::failed, downloadFailedText(noDocumentFolderText()));

    // Once the token is in the slot, cancelDownload can reach this download. A second download
    // overwrites the slot, so a cancel then stops the newer one only.
    CancelToken token;
    *current = token;

    QString reserveError;
    const QString target = SafeFileName::reserve(folder, fileName, &reserveError);
    if (target.isEmpty())
        co_return failedWith(DownloadStatus::failed, downloadFailedText(reserveError));

    auto file = std::make_shared<QFile>(target);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString why = file->errorString();
        // Removes what was reserved, so a file that cannot be opened leaves nothing behind.
        QFile::remove(target);
        co_return failedWith(DownloadStatus::failed, downloadFailedText(why));
    }
    // Built fresh instead of copied from m_client, whose options serve the metadata look-up only.
    PlainOptions options;
    options.cancelToken = token;
    const QUrl address(url);
    const PlainAnswer answer = co_await PlainHttp::getInto(address, file, std::move(onProgress), options);
    // The last buffered bytes may fail to be written even when the answer was good, so the flush
    // result counts as much as the answer below.
    const bool flushed = file->flush();
    file->close();

    if (!answer.ok() || !flushed) {
        file->remove();
        // A cancel gets its own status so that callers can tell it from a real failure. A 404, by
        // contrast, ends as `failed` with the server-error text from PlainAnswer::message().
        if (answer.failure == PlainAnswer::Failure::cancelled)
            co_return failedWith(DownloadStatus::cancelled, answer.message());
        co_return failedWith(DownloadStatus::failed,
                             answer.ok() ? downloadFailedText(file->errorString()) : answer.message());
    }
    if (!QFileInfo(target).exists())
        co_return failedWith(DownloadStatus::failed, downloadFailedText(fileMissingText()));
    co_return DownloadResult{target, DownloadStatus::completed, QString()};
}

void DownloadService::cancelDownload()
{
    if (!m_current->has_value())
        return;
    // The token is copied out and the slot emptied before cancel() runs, because cancelling calls
    // back into the exchange. A new download started from there would otherwise have its fresh
    // token wiped by the reset. This relies on copies of a token sharing one cancelled state.
    CancelToken token = **m_current;
    m_current->reset();
    token.cancel(cancelReason());
}

QCoro::Task<> DownloadService::shareFile(QString filePath, QRect shareOrigin)
{
    // Drops the outcome; shareFileChecked has already shown the toast for a failure.
    co_await shareFileChecked(filePath, shareOrigin);
}

QCoro::Task<ShareOutcome> DownloadService::shareFileChecked(QString filePath, QRect shareOrigin)
{
    const ShellHooks hooks = ShellHooks::current();
    // isFile() also turns away directories, not just missing paths.
    if (!QFileInfo(filePath).isFile()) {
        if (hooks.showError)
            hooks.showError(fileMissingText());
        co_return ShareOutcome::failed;
    }
    // No braced list here: g++ 12 cannot put its array into a coroutine frame.
    QStringList paths;
    paths.append(filePath);
    // The try spans both fetching the sheet and awaiting it, so a standard exception from either
    // ends as one toast and `failed`.
    try {
        const std::shared_ptr<ShareSheet> sheet = ShareSheet::current();
        const bool taken = co_await sheet->shareFiles(paths, shareOrigin);
        co_return taken ? ShareOutcome::shared : ShareOutcome::dismissed;
    } catch (const std::exception &error) {
        if (hooks.showError)
            hooks.showError(shareFailedText(QString::fromUtf8(error.what())));
    }
    co_return ShareOutcome::failed;
}

void DownloadService::copyLink(const QString &url)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(url);
    // A reference is enough here: nothing suspends, unlike in the coroutines above, which keep a
    // copy.
    const ShellHooks &hooks = ShellHooks::current();
    if (hooks.showSuccess)
        hooks.showSuccess(QStringLiteral("链接已复制到剪贴板"));
}

}  // namespace app
