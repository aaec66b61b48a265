#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace app {

enum class FileType { any, image, media, audio, video, custom };

struct PlatformFile {
    QString name;
    QString path;
    qint64 size = 0;
    bool operator==(const PlatformFile &) const = default;
};

struct FilePickerResult {
    QList<PlatformFile> files;
};

// A failure of the platform's dialog itself (as opposed to a caller's mistake).
class PickerPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FilePickerBackend {
public:
    virtual ~FilePickerBackend() = default;
    // Nothing when cancelled. `allowedExtensions` (without dots) apply to `custom`.
    virtual QCoro::Task<std::optional<FilePickerResult>> pickFiles(FileType type, bool allowMultiple,
                                                                   QStringList allowedExtensions) = 0;

    static std::shared_ptr<FilePickerBackend> current();
    // Null restores the desktop backend.
    static void setCurrent(std::shared_ptr<FilePickerBackend> backend);
};

// The system file dialog.
class DesktopFilePicker : public FilePickerBackend {
public:
    QCoro::Task<std::optional<FilePickerResult>> pickFiles(FileType type, bool allowMultiple,
                                                           QStringList allowedExtensions) override;
    // The dialog's name filter for a kind.
    static QString nameFilter(FileType type, const QStringList &allowedExtensions);
};

}  // namespace app
