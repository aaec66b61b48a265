/*
 * Lets the user choose images through Qt's file dialog or take a photo, and holds the backend that
 * the app picks images with. Both library methods go through chooseImages, which turns a dismissed
 * dialog into an empty list. The installed backend is one shared pointer that current() fills on
 * first use and setCurrent() replaces.
 */
#include "app/core/services/device/image_picker_backend.h"

#include "app/core/services/device/camera_capture.h"
#include "app/core/utils/background.h"
#include "app/core/utils/dialog_await.h"
#include "app/core/utils/platform_utils.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>

namespace app {

namespace {

// Returned by reference so that current() and setCurrent() work on the same slot.
std::shared_ptr<ImagePickerBackend> &installedImagePicker()
{
    static std::shared_ptr<ImagePickerBackend> backend;
    return backend;
}

QString imageFilter()
{
    return QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)");
}

QFileDialog *imageDialog(QFileDialog::FileMode mode)
{
    auto *dialog = new QFileDialog(PlatformUtils::rootWidget(), QStringLiteral("选择图片"));
    dialog->setFileMode(mode);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(imageFilter());
    return dialog;
}

QCoro::Task<QStringList> chooseImages(QFileDialog::FileMode mode)
{
    // The dialog belongs to the root widget and can be destroyed with it during the wait; the
    // QPointer then turns null, which counts as a cancel.
    QPointer<QFileDialog> dialog = imageDialog(mode);
    const int result = co_await openDialog(dialog);
    if (!dialog)
        co_return QStringList();
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    co_return result == QDialog::Accepted ? chosen : QStringList();
}

}  // namespace

std::shared_ptr<ImagePickerBackend> ImagePickerBackend::current()
{
    // Runs on first use and again after setCurrent(nullptr), which is how null brings the desktop
    // backend back.
    if (!installedImagePicker())
        installedImagePicker() = std::make_shared<DesktopImagePicker>();
    return installedImagePicker();
}

void ImagePickerBackend::setCurrent(std::shared_ptr<ImagePickerBackend> backend)
{
    installedImagePicker() = std::move(backend);
}

QCoro::Task<QStringList> DesktopImagePicker::pickMultiImage(int, int, int)
{
    // The desktop dialog hands over the files as they are; no size or quality applies.
    co_return co_await chooseImages(QFileDialog::ExistingFiles);
}

QCoro::Task<std::optional<QByteArray>> DesktopImagePicker::pickImageContents()
{
    const QStringList chosen = co_await chooseImages(QFileDialog::ExistingFile);
    if (chosen.isEmpty())
        co_return std::nullopt;
    const QString path = chosen.first();
    QFuture<QByteArray> reading = runInBackground([path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    });
    QByteArray contents = co_await reading;
    // A file that could not be opened and a zero-byte file both arrive here as empty contents, and
    // both end like a cancelled dialog.
    if (contents.isEmpty())
        co_return std::nullopt;
    co_return contents;
}

QCoro::Task<std::optional<QString>> DesktopImagePicker::takePhoto(int imageQuality,
                                                                  std::optional<int> maxWidth,
                                                                  std::optional<int> maxHeight)
{
    co_return co_await captureCameraPhoto(imageQuality, maxWidth, maxHeight);
}

}  // namespace app
