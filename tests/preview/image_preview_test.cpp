/*
 * Drives the picture viewer and the route that hosts it with synthetic mouse, key and wheel input,
 * and loads pictures from disk and from a local fake service. The sizing and address helpers are
 * checked against tables. Paging, zooming and closing run on a 400 by 300 Viewer whose addresses
 * point at files that do not exist, since those tests need pages and not pictures. A change that
 * should come is awaited with the QTRY macros; one that must not come gets a fixed pause before
 * the check.
 */
#include "app/ui/kit/image_preview.h"

#include "app/ui/kit/image_loader.h"
#include "fakeservice/fake_service.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace app::ui;

namespace {

// Sends one wheel event at the centre of the widget. sendEvent() delivers it directly, so its
// effect can be checked as soon as this returns. Only the angle delta is filled in; the pixel
// delta stays null.
void wheel(QWidget *w, int delta, Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, phase,
                      false);
    QApplication::sendEvent(w, &event);
}

// Owns the widget and deletes it in the destructor, so a test that returns early from a failed
// check cleans up too.
struct Viewer {
    explicit Viewer(int count)
    {
        QStringList images;
        for (int i = 0; i < count; ++i)
            images << QStringLiteral("file:///nonexistent/%1.png").arg(i);
        widget = new ImagePreviewWidget(images, 0, QStringLiteral("hero"));
        widget->resize(400, 300);
        widget->show();
        // A window that is not exposed in time only logs a warning; the test goes on.
        if (!QTest::qWaitForWindowExposed(widget))
            qWarning("viewer not exposed");
    }
    ~Viewer() { delete widget; }
    ImagePreviewWidget *widget;
};

}  // namespace

class ImagePreviewTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_cache;
    fakeservice::FakeService m_service;

private Q_SLOTS:
    void initTestCase()
    {
        // An empty temporary cache, set before any test loads a picture, keeps results from
        // depending on what an earlier run left behind.
        ImageLoader::setCacheDirectory(m_cache.path());
        QVERIFY(m_service.start());
    }

    void displaySize_data()
    {
        QTest::addColumn<QSizeF>("screen");
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QSizeF>("expected");
        // The picture fills the side it hits first and keeps its ratio. Here 2000:1000 is 2, wider
        // than the screen's 1.25, so the width becomes 1000 and the height 1000 / 2 = 500. The
        // tall row has ratio 0.5, so the height becomes 800 and the width 400.
        QTest::newRow("wide") << QSizeF(1000, 800) << QSizeF(2000, 1000) << QSizeF(1000, 500);
        QTest::newRow("tall") << QSizeF(1000, 800) << QSizeF(500, 1000) << QSizeF(400, 800);
        // A picture that could not be loaded reports 1 by 1, as the loading tests below check. Its
        // ratio of 1 is below 1.25, so it becomes a square of the full height.
        QTest::newRow("failed picture") << QSizeF(1000, 800) << QSizeF(1, 1) << QSizeF(800, 800);
        QTest::newRow("small grows") << QSizeF(1000, 800) << QSizeF(100, 50) << QSizeF(1000, 500);
        QTest::newRow("same ratio") << QSizeF(1000, 800) << QSizeF(500, 400) << QSizeF(1000, 800);
    }
    void displaySize()
    {
        QFETCH(QSizeF, screen);
        QFETCH(QSizeF, image);
        QFETCH(QSizeF, expected);
        QCOMPARE(ImagePreviewWidget::calculateDisplaySize(screen, image.width(), image.height()), expected);
    }

    void addressPrefix_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("location");
        QTest::newRow("http") << "http://h/a.png" << int(PreviewSourceKind::network) << "http://h/a.png";
        QTest::newRow("https") << "https://h/a.png" << int(PreviewSourceKind::network) << "https://h/a.png";
        QTest::newRow("file") << "file:///tmp/a.png" << int(PreviewSourceKind::file) << "/tmp/a.png";
        // The prefix is removed once only; a second one stays as part of the path.
        QTest::newRow("file once") << "file://file://x" << int(PreviewSourceKind::file) << "file://x";
        QTest::newRow("packaged") << "assets/images/a.png" << int(PreviewSourceKind::packaged)
                                  << "assets/images/a.png";
        // Anything without an http, https or file prefix counts as packaged, and its address is
        // passed on unchanged.
        QTest::newRow("ftp is packaged") << "ftp://h/a.png" << int(PreviewSourceKind::packaged) << "ftp://h/a.png";
    }
    void addressPrefix()
    {
        QFETCH(QString, address);
        QFETCH(int, kind);
        QFETCH(QString, location);
        const PreviewSource source = ImagePreviewWidget::sourceOf(address);
        QCOMPARE(int(source.kind), kind);
        QCOMPARE(source.location, location);
    }

    void counterFollowsPages()
    {
        {
            Viewer one(1);
            // A single picture has no counter at all, so the text is empty and not "1 / 1".
            QCOMPARE(one.widget->counterText(), QString());
        }
        Viewer v(3);
        // The counter starts at 1, while currentIndex() starts at 0.
        QCOMPARE(v.widget->counterText(), QStringLiteral("1 / 3"));
        QTest::keyClick(v.widget, Qt::Key_Left);  // nothing before the first
        QTest::keyClick(v.widget, Qt::Key_Right);
        QTRY_COMPARE(v.widget->counterText(), QStringLiteral("2 / 3"));
        QTest::keyClick(v.widget, Qt::Key_Right);
        QTRY_COMPARE(v.widget->currentIndex(), 2);
        QTest::keyClick(v.widget, Qt::Key_Right);  // nothing after the last
        // Nothing is expected to change, so there is no condition to await; the pause gives a
        // wrong page turn time to show.
        QTest::qWait(350);
        QCOMPARE(v.widget->currentIndex(), 2);
    }

    void dragTurnsPage()
    {
        Viewer v(2);
        QTest::mousePress(v.widget, Qt::LeftButton, {}, QPoint(300, 150));
        // 100 of 400 pixels, a quarter of the width, is already enough to turn the page.
        QTest::mouseMove(v.widget, QPoint(200, 150));
        QTest::mouseRelease(v.widget, Qt::LeftButton, {}, QPoint(200, 150));
        QTRY_COMPARE(v.widget->currentIndex(), 1);
    }

    void zoomLocksPager()
    {
        Viewer v(2);
        // Far more wheel steps than needed, so the scale has to stop exactly at the maximum.
        for (int i = 0; i < 20; ++i)
            wheel(v.widget, 120);
        QCOMPARE(v.widget->scaleOf(0), ImagePreviewWidget::kMaxScale);
        QVERIFY(v.widget->isZoomed());
        // A drag now moves the picture, not the pager.
        QTest::mousePress(v.widget, Qt::LeftButton, {}, QPoint(300, 150));
        // This drag is 200 pixels long, twice the one that turns the page in dragTurnsPage(), yet
        // the index must stay at 0.
        QTest::mouseMove(v.widget, QPoint(100, 150));
        QTest::mouseRelease(v.widget, Qt::LeftButton, {}, QPoint(100, 150));
        QTest::qWait(350);
        QCOMPARE(v.widget->currentIndex(), 0);
        QVERIFY(v.widget->isZoomed());
        // A page change while zoomed resets the page left behind.
        QTest::keyClick(v.widget, Qt::Key_Right);
        QTRY_COMPARE(v.widget->currentIndex(), 1);
        QVERIFY(!v.widget->isZoomed());
        // isZoomed() above answers for the viewer as it stands on page 1, so the scale of page 0
        // is checked separately.
        QCOMPARE(v.widget->scaleOf(0), 1.0);
    }

    // What happens when a wheel gesture ends, by the scale it reached: a slight shrink returns to
    // 1.0, a strong one closes the viewer and keeps its scale, and a slight enlargement stays. The
    // limit for closing lies between 0.7 and 0.9, and the scale never drops below 0.5.
    void releaseRules_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<qreal>("settled");
        QTest::addColumn<bool>("endPhase");
        QTest::newRow("0.9 springs back") << -70 << false << 1.0 << false;
        QTest::newRow("0.7 closes") << -238 << true << 0.7 << false;
        QTest::newRow("1.03 kept") << 20 << false << 1.03 << false;
        QTest::newRow("floor 0.5 closes") << -2000 << true << 0.5 << false;
        QTest::newRow("scroll end ends at once") << -70 << false << 1.0 << true;
    }
    void releaseRules()
    {
        QFETCH(int, delta);
        QFETCH(bool, closes);
        QFETCH(qreal, settled);
        QFETCH(bool, endPhase);
        Viewer v(1);
        QSignalSpy closed(v.widget, &ImagePreviewWidget::closeRequested);
        wheel(v.widget, delta);
        // Holds for the 1.03 row as well, so a scale slightly above 1 does not yet count as
        // zoomed.
        QVERIFY(!v.widget->isZoomed());
        // An explicit scroll end finishes the gesture inside the event, so the settled scale is
        // checked without waiting for the timer.
        if (endPhase) {
            wheel(v.widget, 0, Qt::ScrollEnd);
            QCOMPARE(v.widget->scaleOf(0), settled);
        }
        // A wheel has no release: the gesture ends once the wheel has been quiet a while.
        auto *wheelEnd = v.widget->findChild<QTimer *>(QStringLiteral("wheelEnd"));
        QVERIFY(wheelEnd);
        QTRY_VERIFY(!wheelEnd->isActive());
        // The signal must come exactly once for a closing gesture, however strong, and not at all
        // otherwise.
        QCOMPARE(closed.count(), closes ? 1 : 0);
        // The expected scales are rounded to two decimals, hence the tolerance.
        QVERIFY(std::abs(v.widget->scaleOf(0) - settled) < 0.01);
        QVERIFY(!v.widget->isZoomed());
    }

    void escapeCloses()
    {
        Viewer v(1);
        QSignalSpy closed(v.widget, &ImagePreviewWidget::closeRequested);
        QTest::keyClick(v.widget, Qt::Key_Escape);
        QCOMPARE(closed.count(), 1);
    }

    void localAndMissingPictures()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.png"));
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        // One page for each outcome: a readable file, a missing file and a missing packaged
        // picture.
        ImagePreviewWidget w({QStringLiteral("file://") + path, QStringLiteral("file:///nonexistent.png"),
                              QStringLiteral("no/such/packaged.png")},
                             0, {});
        w.resize(400, 300);
        w.show();
        // The size has no value until loading has ended, so it is awaited before it is read.
        QTRY_VERIFY(w.imageSize(0).has_value());
        QCOMPARE(*w.imageSize(0), QSize(200, 100));
        QVERIFY(!w.failed(0));
        w.goToPage(1);
        QTRY_VERIFY(w.imageSize(1).has_value());
        QVERIFY(w.failed(1));
        // A failed picture still gets a size, 1 by 1, so having a size does not mean success;
        // failed() tells the two apart.
        QCOMPARE(*w.imageSize(1), QSize(1, 1));
        w.goToPage(2);
        QTRY_VERIFY(w.failed(2));
    }

    void networkPictures()
    {
        QImage image(300, 150, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The PNG is encoded in memory and served from there, so no file on disk is involved.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        m_service.route("GET", QStringLiteral("/img/ok.png"), fakeservice::Response::text(bytes, 200, "image/png"));
        // The missing picture answers 404 but still claims to be a PNG, so the content type cannot
        // be what marks it as failed.
        m_service.route("GET", QStringLiteral("/img/gone.png"), fakeservice::Response::text("", 404, "image/png"));
        const QString base = m_service.baseUrl().toString();
        ImagePreviewWidget w({base + QStringLiteral("/img/ok.png"), base + QStringLiteral("/img/gone.png")}, 0, {});
        w.resize(400, 300);
        w.show();
        QTRY_VERIFY(w.imageSize(0).has_value());
        QCOMPARE(*w.imageSize(0), QSize(300, 150));
        w.goToPage(1);
        QTRY_VERIFY(w.failed(1));
        QCOMPARE(*w.imageSize(1), QSize(1, 1));
    }

    void routeFadesAndCloses()
    {
        QWidget window;
        window.resize(500, 400);
        window.show();
        // A QPointer, because the route deletes itself after closing and the pointer then turns
        // null. The last check waits for exactly that.
        QPointer<ImagePreviewRoute> route = ImagePreviewRoute::push(&window, {QStringLiteral("a.png")}, 7);
        QCOMPARE(route->geometry(), window.rect());
        QCOMPARE(route->viewer()->currentIndex(), 0);
        QCOMPARE(route->viewer()->heroTag(), QVariant(7));
        // The route covers its window and has to follow a later resize, taking the viewer along.
        window.resize(600, 500);
        QCOMPARE(route->viewer()->size(), QSize(600, 500));
        Q_EMIT route->viewer()->closeRequested();
        Q_EMIT route->viewer()->closeRequested();  // a second close while fading is harmless
        QTRY_VERIFY(route.isNull());
    }
};

// Supplies its own main() with a QApplication, so these tests form a separate program and do not
// join the shared runner of the poem tests.
QTEST_MAIN(ImagePreviewTest)
#include "image_preview_test.moc"
