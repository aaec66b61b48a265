/*
 * Shows live camera frames in a dialog and ends it with one still picture. The capture session
 * feeds the camera to a video sink, whose frames are painted into a label, and to an image
 * capture, which the shutter button triggers. A captured image is stored and accepts the dialog;
 * camera and capture errors only appear as status text.
 */
#include "media/camera_capture_dialog.h"

#include <QCamera>
#include <QCameraDevice>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace app {

bool CameraCaptureDialog::hasCamera()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

// Takes the first camera reported as facing back. Where no camera reports that position, the
// system's default is used; an empty result means there is no camera at all.
std::optional<QCameraDevice> CameraCaptureDialog::preferredCamera()
{
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    if (cameras.isEmpty())
        return std::nullopt;
    for (const QCameraDevice &camera : cameras) {
        if (camera.position() == QCameraDevice::BackFace)
            return camera;
    }
    return QMediaDevices::defaultVideoInput();
}

CameraCaptureDialog::CameraCaptureDialog(const QCameraDevice &device, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("cameraCaptureDialog"));
    setWindowTitle(QStringLiteral("拍照"));
    setWindowModality(Qt::WindowModal);

    m_preview = new QLabel(this);
    // In the layout an explicit minimum replaces the pixmap's own size as the lower limit, so a
    // large frame does not keep the window from being made smaller.
    m_preview->setMinimumSize(480, 360);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: #000;"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("cameraStatus"));
    m_shoot = new QPushButton(QStringLiteral("拍照"), this);
    m_shoot->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_shoot);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_preview, 1);
    layout->addLayout(buttons);

    m_camera = new QCamera(device, this);
    m_imageCapture = new QImageCapture(this);
    m_sink = new QVideoSink(this);
    // The session only links these objects; the dialog owns them as children. As a member, the
    // session is destroyed before the base class deletes the children.
    m_session.setCamera(m_camera);
    m_session.setImageCapture(m_imageCapture);
    m_session.setVideoSink(m_sink);

    connect(m_sink, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame &frame) { showFrame(frame.toImage()); });
    connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString &text) { showError(text); });
    connect(m_imageCapture, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString &text) { showError(text); });
    // The picture arrives some time after capture(). It is stored before accept(), so
    // capturedImage() is already filled when the dialog reports its result; after a cancel without
    // a capture it is null.
    connect(m_imageCapture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
        m_image = image;
        accept();
    });
    connect(m_shoot, &QPushButton::clicked, this, [this] {
        // A click while the camera is starting or still taking a picture is ignored instead of
        // raising a capture error.
        if (m_imageCapture->isReadyForCapture())
            m_imageCapture->capture();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_camera->start();
}

CameraCaptureDialog::~CameraCaptureDialog()
{
    m_camera->stop();
}

void CameraCaptureDialog::showFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    // Fits the whole frame in the label: 1280x720 in a 480x360 label becomes 480x270, centred by
    // the label's alignment.
    m_preview->setPixmap(QPixmap::fromImage(
        frame.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::FastTransformation)));
}

void CameraCaptureDialog::showError(const QString &text)
{
    m_status->setText(QStringLiteral("相机出错: ") + text);
}

}  // namespace app
