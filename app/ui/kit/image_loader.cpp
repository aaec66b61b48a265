#include "app/ui/kit/image_loader.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <cmath>

namespace app::ui {
namespace {

QString &cacheDirectory()
{
    static QString directory;
    return directory;
}

QImage decode(const QByteArray &bytes, QSize box, ImageFit fit)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (source.isValid() && box.isValid() && !box.isEmpty())
        reader.setScaledSize(ImageLoader::decodeSize(source, box, fit));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

}  // namespace

ImageLoader &ImageLoader::instance()
{
    static ImageLoader *loader = new ImageLoader;  // lives as long as the process
    return *loader;
}

void ImageLoader::setCacheDirectory(const QString &directory) { cacheDirectory() = directory; }

ImageLoader::ImageLoader(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_memory.setMaxCost(48 * 1024);  // KiB of decoded pixels
    auto *cache = new QNetworkDiskCache(m_network);
    QString directory = cacheDirectory();
    if (directory.isEmpty())
        directory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
    cache->setCacheDirectory(directory);
    m_network->setCache(cache);
    m_network->setTransferTimeout(30000);
}

QString ImageLoader::key(const QString &url, QSize devicePixels, ImageFit fit)
{
    return QStringLiteral("%1x%2|%3|").arg(devicePixels.width()).arg(devicePixels.height()).arg(int(fit)) + url;
}

QSize ImageLoader::decodeSize(QSize source, QSize box, ImageFit fit)
{
    if (!source.isValid() || source.isEmpty() || !box.isValid() || box.isEmpty())
        return source;
    const double sx = double(box.width()) / source.width();
    const double sy = double(box.height()) / source.height();
    double scale = 1;
    switch (fit) {
    case ImageFit::cover: scale = std::max(sx, sy); break;
    case ImageFit::contain: scale = std::min(sx, sy); break;
    case ImageFit::fitWidth: scale = sx; break;
    case ImageFit::fitHeight: scale = sy; break;
    case ImageFit::fill: return box;
    }
    scale = std::min(scale, 1.0);  // never decode larger than the file
    return QSize(std::max(1, int(std::lround(source.width() * scale))),
                 std::max(1, int(std::lround(source.height() * scale))));
}

std::optional<QImage> ImageLoader::cached(const QString &url, QSize devicePixels, ImageFit fit) const
{
    if (const QImage *image = m_memory.object(key(url, devicePixels, fit)))
        return *image;
    return std::nullopt;
}

void ImageLoader::clearMemory() { m_memory.clear(); }

void ImageLoader::load(const QString &url, QSize devicePixels, ImageFit fit, QObject *context, Done done)
{
    Waiter waiter{devicePixels, fit, context, context != nullptr, std::move(done)};
    if (auto image = cached(url, devicePixels, fit)) {
        deliver(key(url, devicePixels, fit), *image, {waiter});
        return;
    }
    const QUrl address(url);
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https")) {
        deliver(QString(), QImage(), {waiter});
        return;
    }
    auto it = m_fetching.find(url);
    if (it != m_fetching.end()) {
        it->append(std::move(waiter));
        return;
    }
    m_fetching.insert(url, {std::move(waiter)});
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { finished(url, reply); });
}

void ImageLoader::finished(const QString &url, QNetworkReply *reply)
{
    reply->deleteLater();
    QList<Waiter> waiters = m_fetching.take(url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299))) {
        deliver(QString(), QImage(), std::move(waiters));
        return;
    }
    const QByteArray bytes = reply->readAll();
    // One decode per box; views that ask for the same box share it.
    QHash<QString, QList<Waiter>> byBox;
    for (Waiter &w : waiters)
        byBox[key(url, w.devicePixels, w.fit)].append(std::move(w));
    for (auto it = byBox.begin(); it != byBox.end(); ++it) {
        const QString boxKey = it.key();
        QList<Waiter> group = std::move(it.value());
        const QSize box = group.first().devicePixels;
        const ImageFit fit = group.first().fit;
        QPointer<ImageLoader> self(this);
        QThreadPool::globalInstance()->start([self, bytes, box, fit, boxKey, group = std::move(group)]() mutable {
            QImage image = decode(bytes, box, fit);
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, boxKey, image = std::move(image), group = std::move(group)]() mutable {
                    if (self)
                        self->deliver(image.isNull() ? QString() : boxKey, image, std::move(group));
                },
                Qt::QueuedConnection);
        });
    }
}

void ImageLoader::deliver(const QString &cacheKey, const QImage &image, QList<Waiter> waiters)
{
    if (!cacheKey.isEmpty() && !image.isNull() && !m_memory.contains(cacheKey))
        m_memory.insert(cacheKey, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    // Always on a later turn of the event loop, also for a picture already decoded, so a
    // view never sees its answer inside its own request.
    for (Waiter &w : waiters) {
        QObject *target = w.hasContext ? w.context.data() : this;
        if (!target)
            continue;
        QMetaObject::invokeMethod(
            target,
            [context = w.context, hasContext = w.hasContext, done = std::move(w.done), image] {
                if (hasContext && !context)
                    return;
                if (done)
                    done(image);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace app::ui

namespace app::ui {

ImageSource::ImageSource(std::function<void()> onArrived, QObject *parent)
    : QObject(parent), m_onArrived(std::move(onArrived))
{
}

QImage ImageSource::image(const QString &url, QSize devicePixels, ImageFit fit)
{
    if (url.isEmpty() || m_failed.contains(url))
        return {};
    if (auto image = ImageLoader::instance().cached(url, devicePixels, fit))
        return *image;
    const QString key = QStringLiteral("%1x%2|%3|").arg(devicePixels.width()).arg(devicePixels.height()).arg(int(fit)) + url;
    if (m_pending.contains(key))
        return {};
    m_pending.insert(key);
    ImageLoader::instance().load(url, devicePixels, fit, this, [this, key, url](const QImage &image) {
        m_pending.remove(key);
        if (image.isNull())
            m_failed.insert(url);
        if (m_onArrived)
            m_onArrived();
    });
    return {};
}

}  // namespace app::ui
