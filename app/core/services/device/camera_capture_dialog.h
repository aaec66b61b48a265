#pragma once
#include <QDialog>
#include <QImage>
#include <QMediaCaptureSession>

#include <optional>

#include <qcoro/qcorotask.h>

class QCamera;
class QCameraDevice;
class QImageCapture;
class QLabel;
class QPushButton;
class QVideoSink;

namespace app {

// A window-modal camera view with a shutter button, over the system's camera.
class CameraCaptureDialog : public QDialog {
    Q_OBJECT
public:
    CameraCaptureDialog(const QCameraDevice &device, QWidget *parent = nullptr);
    ~CameraCaptureDialog() override;

    // Takes a photo and stores it as a JPEG in the temporary folder, no larger
    // than the limits; nothing when cancelled. Throws when the system has no camera.
    static QCoro::Task<std::optional<QString>> capture(int imageQuality, std::optional<int> maxWidth,
                                                       std::optional<int> maxHeight);
    static bool hasCamera();
    // The camera to use: a rear one where the system tells, else the default.
    static std::optional<QCameraDevice> preferredCamera();

    QImage capturedImage() const { return m_image; }

private:
    void showFrame(const QImage &frame);
    void showError(const QString &text);

    QMediaCaptureSession m_session;
    QCamera *m_camera = nullptr;
    QImageCapture *m_imageCapture = nullptr;
    QVideoSink *m_sink = nullptr;
    QLabel *m_preview = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_shoot = nullptr;
    QImage m_image;
};

// The photo scaled down to fit the limits (never up), keeping its proportions.
QImage fitWithin(const QImage &image, std::optional<int> maxWidth, std::optional<int> maxHeight);

}  // namespace app
