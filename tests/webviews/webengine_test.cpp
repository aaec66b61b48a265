// The real web engine on a virtual display (see CMakeLists.txt), loaded through the
// seam from data/webview.so, showing pages of the fake service.
#include "app/core/config/app_settings.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "fakeservice/fake_service.h"

#include <QApplication>
#include <QFile>
#include <QTest>

using namespace app;
using namespace app::ui;
using fakeservice::Response;

namespace {

bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

QStringList g_refused;
QStringList g_glFailures;  // the composition's GL failing on every frame
QtMessageHandler g_previous = nullptr;

void catchRefusals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("Page message refused")))
        g_refused << message;
    if (message.contains(QLatin1String("Failed to make context current")))
        g_glFailures << message;
    g_previous(type, context, message);
}

struct BarStep {
    WebLoadingState state;
    bool visible;
    qreal value;
};

}  // namespace

class WebEngineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        service.route("GET", QStringLiteral("/page"),
                      Response::text("<!doctype html><html><body style=\"background:#ff0000\">page<script>"
                                     "window.mirelo.postMessage('hello from ' + location.host);"
                                     "</script></body></html>",
                                     200, "text/html; charset=utf-8"));
        service.route("GET", QStringLiteral("/hop"), [](const fakeservice::Request &) {
            Response moved;
            moved.status = 302;
            moved.header("Location", "/page");
            return moved;
        });
        qputenv("MIRELO_WEB_HOST", service.baseUrl().toString().toUtf8());
        AppSettings::reload();
        g_previous = qInstallMessageHandler(catchRefusals);
    }

    void pageOfTheWebHost()
    {
        QVERIFY(!webEngineMapped());
        QStringList messages;
        QStringList started;
        const QString base = service.baseUrl().toString();
        CustomDesktopWebView view(base + QStringLiteral("/hop"), QColor(),
                                  [&](const QString &message) { messages << message; },
                                  [&](const QString &url) { started << url; });
        // The engine comes with the first web page, loaded and started after it: the page
        // shows at once, waiting, while the window's thread goes on answering.
        QVERIFY(!view.controller()->isInitialized());
        QVERIFY(!view.findChild<WebViewWidgetImpl *>()->showsPage());
        QVERIFY(view.progressBar()->isVisibleTo(&view));
        QCOMPARE(view.progressBar()->value(), 0.0);

        QList<BarStep> steps;
        connect(view.controller(), &PlatformWebViewController::loadingStateChanged, &view,
                [&](WebLoadingState state) {
                    steps.append({state, view.progressBar()->isVisibleTo(&view), view.progressBar()->value()});
                }, Qt::QueuedConnection);
        view.resize(640, 480);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.controller()->isInitialized(), 60000);
        QVERIFY(webEngineMapped());
        QTRY_VERIFY(view.findChild<WebViewWidgetImpl *>()->showsPage());

        QTRY_COMPARE_WITH_TIMEOUT(messages, QStringList{QStringLiteral("hello from 127.0.0.1:%1").arg(service.port())}, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 30000);
        QVERIFY(!view.progressBar()->isVisibleTo(&view));

        // The hop is a page start of its own, with the address it leads to.
        QCOMPARE(started, (QStringList{base + QStringLiteral("/hop"), base + QStringLiteral("/page")}));
        QTRY_VERIFY(!steps.isEmpty() && steps.last().state == WebLoadingState::navigationCompleted);
        QCOMPARE(steps.first().state, WebLoadingState::loading);
        QVERIFY(steps.first().visible);
        QCOMPARE(steps.first().value, 0.5);
        QVERIFY(!steps.last().visible);
        QCOMPARE(steps.last().value, 1.0);

        // The page is drawn (through the shared GL context, or in software without one).
        QWidget *surface = view.controller()->pageSurface();
        QTRY_VERIFY_WITH_TIMEOUT(surface->grab().toImage().pixelColor(surface->width() / 2, surface->height() / 2)
                                     == QColor(Qt::red), 30000);
        // Without a GPU the page is drawn in software, not tried in GL on every frame.
        QVERIFY2(g_glFailures.isEmpty(), qPrintable(g_glFailures.value(0)));
    }

    void pageOfAnotherOrigin()
    {
        // The same page under another host name: its message is refused.
        QStringList messages;
        g_refused.clear();
        CustomDesktopWebView view(QStringLiteral("http://localhost:%1/page").arg(service.port()), QColor(),
                                  [&](const QString &message) { messages << message; });
        view.resize(640, 480);
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(!g_refused.isEmpty(), 60000);
        QVERIFY2(g_refused.first().contains(QLatin1String("localhost")), qPrintable(g_refused.first()));
        QTest::qWait(200);
        QVERIFY(messages.isEmpty());
    }

private:
    fakeservice::FakeService service;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    WebEngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "webengine_test.moc"
