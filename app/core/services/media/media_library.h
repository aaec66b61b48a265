#pragma once
// Qt Multimedia (the recorder, the mp3 player and the camera) lives in a library of
// its own (data/media.so beside the application library), loaded on first use: the
// program starts without mapping it or the sound system's libraries.

#include <QImage>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class QDialog;
class QWidget;

namespace app {

class Mp3PlayerBackend;
class QrCodeSource;
class RecorderBackend;
class VideoPlayback;
struct ScannedCode;

struct MediaLibraryEntries {
    RecorderBackend *(*createRecorder)();
    Mp3PlayerBackend *(*createMp3Player)();
    bool (*hasCamera)();
    // A window-modal camera view over `parent`, not yet open; null without a camera.
    QDialog *(*createCameraDialog)(QWidget *parent);
    // The photo the dialog took; null when none was taken.
    QImage (*capturedImage)(const QDialog *dialog);
    // The invite scanner's camera and its reader of QR codes.
    QrCodeSource *(*createQrCodeSource)();
    QList<ScannedCode> (*decodeQrCodes)(const QImage &image);
    // A video file's player (decoded to pictures), muted and looping; it lives
    // on the calling thread, which runs an event loop.
    VideoPlayback *(*createVideoPlayback)();
    // An audio file's length in ms from its headers (nothing when unreadable); blocking.
    std::optional<qint64> (*audioDurationMs)(const QString &path);
};

// An audio file's length read from its headers without playing it, off the UI thread;
// nothing when the file, or the media library, cannot tell.
QCoro::Task<std::optional<std::chrono::milliseconds>> audioDuration(QString path);

// The library's entries, loaded on the first call; null (with the reason printed)
// when it cannot be loaded, and the next call tries again. $MIRELO_MEDIA_LIBRARY
// names another file than media.so beside the application library.
const MediaLibraryEntries *mediaLibrary();

}  // namespace app

// The C entry of the media library: its entries, valid for the rest of the run.
extern "C" {
using MireloMediaLibraryEntries = const app::MediaLibraryEntries *(*)();
}
#define MIRELO_MEDIA_ENTRY "mirelo_media_library_entries"
