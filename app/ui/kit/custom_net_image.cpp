/*
 * Shows one picture by its address, as a widget that moves through the phases empty, loading,
 * loaded and failed. setUrl() drops the old state, and request() asks ImageLoader for the picture
 * at the widget's size in device pixels, once the widget is visible. The answer comes at once from
 * the cache or later through a callback, and both end in setPhase(), which places the child views,
 * repaints and signals a change. paintEvent() draws what the phase calls for and drives the
 * fade-in by scheduling its own repaints. A generation number ties each callback to the address it
 * was asked for.
 */
#include "app/ui/kit/custom_net_image.h"

#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/app_text_styles.h"
#include "app/ui/kit/kit_icons.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace app::ui {
namespace {

// Both fades start at the same moment: the default loading view is gone after the first half of
// the picture's fade-in.
constexpr int kFadeInMs = 200;
constexpr int kFadeOutMs = 100;

// Traces the box clockwise from the top left. Each radius is held to half the shorter side, so a
// 100 by 40 box given a radius of 30 gets 20 and neighbouring corners cannot overlap.
QPainterPath roundedPath(const QRectF &r, const CornerRadii &c)
{
    QPainterPath path;
    auto clampR = [&](qreal v) { return std::clamp<qreal>(v, 0, std::min(r.width(), r.height()) / 2); };
    const qreal tl = clampR(c.topLeft), tr = clampR(c.topRight), br = clampR(c.bottomRight), bl = clampR(c.bottomLeft);
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt counts angles counter-clockwise from three o'clock, so a sweep of -90 from 90 runs
    // clockwise from the top of the corner to its right side.
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

// Where the whole image lands, centred on the box; it may reach past the edges. A 200 by 100 image
// in a 100 by 100 box has sx 0.5 and sy 1: cover keeps 200 by 100 starting at x -50, contain gives
// 100 by 50 starting at y 25.
QRectF fitRect(QSizeF image, const QRectF &box, ImageFit fit)
{
    if (image.isEmpty())
        return box;
    const qreal sx = box.width() / image.width(), sy = box.height() / image.height();
    qreal s = 1;
    switch (fit) {
    case ImageFit::cover: s = std::max(sx, sy); break;
    case ImageFit::contain: s = std::min(sx, sy); break;
    case ImageFit::fitWidth: s = sx; break;
    case ImageFit::fitHeight: s = sy; break;
    // Stretches each axis on its own, so the proportions of the image are not kept.
    case ImageFit::fill: return box;
    }
    const QSizeF size = image * s;
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

}  // namespace

CustomNetImage::CustomNetImage(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    // Held by QPointer from here on, so a view deleted elsewhere reads as null instead of
    // dangling.
    m_placeholder = m_options.placeholder;
    m_errorView = m_options.errorView;
    for (QWidget *child : {m_options.placeholder, m_options.errorView}) {
        if (child) {
            child->setParent(this);
            child->hide();
        }
    }
    // options() hands the struct out, so the raw pointers are cleared rather than left to outlive
    // the views.
    m_options.placeholder = nullptr;
    m_options.errorView = nullptr;
    // Fractional sizes round up, 40.5 to 41, so that the widget is not smaller than asked. A side
    // that is not given stays free for the layout.
    if (m_options.width && m_options.height)
        setFixedSize(int(std::ceil(*m_options.width)), int(std::ceil(*m_options.height)));
    else if (m_options.width)
        setFixedWidth(int(std::ceil(*m_options.width)));
    else if (m_options.height)
        setFixedHeight(int(std::ceil(*m_options.height)));
    setAttribute(Qt::WA_TranslucentBackground);
    // The widget is not visible yet, so this sets the phase and leaves the fetch to showEvent().
    setUrl(m_options.url);
}

QSize CustomNetImage::sizeHint() const
{
    return QSize(int(std::ceil(m_options.width.value_or(64))), int(std::ceil(m_options.height.value_or(64))));
}

qreal CustomNetImage::symbolSize() const
{
    // Half the mean side: 60 by 40 gives 25.
    if (m_options.width && m_options.height)
        return (*m_options.width + *m_options.height) / 4;
    return 32;
}

// Starts over even when the address is the same as before, which makes this the way to retry after
// a failure.
void CustomNetImage::setUrl(std::optional<QString> url)
{
    m_options.url = std::move(url);
    // Callbacks still under way for the previous address carry the old number and are dropped.
    ++m_generation;
    m_image = QImage();
    // Without this, request() would take the unchanged size as already asked for and fetch
    // nothing.
    m_requested = QSize();
    m_fading = false;
    if (!m_options.url || m_options.url->isEmpty()) {
        setPhase(Phase::empty);  // the default error view at once, nothing fetched
        return;
    }
    setPhase(Phase::loading);
    if (isVisible())
        request();
}

// The size to decode at, rounded up and at least 1 each way: 33 wide at a ratio of 1.5 is 49.5, so
// 50.
QSize CustomNetImage::devicePixels() const
{
    const qreal dpr = devicePixelRatioF();
    return QSize(std::max(1, int(std::ceil(width() * dpr))), std::max(1, int(std::ceil(height() * dpr))));
}

// Can be called as often as is handy: it does nothing without an address, without an area, or when
// this pixel size was asked for last. That also means a failed download is not repeated until the
// size or the address changes.
void CustomNetImage::request()
{
    if (!m_options.url || m_options.url->isEmpty() || width() <= 0 || height() <= 0)
        return;
    const QSize box = devicePixels();
    if (box == m_requested)
        return;
    m_requested = box;
    if (auto image = ImageLoader::instance().cached(*m_options.url, box, m_options.fit)) {
        // Known already: no placeholder and no fade.
        m_image = *image;
        // Makes the image's logical size match widget units, which paintEvent() relies on: 200
        // pixels at a ratio of 2 count as 100.
        m_image.setDevicePixelRatio(devicePixelRatioF());
        setPhase(Phase::loaded);
        return;
    }
    const int generation = m_generation;
    // A picture already on display stays there while another size is fetched; its replacement
    // comes without a fade, and a failure leaves it in place.
    const bool hadImage = !m_image.isNull();
    ImageLoader::instance().load(*m_options.url, box, m_options.fit, this,
                                 [this, generation, hadImage](const QImage &image) {
                                     if (generation != m_generation)
                                         return;
                                     // A null image is how a failed load is told apart.
                                     if (image.isNull()) {
                                         if (!hadImage)
                                             setPhase(Phase::failed);
                                         return;
                                     }
                                     m_image = image;
                                     m_image.setDevicePixelRatio(devicePixelRatioF());
                                     if (!hadImage) {
                                         // Set before setPhase(), because placeChildren() reads it
                                         // to keep a given placeholder up during the fade.
                                         m_fading = true;
                                         m_fade.start();
                                     }
                                     setPhase(Phase::loaded);
                                 });
}

// Children and painting are brought up to date even when the phase stays the same, as when a
// loaded picture is replaced by another size. The signal goes out last and just for a real change.
void CustomNetImage::setPhase(Phase phase)
{
    const bool changed = m_phase != phase;
    m_phase = phase;
    placeChildren();
    update();
    if (changed)
        Q_EMIT phaseChanged(phase);
}

void CustomNetImage::placeChildren()
{
    // A given placeholder while loading; a given error view only after a failed
    // download (an empty address always shows the default error view).
    if (m_placeholder) {
        m_placeholder->setGeometry(rect());
        // Stays up until the fade ends; paintEvent() then calls this method again to hide it.
        m_placeholder->setVisible(m_phase == Phase::loading || (m_phase == Phase::loaded && m_fading));
    }
    if (m_errorView) {
        m_errorView->setGeometry(rect());
        m_errorView->setVisible(m_phase == Phase::failed);
    }
}

// A widget that is never shown fetches nothing. Showing it again at the same size is stopped in
// request().
void CustomNetImage::showEvent(QShowEvent *) { request(); }

void CustomNetImage::resizeEvent(QResizeEvent *)
{
    placeChildren();
    if (isVisible())
        request();
}


void CustomNetImage::paintDefault(QPainter &p, const QRectF &box, CustomNetImageType type, bool error,
                                  std::optional<CornerRadii> radius, std::optional<QColor> background,
                                  qreal symbolSize)
{
    // The clip, font and pen set below must not leak: paintEvent() goes on to draw the picture
    // with the same painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // An avatar without a radius is an ellipse filling the box; anything else is a rectangle, with
    // square corners if no radius is given.
    if (type == CustomNetImageType::avatar && !radius) {
        shape.addEllipse(box);
    } else {
        shape = roundedPath(box, radius.value_or(CornerRadii{}));
    }
    p.setClipPath(shape);
    p.fillPath(shape, background.value_or(QColor::fromRgba(palette::placeholderFill)));
    const QPointF c = box.center();
    // Avatars show the person symbol whether loading or failed, so error makes no difference to
    // them.
    if (type == CustomNetImageType::avatar) {
        const QRectF icon(c.x() - symbolSize / 2, c.y() - symbolSize / 2, symbolSize, symbolSize);
        KitIcons::paint(p, icon, QStringLiteral("person"), QColor::fromRgba(palette::symbolGrey));
    } else if (!error) {
        const QRectF icon(c.x() - symbolSize / 2, c.y() - symbolSize / 2, symbolSize, symbolSize);
        KitIcons::paint(p, icon, QStringLiteral("photo"), QColor::fromRgba(palette::symbolGrey));
    } else {
        const qreal icon = 0.8 * symbolSize;
        const QFont font = AppFonts::font(10);
        const QFontMetricsF fm(font);
        const qreal total = icon + 4 + fm.height();
        const qreal top = c.y() - total / 2;
        KitIcons::paint(p, QRectF(c.x() - icon / 2, top, icon, icon), QStringLiteral("error_outline"),
                        QColor::fromRgba(palette::error));
        p.setFont(font);
        p.setPen(QColor::fromRgba(palette::error));
        const QString text = QStringLiteral("图片加载失败");
        p.drawText(QRectF(box.left(), top + icon + 4, box.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   fm.elidedText(text, Qt::ElideRight, box.width()));
    }
    p.restore();
}

// A changed pixel size is handled from the event loop, not here: on a cache hit request() switches
// the phase and shows or hides children at once, which has no place in the middle of a paint.
void CustomNetImage::paintEvent(QPaintEvent *)
{
    // Moved to a screen of another pixel ratio: the picture is decoded again for it.
    if (m_options.url && !m_options.url->isEmpty() && devicePixels() != m_requested)
        QTimer::singleShot(0, this, [this] { request(); });
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    const bool clipped = m_options.borderRadius.has_value();
    auto clip = [&] {
        if (clipped)
            p.setClipPath(roundedPath(box, *m_options.borderRadius));
    };
    switch (m_phase) {
    case Phase::empty:
        // The default error view carries its own rounding.
        paintDefault(p, box, m_options.type, true, m_options.borderRadius, m_options.backgroundColor, symbolSize());
        return;
    case Phase::loading:
        // A given placeholder is a child widget that paints itself, so nothing is drawn beneath
        // it.
        if (!m_placeholder) {
            clip();
            paintDefault(p, box, m_options.type, false, m_options.borderRadius, m_options.backgroundColor,
                         symbolSize());
        }
        return;
    case Phase::failed:
        if (!m_errorView) {
            clip();
            paintDefault(p, box, m_options.type, true, m_options.borderRadius, m_options.backgroundColor,
                         symbolSize());
        }
        return;
    case Phase::loaded:
        break;
    }
    clip();
    qreal opacity = 1;
    // At 50 ms the default view is at 0.5 and the picture at 0.25; at 100 ms the view is gone and
    // the picture at 0.5; from 200 ms the picture is opaque.
    if (m_fading) {
        const qint64 t = m_fade.elapsed();
        if (t < kFadeInMs) {
            if (!m_placeholder && t < kFadeOutMs) {
                p.setOpacity(1.0 - double(t) / kFadeOutMs);
                paintDefault(p, box, m_options.type, false, m_options.borderRadius, m_options.backgroundColor,
                             symbolSize());
                p.setOpacity(1);
            }
            opacity = double(t) / kFadeInMs;
            // Asks for the next frame. The chain ends by itself with the first paint at or after
            // kFadeInMs.
            QTimer::singleShot(16, this, qOverload<>(&QWidget::update));
        } else {
            // Cleared before placeChildren(), which would otherwise keep the placeholder visible.
            m_fading = false;
            placeChildren();
        }
    }
    p.setOpacity(opacity);
    // Fills what the picture leaves open, such as the bands beside a contained one, and fades in
    // along with it.
    if (m_options.backgroundColor)
        p.fillRect(box, *m_options.backgroundColor);
    const QSizeF logical = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    p.drawImage(fitRect(logical, box, m_options.fit), m_image);
}

// The values follow the field order of Options, so a field added or moved there must be matched
// here. Half the size as radius turns the square into a circle.
CustomAvatarImage::CustomAvatarImage(std::optional<QString> url, qreal size, QWidget *parent)
    : CustomNetImage(Options{std::move(url), size, size, ImageFit::cover, CornerRadii::all(size / 2),
                             CustomNetImageType::avatar, nullptr, nullptr, std::nullopt},
                     parent)
{
    setAccessibleName(QStringLiteral("头像"));
}

}  // namespace app::ui
