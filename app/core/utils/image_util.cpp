#include "app/core/utils/image_util.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/device/image_picker_backend.h"
#include "app/core/services/permission/permission_util.h"
#include "app/core/utils/background.h"
#include "app/core/utils/checked_write.h"
#include "app/core/utils/clock.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <limits>
#include <stdexcept>

namespace app {

namespace {
QString galleryCopyPath()
{
    // ".jpg" whatever the picked format: callers upload it under this name.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("avatar_") + QString::number(Clock::nowMs())
                                           + QStringLiteral(".jpg"));
}

QString photosDenied() { return QStringLiteral("相册权限被拒绝，无法选择图片"); }
QString cameraDenied() { return QStringLiteral("相机权限被拒绝，无法拍照"); }

std::runtime_error cannotWrite(const QString &path)
{
    return std::runtime_error(QString(QStringLiteral("cannot write ") + path).toStdString());
}

// The picture as it is seen (its orientation applied), within the limits and as JPEG at
// `quality`; the bytes as they are when they are no picture this can read.
QByteArray fitPicture(const QByteArray &bytes, int maxWidth, int maxHeight, int quality)
{
    QBuffer source;
    source.setData(bytes);
    QImageReader reader(&source);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return bytes;
    if (image.width() > maxWidth || image.height() > maxHeight)
        image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG keeps no transparency: what showed through shows white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, "jpeg");
    writer.setQuality(quality);
    return writer.write(image) ? out : bytes;
}
}  // namespace

QCoro::Task<QStringList> ImageUtil::pickMultipleImages(int imageQuality)
{
    const PermissionStatus status =
        co_await PermissionUtil::checkAndRequestPermission(Permission::photos, false);
    if (!isGrantedOrLimited(status))
        throw PermissionException(photosDenied());

    QStringList picked = co_await ImagePickerBackend::current()->pickMultiImage(imageQuality, 1920, 1080);
    if (picked.size() > kMaxImages)
        picked.resize(kMaxImages);
    co_return picked;
}

QCoro::Task<std::optional<QString>> ImageUtil::pickImageFromGallery(std::optional<int> imageQuality,
                                                                   std::optional<int> maxWidth,
                                                                   std::optional<int> maxHeight)
{
    // The desktop dialog takes no limits: a size limit is applied to what it gives, and the
    // picture then goes as JPEG at the quality asked for.
    std::optional<QByteArray> contents = co_await ImagePickerBackend::current()->pickImageContents();
    if (!contents || contents->isEmpty())
        co_return std::nullopt;
    const QString path = galleryCopyPath();
    const QByteArray bytes = *contents;
    const bool fit = maxWidth || maxHeight;
    const int width = maxWidth.value_or(std::numeric_limits<int>::max());
    const int height = maxHeight.value_or(std::numeric_limits<int>::max());
    const int quality = imageQuality.value_or(85);
    QFuture<bool> writing = runInBackground([path, bytes, fit, width, height, quality] {
        return saveFileChecked(path, fit ? fitPicture(bytes, width, height, quality) : bytes);
    });
    const bool written = co_await writing;
    if (!written)
        throw cannotWrite(path);
    co_return path;
}

QCoro::Task<std::optional<QString>> ImageUtil::pickImageFromCamera(int imageQuality, std::optional<int> maxWidth,
                                                                  std::optional<int> maxHeight)
{
    const PermissionStatus status =
        co_await PermissionUtil::checkAndRequestPermission(Permission::camera, false);
    if (!isGrantedOrLimited(status))
        throw PermissionException(cameraDenied());
    co_return co_await ImagePickerBackend::current()->takePhoto(imageQuality, maxWidth, maxHeight);
}

}  // namespace app
