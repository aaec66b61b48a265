#pragma once
// Photos from the system's camera, through the media library's camera view.

#include <QImage>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

// Takes a photo in a window-modal camera view and stores it as a JPEG in the
// temporary folder, no larger than the limits; nothing when cancelled. Throws when
// the system has no camera.
QCoro::Task<std::optional<QString>> captureCameraPhoto(int imageQuality, std::optional<int> maxWidth,
                                                       std::optional<int> maxHeight);
bool hasCamera();

// The photo scaled down to fit the limits (never up), keeping its proportions.
QImage fitWithin(const QImage &image, std::optional<int> maxWidth, std::optional<int> maxHeight);

}  // namespace app
