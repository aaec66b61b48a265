#include "app/core/services/toast/toast_overlay_host.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr int kStripHeight = 56;   // a one-line list row
constexpr int kShadowHeight = 8;
constexpr int kHorizontalPadding = 16;

QPointer<ToastOverlayHost> &currentHost()
{
    static QPointer<ToastOverlayHost> host;
    return host;
}

QFont bannerFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Inter")});
    font.setPixelSize(16);
    return font;
}

QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

QPropertyAnimation *slide(QWidget *banner, int fromY, int toY, std::chrono::milliseconds duration)
{
    auto *animation = new QPropertyAnimation(banner, "pos", banner);
    animation->setDuration(int(duration.count()));
    animation->setEasingCurve(easeInOut());
    animation->setStartValue(QPoint(0, fromY));
    animation->setEndValue(QPoint(0, toY));
    return animation;
}

// `area` of `content` as it is painted now, blurred so that no text in it can be read.
QImage blurredStrip(QWidget *content, const QRect &area)
{
    if (area.isEmpty())
        return {};
    const QImage sharp = content->grab(area).toImage();
    // Down in two smooth steps (each averages its neighbours), then up again.
    const QSize quarter = (QSizeF(sharp.size()) / 4).toSize().expandedTo(QSize(1, 1));
    const QSize small = (QSizeF(sharp.size()) / 20).toSize().expandedTo(QSize(1, 1));
    QImage blurred = sharp.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    blurred.setDevicePixelRatio(sharp.devicePixelRatio());
    return blurred;
}

}  // namespace

ToastOverlayHost::ToastOverlayHost(QWidget *content, QWidget *parent)
    : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("toastOverlayHost"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    makeCurrent();
}

void ToastOverlayHost::setContent(QWidget *content)
{
    m_content = content;
    layout()->addWidget(content);
}

ToastOverlayHost::~ToastOverlayHost()
{
    if (currentHost() == this)
        currentHost() = nullptr;
}

ToastOverlayHost *ToastOverlayHost::current()
{
    return currentHost().data();
}

void ToastOverlayHost::makeCurrent()
{
    currentHost() = this;
}

void ToastOverlayHost::showBanner(ToastKind kind, const QString &message)
{
    auto *banner = new ToastBanner(kind, message, this);
    takeBackdrop(banner);
    const int height = banner->sizeHint().height();
    banner->setGeometry(0, -height, width(), height);
    banner->show();
    banner->raise();  // a later toast covers the earlier ones

    const Timings timings = m_timings;
    QPropertyAnimation *in = slide(banner, -height, 0, timings.slide);
    connect(in, &QPropertyAnimation::finished, banner, [banner, height, timings] {
        QTimer::singleShot(timings.hold, banner, [banner, height, timings] {
            QPropertyAnimation *out = slide(banner, 0, -height, timings.slide);
            connect(out, &QPropertyAnimation::finished, banner, &QObject::deleteLater);
            out->start();
        });
    });
    in->start();
}

void ToastOverlayHost::takeBackdrop(ToastBanner *banner) const
{
    if (qAlpha(toastColor(banner->kind())) < 255 && m_content)
        banner->setBackdrop(blurredStrip(m_content, QRect(0, 0, width(), kStripHeight)));
}

void ToastOverlayHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A wider page under a shown toast is blurred again, so none of it shows sharp.
    for (auto *banner : findChildren<ToastBanner *>(Qt::FindDirectChildrenOnly)) {
        banner->resize(event->size().width(), banner->height());
        takeBackdrop(banner);
    }
}

ToastBanner::ToastBanner(ToastKind kind, QString message, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_message(std::move(message))
{
    setObjectName(QStringLiteral("toastBanner"));
    // A toast only informs: it never takes the keyboard from what the user is typing in, and
    // presses reach what lies beneath it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(m_message);
}

int ToastBanner::stripHeight() const
{
    return kStripHeight;
}

QSize ToastBanner::sizeHint() const
{
    return {parentWidget() ? parentWidget()->width() : 0, kStripHeight + kShadowHeight};
}

void ToastBanner::setBackdrop(QImage backdrop)
{
    m_backdrop = std::move(backdrop);
    update();
}

void ToastBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect strip(0, 0, width(), kStripHeight);
    if (!m_backdrop.isNull()) {
        // Placed where it lies in the host while the banner slides.
        painter.save();
        painter.setClipRect(strip);
        painter.drawImage(QPointF(0, -y()), m_backdrop);
        painter.restore();
    }
    painter.fillRect(strip, QColor::fromRgba(toastColor(m_kind)));

    // The raised surface's shadow, fading out below the strip.
    QLinearGradient shadow(0, kStripHeight, 0, kStripHeight + kShadowHeight);
    shadow.setColorAt(0, QColor(0, 0, 0, 60));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(0, kStripHeight, width(), kShadowHeight), shadow);

    painter.setFont(bannerFont());
    const QRect textRect = strip.adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0);
    const QString line = painter.fontMetrics().elidedText(m_message, Qt::ElideRight, textRect.width());
    const int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
    if (!m_backdrop.isNull()) {
        // A soft shade under the letters keeps white text apart from a light page.
        painter.setPen(QColor(0, 0, 0, 90));
        painter.drawText(textRect.translated(0, 1), flags, line);
    }
    painter.setPen(Qt::white);
    painter.drawText(textRect, flags, line);
}

}  // namespace app
