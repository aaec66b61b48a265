// The entry of data/media.so: Qt Multimedia's recorder, mp3 player and camera, and the clips' player.
#include "app/core/services/media/media_library.h"
#include "media/audio_duration.h"
#include "media/camera_capture_dialog.h"
#include "media/camera_qr_source.h"
#include "media/qt_mp3_player.h"
#include "media/qt_recorder_backend.h"
#include "media/clip_playback.h"

#include <QCameraDevice>

namespace {

app::RecorderBackend *createRecorder() { return new app::QtRecorderBackend; }

app::Mp3PlayerBackend *createMp3Player() { return new app::QtMp3Player; }

// Gives null when there is no camera, which the caller has to check for. A parent, if given, owns
// the dialog.
QDialog *createCameraDialog(QWidget *parent)
{
    const std::optional<QCameraDevice> camera = app::CameraCaptureDialog::preferredCamera();
    return camera ? new app::CameraCaptureDialog(*camera, parent) : nullptr;
}

QImage capturedImage(const QDialog *dialog)
{
    // The cast gives null for any other kind of dialog, so the answer is then a null image.
    const auto *camera = qobject_cast<const app::CameraCaptureDialog *>(dialog);
    return camera ? camera->capturedImage() : QImage();
}

app::QrCodeSource *createQrCodeSource() { return new app::CameraQrSource; }

app::VideoPlayback *createVideoPlayback() { return new app::ClipPlayback; }

// The entries are matched by position and must keep the order of the fields in
// MediaLibraryEntries. The table is static, so its address holds as long as the library stays
// loaded.
const app::MediaLibraryEntries kEntries{createRecorder, createMp3Player, app::CameraCaptureDialog::hasCamera,
                                        createCameraDialog, capturedImage, createQrCodeSource, app::decodeQrCodes,
                                        createVideoPlayback, app::audioDurationMs};

}  // namespace

// C linkage keeps the exported symbol's name exactly as written, so that it can be looked up by
// that name.
extern "C" Q_DECL_EXPORT const app::MediaLibraryEntries *mirelo_media_library_entries()
{
    return &kEntries;
}
