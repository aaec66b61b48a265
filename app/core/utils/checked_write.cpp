/*
 * Writes and copies files through QSaveFile so that a target is replaced whole or not at all.
 * Saving and copying both pass a callback to saveThrough(), which opens, flushes and commits
 * around it.
 */
#include "app/core/utils/checked_write.h"

#include <QFile>
#include <QSaveFile>

#include <functional>

namespace app {

namespace {

QString writeFailedText() { return QStringLiteral("写入失败"); }

void setError(QString *error, const QString &why)
{
    if (error)
        *error = why.isEmpty() ? writeFailedText() : why;
}

// Opens `path` through QSaveFile, lets `write` fill it, and puts it in place only when every
// write and the flush went through; otherwise the earlier file stays.
bool saveThrough(const QString &path, QString *error, const std::function<bool(QSaveFile &, QString *)> &write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    QString why;
    // The callback may leave `why` empty; the output file's own error string is then reported.
    const bool written = write(file, &why) && file.flush() && file.error() == QFileDevice::NoError;
    if (!written) {
        // The reason is taken before cancelWriting(), which puts its own message in the file's
        // error string.
        setError(error, why.isEmpty() ? file.errorString() : why);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

}  // namespace

bool writeAllFlushed(QFileDevice &file, const QByteArray &bytes)
{
    return file.write(bytes) == bytes.size() && file.flush() && file.error() == QFileDevice::NoError;
}

bool saveFileChecked(const QString &path, const QByteArray &bytes, QString *error)
{
    return saveThrough(path, error, [&bytes](QSaveFile &file, QString *) { return file.write(bytes) == bytes.size(); });
}

bool copyFileChecked(const QString &source, const QString &target, QString *error)
{
    // The source is opened first, so an unreadable one fails before the target is involved.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, in.errorString());
        return false;
    }
    return saveThrough(target, error, [&in](QSaveFile &out, QString *why) {
        // Copies 1,048,576 bytes at a time, so a large file is not held in memory whole.
        constexpr qint64 kChunk = 1 << 20;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(kChunk);
            // read() returns an empty array on failure too, so the error state has to be asked.
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
                *why = in.errorString();
                return false;
            }
            if (out.write(chunk) != chunk.size())
                return false;
        }
        return true;
    });
}

}  // namespace app
