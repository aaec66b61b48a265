/*
 * Feeds camera frames to a preview widget and looks for QR codes in them. Each valid frame goes to
 * the preview at once, but only one at a time goes to a pool thread, where decodeQrCodes() shrinks
 * it, turns it grey and runs ZXing. The result returns through the application's event loop, which
 * frees the decoder for another frame and emits detected() if there were codes. m_decoding is
 * shared with the running task, so it outlives the source if need be.
 */
#include "media/camera_qr_source.h"

#include "media/camera_capture_dialog.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QPainter>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>

// Has to stand before the ZXing header: it makes text() return a UTF-8 std::string, which
// fromStdString() below expects.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace app {

namespace {

constexpr int kDecodeWidth = 800;

// Draws the latest frame to cover the page.
class FramePreview : public QWidget {
public:
    using QWidget::QWidget;
    void setFrame(QImage image)
    {
        m_image = std::move(image);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (m_image.isNull())
            return;
        // Scaled to cover, with the overhang cut off evenly: a 1280x720 frame in a 400x800 widget
        // becomes 1422x800 and starts at x = -511.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

}  // namespace

QList<ScannedCode> decodeQrCodes(const QImage &image)
{
    QList<ScannedCode> codes;
    if (image.isNull())
        return codes;
    // Limits the work per frame: 1920x1080 is read as 800x450, while narrower images keep their
    // size.
    QImage grey = image.width() > kDecodeWidth ? image.scaledToWidth(kDecodeWidth, Qt::SmoothTransformation) : image;
    grey = grey.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into grey, which must therefore live until the read is done. The row
    // stride is passed because QImage pads its rows to four bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const QString text = QString::fromStdString(result.text());
        codes.append({text, text});
    }
    return codes;
}

CameraQrSource::CameraQrSource() = default;

CameraQrSource::~CameraQrSource() { stop(); }

QWidget *CameraQrSource::createPreview(QWidget *parent)
{
    auto *preview = new FramePreview(parent);
    preview->hide();
    // The parent owns the widget; the QPointer turns null when it is deleted, and frames are then
    // no longer shown.
    m_preview = preview;
    return preview;
}

void CameraQrSource::start()
{
    if (m_camera)
        return;
    const std::optional<QCameraDevice> device = CameraCaptureDialog::preferredCamera();
    // Without a camera m_camera stays empty, so a later start() looks again.
    if (!device)
        return;
    m_camera = std::make_unique<QCamera>(*device);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &CameraQrSource::onFrame);
    m_camera->start();
}

void CameraQrSource::stop()
{
    if (m_camera)
        m_camera->stop();
    // The sink goes first, so no further frames reach onFrame(). m_decoding is left alone: a read
    // still under way clears it itself.
    m_sink.reset();
    m_session.reset();
    m_camera.reset();
}

void CameraQrSource::onFrame(const QVideoFrame &frame)
{
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    if (auto *preview = static_cast<FramePreview *>(m_preview.data()))
        preview->setFrame(image);
    // One frame is read at a time, off the event loop; frames meanwhile are only shown.
    if (m_decoding->exchange(true))
        return;
    // The worker only carries this pointer along; it is tested and used in the queued call, on the
    // application's thread.
    QPointer<CameraQrSource> self(this);
    std::shared_ptr<std::atomic_bool> busy = m_decoding;
    QThreadPool::globalInstance()->start([self, busy, image] {
        const QList<ScannedCode> codes = decodeQrCodes(image);
        // Queued to the application object, not to the source, which may be gone by then; the flag
        // is cleared either way.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, busy, codes] {
                busy->store(false);
                if (self && !codes.isEmpty())
                    Q_EMIT self->detected(codes);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace app
