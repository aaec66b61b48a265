/*
 * Shows a list of pictures as full-size pages that can be turned, zoomed and dragged, and a route
 * widget that lays this viewer over a window and fades it in and out. m_pagePos is the fractional
 * scroll position, while m_currentIndex changes when a page has settled. Painting drives loading:
 * paintPage requests an unknown picture, and arrived records the result and repaints. Wheel, pinch
 * and mouse input change a page's transform or m_pagePos, and their end goes through
 * interactionEnded or settlePager. Closing is only signalled by the viewer; the route performs it.
 */
#include "app/ui/kit/image_preview.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"
#include "app/ui/kit/image_loader.h"
#include "app/ui/kit/kit_icons.h"
#include "app/ui/kit/navigation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace app::ui {

namespace {

constexpr int kSettleMs = 250;
constexpr int kWheelEndMs = 300;  // a wheel has no release: quiet this long ends the gesture
constexpr qreal kDot = 8;
constexpr qreal kDotMargin = 4;
constexpr qreal kDotsBottom = 20;
constexpr qreal kErrorIcon = 48;

// One running clock for the spinner's angle, so the angle depends on the time and not on how many
// repaints happened.
QElapsedTimer &clock()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

qreal largestScale(const QTransform &t)
{
    // The lengths of the transformed x and y unit vectors; moving the picture does not change
    // them, and an untouched page gives 1.
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

// A local or packaged picture, decoded off the UI thread; only its first frame.
void readOffThread(QString path, QPointer<ImagePreviewWidget> owner, std::function<void(QImage)> done)
{
    QThreadPool::globalInstance()->start([path = std::move(path), owner, done = std::move(done)] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QImage image = reader.read();
        // Delivered through the application object, which outlives the viewer.
        QMetaObject::invokeMethod(
            qApp, [owner, done, image = std::move(image)] {
                // `done` captures the viewer as a plain pointer, so this check, made on the UI
                // thread where the viewer is destroyed, must come before the call.
                if (owner)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

ImagePreviewWidget::ImagePreviewWidget(QStringList images, int initialIndex, QVariant heroTag, QWidget *parent)
    : QWidget(parent),
      m_images(std::move(images)),
      m_heroTag(std::move(heroTag)),
      m_currentIndex(initialIndex),
      m_pagePos(initialIndex),
      m_wheelEnd(new QTimer(this)),
      m_spinner(new QTimer(this)),
      m_settle(new QVariantAnimation(this))
{
    // Promises Qt that paintEvent covers the whole widget, which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Left and Right turn its pages: the ring round the picture says the keys reach it.
    addFocusRingLayer(this, 0);
    setMouseTracking(false);

    CustomNavigationBar::Options options;
    options.backButtonType = BackButtonType::circle;
    options.titleColor = QColor(Qt::white);
    options.backgroundColor = QColor::fromRgba(palette::viewerBarVeil);
    options.onBack = [this] { Q_EMIT closeRequested(); };
    m_bar = new CustomNavigationBar(options, this);
    updateTitle();

    m_wheelEnd->setObjectName(QStringLiteral("wheelEnd"));
    m_wheelEnd->setSingleShot(true);
    m_wheelEnd->setInterval(kWheelEndMs);
    connect(m_wheelEnd, &QTimer::timeout, this, [this] { interactionEnded(); });

    m_spinner->setInterval(16);
    // The tick only asks for a repaint; paintPage starts this timer and takes the angle from
    // clock().
    connect(m_spinner, &QTimer::timeout, this, [this] {
        if (!anyVisibleLoading())
            m_spinner->stop();
        update();
    });

    m_settle->setDuration(kSettleMs);
    m_settle->setEasingCurve(QEasingCurve::OutCubic);
    // The slide moves only m_pagePos; the index, title and signal follow when it reaches its end.
    // A slide stopped halfway does not emit finished and so changes no page.
    connect(m_settle, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pagePos = v.toReal();
        update();
    });
    connect(m_settle, &QVariantAnimation::finished, this, [this] { onPageChanged(int(std::lround(m_pagePos))); });
}

// Fits the picture inside the screen with its proportions kept, enlarging small ones. On 800x600,
// a 1600x400 picture has ratio 4, above 1.33, so the width binds and the result is 800x200; a
// 300x600 one has ratio 0.5 and is shown as 300x600. Empty input gives an invalid size.
QSizeF ImagePreviewWidget::calculateDisplaySize(QSizeF screen, qreal imageWidth, qreal imageHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0 || screen.isEmpty())
        return {};
    const qreal r = imageWidth / imageHeight;
    const qreal w = screen.width();
    const qreal h = screen.height();
    if (r > w / h)
        return {w, w / r};
    return {r * h, h};
}

PreviewSource ImagePreviewWidget::sourceOf(const QString &address)
{
    if (address.startsWith(QStringLiteral("http://")) || address.startsWith(QStringLiteral("https://")))
        return {PreviewSourceKind::network, address};
    if (address.startsWith(QStringLiteral("file://")))
        return {PreviewSourceKind::file, address.mid(7)};
    return {PreviewSourceKind::packaged, address};
}

qreal ImagePreviewWidget::scaleOf(int index) const
{
    // value() yields the identity for a page that was never zoomed, without creating an entry.
    return largestScale(m_controllers.value(index));
}

QString ImagePreviewWidget::counterText() const
{
    if (count() < 2)
        return {};
    return QStringLiteral("%1 / %2").arg(m_currentIndex + 1).arg(count());
}

// Empty until the picture has been answered for; a page that failed reports 1x1.
std::optional<QSize> ImagePreviewWidget::imageSize(int index) const
{
    const auto it = m_sizes.constFind(index);
    if (it == m_sizes.cend())
        return std::nullopt;
    return *it;
}

void ImagePreviewWidget::updateTitle()
{
    m_bar->setTitle(counterText());
}

QTransform &ImagePreviewWidget::controller(int index)
{
    return m_controllers[index];  // identity on first use
}

// Called from painting, possibly many times. The index is marked before the request, so each page
// is asked for once, and a failed one is not tried again.
void ImagePreviewWidget::requestImage(int index)
{
    if (index < 0 || index >= count() || m_requested.contains(index))
        return;
    m_requested.insert(index);
    const PreviewSource source = sourceOf(m_images.at(index));
    QPointer<ImagePreviewWidget> self(this);
    auto done = [this, index](const QImage &image) { arrived(index, image); };
    switch (source.kind) {
    case PreviewSourceKind::network: {
        // Twice the screen, so a zoomed page keeps some detail; the loader never enlarges.
        const QSize box = (QSizeF(size()) * devicePixelRatioF() * 2).toSize().boundedTo(QSize(4096, 4096));
        ImageLoader::instance().load(source.location, box.isEmpty() ? QSize(2048, 2048) : box, ImageFit::contain,
                                     this, done);
        break;
    }
    case PreviewSourceKind::file:
        readOffThread(source.location, self, done);
        break;
    case PreviewSourceKind::packaged: {
        QString path = KitIcons::resolve(source.location);
        // An address that KitIcons does not resolve is looked up as a path in the Qt resources.
        if (path.isEmpty())
            path = QStringLiteral(":/") + source.location;
        readOffThread(path, self, done);
        break;
    }
    }
}

void ImagePreviewWidget::arrived(int index, const QImage &image)
{
    if (image.isNull()) {
        m_failed.insert(index);
        // An entry in m_sizes means the page has been answered for. Without this placeholder a
        // failed page would keep showing the spinner; paintPage checks m_failed before it uses the
        // size.
        m_sizes.insert(index, QSize(1, 1));
    } else {
        m_pictures.insert(index, image);
        m_sizes.insert(index, image.size());
    }
    update();
}

bool ImagePreviewWidget::anyVisibleLoading() const
{
    const int first = int(std::floor(m_pagePos));
    for (int i = first; i <= first + 1; ++i) {
        if (i >= 0 && i < count() && !m_sizes.contains(i))
            return true;
    }
    return false;
}

void ImagePreviewWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);

    // Only the one or two pages in view.
    const int first = int(std::floor(m_pagePos));
    for (int i = first; i <= first + 1; ++i) {
        if (i < 0 || i >= count())
            continue;
        // Example: at position 1.25 and width 800, page 1 starts at -200 and page 2 at 600. At a
        // whole position the next page touches only the edge, is skipped, and so is not requested
        // yet.
        const QRectF pageRect(QPointF((i - m_pagePos) * width(), 0), QSizeF(size()));
        if (!pageRect.intersects(QRectF(rect())))
            continue;
        paintPage(painter, i, pageRect);
    }

    if (count() > 1) {
        const qreal step = kDot + 2 * kDotMargin;
        // Centres the row: for 3 pages at width 800, step 16 gives (800 - 48) / 2 + 4 = 380 for
        // the first dot, then 396 and 412. Drawn after the pages, the dots stay on top of a zoomed
        // picture.
        qreal x = (width() - step * count()) / 2 + kDotMargin;
        const qreal y = height() - kDotsBottom - kDot;
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < count(); ++i, x += step) {
            QColor c(Qt::white);
            if (i != m_currentIndex)
                c.setAlphaF(0.5);
            painter.setBrush(c);
            painter.drawEllipse(QRectF(x, y, kDot, kDot));
        }
    }
}

// Draws one page in one of three states: spinner while its size is unknown, error symbol, or
// picture. The page's own transform applies to the last two.
void ImagePreviewWidget::paintPage(QPainter &painter, int index, const QRectF &pageRect)
{
    const auto known = m_sizes.constFind(index);
    if (known == m_sizes.cend()) {
        requestImage(index);
        if (!m_spinner->isActive())
            m_spinner->start();
        // The white spinner; the loader does not report progress, so it turns on its own.
        const QRectF ring(pageRect.center() - QPointF(16, 16), QSizeF(32, 32));
        QPen pen(Qt::white, 3);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // One turn a second in sixteenths of a degree: 250 ms gives 250 * 5760 / 1000 = 1440, or
        // 90 degrees. Multiplying before dividing keeps the steps fine, and the minus sign below
        // turns it clockwise.
        const int start = int(clock().elapsed() % 1000) * 360 * 16 / 1000;
        painter.drawArc(ring, -start, 270 * 16);
        return;
    }
    painter.save();
    // The clip is set before the zoom is applied, so it stays at the page's edges and an enlarged
    // picture cannot spill onto its neighbour.
    painter.setClipRect(pageRect);
    painter.translate(pageRect.topLeft());
    // Combined with the translation above, so the stored transform works in page coordinates and
    // does not depend on where the page has scrolled.
    painter.setTransform(controller(index), true);
    if (m_failed.contains(index)) {
        const bool network = sourceOf(m_images.at(index)).kind == PreviewSourceKind::network;
        const QString text = QStringLiteral("图片加载失败");
        // The text's height includes the gap of 8, so symbol and text are centred as one block.
        // Without the text, for local and packaged pictures, the symbol alone is centred.
        const qreal textHeight = network ? painter.fontMetrics().height() + 8 : 0;
        const QPointF centre(pageRect.width() / 2, pageRect.height() / 2);
        const QRectF icon(centre.x() - kErrorIcon / 2, centre.y() - (kErrorIcon + textHeight) / 2, kErrorIcon,
                          kErrorIcon);
        KitIcons::paint(painter, icon, QStringLiteral("error_outline"), QColor(Qt::white));
        if (network) {
            painter.setPen(Qt::white);
            painter.drawText(QRectF(0, icon.bottom() + 8, pageRect.width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                             text);
        }
    } else {
        const QSizeF display = calculateDisplaySize(pageRect.size(), known->width(), known->height());
        const QRectF target(QPointF((pageRect.width() - display.width()) / 2, (pageRect.height() - display.height()) / 2),
                            display);
        painter.drawImage(target, m_pictures.value(index));
    }
    painter.restore();
}

void ImagePreviewWidget::resizeEvent(QResizeEvent *)
{
    // The bar lies over the top of the picture and takes no room from the page; 44 stands in when
    // it reports no height.
    m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height() > 0 ? m_bar->sizeHint().height() : 44);
}

// Multiplies the current page's scale and keeps the point under `anchor` in place. The limits
// apply to the total scale, so `k` carries only the part of the factor that is still allowed.
void ImagePreviewWidget::zoomBy(qreal factor, QPointF anchor)
{
    QTransform &t = controller(m_currentIndex);
    const qreal current = largestScale(t);
    const qreal next = std::clamp(current * factor, kMinScale, kMaxScale);
    // At a limit nothing changes; the first test also guards the division below.
    if (current <= 0 || qFuzzyCompare(next, current))
        return;
    const qreal k = next / current;
    // Scale about the anchor, in page coordinates.
    t = t * QTransform::fromTranslate(-anchor.x(), -anchor.y()) * QTransform::fromScale(k, k)
        * QTransform::fromTranslate(anchor.x(), anchor.y());
    interactionUpdated();
    update();
}

// m_zoomed decides what a mouse drag does: move the picture when set, scroll the pages when not.
void ImagePreviewWidget::interactionUpdated()
{
    const bool zoomed = scaleOf(m_currentIndex) > kZoomedAbove;
    if (zoomed != m_zoomed)
        m_zoomed = zoomed;
}

// Runs when a gesture is over, since a pinch may pass through small scales on its way. Below
// kCloseBelow it asks to close; from there up to 1 the picture returns to its normal size; larger
// scales stay.
void ImagePreviewWidget::interactionEnded()
{
    const qreal scale = scaleOf(m_currentIndex);
    if (scale < kCloseBelow)
        Q_EMIT closeRequested();
    else if (scale < 1)
        resetScale(m_currentIndex);
}

void ImagePreviewWidget::resetScale(int index)
{
    controller(index) = QTransform();
    m_zoomed = false;
    update();
}

void ImagePreviewWidget::onPageChanged(int index)
{
    // The page being left loses its zoom, so this must come before m_currentIndex changes. It also
    // clears m_zoomed, which would otherwise lock paging on the new page.
    if (index != m_currentIndex && m_zoomed)
        resetScale(m_currentIndex);
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    updateTitle();
    update();
    Q_EMIT currentIndexChanged(index);
}

void ImagePreviewWidget::settlePager(int target)
{
    target = std::clamp(target, 0, std::max(0, count() - 1));
    m_settle->stop();
    // qFuzzyCompare is relative and unusable near 0, so both sides are moved up by 1 to make page
    // 0 work. When the position is already there, no slide runs and the change is reported
    // directly.
    if (qFuzzyCompare(m_pagePos + 1, qreal(target) + 1)) {
        onPageChanged(target);
        return;
    }
    // The slide starts from the present position, so one caught halfway goes on without a jump.
    m_settle->setStartValue(m_pagePos);
    m_settle->setEndValue(qreal(target));
    m_settle->start();
}

void ImagePreviewWidget::goToPage(int index)
{
    if (index < 0 || index >= count())
        return;
    settlePager(index);
}

void ImagePreviewWidget::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0) {
        // One usual wheel notch of 120 gives a factor of about 1.2. The power makes equal steps in
        // and out cancel, as long as no limit was met.
        zoomBy(std::pow(1.0015, delta), event->position());
        // Each wheel step restarts the wait, so the gesture ends after a pause of kWheelEndMs.
        m_wheelEnd->start();
    }
    if (event->phase() == Qt::ScrollEnd) {
        // The device reported the end itself; stopping the timer keeps interactionEnded from
        // running a second time.
        m_wheelEnd->stop();
        interactionEnded();
    }
    event->accept();
}

bool ImagePreviewWidget::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
        case Qt::ZoomNativeGesture:
            // The gesture reports the change since its last event: 0.05 enlarges the picture by 5
            // percent.
            zoomBy(1 + gesture->value(), gesture->position());
            return true;
        case Qt::EndNativeGesture:
            interactionEnded();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(event);
}

void ImagePreviewWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_lastPos = event->position();
    // A press catches a slide in motion; the start position may then lie between two pages.
    m_settle->stop();
    m_dragStartPos = m_pagePos;
}

void ImagePreviewWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || width() <= 0)
        return;
    const QPointF delta = event->position() - m_lastPos;
    m_lastPos = event->position();
    if (m_zoomed) {
        // A locked pager: the drag moves the picture.
        QTransform &t = controller(m_currentIndex);
        // Appended on the right, the shift acts after the zoom, so the picture follows the pointer
        // pixel for pixel at any scale.
        t = t * QTransform::fromTranslate(delta.x(), delta.y());
    } else {
        // Dragging left by 200 on a width of 800 adds 0.25 to the position. The clamp stops the
        // drag at the first and last page.
        m_pagePos = std::clamp(m_pagePos - delta.x() / width(), 0.0, qreal(std::max(0, count() - 1)));
    }
    update();
}

void ImagePreviewWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    if (m_zoomed) {
        interactionEnded();
        return;
    }
    // A fifth of a page is enough to turn it.
    const qreal moved = m_pagePos - m_dragStartPos;
    // Example: a drag from page 1 to 1.25 moved 0.25 and turns to page 2; one to 1.15 slides back
    // to page 1.
    int target = int(std::lround(m_dragStartPos));
    if (moved > 0.2)
        target += 1;
    else if (moved < -0.2)
        target -= 1;
    // Needed even when the pointer did not move, because the press may have stopped a slide
    // between two pages. settlePager also clamps a target past either end.
    settlePager(target);
}

void ImagePreviewWidget::keyPressEvent(QKeyEvent *event)
{
    // The arrows count from the last settled page, and goToPage ignores a step past either end.
    // Keys not handled here go to the base class and return before accept(), so a parent can still
    // receive them.
    switch (event->key()) {
    case Qt::Key_Escape: Q_EMIT closeRequested(); break;
    case Qt::Key_Left: goToPage(m_currentIndex - 1); break;
    case Qt::Key_Right: goToPage(m_currentIndex + 1); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

ImagePreviewRoute::ImagePreviewRoute(QVariant heroTag, QStringList images, QWidget *window)
    : QWidget(window), m_viewer(new ImagePreviewWidget(std::move(images), 0, std::move(heroTag), this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Over everything, the preview holds the keys, also when opened from a dialog.
    keepFocusWithin(this);
    if (window) {
        setGeometry(window->rect());
        // No layout links the route to the window, so it watches the window's resize events in
        // eventFilter.
        window->installEventFilter(this);
    }
    m_viewer->setGeometry(rect());
    connect(m_viewer, &ImagePreviewWidget::closeRequested, this, [this] {
        // A second close request during the fade-out is ignored; otherwise the fade would start
        // again from full opacity.
        if (!m_closing)
            fade(1, 0, true);
    });
}

// Opens the preview over the window of `from`, starting at the first picture. The route deletes
// itself after its closing fade, so a caller that keeps the pointer must expect it to become
// invalid.
ImagePreviewRoute *ImagePreviewRoute::push(QWidget *from, QStringList images, QVariant heroTag)
{
    auto *route = new ImagePreviewRoute(std::move(heroTag), std::move(images), from ? from->window() : nullptr);
    route->show();
    route->raise();
    route->m_viewer->setFocus();
    route->fade(0, 1, false);
    return route;
}

void ImagePreviewRoute::fade(qreal from, qreal to, bool closeAfter)
{
    // Set before the animation starts, as this flag is what blocks further close requests.
    m_closing = closeAfter;
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(from);
    // The widget takes ownership of the effect and deletes the one set before.
    setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", this);
    animation->setDuration(kFadeMs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    connect(animation, &QPropertyAnimation::finished, this, [this, closeAfter] {
        if (closeAfter)
            deleteLater();
        else
            setGraphicsEffect(nullptr);  // drawn directly once shown
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool ImagePreviewRoute::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        // The viewer is placed by hand as well, since it does not follow its parent's size by
        // itself.
        m_viewer->setGeometry(rect());
    }
    // The event is observed and not consumed, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

}  // namespace app::ui
