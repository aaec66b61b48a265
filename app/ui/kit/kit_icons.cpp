/*
 * Turns an asset path or symbol name into a bundled SVG and rasterises it at the exact device
 * pixels needed. The pixmap and image paths run alike: resolve the name, compute the device size,
 * look up the key, and render on a miss. They differ in the cache, Qt's global pixmap cache for
 * one and a mutex-guarded image cache for the other. Painting goes through the pixmap path, so it
 * follows that path's thread rule.
 */
#include "app/ui/kit/kit_icons.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPaintDevice>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace app::ui {

// "assets/images/nav_back.png" becomes ":/assets/images/nav_back.svg" and "search" becomes
// ":/icons/search.svg"; a path starting with a colon is taken as it stands.
QString KitIcons::resolve(const QString &assetOrSymbol)
{
    if (assetOrSymbol.isEmpty())
        return {};
    QString path;
    if (assetOrSymbol.startsWith(u':')) {
        path = assetOrSymbol;
    } else if (assetOrSymbol.startsWith(QStringLiteral("assets/"))) {
        // The screens name raster files; ours are vector drawings of the same name.
        const qsizetype dot = assetOrSymbol.lastIndexOf(u'.');
        path = QStringLiteral(":/") + (dot > 0 ? assetOrSymbol.left(dot) : assetOrSymbol) + QStringLiteral(".svg");
    } else {
        path = QStringLiteral(":/icons/") + assetOrSymbol + QStringLiteral(".svg");
    }
    return QFile::exists(path) ? path : QString();
}

bool KitIcons::exists(const QString &assetOrSymbol) { return !resolve(assetOrSymbol).isEmpty(); }

namespace {

// Rounds up so a fractional size is covered: 14 at ratio 1.25 is 17.5, so 18 pixels. The floor of
// 1 keeps a zero size from giving a null image, which cannot be painted on.
QSize devicePixels(QSizeF size, qreal devicePixelRatio)
{
    return QSize(std::max(1, int(std::ceil(size.width() * devicePixelRatio))),
                 std::max(1, int(std::ceil(size.height() * devicePixelRatio))));
}

QString cacheKey(const QString &path, QSize device, std::optional<QColor> tint)
{
    // No tint and a fully transparent black tint both print as 0; the "|t" suffix keeps them
    // apart.
    return QStringLiteral("kit|%1|%2x%3|%4").arg(path).arg(device.width()).arg(device.height()).arg(tint ? tint->rgba() : 0u)
        + (tint ? QStringLiteral("|t") : QString());
}

QImage render(const QString &path, QSize device, std::optional<QColor> tint)
{
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is handed back.
        QSvgRenderer renderer(path);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
        // SourceIn keeps the drawing's alpha and replaces its colour, so the SVG's own colours do
        // not matter once tinted.
        if (tint) {
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), *tint);
        }
    }
    return image;
}

}  // namespace

QPixmap KitIcons::pixmap(const QString &assetOrSymbol, QSizeF size, qreal devicePixelRatio, std::optional<QColor> tint)
{
    const QString path = resolve(assetOrSymbol);
    if (path.isEmpty())
        return {};
    const QSize device = devicePixels(size, devicePixelRatio);
    const QString key = cacheKey(path, device, tint);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QPixmap out = QPixmap::fromImage(render(path, device, tint));
    // Set after rendering, because render() draws in device pixels.
    out.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, out);
    return out;
}

QImage KitIcons::image(const QString &assetOrSymbol, QSizeF size, qreal devicePixelRatio, std::optional<QColor> tint)
{
    // The pixmap cache belongs to the UI thread; workers share this one.
    static QMutex mutex;
    static QCache<QString, QImage> images(8 * 1024);  // KiB
    const QString path = resolve(assetOrSymbol);
    if (path.isEmpty())
        return {};
    const QSize device = devicePixels(size, devicePixelRatio);
    const QString key = cacheKey(path, device, tint);
    {
        // The lock is not held while rendering, so two threads may draw the same picture; the
        // later insert replaces the earlier one.
        const QMutexLocker lock(&mutex);
        if (const QImage *cached = images.object(key))
            return *cached;
    }
    QImage out = render(path, device, tint);
    out.setDevicePixelRatio(devicePixelRatio);
    const QMutexLocker lock(&mutex);
    // The cache owns this copy and may evict it at once; the caller gets its own. A picture under
    // 1 KiB still costs 1, or tiny ones would never count towards the limit.
    images.insert(key, new QImage(out), std::max<qsizetype>(1, out.sizeInBytes() / 1024));
    return out;
}

void KitIcons::paint(QPainter &painter, const QRectF &rect, const QString &assetOrSymbol, std::optional<QColor> tint,
                     qreal rotation)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(assetOrSymbol, rect.size(), dpr, tint);
    if (pm.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (rotation != 0) {
        // Moves the origin to the centre and back, so the picture turns in place; the angle is in
        // degrees.
        painter.translate(rect.center());
        painter.rotate(rotation);
        painter.translate(-rect.center());
    }
    // The source rectangle is in the pixmap's own pixels, so the whole picture lands in the target
    // whatever its ratio.
    painter.drawPixmap(rect, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
    painter.restore();
}

}  // namespace app::ui
