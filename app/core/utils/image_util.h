#pragma once
#include <QString>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

// Picking images from the library and the camera.
class ImageUtil {
public:
    static constexpr int kMaxImages = 9;

    // Up to nine images (the first chosen), as the picker's files; empty when
    // nothing is chosen. Throws PermissionException without the photos permission.
    static QCoro::Task<QStringList> pickMultipleImages(int imageQuality = 85);
    // One image, copied to "avatar_<epoch ms>.jpg" in the temporary folder. With a size
    // limit it is turned upright, scaled down to fit and written as JPEG at `imageQuality`.
    static QCoro::Task<std::optional<QString>> pickImageFromGallery(std::optional<int> imageQuality = {},
                                                                   std::optional<int> maxWidth = {},
                                                                   std::optional<int> maxHeight = {});
    // A photo from the camera. Throws PermissionException without the camera
    // permission, and a failure of its own where there is no camera.
    static QCoro::Task<std::optional<QString>> pickImageFromCamera(int imageQuality = 85,
                                                                  std::optional<int> maxWidth = {},
                                                                  std::optional<int> maxHeight = {});
};

}  // namespace app
