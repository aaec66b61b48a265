#pragma once
// File writes that report a full disk. A buffered write may take every byte and fail only
// when the buffer goes out, and QSaveFile::commit() can still succeed after that, leaving a
// cut-off file: every write and the flush are checked before a file counts as written.

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace app {

// Writes all of `bytes` to an open file and flushes it; false when any step fell short
// (the file's error string says why).
bool writeAllFlushed(QFileDevice &file, const QByteArray &bytes);

// Puts `bytes` at `path` in one step (QSaveFile): on failure the earlier file stays and
// `error` (when given) says why.
bool saveFileChecked(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Copies `source` over `target` in one step: a copy cut short leaves `target` as it was.
bool copyFileChecked(const QString &source, const QString &target, QString *error = nullptr);

}  // namespace app
