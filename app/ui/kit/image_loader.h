#pragma once
// The one loader of pictures from the network: a disk cache shared by every view, one
// request per URL however many views ask at once, decoding and scaling on a worker
// thread (to the device pixels the view needs, once), and a small memory cache of what
// was decoded. The network and its disk cache run on a thread of their own, so no file
// is read or written on the UI thread. A body is held once, as it arrives, and refused
// past a limit; a disk cache entry is renamed into place only when it was written whole,
// and one that does not decode is dropped and fetched again.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QThread;

namespace app::ui {

// How a picture fills its box.
enum class ImageFit { cover, contain, fill, fitWidth, fitHeight };

class ImageLoader : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const QImage &image)>;  // a null image: it failed

    static ImageLoader &instance();

    // Where the disk cache lives; before the first load. Default: the platform's cache
    // folder plus "/images".
    static void setCacheDirectory(const QString &directory);

    // The picture at `url` for a box of `devicePixels`, delivered on the event loop to
    // `done` while `context` lives. Only http and https addresses are fetched.
    void load(const QString &url, QSize devicePixels, ImageFit fit, QObject *context, Done done);
    // The picture when it was decoded for this box before.
    std::optional<QImage> cached(const QString &url, QSize devicePixels, ImageFit fit) const;

    // The size a picture of `source` pixels is decoded at to fill `box` with `fit`.
    static QSize decodeSize(QSize source, QSize box, ImageFit fit);
    // A local picture decoded for a box (blocking: run it on the pool); null when the file
    // is gone or not a picture.
    static QImage readLocal(const QString &path, QSize box, ImageFit fit);

    // Forgets the decoded pictures (the disk cache stays).
    void clearMemory();

    // A body larger than this (as announced, or as it arrives) is refused at once.
    static constexpr qint64 kMaxBodyBytes = 20 * 1024 * 1024;
    // The most memory one picture's body has taken while it arrived, since the last reset
    // (for the memory checks).
    static qint64 largestBodyHeld();
    static void resetLargestBodyHeld();
    // The disk cache's file for `url`; it exists when the picture is kept.
    static QString cacheFileOf(const QString &url);
    // Where the network side runs (for checks that hold it up).
    QThread *networkThread() const { return m_thread; }

private:
    class Fetcher;
    explicit ImageLoader(QObject *parent = nullptr);
    struct Waiter {
        QSize devicePixels;
        ImageFit fit;
        QPointer<QObject> context;
        bool hasContext;
        Done done;
    };
    void fetched(const QString &url, const QByteArray &bytes, bool ok, bool fromDisk);
    void fetch(const QString &url, bool skipDisk);
    void refetch(const QString &url, QList<Waiter> waiters);
    void shutDown();
    void deliver(const QString &key, const QImage &image, QList<Waiter> waiters);
    static QString key(const QString &url, QSize devicePixels, ImageFit fit);

    QThread *m_thread;
    QString m_directory;
    Fetcher *m_fetcher;
    QHash<QString, QList<Waiter>> m_fetching;  // by URL
    QCache<QString, QImage> m_memory;
};

}  // namespace app::ui

namespace app::ui {

// Pictures for a view that paints several of them itself (a mosaic, a painted list):
// image() answers at once with what is decoded and asks the loader for the rest,
// calling `onArrived` when one comes in.
class ImageSource : public QObject {
    Q_OBJECT
public:
    explicit ImageSource(std::function<void()> onArrived, QObject *parent = nullptr);
    // Null while loading or when it failed.
    QImage image(const QString &url, QSize devicePixels, ImageFit fit = ImageFit::cover);
    bool failed(const QString &url) const { return m_failed.contains(url); }

private:
    std::function<void()> m_onArrived;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
};

}  // namespace app::ui
