#pragma once
// Short sample clips for the decoration's time marks: one that plays and one that never
// answers.
#include "fake_service.h"

#include <QByteArray>
#include <QString>

namespace fakeservice::samples::clips {

// A one-second uncompressed AVI (64 x 48, 8 frames of changing colour), made once.
QByteArray sampleClip();
// A picture (an uncompressed BMP, a soft diagonal gradient in the hue of `seed`).
QByteArray samplePicture(int width, int height, int seed);
inline QString picturePath() { return QStringLiteral("/fake/media/picture.bmp"); }
inline QString posterPath() { return QStringLiteral("/fake/media/poster.bmp"); }
// The paths served: the playable clip and the one that stalls.
inline QString clipPath() { return QStringLiteral("/fake/media/clip.avi"); }
inline QString stalledClipPath() { return QStringLiteral("/fake/media/stall.mp4"); }

}  // namespace fakeservice::samples::clips
