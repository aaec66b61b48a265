// The picture viewer, from pictures written to a temporary folder and the loopback
// picture server.

#include "tests/gallery/gallery.h"

#include "app/ui/kit/image_preview.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace app::ui;

namespace gallery_preview {

// Registers the picture viewer with local files, loopback addresses and an address that fails.
// localPicture draws a gradient with an ellipse, saves it as a PNG in the temporary folder and
// returns its file address. The entries combine such addresses with a start index, which decides
// the page shown first.
QString localPicture(const QString &name, QSize size, bool light = false)
{
    // The name alone decides the path, so a second call with the same name overwrites the file.
    // Calls sharing a name should ask for the same size and colours, as those for "wide" do.
    const QString path = QDir::temp().filePath(QStringLiteral("mirelo_gallery_%1.png").arg(name));
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(light ? 0xFFFFFFFF : 0xFF5B8DEF));
    gradient.setColorAt(1, QColor(light ? 0xFFF4F1EA : 0xFFF2A65A));
    // A new QImage has undefined pixels, so the gradient must cover the whole rectangle.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    // Inset by 40 on each side, 800 by 400 gives a 720 by 320 ellipse; cropping or distortion
    // shows at once.
    painter.drawEllipse(QRect(QPoint(0, 0), size).adjusted(40, 40, -40, -40));
    painter.end();
    image.save(path);
    return QStringLiteral("file://") + path;
}

const bool added = [] {
    gallery::add("preview", "single_wide", {390, 720}, [] {
        return new ImagePreviewWidget({localPicture(QStringLiteral("wide"), {800, 400})}, 0, {});
    }, 300);
    gallery::add("preview", "three_tall_counter", {390, 720}, [] {
        // The last address is no written picture; it only brings the count to three, as the viewer
        // opens on the first.
        return new ImagePreviewWidget({localPicture(QStringLiteral("tall"), {400, 900}),
                                       localPicture(QStringLiteral("wide"), {800, 400}), QStringLiteral("x.png")},
                                      0, {});
    }, 300);
    // A white picture: the back button and the counter must stay readable over it.
    gallery::add("preview", "light_picture", {390, 720}, [] {
        return new ImagePreviewWidget({localPicture(QStringLiteral("light"), {400, 900}, true),
                                       localPicture(QStringLiteral("wide"), {800, 400})},
                                      0, {});
    }, 300);
    gallery::add("preview", "desktop_failed_network", {900, 600}, [] {
        // Port 9 on loopback refuses at once, so the error view shows without the network.
        return new ImagePreviewWidget({localPicture(QStringLiteral("wide"), {800, 400}),
                                       QStringLiteral("http://127.0.0.1:9/none.png")},
                                      1, {});
    }, 800);
    gallery::add("preview", "loading", {390, 720}, [] {
        return new ImagePreviewWidget({gallery::imageUrl(QStringLiteral("slow")), gallery::imageUrl(QStringLiteral("wide"))},
                                      0, {});
    }, 100);
    // Starts at index 1, so the slow picture is merely the neighbour of the one shown.
    gallery::add("preview", "network_second_page", {390, 720}, [] {
        return new ImagePreviewWidget({gallery::imageUrl(QStringLiteral("slow")), gallery::imageUrl(QStringLiteral("wide"))},
                                      1, {});
    }, 600);
    return true;
}();

}  // namespace
