/*
 * Shows a file dialog filtered by the requested kind of file and returns the name, absolute path
 * and size of what was chosen. The picker sits in one process-wide slot, filled with the desktop
 * one on first use or after null was set. A dialog that is cancelled or destroyed while open
 * yields nothing. File details are read in the background, after the dialog has handed over its
 * list of paths.
 */
#include "app/core/services/device/file_picker_backend.h"

#include "app/core/utils/background.h"
#include "app/core/utils/dialog_await.h"
#include "app/core/utils/platform_utils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace app {

namespace {

std::shared_ptr<FilePickerBackend> &installedFilePicker()
{
    static std::shared_ptr<FilePickerBackend> backend;
    return backend;
}

// Takes extensions with or without leading dots and skips those with nothing left: " .pdf",
// "..txt" and "." give "*.pdf *.txt". If none is usable the result is empty, which nameFilter
// tests for.
QString patterns(const QStringList &extensions)
{
    QStringList globs;
    for (const QString &extension : extensions) {
        QString bare = extension.trimmed();
        while (bare.startsWith(u'.'))
            bare.remove(0, 1);
        if (!bare.isEmpty())
            globs.append(QStringLiteral("*.") + bare);
    }
    return globs.join(u' ');
}

const QStringList &imageExtensions()
{
    static const QStringList list{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp"),
                                  QStringLiteral("heic")};
    return list;
}

const QStringList &videoExtensions()
{
    static const QStringList list{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                                  QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("wmv")};
    return list;
}

const QStringList &audioExtensions()
{
    static const QStringList list{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"),
                                  QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("ogg"),
                                  QStringLiteral("wma")};
    return list;
}

}  // namespace

std::shared_ptr<FilePickerBackend> FilePickerBackend::current()
{
    if (!installedFilePicker())
        installedFilePicker() = std::make_shared<DesktopFilePicker>();
    return installedFilePicker();
}

void FilePickerBackend::setCurrent(std::shared_ptr<FilePickerBackend> backend)
{
    installedFilePicker() = std::move(backend);
}

QString DesktopFilePicker::nameFilter(FileType type, const QStringList &allowedExtensions)
{
    switch (type) {
    case FileType::image:
        return QStringLiteral("图片 (") + patterns(imageExtensions()) + u')';
    case FileType::video:
        return QStringLiteral("视频 (") + patterns(videoExtensions()) + u')';
    case FileType::audio:
        return QStringLiteral("音频 (") + patterns(audioExtensions()) + u')';
    case FileType::media:
        return QStringLiteral("图片和视频 (") + patterns(imageExtensions() + videoExtensions()) + u')';
    case FileType::custom: {
        // Without a usable extension the parentheses would hold no pattern, so this case leaves
        // the switch and gets the same all-files filter as FileType::any.
        const QString globs = patterns(allowedExtensions);
        if (!globs.isEmpty())
            return QStringLiteral("文件 (") + globs + u')';
        break;
    }
    case FileType::any:
        break;
    }
    return QStringLiteral("所有文件 (*)");
}

QCoro::Task<std::optional<FilePickerResult>> DesktopFilePicker::pickFiles(FileType type, bool allowMultiple,
                                                                          QStringList allowedExtensions)
{
    // The dialog is a child of the root widget, which may delete it while this coroutine is
    // suspended; the QPointer then reads null instead of dangling.
    QPointer<QFileDialog> dialog = new QFileDialog(PlatformUtils::rootWidget(), QStringLiteral("选择文件"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter(type, allowedExtensions));
    const int result = co_await openDialog(dialog);
    if (!dialog)
        co_return std::nullopt;
    // The paths are copied out before the deletion is scheduled, and from here on the dialog is no
    // longer needed.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;

    // QFileInfo asks the file system for each size, which can be slow on a network drive, so this
    // is handed to the background. The lambda owns its copy of the list and touches no widget.
    QFuture<FilePickerResult> reading = runInBackground([chosen] {
        FilePickerResult files;
        for (const QString &path : chosen) {
            const QFileInfo info(path);
            // A file that has vanished since it was chosen is still listed, with size 0, because
            // QFileInfo reports no error here.
            files.files.append({info.fileName(), info.absoluteFilePath(), info.size()});
        }
        return files;
    });
    FilePickerResult picked = co_await reading;
    co_return picked;
}

}  // namespace app
