#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

// The platform's image picker and camera. A cancelled picker is "nothing";
// failures are thrown.
class ImagePickerBackend {
public:
    virtual ~ImagePickerBackend() = default;
    // Paths of the chosen images in the order chosen; empty when cancelled.
    virtual QCoro::Task<QStringList> pickMultiImage(int imageQuality, int maxWidth, int maxHeight) = 0;
    // The contents of one chosen image file.
    virtual QCoro::Task<std::optional<QByteArray>> pickImageContents() = 0;
    // The path of a photo taken with the camera.
    virtual QCoro::Task<std::optional<QString>> takePhoto(int imageQuality,
                                                          std::optional<int> maxWidth,
                                                          std::optional<int> maxHeight) = 0;

    static std::shared_ptr<ImagePickerBackend> current();
    // Null restores the desktop backend.
    static void setCurrent(std::shared_ptr<ImagePickerBackend> backend);
};

// File dialogs for the library, Qt Multimedia for the camera.
class DesktopImagePicker : public ImagePickerBackend {
public:
    QCoro::Task<QStringList> pickMultiImage(int imageQuality, int maxWidth, int maxHeight) override;
    QCoro::Task<std::optional<QByteArray>> pickImageContents() override;
    QCoro::Task<std::optional<QString>> takePhoto(int imageQuality, std::optional<int> maxWidth,
                                                  std::optional<int> maxHeight) override;
};

}  // namespace app
