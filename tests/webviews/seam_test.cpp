/*
 * Drives the web views through a fake controller, so load steps, errors and page messages happen
 * exactly when a test calls for them. A test opens a FakeWebViewScope, builds a view, takes the
 * controller made for it from last(), then calls start, finish, fail or post and checks the bar,
 * the callbacks and the widgets. The scope has to exist before the view. The last test does
 * without the fake and lets the loading of the engine's library fail. Settings come from the
 * environment, so a changed variable is followed by a reload.
 */
#include "app/core/config/app_settings.h"
#include "app/routes/app_routes.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "app/ui/webview/custom_web_view_page.h"
#include "tests/webviews/fake_web_view.h"
#include "tests/webviews/webviews_tests.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QUrlQuery>

using namespace app;
using namespace app::ui;

namespace {

// Looks for the library's name among the files mapped into this process, as Linux lists them. A
// list that cannot be opened counts as not mapped.
bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

}  // namespace

// Qt Test calls this before each test function and before each data row, so a web host set by one
// row does not reach the next test.
void WebViewSeamTest::init()
{
    qunsetenv("MIRELO_WEB_HOST");
    AppSettings::reload();
}

void WebViewSeamTest::desktopViewFollowsTheLoadCycle()
{
    FakeWebViewScope fakes;
    QStringList started;
    // Declared outside the inner block so that it can be checked after the view is destroyed
    // there.
    QPointer<FakeWebViewController> controller;
    {
        CustomDesktopWebView view(QStringLiteral("https://pages.example/a"), QColor(), {},
                                  [&](const QString &url) { started << url; });
        view.resize(400, 300);
        view.show();
        controller = fakes.last();
        QVERIFY(controller);
        // The constructor alone asks for the address; no load step has been reported yet, which is
        // why the bar still stands at 0.
        QCOMPARE(controller->loaded, QStringList{QStringLiteral("https://pages.example/a")});
        auto *surface = view.findChild<WebViewWidgetImpl *>();
        QVERIFY(surface->showsPage());

        // An empty bar, then half full, then gone.
        QVERIFY(view.progressBar()->isVisible());
        QCOMPARE(view.progressBar()->value(), 0.0);
        controller->start(QStringLiteral("https://pages.example/a"));
        QVERIFY(view.progressBar()->isVisible());
        // Progress has three values here: 0 before the start, 0.5 from start to finish, and 1.0
        // once finished, when the bar hides.
        QCOMPARE(view.progressBar()->value(), 0.5);
        controller->finish();
        QVERIFY(!view.progressBar()->isVisible());
        QCOMPARE(view.progress(), 1.0);
        QVERIFY(!view.isLoading());

        // A link followed in the page starts the cycle again, with the URL the engine reported.
        controller->start(QStringLiteral("https://pages.example/b"));
        QVERIFY(view.progressBar()->isVisible());
        QCOMPARE(view.progressBar()->value(), 0.5);
        // Two starts give two entries. The request made by the constructor adds none, because the
        // callback follows the engine's reports and not the view's own wishes.
        QCOMPARE(started, (QStringList{QStringLiteral("https://pages.example/a"), QStringLiteral("https://pages.example/b")}));

        // A load error is printed and changes nothing on screen.
        QTest::ignoreMessage(QtWarningMsg, "WebView load error: connection");
        // Both warnings are announced before fail() prints them; Qt Test fails the function if an
        // announced message does not come.
        QTest::ignoreMessage(QtWarningMsg, "WebResourceError: connection");
        controller->fail(QStringLiteral("connection"));
        QCOMPARE(view.progressBar()->value(), 0.5);
        QVERIFY(view.progressBar()->isVisible());
    }
    // The controller and its subscriptions end with the view.
    QVERIFY(!controller);
}

void WebViewSeamTest::failedEngineKeepsWaiting()
{
    FakeWebViewScope fakes;
    // Set before the view is built, since the view starts its controller while it is being set up.
    fakes.failInitialization = true;
    CustomDesktopWebView view(QStringLiteral("https://pages.example/a"));
    view.resize(400, 300);
    view.show();
    auto *surface = view.findChild<WebViewWidgetImpl *>();
    QVERIFY(!surface->showsPage());
    // The address is held back from a controller that did not start.
    QVERIFY(fakes.last()->loaded.isEmpty());
    QLabel *waiting = nullptr;
    // The label is found by its text; if none matches, `waiting` stays null and the check below
    // fails.
    for (QLabel *label : surface->findChildren<QLabel *>()) {
        if (label->text() == QLatin1String("Initializing WebView..."))
            waiting = label;
    }
    QVERIFY(waiting && waiting->isVisible());
}

// A message counts only if scheme, host and port of its page all match the web host. Port 443 is
// the default for https, so spelling it out changes nothing, while 8443 or http makes another
// origin. In the row with a user part the real host is evil.example, and the text before the @ is
// only a user name. Comparing by prefix or by substring would let several of the refused rows
// through.
void WebViewSeamTest::pageMessagesOnlyFromTheWebHost_data()
{
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the web host") << "https://www.mirelo.test/pay?order=1" << true;
    QTest::newRow("its default port spelled out") << "https://www.mirelo.test:443/pay" << true;
    QTest::newRow("another port") << "https://www.mirelo.test:8443/pay" << false;
    QTest::newRow("plain http") << "http://www.mirelo.test/pay" << false;
    QTest::newRow("a look-alike host") << "https://www.mirelo.test.evil.example/pay" << false;
    QTest::newRow("the host in another page's query") << "https://evil.example/?https://www.mirelo.test" << false;
    QTest::newRow("a user part naming the host") << "https://www.mirelo.test@evil.example/" << false;
    QTest::newRow("no page") << "" << false;
}

void WebViewSeamTest::pageMessagesOnlyFromTheWebHost()
{
    QFETCH(QString, pageUrl);
    QFETCH(bool, accepted);
    qputenv("MIRELO_WEB_HOST", "https://www.mirelo.test");
    AppSettings::reload();
    FakeWebViewScope fakes;
    QStringList messages;
    // The view's own address lies on the web host in each row, so the outcome rests on the page
    // address given to post().
    CustomDesktopWebView view(QStringLiteral("https://www.mirelo.test/pay"), QColor(),
                              [&](const QString &message) { messages << message; });
    QVERIFY(fakes.last()->pageMessagesEnabled);
    // The warning is expected only in the refused rows. An accepted row announces nothing, and the
    // pattern covers just the start of the text.
    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Page message refused")));
    fakes.last()->post(QStringLiteral("{\"type\":\"payment_success\"}"), QUrl(pageUrl));
    QCOMPARE(messages, accepted ? QStringList{QStringLiteral("{\"type\":\"payment_success\"}")} : QStringList{});
}

void WebViewSeamTest::desktopPageHeader()
{
    FakeWebViewScope fakes;
    {
        CustomDesktopWebViewPage page(QStringLiteral("https://pages.example/help"), QStringLiteral("帮助"));
        page.resize(600, 400);
        page.show();
        QVERIFY(!page.backButton());
        auto *title = page.findChild<QLabel *>(QStringLiteral("webPageTitle"));
        QCOMPARE(title->text(), QStringLiteral("帮助"));
        QCOMPARE(title->geometry().topLeft(), QPoint(24, 30));
        // The web view begins 78 pixels down.
        QCOMPARE(page.webView()->geometry().top(), 30 + 24 + 24);
        // No back arrow: the back action is left to whatever holds the page.
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
        // sendEvent delivers at once, so the flag can be read on the next line. A new event starts
        // out accepted; the check therefore shows that the page ignored the key.
        QApplication::sendEvent(&page, &back);
        QVERIFY(!back.isAccepted());
    }
    int backs = 0;
    CustomDesktopWebViewPage page(QStringLiteral("https://pages.example/pay"), QStringLiteral("支付"), QColor(),
                                  [&] { ++backs; });
    page.resize(600, 400);
    page.show();
    QVERIFY(page.backButton());
    QCOMPARE(page.backButton()->geometry(), QRect(24, 30, 30, 30));
    // The arrow covers x from 24 to 54, and the title follows 16 pixels later, at 70 instead of
    // the 24 it has without an arrow.
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("webPageTitle"))->x(), 24 + 30 + 16);
    QTest::mouseClick(page.backButton(), Qt::LeftButton);
    QCOMPARE(backs, 1);
    // The back action (Esc on a full-window page) is the arrow's.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    QApplication::sendEvent(&page, &back);
    QVERIFY(back.isAccepted());
    QCOMPARE(backs, 2);
}

void WebViewSeamTest::customWebViewRoute()
{
    FakeWebViewScope fakes;
    const QString url = QStringLiteral("https://www.mirelo.test/static-page/user-agreement?a=1&b=2");
    RouteState state;
    state.path = QStringLiteral("/custom_webview");
    // The address has an & and = of its own. Encoded, it stays one value; left plain, "&b=2" would
    // be read as a separate item of the route's query.
    state.query.addQueryItem(QStringLiteral("url"), QString::fromLatin1(QUrl::toPercentEncoding(url)));
    state.query.addQueryItem(QStringLiteral("title"), QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("用户协议"))));
    RouteScope scope;
    std::unique_ptr<QWidget> built;
    // Goes through the application's real route table. Without a matching path `built` stays
    // empty, the cast gives null and the check after it fails.
    for (const AppRouter::Route &route : appRoutes()) {
        if (route.path == state.path)
            built.reset(route.build(state, scope));
    }
    auto *page = qobject_cast<CustomWebViewPage *>(built.get());
    QVERIFY(page);
    page->resize(400, 600);
    page->show();
    QCOMPARE(page->findChild<CustomNavigationBar *>()->title(), QStringLiteral("用户协议"));
    // The address arrives decoded, with both of its query items.
    QCOMPARE(fakes.last()->loaded, QStringList{url});
    // The bar shows only while the page is part loaded.
    QVERIFY(!page->progressBar()->isVisible());
    fakes.last()->start(url);
    QVERIFY(page->progressBar()->isVisible());
    QCOMPARE(page->progressBar()->value(), 0.5);
    fakes.last()->finish();
    QVERIFY(!page->progressBar()->isVisible());
}

void WebViewSeamTest::engineStaysUnloadedWithoutAWebPage()
{
    // Without the engine's library the view says why (once the load off the window's thread
    // has failed) and keeps waiting; the engine is never mapped by the application library
    // itself.
    qputenv("MIRELO_WEBVIEW_LIBRARY", "/nonexistent/webview.so");
    // Static because a message handler is a plain function pointer, so the lambda can capture
    // nothing. Static data outlives one run, hence the clear().
    static QStringList told;
    told.clear();
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (message.startsWith(QLatin1String("Failed to initialize webview environment: cannot load the web engine")))
            told << message;
        else
            previous(type, context, message);
    });
    {
        CustomDesktopWebView view(QStringLiteral("https://pages.example/a"));
        // Retried while events are processed, because the failure is reported some time after the
        // constructor returns.
        QTRY_COMPARE(told.size(), 1);
        QVERIFY(!view.controller()->isInitialized());
        QVERIFY(!view.findChild<WebViewWidgetImpl *>()->showsPage());
    }
    // The earlier handler comes back before the checks that follow, and the variable is removed so
    // that later views do not look for the missing library.
    qInstallMessageHandler(previous);
    qunsetenv("MIRELO_WEBVIEW_LIBRARY");
    QVERIFY(!webEngineMapped());
}
