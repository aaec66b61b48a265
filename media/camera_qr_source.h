#pragma once
// The scanner's camera: frames from the preferred camera, shown cover-fit and read
// for QR codes on the thread pool, one frame at a time.
#include "app/presentation/paying/qr_scan_screen.h"

#include <QImage>

#include <atomic>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace app {

// The codes in a picture, read as grey; the raw text of each.
QList<ScannedCode> decodeQrCodes(const QImage &image);

class CameraQrSource : public QrCodeSource {
    Q_OBJECT
public:
    CameraQrSource();
    ~CameraQrSource() override;

    QWidget *createPreview(QWidget *parent) override;
    void start() override;
    void stop() override;

private:
    void onFrame(const QVideoFrame &frame);

    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    QPointer<QWidget> m_preview;
    QImage m_last;
    std::shared_ptr<std::atomic_bool> m_decoding = std::make_shared<std::atomic_bool>(false);
};

}  // namespace app
