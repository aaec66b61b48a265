// The terms page with the real web engine on a virtual display (see CMakeLists.txt): a
// document of the fake service's web host, then back to the list.
#include "app/core/config/app_settings.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/account/terms_page.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/account.h"

#include <QApplication>
#include <QTest>

using namespace app;
using namespace app::account;

class TermsEngineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        fakeservice::samples::account::registerAccountSamples(service);
        // The base URL is there only after start(), and the settings are reloaded only once the
        // variable is set, so these steps can't be swapped.
        qputenv("MIRELO_WEB_HOST", service.baseUrl().toString().toUtf8());
        AppSettings::reload();
    }

    void documentAndBack()
    {
        TermsPage page;
        page.resize(668, 560);
        page.show();
        // Clicks the third row, which has to stay the service agreement for the URL below to
        // match.
        QTest::mouseClick(page.rows().at(2), Qt::LeftButton);
        auto *document = qobject_cast<ui::CustomDesktopWebViewPage *>(page.documentPage());
        QVERIFY(document);
        const QString url = service.baseUrl().toString() + QStringLiteral("/static-page/service-agreement");
        QCOMPARE(page.shownUrl(), url);
        // A real engine has to come up and load the page, so the wait is 60 seconds and not the
        // macro's default five.
        QTRY_VERIFY_WITH_TIMEOUT(!document->webView()->isLoading(), 60000);
        // Exactly one GET: a page loaded twice would look the same but count 2 here.
        QCOMPARE(service.count("GET", QStringLiteral("/static-page/service-agreement")), 1);
        QCOMPARE(document->webView()->controller()->lastUrl(), url);

        QTest::mouseClick(document->backButton(), Qt::LeftButton);
        // The document may go only after the click has returned, so its absence is awaited.
        QTRY_VERIFY(!page.documentPage());
        QCOMPARE(page.shownUrl(), QString());
        QVERIFY(page.rows().first()->isVisible());
    }

private:
    fakeservice::FakeService service;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TermsEngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "terms_engine_test.moc"
