/*
 * Fetches pictures over http and https, keeps their bodies on disk, decodes them for the box asked
 * for and returns them through queued callbacks. A request passes through load, Fetcher::fetch on
 * the network thread, fetched, decode on the global thread pool, and deliver. Queued calls carry
 * it between threads, so m_fetching and m_memory have no lock, and load and cached must be called
 * on the loader's own thread. ImageSource sits on top for code that paints and needs an answer at
 * once. The cache directory must be set before the first instance() call, which fixes it.
 */
#include "app/ui/kit/image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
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
    // Applies the orientation stored in the file, so a photo taken sideways comes out upright.
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    // The scaled size has to be set before read(), so that the full-size picture need not be kept.
    // Without a known source size or a usable box the picture is read as it is.
    if (source.isValid() && box.isValid() && !box.isEmpty())
        reader.setScaledSize(ImageLoader::decodeSize(source, box, fit));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Premultiplied ARGB is the alpha format QPainter draws fastest; converting here keeps that
    // cost on the pool thread. Pictures without alpha keep their format.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// Pictures are kept for a month whatever the server's caching headers say, as an image
// cache does; a server that sends none would otherwise be asked every time. One file per
// address, written through a temporary file and renamed into place only when every write
// and the flush succeeded, so a full disk never leaves a cut entry behind.
class PictureDiskCache {
public:
    explicit PictureDiskCache(QString directory) : m_directory(std::move(directory)) {}

    // The hash turns an address of whatever length and characters into a valid file name of fixed
    // length; trim finds the entries again by the .pic suffix.
    static QString fileName(const QString &url)
    {
        return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex())
            + QStringLiteral(".pic");
    }

    std::optional<QByteArray> read(const QString &url)
    {
        QFile file(path(url));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QFileInfo info(file);
        // Age counts from the last write, not the last read, so a picture in daily use is also
        // fetched anew after kKeepDays. An expired or oversized entry is deleted here and reported
        // as a miss.
        if (info.lastModified().addDays(kKeepDays) < QDateTime::currentDateTimeUtc()
            || file.size() > ImageLoader::kMaxBodyBytes) {
            file.close();
            drop(url);
            return std::nullopt;
        }
        QByteArray bytes = file.readAll();
        // A short read counts as a miss, so half a picture is never handed on.
        if (bytes.size() != info.size())
            return std::nullopt;
        return bytes;
    }

    void store(const QString &url, const QByteArray &bytes)
    {
        if (!QDir().mkpath(m_directory))
            return;
        QSaveFile file(path(url));
        if (!file.open(QIODevice::WriteOnly))
            return;
        if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
            return;  // QSaveFile removes its temporary file
        // While m_total is still -1 nothing is added: trim then counts the folder, which already
        // holds this entry, and adding it here too would count it twice.
        if (m_total >= 0)
            m_total += bytes.size();
        trim();
    }

    void drop(const QString &url)
    {
        const QString file = path(url);
        // The size must be taken before the file is removed. For an entry that does not exist it
        // is 0, so the total stays right.
        if (m_total >= 0)
            m_total -= QFileInfo(file).size();
        QFile::remove(file);
    }

private:
    static constexpr int kKeepDays = 30;
    static constexpr qint64 kMaxTotal = 50 * 1024 * 1024;

    QString path(const QString &url) const { return m_directory + QLatin1Char('/') + fileName(url); }

    // The oldest entries go when the folder outgrows its share of the disk.
    void trim()
    {
        const QStringList pattern{QStringLiteral("*.pic")};
        // Runs once per object, at the first successful store; afterwards store, drop and the loop
        // below keep the total up to date without listing the folder.
        if (m_total < 0) {
            // Entries of the network manager's cache that kept pictures here before.
            const QStringList formerCache = QDir(m_directory).entryList({QStringLiteral("data*"), QStringLiteral("prepared")},
                                                                        QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &folder : formerCache)
                QDir(m_directory + QLatin1Char('/') + folder).removeRecursively();
            m_total = 0;
            for (const QFileInfo &info : QDir(m_directory).entryInfoList(pattern, QDir::Files))
                m_total += info.size();
        }
        if (m_total <= kMaxTotal)
            return;
        const QFileInfoList oldestFirst =
            QDir(m_directory).entryInfoList(pattern, QDir::Files, QDir::Time | QDir::Reversed);
        for (const QFileInfo &info : oldestFirst) {
            // Trimming goes down to 90 percent of the limit, 45 of 50 MiB, so that the next store
            // does not have to list and sort the folder again.
            if (m_total <= kMaxTotal * 9 / 10)
                break;
            // The total falls only when the file is really gone; one that cannot be removed stays
            // counted and the loop goes on to the next.
            if (QFile::remove(info.filePath()))
                m_total -= info.size();
        }
    }

    QString m_directory;
    qint64 m_total = -1;  // bytes of the entries; counted on first need
};

// Atomic because the network thread raises it while another thread may read or reset it.
std::atomic<qint64> &largestBody()
{
    static std::atomic<qint64> largest{0};
    return largest;
}

void noteBodyHeld(qint64 bytes)
{
    qint64 seen = largestBody().load();
    // Raises the maximum without a lock: a failed exchange reloads `seen`, and the loop ends once
    // the stored value is at least `bytes`.
    while (bytes > seen && !largestBody().compare_exchange_weak(seen, bytes)) {
    }
}

}  // namespace

// The loader's network side, living on its own thread.
class ImageLoader::Fetcher : public QObject {
public:
    explicit Fetcher(QString directory) : m_disk(std::move(directory)) {}

    // Runs on the network thread. It answers from disk when it can; otherwise the reply's signals
    // collect the body and the finished handler answers, success or not. With skipDisk the kept
    // entry is deleted first, so a bad one cannot be served again.
    void fetch(const QString &url, QPointer<ImageLoader> loader, bool skipDisk)
    {
        if (skipDisk) {
            m_disk.drop(url);
        } else if (std::optional<QByteArray> kept = m_disk.read(url)) {
            answer(loader, url, std::move(*kept), true, true);
            return;
        }
        // Created on first use and not in the constructor, which runs on the loader's thread: a
        // network manager must belong to the thread that uses it.
        if (!m_network) {
            m_network = new QNetworkAccessManager(this);
            m_network->setTransferTimeout(30000);
        }
        QNetworkRequest request{QUrl(url)};
        // PictureDiskCache decides what is kept, so the network manager's own caching is bypassed
        // both for reading and for saving.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        QNetworkReply *reply = m_network->get(request);
        // Qt's own network thread would read ahead of this one without bound: under load an
        // endless body piled up there long before the limit below saw it.
        reply->setReadBufferSize(kReadAheadBytes);
        // The body is taken out of the reply as it arrives, into the one buffer the picture
        // is decoded from.
        auto body = std::make_shared<QByteArray>();
        // Shared by the three handlers below, which live as long as the reply's connections; the
        // body and this flag are freed together with them.
        auto refused = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [reply, body, refused] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!length.isValid())
                return;
            // An announced length past the limit stops the transfer before the body is taken. The
            // flag is set before abort(), because abort() emits finished and that handler reads
            // it.
            if (length.toLongLong() > kMaxBodyBytes) {
                *refused = true;
                reply->abort();
            } else if (length.toLongLong() > 0 && body->capacity() < length.toLongLong()) {
                // Reserving the announced length once spares the regrowing in take.
                body->reserve(length.toLongLong());
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, this, [reply, body, refused] { take(reply, *body, *refused); });
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, url, loader, body, refused] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Status 0 means that the reply carries no HTTP status. Codes outside 200 to 299 count
            // as failures, so an error page is not stored as a picture.
            bool ok = !*refused && reply->error() == QNetworkReply::NoError
                && (status == 0 || (status >= 200 && status < 300));
            // Bytes may still wait in the reply when it finishes, so a last take collects them; it
            // can also push the body past the limit and turn success into failure.
            if (ok)
                ok = take(reply, *body, *refused);
            QByteArray bytes = ok ? std::move(*body) : QByteArray();
            body->clear();
            // Stored before the answer is sent, while this thread still holds the bytes. A failed
            // store does not affect the answer.
            if (ok)
                m_disk.store(url, bytes);
            answer(loader, url, std::move(bytes), ok, false);
        });
    }

private:
    static constexpr qint64 kReadAheadBytes = 512 * 1024;

    // Moves what arrived into `body`; refuses the answer (and stops it) past the limit.
    static bool take(QNetworkReply *reply, QByteArray &body, bool &refused)
    {
        if (refused)
            return false;
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return true;
        const qint64 needed = body.size() + available;
        if (needed > kMaxBodyBytes) {
            refused = true;
            reply->abort();
            return false;
        }
        // Grows by doubling, never past the limit.
        if (body.capacity() < needed)
            body.reserve(std::min(kMaxBodyBytes, std::max<qint64>(needed, 2 * body.capacity())));
        const qint64 size = body.size();
        body.resize(needed);
        // The body is first grown to make room and then cut to what read() delivered; an error
        // result of -1 counts as 0 and leaves the earlier bytes alone.
        body.resize(size + std::max<qint64>(0, reply->read(body.data() + size, available)));
        noteBodyHeld(body.capacity());
        return true;
    }

    static void answer(QPointer<ImageLoader> loader, const QString &url, QByteArray bytes, bool ok, bool fromDisk)
    {
        QMetaObject::invokeMethod(
            loader.data(),
            [loader, url, bytes = std::move(bytes), ok, fromDisk] {
                if (loader)
                    loader->fetched(url, bytes, ok, fromDisk);
            },
            Qt::QueuedConnection);
    }

    PictureDiskCache m_disk;
    QNetworkAccessManager *m_network = nullptr;
};

qint64 ImageLoader::largestBodyHeld() { return largestBody().load(); }
void ImageLoader::resetLargestBodyHeld() { largestBody().store(0); }

// Calls instance(), so asking for a path already creates the loader and fixes its directory.
QString ImageLoader::cacheFileOf(const QString &url)
{
    return instance().m_directory + QLatin1Char('/') + PictureDiskCache::fileName(url);
}

ImageLoader &ImageLoader::instance()
{
    static ImageLoader *loader = [] {
        auto *l = new ImageLoader;  // lives as long as the application
        // Post routines run while the application object is being destroyed, so the network thread
        // is ended before the process tears down its statics.
        qAddPostRoutine([] { ImageLoader::instance().shutDown(); });
        return l;
    }();
    return *loader;
}

void ImageLoader::setCacheDirectory(const QString &directory) { cacheDirectory() = directory; }

ImageLoader::ImageLoader(QObject *parent) : QObject(parent), m_thread(new QThread)
{
    // The unit must match the cost that deliver passes to insert: 48 * 1024 KiB is 48 MiB.
    m_memory.setMaxCost(48 * 1024);  // KiB of decoded pixels
    m_directory = cacheDirectory();
    if (m_directory.isEmpty())
        m_directory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
    // Has no parent, because an object with a parent cannot be moved to another thread. The
    // finished connection below deletes it on its own thread.
    m_fetcher = new Fetcher(m_directory);
    m_fetcher->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_fetcher, &QObject::deleteLater);
    m_thread->setObjectName(QStringLiteral("image-loader"));
    m_thread->start();
}

// Stops the network thread and waits for it. The null m_fetcher afterwards makes load and refetch
// answer with a null image, and the null m_thread makes a second call harmless.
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

// Identifies one decoded result: the same URL in another box or fit is another entry. A 64 by 64
// cover request gives "64x64|0|" followed by the URL.
QString ImageLoader::key(const QString &url, QSize devicePixels, ImageFit fit)
{
    return QStringLiteral("%1x%2|%3|").arg(devicePixels.width()).arg(devicePixels.height()).arg(int(fit)) + url;
}

QImage ImageLoader::readLocal(const QString &path, QSize box, ImageFit fit)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (source.isValid())
        reader.setScaledSize(decodeSize(source, box, fit));
    return reader.read();
}

// Example: 4000x3000 into 400x400 has ratios 0.1 and 0.133. Cover takes the larger and gives
// 533x400, which overlaps the box; contain takes the smaller and gives 400x300, which fits inside.
// A result is at least one pixel each way, so a very thin picture does not vanish. With an
// unusable box the source size comes back unchanged.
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

// The returned QImage shares its pixels with the cached one and stays valid if the cache evicts
// that entry. The lookup also marks the entry as recently used.
std::optional<QImage> ImageLoader::cached(const QString &url, QSize devicePixels, ImageFit fit) const
{
    if (const QImage *image = m_memory.object(key(url, devicePixels, fit)))
        return *image;
    return std::nullopt;
}

void ImageLoader::clearMemory() { m_memory.clear(); }

// Tries memory first, then refuses addresses that are not http or https, then joins a fetch
// already running for the URL, and starts a new one last. Each path ends in deliver, so `done` is
// not called before load returns.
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
    // Keyed by URL alone: requests for different boxes share one download, and fetched sorts them
    // by box.
    auto it = m_fetching.find(url);
    if (it != m_fetching.end()) {
        it->append(std::move(waiter));
        return;
    }
    if (!m_fetcher) {
        deliver(QString(), QImage(), {waiter});
        return;
    }
    // Registered before the fetch starts, so that fetched finds the waiter and later requests can
    // join it.
    m_fetching.insert(url, {std::move(waiter)});
    fetch(url, false);
}

void ImageLoader::fetch(const QString &url, bool skipDisk)
{
    QPointer<ImageLoader> self(this);
    Fetcher *fetcher = m_fetcher;
    QMetaObject::invokeMethod(
        fetcher, [fetcher, url, self, skipDisk] { fetcher->fetch(url, self, skipDisk); }, Qt::QueuedConnection);
}

// Back on the loader's thread with the whole body, or with ok false. Taking the waiters out of
// m_fetching frees the URL, so refetch or a new load can register it again while these decodes
// run.
void ImageLoader::fetched(const QString &url, const QByteArray &bytes, bool ok, bool fromDisk)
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
        // The pool job captures a QByteArray copy, which shares the bytes, so several boxes decode
        // from one body.
        QThreadPool::globalInstance()->start([self, bytes, box, fit, boxKey, url, fromDisk,
                                              group = std::move(group)]() mutable {
            QImage image = decode(bytes, box, fit);
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, boxKey, url, fromDisk, image = std::move(image), group = std::move(group)]() mutable {
                    if (!self)
                        return;
                    // Only a body from disk earns a second try. One that came from the network and
                    // does not decode ends as a null image, so a broken picture cannot loop.
                    if (image.isNull() && fromDisk)
                        self->refetch(url, std::move(group));
                    else
                        self->deliver(image.isNull() ? QString() : boxKey, image, std::move(group));
                },
                Qt::QueuedConnection);
        });
    }
}

// A kept picture that does not decode is not trusted: it is dropped and asked for again.
void ImageLoader::refetch(const QString &url, QList<Waiter> waiters)
{
    // Several boxes of one URL may fail to decode; the first starts the new fetch, and another
    // that still finds it running joins it.
    auto it = m_fetching.find(url);
    if (it != m_fetching.end()) {
        it->append(std::move(waiters));
        return;
    }
    if (!m_fetcher) {
        deliver(QString(), QImage(), std::move(waiters));
        return;
    }
    m_fetching.insert(url, std::move(waiters));
    fetch(url, true);
}

// Puts a new picture into memory and queues one callback per waiter. An empty key, used for
// failures, keeps the result out of the cache.
void ImageLoader::deliver(const QString &cacheKey, const QImage &image, QList<Waiter> waiters)
{
    if (!cacheKey.isEmpty() && !image.isNull() && !m_memory.contains(cacheKey))
        m_memory.insert(cacheKey, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    // Always on a later turn of the event loop, also for a picture already decoded, so a
    // view never sees its answer inside its own request.
    for (Waiter &w : waiters) {
        // hasContext tells a caller that gave no context from one whose context has died: the
        // pointer is null in both cases, but the second must not be called.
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

// onArrived is also called when a picture fails, so that the view can paint its replacement.
ImageSource::ImageSource(std::function<void()> onArrived, QObject *parent)
    : QObject(parent), m_onArrived(std::move(onArrived))
{
}

// Meant to be called on each paint. A null image stands for an empty address, a picture still
// loading or a failed one; failed() tells the last apart. Failures are remembered by URL for the
// life of this object, whatever the box, while pending requests are kept per box.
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
    // Passing `this` as context keeps the callback from running after this object is gone.
    ImageLoader::instance().load(url, devicePixels, fit, this, [this, key, url](const QImage &image) {
        // Both sets are updated before onArrived, because the repaint it causes calls image()
        // again: a failed URL must already be known there, or it would be requested without end.
        m_pending.remove(key);
        if (image.isNull())
            m_failed.insert(url);
        if (m_onArrived)
            m_onArrived();
    });
    return {};
}

}  // namespace app::ui
