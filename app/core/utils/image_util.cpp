#include "app/core/utils/image_util.h"

#include "app/core/network/app_exception.h"
#include "app/core/services/device/image_picker_backend.h"
#include "app/core/services/permission/permission_util.h"
#include "app/core/utils/background.h"
#include "app/core/utils/checked_write.h"
#include "app/core/utils/clock.h"

#include <QDir>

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

QCoro::Task<std::optional<QString>> ImageUtil::pickImageFromGallery(std::optional<int>, std::optional<int>,
                                                                   std::optional<int>)
{
    // The desktop dialog takes no quality or size limits.
    std::optional<QByteArray> contents = co_await ImagePickerBackend::current()->pickImageContents();
    if (!contents || contents->isEmpty())
        co_return std::nullopt;
    const QString path = galleryCopyPath();
    const QByteArray bytes = *contents;
    QFuture<bool> writing = runInBackground([path, bytes] { return saveFileChecked(path, bytes); });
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
