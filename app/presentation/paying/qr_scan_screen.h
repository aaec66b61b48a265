#pragma once
// The invite scanner page: the camera picture with its frame, the permission
// check and the refusal view. It closes with {"action": "invite", "code"}.
#include "app/presentation/paying/qr_scan_cubit.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QPainter;

namespace app {

class FrameButton;

// Where the scanner's codes come from: the camera behind a decoder. A source
// shows its own picture and reports each frame's codes.
class QrCodeSource : public QObject {
    Q_OBJECT
public:
    using Maker = std::function<std::unique_ptr<QrCodeSource>()>;

    // The picture of the camera, owned by the caller; null without a camera.
    virtual QWidget *createPreview(QWidget *parent) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

    // The maker the scanner uses: the one set, else the media library's camera (a maker
    // that answers null without a camera or the library). An empty maker restores that.
    static Maker current();
    static void setCurrent(Maker maker);

Q_SIGNALS:
    void detected(const QList<app::ScannedCode> &codes);
};

class QRScanScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameSize = 250;

    // `cubit` null: one from the locator. The screen owns and closes it.
    explicit QRScanScreen(QRScanCubit *cubit = nullptr, QWidget *parent = nullptr);
    ~QRScanScreen() override;

    QRScanCubit *cubit() const { return m_cubit; }
    QString hintText() const;
    QWidget *refusalView() const { return m_refusal; }
    QWidget *backButton() const { return m_back; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();
    void adoptSource(std::unique_ptr<QrCodeSource> source);
    QCoro::Task<> findCamera();
    void close(const QVariant &value);
    void startSource();
    void paintOverlay(QPainter &p);

    QPointer<QRScanCubit> m_cubit;
    std::unique_ptr<QrCodeSource> m_source;
    QWidget *m_preview = nullptr;
    QWidget *m_overlay;
    QWidget *m_checking;
    QWidget *m_refusal;
    QWidget *m_back;
    bool m_checked = false;
    bool m_findingCamera = false;
    bool m_cameraSought = false;
    bool m_closed = false;
};

}  // namespace app
