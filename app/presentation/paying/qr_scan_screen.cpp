/*
 * Shows the camera picture with a scan frame and hands detected codes to the cubit. Two things run
 * independently: the permission check, started after the first show, and the search for a camera,
 * started after the first paint. Whichever ends last leads to render() starting the source, since
 * that needs both. The layers are stacked by hand, from the preview at the bottom to the back
 * button on top. A valid code, Esc and the back button all leave through close().
 */
#include "app/presentation/paying/qr_scan_screen.h"
#include "app/ui/kit/kit_parts.h"

#include "app/core/services/media/media_library.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/background.h"
#include "app/presentation/frame/frame_button.h"
#include "app/presentation/frame/frame_style.h"
#include "app/presentation/group/group_widgets.h"
#include "app/presentation/paying/pay_view.h"
#include "app/presentation/paying/paying_holders.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/icon_view.h"
#include "app/ui/kit/navigation.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantMap>

namespace app {

namespace {

// One maker for the whole process, empty until setCurrent() fills it. Being a function's static,
// it is created on first use and doesn't depend on the start-up order of other files.
QrCodeSource::Maker &sourceMaker()
{
    static QrCodeSource::Maker maker;
    return maker;
}

QString noCameraText() { return QStringLiteral("未找到摄像头，无法扫描"); }

// A camera outline, drawn here so the refusal view needs no picture file.
class CameraMark : public QWidget {
public:
    CameraMark() { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing is symmetric about x = 32. The body spans y 18 to 56, so the lens at (32,
        // 37) is in its middle, and the finder box ends at 18, right on the body's top edge.
        p.setPen(QPen(QColor(255, 255, 255, 150), 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(6, 18, 52, 38), 6, 6);
        p.drawRect(QRectF(22, 10, 20, 8));
        p.drawEllipse(QPointF(32, 37), 10, 10);
    }
};

// Paints over the camera picture: the frame and the hint line.
class ScanOverlay : public QWidget {
public:
    ScanOverlay(QWidget *parent, std::function<void(QPainter &)> paint) : QWidget(parent), m_paint(std::move(paint))
    {
        // The overlay covers the whole page and lies above the refusal view, so without this it
        // would swallow the clicks meant for the two buttons there.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

}  // namespace

// The returned maker may give null, which callers have to take as "no camera".
QrCodeSource::Maker QrCodeSource::current()
{
    if (sourceMaker())
        return sourceMaker();
    // The camera of the media library, loaded only now; none without a camera.
    return []() -> std::unique_ptr<QrCodeSource> {
        const MediaLibraryEntries *media = mediaLibrary();
        if (!media || !media->hasCamera())
            return nullptr;
        return std::unique_ptr<QrCodeSource>(media->createQrCodeSource());
    };
}

// Affects screens created afterwards, as the constructor reads the maker once. An empty maker
// brings back the media library's camera.
void QrCodeSource::setCurrent(Maker maker) { sourceMaker() = std::move(maker); }

// The screen takes over the cubit, also one passed in, by making it its child.
QRScanScreen::QRScanScreen(QRScanCubit *cubit, QWidget *parent)
    : QWidget(parent), m_cubit(cubit ? cubit : makeQRScanCubit().release()),
      m_overlay(nullptr), m_checking(new QWidget), m_refusal(new QWidget), m_back(nullptr)
{
    setObjectName(QStringLiteral("qrScanScreen"));
    m_cubit->setParent(this);
    // Lets the page take keyboard focus, which it needs for keyPressEvent() to see Esc.
    setFocusPolicy(Qt::StrongFocus);

    // The media library's camera is looked for off the window's thread (loading the library
    // and asking for cameras takes seconds on a busy machine), once the page has painted:
    // while a library loads, a new thread waits for the loader, and Qt paints a large page
    // with helper threads it makes on first use.
    if (sourceMaker())
        adoptSource(sourceMaker()());
    else
        m_findingCamera = true;

    m_overlay = new ScanOverlay(this, [this](QPainter &p) { paintOverlay(p); });

    // The checking layer: black at 80 %, a spinner and its line.
    m_checking->setParent(this);
    m_checking->setAttribute(Qt::WA_StyledBackground);
    m_checking->setStyleSheet(QStringLiteral("background:rgba(0,0,0,204);"));
    auto *checkingColumn = new QVBoxLayout(m_checking);
    checkingColumn->addStretch();
    auto *spinner = new ui::CircularProgress(36, 3);
    spinner->setColor(Qt::white);
    checkingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    checkingColumn->addSpacing(16);
    checkingColumn->addWidget(frameLabel(QStringLiteral("正在检查相机权限..."), 16, 400, ui::palette::white), 0, Qt::AlignHCenter);
    checkingColumn->addStretch();

    // The refusal view.
    m_refusal->setParent(this);
    auto *refusalColumn = new QVBoxLayout(m_refusal);
    refusalColumn->addStretch();
    refusalColumn->addWidget(new CameraMark, 0, Qt::AlignHCenter);
    refusalColumn->addSpacing(16);
    refusalColumn->addWidget(frameLabel(QStringLiteral("需要相机权限才能扫描二维码"), 18, 400, ui::palette::white), 0, Qt::AlignHCenter);
    refusalColumn->addSpacing(24);
    auto *retry = new ui::RaisedButton(QStringLiteral("重新申请权限"), nullptr,
                                       {.fill = 0x3DFFFFFF, .text = ui::palette::white, .border = 0x8AFFFFFF});
    retry->setFixedSize(160, 40);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_cubit)
            m_cubit->checkAndRequestCameraPermission();
    });
    auto *settings = new FrameButton(QStringLiteral("前往设置"), {.fill = Qt::transparent, .text = QColor(255, 255, 255, 179),
                                                                .radius = 8, .fontSize = 14});
    settings->setFixedSize(160, 40);
    connect(settings, &QPushButton::clicked, this, [] {
#ifdef Q_OS_WIN
        QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:privacy-webcam")));
#endif
    });
    refusalColumn->addWidget(retry, 0, Qt::AlignHCenter);
    refusalColumn->addSpacing(12);
    refusalColumn->addWidget(settings, 0, Qt::AlignHCenter);
    refusalColumn->addStretch();
    // The hint line reads over the checking and refusal layers too.
    m_overlay->raise();

    // Frosted, so it reads over the camera's picture.
    m_back = new ui::BackButton(ui::BackButtonType::circle, [this] { close({}); }, this);

    connect(m_cubit, &StateHolder::changed, this, [this] { render(); });
    // Decides which layers are visible before the page is first shown; until then the checking and
    // refusal widgets would both appear along with their parent.
    render();
}

// Takes over a source and wires it up without starting it. A null source leaves m_source empty,
// which hintText() reports as a missing camera once permission is given.
void QRScanScreen::adoptSource(std::unique_ptr<QrCodeSource> source)
{
    m_source = std::move(source);
    if (!m_source)
        return;
    m_preview = m_source->createPreview(this);
    m_preview->hide();
    // A camera found late arrives after the page got its size, so the preview can't wait for the
    // next resize event.
    m_preview->setGeometry(rect());
    connect(m_source.get(), &QrCodeSource::detected, this, [this](const QList<ScannedCode> &codes) {
        if (m_cubit)
            m_cubit->handleDetection(codes);
    });
}

// Only the search runs in the background. The source and its preview are created after the wait,
// back on the window's thread, where widgets have to be made.
QCoro::Task<> QRScanScreen::findCamera()
{
    QPointer<QRScanScreen> self(this);
    QFuture<bool> finding = runInBackground([] {
        const MediaLibraryEntries *media = mediaLibrary();
        return media && media->hasCamera();
    });
    const bool found = co_await finding;
    // The page may have been closed during the search, so nothing of it is touched before this
    // check.
    if (!self)
        co_return;
    // Cleared whether or not a camera was found, so the hint can leave its "preparing" text.
    m_findingCamera = false;
    const MediaLibraryEntries *media = found ? mediaLibrary() : nullptr;
    if (media)
        adoptSource(std::unique_ptr<QrCodeSource>(media->createQrCodeSource()));
    // If permission came first, this is the call that starts the camera. If it is still missing,
    // the later state change does it.
    render();
}

QRScanScreen::~QRScanScreen()
{
    if (m_source)
        m_source->stop();
    if (m_cubit)
        m_cubit->close();
}

void QRScanScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page can be shown more than once, for example after being hidden, but permission is asked
    // for automatically only the first time.
    if (m_checked)
        return;
    m_checked = true;
    // After the first frame, so the page is on screen while the system asks.
    QTimer::singleShot(0, this, [this] {
        if (m_cubit)
            m_cubit->checkAndRequestCameraPermission();
    });
}

// The order of the tests matters. With permission given and the search still running, the second
// test fails and the third says "preparing"; once the search ends, the second one tells the scan
// hint from the missing camera.
QString QRScanScreen::hintText() const
{
    if (!m_cubit)
        return {};
    const QRScanState &s = m_cubit->state();
    if (s.isCheckingPermission)
        return QStringLiteral("正在检查相机权限...");
    if (s.hasPermission && !m_findingCamera)
        return m_source ? QStringLiteral("将邀请二维码放入框内，即可自动扫描") : noCameraText();
    if (s.status == QRScanStatus::initial || m_findingCamera)
        return QStringLiteral("准备中...");
    return QStringLiteral("需要相机权限才能使用扫描功能");
}

void QRScanScreen::render()
{
    if (!m_cubit)
        return;
    const QRScanState &s = m_cubit->state();
    m_checking->setVisible(s.isCheckingPermission);
    // All three conditions are needed: before the first check there is no permission either, but
    // the status is still initial and the refusal view must stay hidden.
    m_refusal->setVisible(!s.isCheckingPermission && !s.hasPermission && s.status == QRScanStatus::error);
    // Called on each render while permission holds; startSource() itself ignores repeats.
    if (s.hasPermission)
        startSource();
    if (s.status == QRScanStatus::success && s.inviteCode) {
        close(QVariantMap{{QStringLiteral("action"), QStringLiteral("invite")}, {QStringLiteral("code"), *s.inviteCode}});
        return;
    }
    // Without permission the refusal view already tells the user, so the toast is kept for errors
    // such as an unreadable code.
    if (s.status == QRScanStatus::error && s.hasPermission && s.message)
        ToastUtil::showError(*s.message);
    m_back->raise();
    // The overlay paints from the cubit's state and m_findingCamera, so it has to be repainted
    // when either changes.
    m_overlay->update();
}

// Does nothing without a source. A visible preview counts as already running.
void QRScanScreen::startSource()
{
    if (!m_source || !m_preview || m_preview->isVisible())
        return;
    m_preview->show();
    // Puts the picture below the overlay and the other layers, as a preview made after them would
    // cover them.
    m_preview->lower();
    m_source->start();
}

// Works once. A later call, such as from another render in the success state, would otherwise pop
// the page underneath as well. The camera is stopped before the page goes, and an empty `value`
// means nothing was scanned.
void QRScanScreen::close(const QVariant &value)
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_source)
        m_source->stop();
    PayView::closeHost(this, value);
}

// The layers are in no layout, so each is stretched over the page here, and the back button gets
// its fixed place.
void QRScanScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_preview)
        m_preview->setGeometry(rect());
    m_overlay->setGeometry(rect());
    m_checking->setGeometry(rect());
    m_refusal->setGeometry(rect());
    m_back->move(16, 60);
    m_back->raise();
}

void QRScanScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close({});
        return;
    }
    QWidget::keyPressEvent(event);
}

void QRScanScreen::paintEvent(QPaintEvent *)
{
    // The flag is exchanged for true on the first paint, so later paints don't start the search
    // again. The zero timer lets this paint finish before it begins.
    if (m_findingCamera && !std::exchange(m_cameraSought, true))
        QTimer::singleShot(0, this, [this] { findCamera(); });
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void QRScanScreen::paintOverlay(QPainter &p)
{
    if (!m_cubit)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(QPointF((width() - kFrameSize) / 2.0, (height() - kFrameSize) / 2.0), QSizeF(kFrameSize, kFrameSize));
    // The corner marks appear only with permission; the hint line below is drawn in either case.
    if (m_cubit->state().hasPermission) {
        // Four white corner marks, 50 long and 3 thick.
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap));
        constexpr qreal mark = 50;
        const qreal l = frame.left(), r = frame.right(), t = frame.top(), b = frame.bottom();
        // Each mark is one line of three points with the corner in the middle, so both arms join
        // there instead of being two separate strokes.
        p.drawPolyline(QPolygonF{{l, t + mark}, {l, t}, {l + mark, t}});
        p.drawPolyline(QPolygonF{{r - mark, t}, {r, t}, {r, t + mark}});
        p.drawPolyline(QPolygonF{{l, b - mark}, {l, b}, {l + mark, b}});
        p.drawPolyline(QPolygonF{{r - mark, b}, {r, b}, {r, b - mark}});
    }
    // The hint line: its bottom 80 above the page's, 16 in from the sides.
    const QFont font = ui::AppFonts::font(16, 500);
    const qreal line = QFontMetricsF(font).height();
    p.setFont(font);
    p.setPen(Qt::white);
    // On a page 800 high with a line height of 24, the box starts at 800 − 80 − 24 = 696 and ends
    // at 720. Taking 32 off the width leaves 16 on each side.
    p.drawText(QRectF(16, height() - 80 - line, width() - 32, line), Qt::AlignCenter, hintText());
}

}  // namespace app
