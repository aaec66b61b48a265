#pragma once
#include <QDialog>
#include <QImage>
#include <QMediaCaptureSession>

#include <optional>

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

}  // namespace app
