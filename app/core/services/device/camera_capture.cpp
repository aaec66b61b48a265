/*
 * Runs a camera dialog supplied by the media library, takes the captured image from it and saves
 * that as a JPEG in the background. Having no library or no dialog, or failing to save, raises an
 * exception, while a cancelled dialog yields nothing.
 */
#include "app/core/services/device/camera_capture.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/media/media_library.h"
#include "app/core/utils/background.h"
#include "app/core/utils/checked_write.h"
#include "app/core/utils/clock.h"
#include "app/core/utils/dialog_await.h"
#include "app/core/utils/platform_utils.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QPointer>

namespace app {

namespace {
QString noCameraText()
{
    return QStringLiteral("未检测到摄像头");
}

QString notSavedText()
{
    return QStringLiteral("照片保存失败");
}

// The name carries the time in milliseconds, so photos from different milliseconds get different
// files.
QString photoPath()
{
    return QDir::tempPath() + QStringLiteral("/photo_") + QString::number(Clock::nowMs())
        + QStringLiteral(".jpg");
}

QDialog *newCameraDialog(const MediaLibraryEntries *media)
{
    return media ? media->createCameraDialog(PlatformUtils::rootWidget()) : nullptr;
}
}  // namespace

QImage fitWithin(const QImage &image, std::optional<int> maxWidth, std::optional<int> maxHeight)
{
    // Each limit is clamped to the image's own size, so the target box never asks for enlargement;
    // an absent, zero or negative limit counts as none. A 4000x3000 image with only maxWidth 1000
    // gets the box 1000x3000, and keeping the proportions makes it 1000x750.
    const int width = maxWidth && *maxWidth > 0 ? std::min(*maxWidth, image.width()) : image.width();
    const int height = maxHeight && *maxHeight > 0 ? std::min(*maxHeight, image.height()) : image.height();
    if (width == image.width() && height == image.height())
        return image;
    return image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool hasCamera()
{
    const MediaLibraryEntries *media = mediaLibrary();
    return media && media->hasCamera();
}

QCoro::Task<std::optional<QString>> captureCameraPhoto(int imageQuality, std::optional<int> maxWidth,
                                                       std::optional<int> maxHeight)
{
    const MediaLibraryEntries *media = mediaLibrary();
    QPointer<QDialog> dialog = newCameraDialog(media);
    if (!dialog)
        throw BusinessException(noCameraText());

    const int result = co_await openDialog(dialog);
    // The pointer reads null if the dialog was destroyed while it was open, and that ends like a
    // cancel. The image has to be fetched before the deletion is scheduled.
    const QImage photo = dialog ? media->capturedImage(dialog) : QImage();
    if (dialog)
        dialog->deleteLater();
    if (result != QDialog::Accepted || photo.isNull())
        co_return std::nullopt;

    const QString path = photoPath();
    // Everything is captured by value, so the background work does not depend on the dialog or on
    // this coroutine's frame.
    QFuture<bool> saving = runInBackground([photo, path, imageQuality, maxWidth, maxHeight] {
        // Encoded in memory first: the image writer does not check its file's writes.
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        return fitWithin(photo, maxWidth, maxHeight).save(&buffer, "JPEG", imageQuality) && saveFileChecked(path, jpeg);
    });
    const bool saved = co_await saving;
    if (!saved)
        throw BusinessException(notSavedText());
    co_return path;
}

}  // namespace app
