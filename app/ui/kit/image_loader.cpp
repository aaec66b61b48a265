#include "app/ui/kit/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkCacheMetaData>
#include <QThread>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QFileDevice>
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

// The loader's network side, living on its own thread.
class ImageLoader::Fetcher : public QObject {
public:
    explicit Fetcher(QString directory) : m_directory(std::move(directory)) {}

    void fetch(const QString &url, QPointer<ImageLoader> loader)
    {
        if (!m_network) {
            m_network = new QNetworkAccessManager(this);
            m_cache = new QNetworkDiskCache(m_network);
            m_cache->setCacheDirectory(m_directory);
            m_network->setCache(m_cache);
            m_network->setTransferTimeout(30000);
        }
        QNetworkRequest request{QUrl(url)};
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
        QNetworkReply *reply = m_network->get(request);
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, url, loader] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool ok = reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300));
            const QByteArray bytes = ok ? reply->readAll() : QByteArray();
            if (ok && !reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool())
                keep(QUrl(url), bytes);
            QMetaObject::invokeMethod(
                loader.data(), [loader, url, bytes, ok] {
                    if (loader)
                        loader->fetched(url, bytes, ok);
                },
                Qt::QueuedConnection);
        });
    }

private:
    // Pictures are kept for a month whatever the server's caching headers say, as an
    // image cache does; a server that sends none would otherwise be asked every time.
    void keep(const QUrl &url, const QByteArray &bytes)
    {
        const QDateTime until = QDateTime::currentDateTimeUtc().addDays(30);
        QNetworkCacheMetaData meta = m_cache->metaData(url);
        if (meta.isValid()) {
            if (!meta.expirationDate().isValid() || meta.expirationDate() < until) {
                meta.setExpirationDate(until);
                meta.setSaveToDisk(true);
                m_cache->updateMetaData(meta);
            }
            return;
        }
        meta.setUrl(url);
        meta.setSaveToDisk(true);
        meta.setExpirationDate(until);
        QNetworkCacheMetaData::AttributesMap attributes;
        attributes.insert(QNetworkRequest::HttpStatusCodeAttribute, 200);
        meta.setAttributes(attributes);
        if (QIODevice *device = m_cache->prepare(meta)) {
            // A picture cut short by a full disk must not be served from the cache later.
            auto *file = qobject_cast<QFileDevice *>(device);
            const bool written = device->write(bytes) == bytes.size() && (!file || file->flush());
            if (written)
                m_cache->insert(device);
            else
                m_cache->remove(url);
        }
    }

    QString m_directory;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkDiskCache *m_cache = nullptr;
};

ImageLoader &ImageLoader::instance()
{
    static ImageLoader *loader = [] {
        auto *l = new ImageLoader;  // lives as long as the application
        qAddPostRoutine([] { ImageLoader::instance().shutDown(); });
        return l;
    }();
    return *loader;
}

void ImageLoader::setCacheDirectory(const QString &directory) { cacheDirectory() = directory; }

ImageLoader::ImageLoader(QObject *parent) : QObject(parent), m_thread(new QThread)
{
    m_memory.setMaxCost(48 * 1024);  // KiB of decoded pixels
    QString directory = cacheDirectory();
    if (directory.isEmpty())
        directory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
    m_fetcher = new Fetcher(directory);
    m_fetcher->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_fetcher, &QObject::deleteLater);
    m_thread->setObjectName(QStringLiteral("image-loader"));
    m_thread->start();
}

void ImageLoader::shutDown()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_fetcher = nullptr;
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
    if (!m_fetcher) {
        deliver(QString(), QImage(), {waiter});
        return;
    }
    m_fetching.insert(url, {std::move(waiter)});
    QPointer<ImageLoader> self(this);
    Fetcher *fetcher = m_fetcher;
    QMetaObject::invokeMethod(fetcher, [fetcher, url, self] { fetcher->fetch(url, self); }, Qt::QueuedConnection);
}

void ImageLoader::fetched(const QString &url, const QByteArray &bytes, bool ok)
{
    QList<Waiter> waiters = m_fetching.take(url);
    if (!ok) {
        deliver(QString(), QImage(), std::move(waiters));
        return;
    }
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
