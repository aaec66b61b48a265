/*
 * Saves one linked document to disk and returns the outcome as text ready for display.
 * downloadDocument settles the folder, picks a name with fileNameFor, has SafeFileName reserve a
 * path, then streams the answer into that file through PlainHttp. A failed transfer or flush
 * removes the file again before the failure is returned.
 */
#include "app/core/services/download/document_service.h"
#include "app/core/utils/trace_log.h"

#include "app/core/services/download/plain_http.h"
#include "app/core/services/download/safe_file_name.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>
#include <memory>

namespace app {

namespace {

// The download client's time-outs.
DocumentDownloadResult failure(const QString &message)
{
    return DocumentDownloadResult{false, message, std::nullopt};
}

QString noDownloadFolderText()
{
    return QStringLiteral("无法获取下载目录，请检查存储权限");
}

QString failedText(const QString &why)
{
    return QStringLiteral("下载失败: ") + why;
}

QString networkText(const QString &why)
{
    return QStringLiteral("网络错误: ") + why;
}

QString missingText()
{
    return QStringLiteral("文件下载失败");
}

QString successText(const QString &name, const QString &path)
{
    return QStringLiteral("下载成功！\n文件名：") + name + QStringLiteral("\n路径：") + path;
}

void printProgress(qint64 received, qint64 total)
{
    // A total of zero or less would make the percentage meaningless or divide by zero. With 512 of
    // 2048 bytes the line reads 25%.
    if (total > 0)
        qCInfo(app::lcTrace).noquote() << QStringLiteral("下载进度: ") + QString::number(received * 100.0 / total, 'f', 0)
                                 + QLatin1Char('%');
}

}  // namespace

DocumentService::DocumentService(QString downloadsFolder, std::shared_ptr<const DownloadHttpClient> client)
    : m_downloadsFolder(std::move(downloadsFolder)),
      m_client(client ? std::move(client) : std::make_shared<const DownloadHttpClient>())
{
}

QString DocumentService::cleanTitle(const QString &title)
{
    static const QRegularExpression forbidden(QStringLiteral("[<>:\"/\\\\|?*]"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString cleaned = title;
    cleaned.replace(forbidden, QStringLiteral("_"));
    cleaned.replace(space, QStringLiteral("_"));
    return cleaned;
}

// A path "/files/a%20b.pdf" gives "a b.pdf". A path "/view/12" has no "." in its last segment, so
// the title decides: "Q1: cost" becomes "Q1__cost.pdf", one "_" for the colon and one for the
// space.
QString DocumentService::fileNameFor(const QString &title, const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid()) {
        QString path = parsed.path(QUrl::FullyEncoded);
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        if (!path.isEmpty()) {
            // Splitting comes before decoding, so an encoded "/" does not cut the segment short.
            // The result may therefore contain a slash and is not yet fit to be used as a file
            // name.
            const QString last = QUrl::fromPercentEncoding(path.section(QLatin1Char('/'), -1).toUtf8());
            if (last.contains(QLatin1Char('.')))
                return last;
        }
    }
    return cleanTitle(title) + QStringLiteral(".pdf");
}

QCoro::Task<DocumentDownloadResult> DocumentService::downloadDocument(QString title, QString url)
{
    QString folder = m_downloadsFolder;
    // Copied before the wait, so nothing of the service is read once the download has suspended.
    const PlainOptions options = m_client->options;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        co_return failure(noDownloadFolderText());
    if (!QDir().mkpath(folder))
        co_return failure(failedText(noDownloadFolderText()));

    QString name = fileNameFor(title, url);
    // A link name can contain a "." and still reduce to nothing as a base name; the title then
    // takes over.
    if (SafeFileName::baseName(name).isEmpty())
        name = cleanTitle(title) + QLatin1String(".pdf");
    QString reserveError;
    const QString target = SafeFileName::reserve(folder, name, &reserveError);
    if (target.isEmpty())
        co_return failure(failedText(reserveError));
    auto file = std::make_shared<QFile>(target);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString why = file->errorString();
        // Clears the reserved path, so a failed open leaves no empty file behind.
        QFile::remove(target);
        co_return failure(failedText(why));
    }

    const QUrl address(url);
    const PlainAnswer answer = co_await PlainHttp::getInto(address, file, printProgress, options);
    // QFile buffers writes, so bytes that write() accepted can still fail to reach the disk;
    // flush() is where that shows.
    const bool flushed = file->flush();
    file->close();
    if (!answer.ok()) {
        file->remove();
        // A sink failure already carries its own download-failed wording from
        // PlainAnswer::message(), so only the other kinds get the network prefix.
        co_return failure(answer.failure == PlainAnswer::Failure::sink ? answer.message()
                                                                       : networkText(answer.message()));
    }
    if (!flushed) {
        const QString why = file->errorString();
        file->remove();
        co_return failure(failedText(why));
    }
    if (!QFileInfo::exists(target))
        co_return failure(missingText());
    // Taken from the target, not from `name`, because the reserved path may carry a number such as
    // "name (1).pdf".
    const QString savedName = QFileInfo(target).fileName();
    co_return DocumentDownloadResult{true, successText(savedName, target), target};
}

}  // namespace app
