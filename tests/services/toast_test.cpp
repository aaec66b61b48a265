/*
 * Checks the toast banners that a ToastOverlayHost draws over a page. A Window builds the host,
 * which becomes ToastOverlayHost::current(); toasts sent while there is no current host are
 * dropped. A banner exists as soon as the call returns but slides in over time, so tests wait for
 * y() == 0 before looking at pixels or stacking. Timings are given as slide and hold, and a hold
 * of 10 seconds keeps a banner up while a test examines it.
 */
#include "app/core/services/toast/toast_factory.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/services/toast/toast_service.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace app;
using namespace std::chrono_literals;

namespace {

// A window whose content is a white page with a text field, wrapped in a host.
struct Window {
    // Owns the widget tree; field and host are plain pointers into it and dangle once the window
    // is destroyed.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit *field = nullptr;
    ToastOverlayHost *host = nullptr;

    explicit Window(ToastOverlayHost::Timings timings)
    {
        auto *content = new QWidget;
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, Qt::white);
        content->setPalette(palette);
        field = new QLineEdit(content);
        field->setGeometry(20, 200, 200, 30);
        host = new ToastOverlayHost(content, window.get());
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the host fills the window, so coordinates in a grab of the window are
        // also host coordinates.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(host);
        host->setTimings(timings);
        window->resize(480, 320);
        window->show();
        window->activateWindow();
        field->setFocus();
    }

    QList<ToastBanner *> banners() const { return host->findChildren<ToastBanner *>(); }
};

QColor over(QRgb argb, QColor under)
{
    // Blends each channel by the alpha of the upper colour. For black with alpha 128 over white, a
    // is 128/255, so each channel becomes 1 - 0.502 = 0.498, about 127 of 255.
    const QColor top = QColor::fromRgba(argb);
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                            top.blueF() * a + under.blueF() * (1 - a));
}

bool near(QColor a, QColor b)
{
    // Two steps per channel allow for rounding in the blend; alpha is not compared.
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

// The widget drawn on top at `at` in `root`: presses pass through a toast, so childAt
// would not name it.
QWidget *drawnAt(QWidget *root, QPoint at)
{
    // Qt keeps siblings in stacking order with the topmost last, so the walk goes backwards and
    // the first hit wins.
    const QList<QWidget *> children = root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QWidget *child = *it;
        // The point is moved into the child's own coordinates before going deeper. Hidden children
        // are passed over, and a root without a match is itself the answer.
        if (child->isVisible() && child->geometry().contains(at))
            return drawnAt(child, at - child->pos());
    }
    return root;
}

}  // namespace

class ToastTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachKindShowsABannerOfItsColour_data()
    {
        // The kind column is also the index into the calls array of the test, so the enum values
        // must run in the order Neutral, Success, Error, Info, Warning from 0.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ownService");
        QTest::newRow("show") << int(ToastKind::Neutral) << "neutral" << false;
        QTest::newRow("showSuccess") << int(ToastKind::Success) << "success" << false;
        QTest::newRow("showError") << int(ToastKind::Error) << "error" << false;
        QTest::newRow("showInfo") << int(ToastKind::Info) << "info" << false;
        QTest::newRow("showWarning") << int(ToastKind::Warning) << "warning" << false;
        // A name of its own keeps this row's picture apart from that of the showInfo row.
        QTest::newRow("own service, showInfo") << int(ToastKind::Info) << "info-own" << true;
    }

    void eachKindShowsABannerOfItsColour()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(bool, ownService);
        Window w({20ms, 10s});
        const QString message = QStringLiteral("请完善必填项");
        std::unique_ptr<ToastService> own = ToastFactory::create();
        // Affects the showInfo entry alone: it goes through the shared instance or the separate
        // service, and the banner must land in the same host either way.
        ToastService &service = ownService ? *own : ToastFactory::instance();
        const std::function<void(const QString &)> calls[] = {
            [&](const QString &m) { ToastUtil::show(m); },
            [&](const QString &m) { ToastUtil::showSuccess(m); },
            [&](const QString &m) { ToastUtil::showError(m); },
            [&](const QString &m) { service.showInfo(m); },
            [&](const QString &m) { ToastUtil::showWarning(m); },
        };
        calls[kind](message);

        QCOMPARE(w.banners().size(), 1);
        ToastBanner *banner = w.banners().first();
        QCOMPARE(int(banner->kind()), kind);
        QCOMPARE(banner->message(), message);
        QVERIFY(QTest::qWaitFor([&] { return banner->y() == 0; }));
        QCOMPARE(banner->width(), w.host->width());
        // The field keeps the keyboard while the toast shows.
        QCOMPARE(QApplication::focusWidget(), w.field);

        const QString path = testing_support::grabToPng(w.window.get(), QStringLiteral("toast-") + name);
        const QImage shot(path);
        QVERIFY(!shot.isNull());
        const QColor strip = shot.pixelColor(4, 4);
        QVERIFY2(near(strip, over(toastColor(ToastKind(kind)), Qt::white)), qPrintable(strip.name()));
        // The page shows again below the banner and its shadow.
        QVERIFY(near(shot.pixelColor(4, banner->height() + 4), Qt::white));

        // A banner already showing has to follow a window resize, not just take its width when it
        // appears.
        w.window->resize(600, 320);
        QVERIFY(QTest::qWaitFor([&] { return banner->width() == 600; }));
    }

    void bannersOverlapAndEachKeepsItsOwnTime()
    {
        // With these values the first banner lives about 380 ms and the second starts about 100 ms
        // in, so for a while both are in place.
        const ToastHostTimings timings{40ms, 300ms};
        Window w({timings.slide, timings.hold});
        QElapsedTimer clock;
        clock.start();
        qint64 firstGone = -1, secondGone = -1;

        ToastUtil::showError(QStringLiteral("first"));
        QPointer<ToastBanner> first = w.banners().first();
        connect(first, &QObject::destroyed, this, [&] { firstGone = clock.elapsed(); });
        QTest::qWait(100);
        const qint64 secondStart = clock.elapsed();
        ToastUtil::showSuccess(QStringLiteral("second"));
        QCOMPARE(w.banners().size(), 2);
        QPointer<ToastBanner> second;
        // The second banner is found by exclusion, so nothing depends on the order of
        // findChildren.
        for (ToastBanner *b : w.banners())
            if (b != first)
                second = b;
        connect(second, &QObject::destroyed, this, [&] { secondGone = clock.elapsed(); });

        // The later one is drawn over the earlier one at the same place.
        QVERIFY(QTest::qWaitFor([&] { return second->y() == 0 && first->y() == 0; }));
        QCOMPARE(drawnAt(w.host, {8, 8}), second.data());

        QVERIFY(QTest::qWaitFor([&] { return firstGone >= 0; }));
        QVERIFY(second);  // the later one outlives the earlier
        QCOMPARE(drawnAt(w.host, {8, 8}), second.data());
        QVERIFY(QTest::qWaitFor([&] { return secondGone >= 0; }));

        // In, shown, out; less one animation frame for the two clocks' offset.
        const qint64 lifetime = 2 * timings.slide.count() + timings.hold.count() - 20;
        // 2 * 40 + 300 - 20 = 360 ms. This is a lower bound, so a slow machine that keeps the
        // banner longer does not fail it.
        QVERIFY2(firstGone >= lifetime, qPrintable(QString::number(firstGone)));
        // Measured from the second toast's own start. If the first one's timer removed both, the
        // second would have lived only about 280 ms.
        QVERIFY2(secondGone - secondStart >= lifetime, qPrintable(QString::number(secondGone - secondStart)));
        QVERIFY(w.banners().isEmpty());
    }

    void aToastShowsOverAnOpenPageDialog()
    {
        Window w({20ms, 10s});
        // The dialog opens inside the host's content, and the toast must still be drawn above it.
        PlatformUtils::setRootWidget(w.host->content());
        auto shown = PlatformUtils::showPage(new QWidget);
        QVERIFY(QTest::qWaitFor([&] { return w.host->content()->findChild<PageDialog *>() != nullptr; }));
        ToastUtil::showSuccess(QStringLiteral("已保存"));
        ToastBanner *banner = w.banners().first();
        QVERIFY(QTest::qWaitFor([&] { return banner->y() == 0; }));
        QCOMPARE(drawnAt(w.window.get(), {8, 8}), banner);
        // The dialog is closed and the root cleared while the content is still alive, because w
        // destroys it at the end of the scope.
        PageDialog::pop(w.host->content()->findChild<PageDialog *>());
        PlatformUtils::setRootWidget(nullptr);
    }

    void anEmptyMessageShowsAnEmptyBannerForTheSameTime()
    {
        Window w({20ms, 100ms});
        ToastUtil::showWarning(QString());
        QCOMPARE(w.banners().size(), 1);
        QCOMPARE(w.banners().first()->message(), QString());
        QCOMPARE(w.banners().first()->kind(), ToastKind::Warning);
        QVERIFY(QTest::qWaitFor([&] { return w.banners().isEmpty(); }));
    }

    // The half-black strip shows the page under it blurred, so the page's text never runs
    // into the toast's.
    void aNeutralToastBlursThePageUnderIt()
    {
        Window w({0ms, 10s});
        auto *pageText = new QLabel(QStringLiteral("页面上的黑色文字 Black page text"), w.host->content());
        pageText->setFont(QFont(pageText->font().family(), 20, QFont::Bold));
        pageText->setStyleSheet(QStringLiteral("QLabel{color:#000000;}"));
        pageText->setGeometry(220, 8, 260, 40);
        pageText->show();
        // Beyond the window's width until it is widened under the toast.
        auto *laterText = new QLabel(pageText->text(), w.host->content());
        laterText->setFont(pageText->font());
        laterText->setStyleSheet(pageText->styleSheet());
        laterText->setGeometry(600, 8, 260, 40);
        laterText->show();
        ToastUtil::show(QStringLiteral("短"));
        ToastBanner *banner = w.banners().first();
        QVERIFY(QTest::qWaitFor([&] { return banner->y() == 0; }));
        // Sharp black letters under the veil would stay black.
        const auto darkestIn = [&](int from, int to) {
            // Takes a fresh grab and returns the lowest grey value in rows 8 to 47, from column
            // `from` up to but not including `to`. The rows match the labels' geometry.
            const QImage shot = w.window->grab().toImage();
            int darkest = 255;
            for (int y = 8; y < 48; ++y) {
                for (int x = from; x < to; ++x)
                    darkest = std::min(darkest, qGray(shot.pixel(x, y)));
            }
            return darkest;
        };
        testing_support::grabToPng(w.window.get(), QStringLiteral("toast-over-text"));
        const int before = darkestIn(220, 470);
        // Black at 0 stays 0 under a half-black veil. Blurred with the white around it, a stroke
        // turns grey: a value of 127 would come out near 64, above the limit of 50.
        QVERIFY2(before > 50, qPrintable(QString::number(before)));
        w.window->resize(900, 320);
        QTRY_COMPARE(banner->width(), 900);
        // This stretch lay outside the 480 pixel window when the toast appeared, so a blurred
        // picture kept from then would not cover laterText.
        const int widened = darkestIn(600, 860);
        QVERIFY2(widened > 50, qPrintable(QString::number(widened)));
    }

    void withoutAHostAToastIsDropped()
    {
        {
            // The inner scope destroys the window, and with it the host, before current() is
            // checked again.
            Window w({20ms, 100ms});
            QCOMPARE(ToastOverlayHost::current(), w.host);
        }
        QCOMPARE(ToastOverlayHost::current(), nullptr);
        ToastUtil::show(QStringLiteral("nobody sees this"));
        ToastUtil::showError(QStringLiteral("nor this"));
        // No host is left to ask for banners, so the whole application is searched.
        for (QWidget *widget : QApplication::allWidgets())
            QVERIFY(!qobject_cast<ToastBanner *>(widget));
    }

    void aHostGoingAwayTakesItsBannersAlong()
    {
        // Held by pointer so that it can be destroyed in mid-test, while the 20 ms slide may still
        // be running and the 10 s hold lies ahead.
        auto w = std::make_unique<Window>(ToastOverlayHost::Timings{20ms, 10s});
        ToastUtil::showInfo(QStringLiteral("x"));
        QPointer<ToastBanner> banner = w->banners().first();
        w.reset();
        QVERIFY(!banner);
        QTest::qWait(50);  // no timer of the banner fires into freed memory
    }

private:
    using ToastHostTimings = ToastOverlayHost::Timings;
};

QObject *makeToastTest() { return new ToastTest; }

#include "toast_test.moc"
