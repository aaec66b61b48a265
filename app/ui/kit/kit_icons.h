#pragma once
// The kit's pictures: our own SVGs in the resources, drawn crisp at the device pixel
// ratio and tinted on request. Asset paths are those the screens name
// ("assets/images/nav_back.png"); symbols are short names ("person", "search").

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace app::ui {

class KitIcons {
public:
    // The resource path of an asset path or a symbol name; empty when there is none.
    static QString resolve(const QString &assetOrSymbol);
    static bool exists(const QString &assetOrSymbol);

    // The picture at `size` logical pixels for a device pixel ratio, tinted when asked.
    static QPixmap pixmap(const QString &assetOrSymbol, QSizeF size, qreal devicePixelRatio,
                          std::optional<QColor> tint = std::nullopt);

    // The same picture as an image; safe on any thread (for faces painted on a worker).
    static QImage image(const QString &assetOrSymbol, QSizeF size, qreal devicePixelRatio,
                        std::optional<QColor> tint = std::nullopt);

    // Draws into `rect` at the painter's device pixel ratio.
    static void paint(QPainter &painter, const QRectF &rect, const QString &assetOrSymbol,
                      std::optional<QColor> tint = std::nullopt, qreal rotation = 0);
};

}  // namespace app::ui
