#include "app/core/utils/checked_write.h"

#include <QFile>
#include <QSaveFile>

namespace app {

namespace {

QString writeFailedText() { return QStringLiteral("写入失败"); }

void setError(QString *error, const QString &why)
{
    if (error)
        *error = why.isEmpty() ? writeFailedText() : why;
}

}  // namespace

bool writeAllFlushed(QFileDevice &file, const QByteArray &bytes)
{
    return file.write(bytes) == bytes.size() && file.flush() && file.error() == QFileDevice::NoError;
}

bool saveFileChecked(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    if (!writeAllFlushed(file, bytes)) {
        setError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool copyFileChecked(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, in.errorString());
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, out.errorString());
        return false;
    }
    constexpr qint64 kChunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            setError(error, in.errorString());
            out.cancelWriting();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            setError(error, out.errorString());
            out.cancelWriting();
            return false;
        }
    }
    if (!out.flush() || out.error() != QFileDevice::NoError) {
        setError(error, out.errorString());
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        setError(error, out.errorString());
        return false;
    }
    return true;
}

}  // namespace app
