#include "app/ui/kit/kit_icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPaintDevice>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace app::ui {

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

QPixmap KitIcons::pixmap(const QString &assetOrSymbol, QSizeF size, qreal devicePixelRatio, std::optional<QColor> tint)
{
    const QString path = resolve(assetOrSymbol);
    const QSize device(std::max(1, int(std::ceil(size.width() * devicePixelRatio))),
                       std::max(1, int(std::ceil(size.height() * devicePixelRatio))));
    if (path.isEmpty())
        return {};
    const QString key = QStringLiteral("kit|%1|%2x%3|%4").arg(path).arg(device.width()).arg(device.height())
                            .arg(tint ? tint->rgba() : 0u) + (tint ? QStringLiteral("|t") : QString());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QSvgRenderer renderer(path);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
        if (tint) {
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), *tint);
        }
    }
    QPixmap out = QPixmap::fromImage(image);
    out.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, out);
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
        painter.translate(rect.center());
        painter.rotate(rotation);
        painter.translate(-rect.center());
    }
    painter.drawPixmap(rect, pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
    painter.restore();
}

}  // namespace app::ui
