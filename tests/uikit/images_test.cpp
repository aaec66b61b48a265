/*
 * Runs the image loader and the picture widgets against a local fake HTTP service, and checks tile
 * layout and decode sizes through static calls. route() registers a response under a fresh address
 * and requests() counts its fetches, which is how a test tells the network from a cache. The
 * loader is one shared instance with a memory and a disk cache, so a test calls clearMemory() when
 * the next load must go past the memory cache. Loads answer through a callback on the event loop;
 * loadNow() turns that into a blocking call.
 */
#include "app/ui/kit/custom_net_image.h"
#include "app/ui/kit/group_avatar.h"
#include "app/ui/kit/image_loader.h"
#include "fakeservice/fake_service.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

using namespace app::ui;

namespace {

// A single colour compresses to very little, which suits tests where the size of the body does not
// matter. QBuffer writes through to `bytes`, so the array is filled once save() returns.
QByteArray png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture whose PNG does not shrink: noise.
QByteArray noisePng(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run, so the size of the encoded picture does not
    // vary between runs.
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A failed load also answers, with a null image. `done` tells that apart from no answer having
// come yet.
struct Answer {
    bool done = false;
    QImage image;
};

// Files larger than `bytes` cannot be written by this process while it lives, as on a
// nearly full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limited = m_saved;
        // Lowers just the soft limit. The hard limit stays as it was, so the destructor can raise
        // the soft one again without special rights. The limit applies to the whole process and so
        // covers writes from the loader's threads.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

}  // namespace

class ImagesTest : public QObject {
    Q_OBJECT
    fakeservice::FakeService service;
    // One object serves all slots and data rows, so the counter keeps rising and no address
    // repeats within a run.
    int path = 0;

    // A fresh address per test, so nothing comes from an earlier test's cache.
    QString route(fakeservice::Response response)
    {
        const QString p = QStringLiteral("/img/%1.png").arg(++path);
        service.route("GET", p, std::move(response));
        return service.baseUrl().toString() + p;
    }
    // The service counts by method and path, so the host and port are stripped from the address
    // first.
    int requests(const QString &url) { return service.count("GET", QUrl(url).path()); }

    // The address is a mere placeholder and is not fetched: cacheFileOf() is used for the folder
    // it yields, in which the former cache had its own subfolder.
    static QString formerCacheFolder()
    {
        return QFileInfo(ImageLoader::cacheFileOf(QStringLiteral("http://a.test/"))).path() + QStringLiteral("/data8");
    }

    // Blocks until the loader answers. On a timeout it returns an Answer with `done` false, so
    // callers check `done` before reading a null image as a failed load.
    static Answer loadNow(const QString &url, QSize box = {40, 40})
    {
        // The callback writes to locals of this function. The context dies with them, so an answer
        // arriving after a timeout is not delivered.
        QObject context;
        Answer answer;
        ImageLoader::instance().load(url, box, ImageFit::cover, &context, [&](const QImage &image) {
            answer = {true, image};
        });
        if (!QTest::qWaitFor([&] { return answer.done; }))
            return {};
        return answer;
    }

private Q_SLOTS:
    // Runs before the other slots. The folder planted here is looked for at the end of
    // fullDiskKeepsNothingCut(), after a picture has been kept.
    void initTestCase()
    {
        QVERIFY(service.start());
        // What the former cache left: removed with the first picture kept.
        QVERIFY(QDir().mkpath(formerCacheFolder() + QStringLiteral("/ab")));
    }

    // An error status and a body that cannot be decoded must look alike to the caller: an answer
    // with a null image.
    void loads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << 200 << png({200, 100}, Qt::red) << true;
        QTest::newRow("404") << 404 << QByteArray() << false;
        QTest::newRow("not an image") << 200 << QByteArray("<html>nope</html>") << false;
    }
    void loads()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        // All rows claim to be image/png, so the HTML body has to be rejected by decoding it and
        // not by its content type.
        const QString url = route(fakeservice::Response::text(body, status, "image/png"));
        QObject context;
        Answer answer;
        ImageLoader::instance().load(url, {40, 40}, ImageFit::cover, &context, [&](const QImage &image) {
            answer = {true, image};
        });
        QTRY_VERIFY(answer.done);
        QCOMPARE(!answer.image.isNull(), ok);
        if (ok) {
            QCOMPARE(answer.image.size(), QSize(80, 40));  // covers 40 x 40, decoded once at that size
            QCOMPARE(answer.image.pixelColor(5, 5), QColor(Qt::red));
            // cached() is a direct lookup without a callback. It is asked with the same address,
            // box and fit as the load.
            QVERIFY(ImageLoader::instance().cached(url, {40, 40}, ImageFit::cover).has_value());
        }
    }

    void sameUrlAtOnceIsOneRequest()
    {
        fakeservice::Response slow = fakeservice::Response::text(png({64, 64}, Qt::blue), 200, "image/png");
        // The delay keeps the first request open while the other two loads are made, so they can
        // join it.
        slow.delayMs = 150;
        const QString url = route(slow);
        QObject context;
        int answers = 0;
        QList<QSize> sizes;
        for (QSize box : {QSize(32, 32), QSize(32, 32), QSize(16, 16)}) {
            ImageLoader::instance().load(url, box, ImageFit::cover, &context, [&](const QImage &image) {
                ++answers;
                sizes << image.size();
            });
        }
        QTRY_COMPARE(answers, 3);
        QCOMPARE(requests(url), 1);
        // The answers may come in any order, so the sizes are counted and not compared as a
        // sequence. One body is decoded for both boxes.
        QVERIFY(sizes.contains(QSize(16, 16)) && sizes.count(QSize(32, 32)) == 2);

        // Later, another size: from the disk cache, not the network.
        ImageLoader::instance().clearMemory();
        bool again = false;
        ImageLoader::instance().load(url, {48, 48}, ImageFit::cover, &context, [&](const QImage &image) {
            again = !image.isNull();
        });
        QTRY_VERIFY(again);
        QCOMPARE(requests(url), 1);
    }

    // Hostile bodies: the loader holds at most the limit, and a body past it fails at once.
    void hostileBodies_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("fill");  // bytes after the picture; -1: endless, chunked
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("ok");
        const QByteArray picture = png({30, 30}, Qt::red);
        // Extra bytes after a complete picture do no harm as long as the whole body stays within
        // the limit.
        QTest::newRow("picture and 1 MB after it") << picture << qint64(1) * 1024 * 1024 << 0 << true;
        QTest::newRow("256 MB announced") << picture << qint64(256) * 1024 * 1024 << 0 << false;
        // The fill alone equals the limit, so the body exceeds it by exactly the size of the small
        // picture in front.
        QTest::newRow("just past the limit, announced") << picture << ImageLoader::kMaxBodyBytes << 0 << false;
        QTest::newRow("endless") << picture << qint64(-1) << 0 << false;
        QTest::newRow("endless, in slow pieces") << picture << qint64(-1) << 1 << false;
    }
    void hostileBodies()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, fill);
        QFETCH(int, delayMs);
        QFETCH(bool, ok);
        fakeservice::Response response = fakeservice::Response::text(head, 200, "image/png");
        response.fillBytes = fill;
        response.fillDelayMs = delayMs;
        // The slow row sends 1 MB pieces with a pause after each, the others 64 KB pieces without
        // one.
        response.fillPieceBytes = delayMs > 0 ? 1024 * 1024 : 64 * 1024;
        const QString url = route(response);
        // The largest size held is a running maximum for the whole process, so it is reset to make
        // each row measure its own load.
        ImageLoader::resetLargestBodyHeld();
        const Answer answer = loadNow(url);
        QVERIFY(answer.done);
        QCOMPARE(!answer.image.isNull(), ok);
        QVERIFY2(ImageLoader::largestBodyHeld() <= ImageLoader::kMaxBodyBytes,
                 qPrintable(QString::number(ImageLoader::largestBodyHeld())));
        // A refused body must leave no file in the cache. Rows that succeed are exempt, since
        // their picture may be kept.
        QVERIFY(ok || !QFileInfo::exists(ImageLoader::cacheFileOf(url)));
    }

    // An endless body while the loader's thread is held up, as on a loaded machine: the
    // network below it reads only a little ahead, so the server is held back instead of the
    // body piling up in memory, and the body is still refused once the reader goes on.
    void endlessBodyWaitsForAHeldUpReader()
    {
        fakeservice::Response response = fakeservice::Response::text(png({64, 64}, Qt::red), 200, "image/png");
        response.fillBytes = -1;
        response.delayMs = 300;  // the reader is held before the first byte
        const QString url = route(response);
        QObject context;
        Answer answer;
        ImageLoader::instance().load(url, {40, 40}, ImageFit::cover, &context, [&](const QImage &image) {
            answer = {true, image};
        });
        // The request has arrived but its answer is still 300 ms away. That gap is when the
        // network thread can be stopped before it reads anything.
        QVERIFY(QTest::qWaitFor([&] { return requests(url) == 1; }, 10000));
        QSemaphore held;
        // The event dispatcher lives in the network thread, so the queued call runs there. The
        // semaphore starts at 0, so acquire() blocks that thread's event loop until release()
        // below.
        QMetaObject::invokeMethod(QAbstractEventDispatcher::instance(ImageLoader::instance().networkThread()),
                                  [&held] { held.acquire(); }, Qt::QueuedConnection);
        constexpr qint64 kMuchMore = 32 * 1024 * 1024;
        // bytesSent() keeps a total over all tests, so the amount for this body is taken as a
        // difference.
        const qint64 before = service.bytesSent();
        // Without a bound the server gets this far within a fraction of the wait.
        (void)QTest::qWaitFor([&] { return service.bytesSent() - before > kMuchMore; }, 3000);
        const qint64 sentWhileHeld = service.bytesSent() - before;
        // Released before the first check that follows: a failed check returns from the function,
        // and the network thread would be left waiting on a semaphore that no longer exists.
        held.release();
        QTRY_VERIFY(answer.done);
        QVERIFY(answer.image.isNull());
        QVERIFY2(sentWhileHeld < kMuchMore, qPrintable(QString::number(sentWhileHeld)));
        QVERIFY(ImageLoader::largestBodyHeld() <= ImageLoader::kMaxBodyBytes);
    }

    // On a nearly full disk the picture is shown but not kept; once there is room it is
    // fetched again and kept whole.
    void fullDiskKeepsNothingCut()
    {
        const QByteArray picture = noisePng({120, 120});
        // Raw pixels take 120 x 120 x 3 = 43200 bytes, and noise hardly compresses. The picture is
        // therefore well above the 16 KB write limit below, and the write has to break off
        // partway.
        QVERIFY(picture.size() > 40 * 1024);
        const QString url = route(fakeservice::Response::text(picture, 200, "image/png"));
        const QString kept = ImageLoader::cacheFileOf(url);
        {
            // The limit holds until the end of this block; the later loads can write in full
            // again.
            FileSizeLimit full(16 * 1024);
            const Answer answer = loadNow(url);
            QVERIFY(answer.done);
            QVERIFY(!answer.image.isNull());
        }
        QVERIFY(!QFileInfo::exists(kept));
        // A broken-off write could leave a partial file under a temporary name. Hidden files are
        // listed too, since names that begin with a dot are otherwise left out.
        const QStringList leftovers =
            QDir(QFileInfo(kept).path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".pic."));
        QCOMPARE(leftovers, QStringList());

        // Without this the picture would come from memory and the second request would not be
        // made.
        ImageLoader::instance().clearMemory();
        QVERIFY(!loadNow(url).image.isNull());
        QCOMPARE(requests(url), 2);
        // Equal sizes show that the whole body was kept and not the part that fitted under the
        // limit.
        QCOMPARE(QFileInfo(kept).size(), picture.size());
        ImageLoader::instance().clearMemory();
        QVERIFY(!loadNow(url).image.isNull());
        QCOMPARE(requests(url), 2);  // now from the disk
        QVERIFY(!QFileInfo::exists(formerCacheFolder()));
    }

    // An entry cut short (by an earlier full disk, a crash) is dropped and fetched again.
    void cutEntryIsFetchedAgain()
    {
        const QByteArray picture = noisePng({100, 100});
        const QString url = route(fakeservice::Response::text(picture, 200, "image/png"));
        QVERIFY(!loadNow(url).image.isNull());
        const QString kept = ImageLoader::cacheFileOf(url);
        QFile file(kept);
        // A quarter of the file still begins like a proper PNG, so the damage shows when the
        // picture is decoded and not from its first bytes.
        QVERIFY(file.resize(picture.size() / 4));
        ImageLoader::instance().clearMemory();

        const Answer answer = loadNow(url, {50, 50});
        QVERIFY(!answer.image.isNull());
        // Decoding a 100 x 100 picture for a 50 x 50 box gives exactly 50 x 50, so the image came
        // from a complete body.
        QCOMPARE(answer.image.size(), QSize(50, 50));
        QCOMPARE(requests(url), 2);
        QCOMPARE(QFileInfo(kept).size(), picture.size());
    }

    void answersNeverReachADeadContext()
    {
        const QString url = route(fakeservice::Response::text(png({8, 8}, Qt::green), 200, "image/png"));
        bool called = false;
        auto *context = new QObject;
        ImageLoader::instance().load(url, {8, 8}, ImageFit::cover, context, [&](const QImage &) { called = true; });
        // Deleted before the event loop runs again, so the answer cannot have been delivered yet.
        delete context;
        // The fetch still goes out although nobody waits for it. The pause after it gives the
        // answer time to arrive and be dropped.
        QTRY_COMPARE(requests(url), 1);
        QTest::qWait(100);
        QVERIFY(!called);
    }

    void netImagePhases()
    {
        // An empty address: the error view at once, nothing fetched.
        CustomNetImage empty({.url = QString(), .width = 100, .height = 60});
        QCOMPARE(empty.phase(), CustomNetImage::Phase::empty);
        // The symbol is 40 px in a 100 x 60 view and 32 px when the view has no size given.
        QCOMPARE(empty.symbolSize(), 40.0);
        CustomNetImage noSize({.url = QString()});
        QCOMPARE(noSize.symbolSize(), 32.0);

        const QString bad = route(fakeservice::Response::text("x", 404));
        auto *error = new QWidget;
        CustomNetImage failing({.url = bad, .width = 100, .height = 60, .errorView = error});
        failing.show();
        QTRY_COMPARE(failing.phase(), CustomNetImage::Phase::failed);
        // The caller's own error widget takes the place of the picture once the load has failed;
        // isVisible() needs the parent to be shown, hence show() above.
        QVERIFY(error->isVisible());

        const QString good = route(fakeservice::Response::text(png({50, 50}, Qt::yellow), 200, "image/png"));
        CustomAvatarImage avatar(good, 48);
        // The phase is already loading before the widget is shown.
        QCOMPARE(avatar.phase(), CustomNetImage::Phase::loading);
        avatar.show();
        QTRY_COMPARE(avatar.phase(), CustomNetImage::Phase::loaded);
        // A second view of the same picture and size is shown at once.
        CustomAvatarImage second(good, 48);
        second.show();
        QCOMPARE(second.phase(), CustomNetImage::Phase::loaded);
        // Both avatars were served by one request.
        QCOMPARE(requests(good), 1);
    }

    void groupTiles()
    {
        // Tile sides can be fractions such as 46 / 3, so rectangles are compared with a tolerance
        // of 0.01.
        const auto close = [](const QRectF &a, const QRectF &b) {
            return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01 &&
                   std::abs(a.width() - b.width()) < 0.01 && std::abs(a.height() - b.height()) < 0.01;
        };
        const QStringList five(5, QStringLiteral("u"));
        const auto t5 = GroupAvatar::tiles(five, 48, 1);
        // Five pictures use three columns: two gaps of 1 leave 46, so a side is 15.33. The upper
        // row holds two tiles, 31.67 wide together, and is centred at (48 - 31.67) / 2 = 8.17. Two
        // rows have the same height, so the top offset is equal.
        const qreal t = 46.0 / 3, top = (48 - (2 * t + 1)) / 2;
        QCOMPARE(t5.size(), 5);
        QVERIFY(close(t5[0].rect, QRectF((48 - (2 * t + 1)) / 2, top, t, t)));
        QVERIFY(std::abs(t5[0].rect.x() - 8.1667) < 0.001 && std::abs(top - 8.1667) < 0.001);
        // Tile 2 opens the lower row, which has three tiles and fills the width from x = 0.
        QVERIFY(close(t5[2].rect, QRectF(0, top + t + 1, t, t)));
        QVERIFY(close(t5[4].rect, QRectF(2 * (t + 1), top + t + 1, t, t)));

        // Three pictures have a layout of their own. With a gap of 2, each half is (48 - 2) / 2 =
        // 23 wide: the first tile takes the full height on the left, the other two are stacked at
        // x = 25.
        const auto t3 = GroupAvatar::tiles({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 48, 2);
        QVERIFY(close(t3[0].rect, QRectF(0, 0, 23, 48)));
        QVERIFY(close(t3[1].rect, QRectF(25, 0, 23, 23)));
        QVERIFY(close(t3[2].rect, QRectF(25, 25, 23, 23)));

        QStringList twelve;
        for (int i = 0; i < 12; ++i)
            twelve << QString::number(i);
        const auto t9 = GroupAvatar::tiles(twelve, 48, 1);
        // Nine tiles at most are laid out, and they are the first nine: the last address is "8".
        // Three full rows fill the square, so nothing is offset.
        QCOMPARE(t9.size(), 9);
        QCOMPARE(t9.last().url, QStringLiteral("8"));
        QCOMPARE(t9[0].rect.y(), 0.0);
        QCOMPARE(t9[3].rect.x(), 0.0);

        // The number of entries decides between portrait and mosaic, including entries without an
        // address. A single entry without one is neutral, like an empty list.
        QCOMPARE(GroupAvatar::formOf({}), GroupAvatar::Form::neutral);
        QCOMPARE(GroupAvatar::formOf({QString()}), GroupAvatar::Form::neutral);
        QCOMPARE(GroupAvatar::formOf({QStringLiteral("a")}), GroupAvatar::Form::portrait);
        QCOMPARE(GroupAvatar::formOf({QString(), QStringLiteral("a")}), GroupAvatar::Form::mosaic);
        // An entry without a picture keeps its tile, so the other members do not move up.
        QCOMPARE(GroupAvatar::tiles({QString(), QStringLiteral("a")}, 48, 1).first().url, QString());
    }

    void decodeSizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSize>("decoded");
        // Cover takes the larger of 50 / 400 and 50 / 200, which is 0.25, and gives 100 x 50.
        // Contain takes the smaller, 0.125, and gives 50 x 25.
        QTest::newRow("cover") << QSize(400, 200) << QSize(50, 50) << int(ImageFit::cover) << QSize(100, 50);
        QTest::newRow("contain") << QSize(400, 200) << QSize(50, 50) << int(ImageFit::contain) << QSize(50, 25);
        // Covering the box would take a factor of 20, but the picture is not decoded above its own
        // size.
        QTest::newRow("never larger") << QSize(40, 20) << QSize(400, 400) << int(ImageFit::cover) << QSize(40, 20);
        // The height alone sets the scale, 50 / 200 = 0.25; the box width of 10 is ignored.
        QTest::newRow("fit height") << QSize(400, 200) << QSize(10, 50) << int(ImageFit::fitHeight) << QSize(100, 50);
    }
    void decodeSizes()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, box);
        QFETCH(int, fit);
        QFETCH(QSize, decoded);
        QCOMPARE(ImageLoader::decodeSize(source, box, ImageFit(fit)), decoded);
    }
};

int runImagesTest(int argc, char **argv)
{
    ImagesTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "images_test.moc"
