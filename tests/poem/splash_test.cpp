// The splash: its title by language, and the move to the phone main screen after the
// first frame, unless it is already gone.
#include "app/presentation/onboarding/splash_screen.h"
#include "app/routes/app_router.h"
#include "tests/poem/poem_tests.h"

#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QTest>

#include <vector>

using namespace app;

namespace {

// A router with the splash and a stand-in for the main screen, shown in a window.
struct SplashRouter {
    // Only prepares the router. The tests call start() and show the view themselves, because they
    // check what happens between these steps.
    SplashRouter()
        : router(
              std::vector<AppRouter::Route>{
                  {QStringLiteral("/splash"),
                   [](const RouteState &, RouteScope &) -> QWidget * { return new SplashScreen; }},
                  {QStringLiteral("/mainTab"),
                   [](const RouteState &, RouteScope &) -> QWidget * { return new QLabel(QStringLiteral("main")); }},
                  {QStringLiteral("/other"),
                   [](const RouteState &, RouteScope &) -> QWidget * { return new QLabel(QStringLiteral("other")); }}},
              [](const QString &) -> std::optional<QString> { return std::nullopt; }, QStringLiteral("/splash"))
    {
        AppRouter::setRoot(&router);
        router.view()->resize(390, 844);
    }
    // Runs on every way out of a test, including the early return of a failed QVERIFY, so the root
    // does not outlive the router it points to.
    ~SplashRouter() { AppRouter::setRoot(nullptr); }
    AppRouter router;
};

}  // namespace

class SplashTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleByLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("title");
        QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China) << QStringLiteral("dive");
        QTest::newRow("English") << QLocale(QLocale::English) << QStringLiteral("Rarazuv Erodid");
    }
    void titleByLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, title);
        SplashScreen splash;
        // The title has to follow a locale set after construction, which also keeps the test
        // independent of the language of the machine.
        splash.setLocale(locale);
        QCOMPARE(splash.findChild<QLabel *>(QStringLiteral("splashTitle"))->text(), title);
    }

    void replacesItselfAfterTheFirstFrame()
    {
        SplashRouter t;
        t.router.start();
        // Starting alone does not move on: the view has not been shown yet, so no frame was drawn.
        QCOMPARE(t.router.currentLocation(), QStringLiteral("/splash"));
        t.router.view()->show();
        QVERIFY(QTest::qWaitFor([&] { return t.router.currentLocation() == QStringLiteral("/mainTab"); }));
        // Depth 1 means the splash was replaced and not covered, so there is no way back to it.
        QCOMPARE(t.router.depth(), 1);
    }

    void goneBeforeItsFrameStays()
    {
        SplashRouter t;
        t.router.start();
        t.router.view()->show();
        // Drawn, then replaced before the frame was handed on.
        t.router.currentPage()->repaint();
        // repaint() draws at once without returning to the event loop, so the other page takes
        // over before the move away from the splash can run.
        t.router.replace(QStringLiteral("/other"));
        // Gives a late move time to happen. Without this pause the check would pass before the
        // event loop had run at all.
        QTest::qWait(100);
        QCOMPARE(t.router.currentLocation(), QStringLiteral("/other"));
    }
};

int runSplashTests(int argc, char **argv)
{
    SplashTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "splash_test.moc"
