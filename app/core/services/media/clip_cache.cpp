/*
 * Turns a clip's address into a local file, downloading it only when the folder has no usable
 * copy. fetch() derives the path from the address, streams the body into a QSaveFile, commits it,
 * and then trims the folder. Failures it checks for come back as text in ClipFile rather than as
 * exceptions. The folder setting is shared between threads under a mutex, while file modification
 * times serve as the play history that trimming sorts by.
 */
#include "app/core/services/media/clip_cache.h"

#include "app/core/services/download/plain_http.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>
#include <stdexcept>

namespace app {

namespace {

QMutex &folderLock()
{
    static QMutex lock;
    return lock;
}

QString &folderSet()
{
    static QString folder;
    return folder;
}

QString clipPathIn(const QString &folder, const QUrl &url)
{
    return folder + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex())
        + QStringLiteral(".clip");
}

QString folderFailedText(const QString &folder) { return QStringLiteral("cannot make the clip folder ") + folder; }
QString emptyClipText() { return QStringLiteral("the clip is empty"); }
QString fileFailedText(const QString &why) { return QStringLiteral("the clip could not be written: ") + why; }

// A clip kept and fit to play, marked as played now so the trim keeps it longest.
bool usableClip(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > ClipCache::kLargestClipBytes)
        return false;
    QFile file(path);
    // ReadWrite keeps the contents, and setFileTime needs an open file. If opening fails, the clip
    // is still used with its old time.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return true;
}

// The least recently played clips go until the folder is within its share; `kept` stays.
void trimClips(const QString &folder, const QString &kept)
{
    const QFileInfoList newestFirst =
        QDir(folder).entryInfoList({QStringLiteral("*.clip")}, QDir::Files, QDir::Time);
    qint64 total = 0;
    for (const QFileInfo &info : newestFirst) {
        total += info.size();
        // Removed sizes are taken back out, so an older, smaller clip may stay: with five clips of
        // 60 MB and then one of 10 MB, the fifth reaches 300 and goes, and the last fits at 250.
        if (total > ClipCache::kFolderBytes && info.filePath() != kept) {
            QFile::remove(info.filePath());
            total -= info.size();
        }
    }
}

void refuseLargeClip(qint64 received, qint64 total)
{
    // A throw here ends the transfer as a sink failure. With no usable length total is -1 and
    // passes, so the received count must catch an oversized body.
    if (received > ClipCache::kLargestClipBytes || total > ClipCache::kLargestClipBytes)
        throw std::length_error("the clip is larger than 64 MB");
}

}  // namespace

void ClipCache::setFolder(const QString &folder)
{
    const QMutexLocker hold(&folderLock());
    folderSet() = folder;
}

QString ClipCache::folder()
{
    const QMutexLocker hold(&folderLock());
    if (!folderSet().isEmpty())
        return folderSet();
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/clips");
}

QCoro::Task<ClipFile> ClipCache::fetch(QUrl url, CancelToken cancel)
{
    // Read once, so a setFolder() during the download cannot make the trim work on another folder
    // than the clip's.
    const QString folder = ClipCache::folder();
    const QString path = clipPathIn(folder, url);
    if (usableClip(path))
        co_return ClipFile{path, {}};
    if (!QDir().mkpath(folder))
        co_return ClipFile{{}, folderFailedText(folder)};
    // Written aside and renamed into place only whole: a fetch cut off or cancelled leaves
    // nothing that a later open could take for the clip.
    auto file = std::make_shared<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly))
        co_return ClipFile{{}, fileFailedText(file->errorString())};
    PlainOptions options = DownloadHttpClient{}.options;
    options.cancelToken = cancel;
    const PlainAnswer answer = co_await PlainHttp::getInto(url, file, &refuseLargeClip, options);
    if (!answer.ok()) {
        file->cancelWriting();
        co_return ClipFile{{}, answer.detail.isEmpty() ? answer.message() : answer.detail};
    }
    if (answer.received == 0) {
        file->cancelWriting();
        co_return ClipFile{{}, emptyClipText()};
    }
    if (!file->flush() || !file->commit())
        co_return ClipFile{{}, fileFailedText(file->errorString())};
    trimClips(folder, path);
    co_return ClipFile{path, {}};
}

}  // namespace app
