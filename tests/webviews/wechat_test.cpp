/*
 * Checks the WeChat sign-in from the address of the QR page to the final result, with HTTP
 * answered by the fake service and the web page played by a fake controller. The sign-in opens a
 * dialog, reads code and state from the callback address, sends the code to check-status and calls
 * login only if the answer has a phone. The service host and the WeChat host are both set to the
 * one fake, so the callback has the same origin as the QR page. initTestCase must come first, as
 * the other tests use its port.
 */
#include "app/core/config/app_settings.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/login/wechat_login_handler.h"
#include "fakeservice/samples/samples.h"
#include "tests/network/net_support.h"
#include "tests/webviews/fake_web_view.h"
#include "tests/webviews/webviews_tests.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

using namespace app;
using fakeservice::FakeService;
using fakeservice::Response;

namespace {

// The two steps after the callback, in the order they are called. The tests use these paths both
// to set answers and to count requests.
const QString kCheckStatus = QStringLiteral("/api/v2/auth/user/wx/check-status");
const QString kWechatLogin = QStringLiteral("/api/v2/auth/user/wx/login");

// The "#wechat_redirect" at the end of the address is a fragment, which query() leaves out, so it
// cannot stick to the value.
QString stateOf(const QString &authUrl)
{
    return QUrlQuery(QUrl(authUrl).query()).queryItemValue(QStringLiteral("state"));
}

}  // namespace

// Constructor and destructor are defined here because the header only declares FakeService, and a
// unique_ptr needs the full type to delete it.
WechatLoginTest::WechatLoginTest() = default;
WechatLoginTest::~WechatLoginTest() = default;

void WechatLoginTest::initTestCase()
{
    m_fake = std::make_unique<FakeService>();
    QVERIFY(m_fake->start());
    const QByteArray base = m_fake->baseUrl().toString().toUtf8();
    qputenv("MIRELO_SERVICE_URL", base);
    qputenv("MIRELO_WECHAT_OPEN_HOST", base);
    AppSettings::reload();
}

// Runs before each test and each data row. Dropping the routes and registering the samples again
// undoes the answers set by the previous row, and the empty log lets signIn count requests from
// zero.
void WechatLoginTest::init()
{
    // The space and the slash are there to test the escaping. No reload follows, so the tests rely
    // on the id being read after this point, not kept from the earlier reload.
    qputenv("MIRELO_WECHAT_WEBSITE_APP_ID", "wx test/app");
    m_fake->clearRoutes();
    m_fake->clearLog();
    fakeservice::samples::registerAll(*m_fake);
}

void WechatLoginTest::cleanupTestCase()
{
    // The test classes share one process, so the variables are removed and the settings reloaded
    // for whatever runs next.
    for (const char *name : {"MIRELO_SERVICE_URL", "MIRELO_WECHAT_OPEN_HOST", "MIRELO_WECHAT_WEBSITE_APP_ID"})
        qunsetenv(name);
    AppSettings::reload();
}

void WechatLoginTest::authUrlCarriesSevenOrderedPairs()
{
    const QString state = WechatLoginHandler::generateRandomState();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(state).hasMatch(), qPrintable(state));
    // A fresh state for each sign-in is what lets a callback be tied to the dialog that asked for
    // it.
    QVERIFY(WechatLoginHandler::generateRandomState() != state);

    const QString url = WechatLoginHandler::wechatAuthUrl(state);
    const QString base = m_fake->baseUrl().toString();
    const QString prefix = base + QStringLiteral("/connect/qrconnect?");
    QVERIFY2(url.startsWith(prefix), qPrintable(url));
    QVERIFY(url.endsWith(QLatin1String("#wechat_redirect")));
    // Cuts off the known start and the fragment, leaving just the pairs joined by &.
    const QString query = url.mid(prefix.size()).chopped(int(qstrlen("#wechat_redirect")));
    // Compared as a list, so the order counts as well as the content. The id "wx test/app" has to
    // come out as "wx%20test%2Fapp"; a + for the space would fail.
    const QStringList expected{
        QStringLiteral("appid=wx%20test%2Fapp"),
        QStringLiteral("scope=snsapi_login"),
        QStringLiteral("redirect_uri=") + QString::fromLatin1(QUrl::toPercentEncoding(base + QStringLiteral("/auth/wechat/callback"))),
        QStringLiteral("state=") + state,
        QStringLiteral("login_type=jssdk"),
        QStringLiteral("self_redirect=true"),
        QStringLiteral("style=black"),
    };
    QCOMPARE(query.split(QLatin1Char('&')), expected);
    // 13 is the length of "redirect_uri=", so only the value is searched. A bare : or / would mean
    // that the callback address was not fully escaped.
    QVERIFY(!expected.at(2).mid(13).contains(QLatin1Char(':')) && !expected.at(2).mid(13).contains(QLatin1Char('/')));
}

void WechatLoginTest::noApplicationIdFails()
{
    // init() puts the id back before the next test.
    qputenv("MIRELO_WECHAT_WEBSITE_APP_ID", "");
    QVERIFY(WechatLoginHandler::wechatAuthUrl(QStringLiteral("00")).isEmpty());
    WechatLoginHandler handler(std::make_shared<AuthUserRepository>());
    // The null parent will do because the sign-in ends before it needs a window. The result is
    // failed with a message, not cancelled, since the user chose nothing.
    const auto outcome = nettest::run(handler.loginDesktop(nullptr));
    QVERIFY(outcome.value);
    QCOMPARE(outcome.value->status, WechatLoginResultStatus::failed);
    QCOMPARE(outcome.value->message, QStringLiteral("获取微信授权链接失败"));
}

// The callback counts only with the exact scheme, host, port and path. The addresses are built
// from the fake's port, which is new to each run, and "another port" is simply the next number.
void WechatLoginTest::callbackParsing_data()
{
    const QString authority = QStringLiteral("127.0.0.1:%1").arg(m_fake->port());
    const QString callback = QStringLiteral("http://") + authority + QStringLiteral("/auth/wechat/callback");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("outcome");  // 0 keep loading, 1 success, 2 cancelled
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("state");
    QTest::newRow("the callback") << callback + "?code=c1&state=s1" << 1 << "c1" << "s1";
    // Escapes are decoded and the order of the pairs does not matter: "a%2Fb%20c" gives "a/b c"
    // and "x%3Dy" gives "x=y".
    QTest::newRow("values decoded") << callback + "?state=a%2Fb%20c&code=x%3Dy" << 1 << "x=y" << "a/b c";
    // The two halves are not treated alike: a code without a state ends the sign-in as cancelled,
    // while a state without a code lets the page go on loading.
    QTest::newRow("code without state") << callback + "?code=c1" << 2 << "" << "";
    QTest::newRow("state without code") << callback + "?state=s1" << 0 << "" << "";
    QTest::newRow("the QR page") << QStringLiteral("http://") + authority + "/connect/qrconnect?appid=a&state=s1" << 0 << "" << "";
    QTest::newRow("a look-alike host") << QStringLiteral("http://127.0.0.1.evil.example:%1/auth/wechat/callback?code=c&state=s").arg(m_fake->port()) << 0 << "" << "";
    QTest::newRow("the address inside another host's query") << QStringLiteral("https://evil.example/x?next=") + authority + "/auth/wechat/callback&code=c&state=s" << 0 << "" << "";
    // Everything before the @ is user name and password, so the host is evil.example although the
    // address begins like the service's.
    QTest::newRow("a user part naming the service") << QStringLiteral("http://") + authority + QStringLiteral("@evil.example/auth/wechat/callback?code=c&state=s") << 0 << "" << "";
    QTest::newRow("another port") << QStringLiteral("http://127.0.0.1:%1/auth/wechat/callback?code=c&state=s").arg(m_fake->port() + 1) << 0 << "" << "";
    QTest::newRow("another scheme") << QStringLiteral("https://") + authority + "/auth/wechat/callback?code=c&state=s" << 0 << "" << "";
    QTest::newRow("a longer path") << callback + "/more?code=c&state=s" << 0 << "" << "";
}

void WechatLoginTest::callbackParsing()
{
    QFETCH(QString, address);
    QFETCH(int, outcome);
    QFETCH(QString, code);
    QFETCH(QString, state);
    const std::optional<WechatAuthResult> result = WechatAuthPage::parseCallback(address);
    // An empty optional means that the address is not an answer and the page may load it.
    QCOMPARE(result.has_value(), outcome != 0);
    if (outcome == 2) {
        QVERIFY(result->isCancelled);
    } else if (outcome == 1) {
        QVERIFY(!result->isCancelled);
        QCOMPARE(result->code, std::optional<QString>(code));
        QCOMPARE(result->state, std::optional<QString>(state));
    }
}

// `checks` is the number of check-status requests expected. It is 0 where the sign-in ends before
// the code is sent, and this includes the changed state.
void WechatLoginTest::signIn_data()
{
    QTest::addColumn<QString>("how");  // what the page does
    QTest::addColumn<QString>("service");  // what check-status answers
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");  // unionid, token or message
    QTest::addColumn<int>("checks");
    const auto needBind = int(WechatLoginResultStatus::needBindPhone);
    const auto success = int(WechatLoginResultStatus::success);
    const auto cancelled = int(WechatLoginResultStatus::cancelled);
    const auto failed = int(WechatLoginResultStatus::failed);
    QTest::newRow("no phone yet") << "callback" << "samples" << needBind << "fake-unionid" << 1;
    // An answer without any fields is read as no phone and an empty unionid, so it leads to
    // binding and not to an error.
    QTest::newRow("hasPhone absent") << "callback" << "absent" << needBind << "" << 1;
    QTest::newRow("signed in") << "callback" << "hasPhone" << success << "wx-token" << 1;
    QTest::newRow("check refused") << "callback" << "refused" << failed << "服务繁忙" << 1;
    // The empty detail means that the message is not compared in this row.
    QTest::newRow("state changed") << "changed state" << "samples" << failed << "" << 0;
    QTest::newRow("no state") << "no state" << "samples" << cancelled << "" << 0;
    QTest::newRow("close button") << "close" << "samples" << cancelled << "" << 0;
    QTest::newRow("dismissed") << "escape" << "samples" << cancelled << "" << 0;
}

void WechatLoginTest::signIn()
{
    QFETCH(QString, how);
    QFETCH(QString, service);
    QFETCH(int, status);
    QFETCH(QString, detail);
    QFETCH(int, checks);

    // For "samples" no branch applies, and the route registered by init() stays in force.
    if (service == QLatin1String("absent"))
        m_fake->route("POST", kCheckStatus, Response::envelope(QJsonObject{}));
    else if (service == QLatin1String("refused"))
        m_fake->route("POST", kCheckStatus, Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
    else if (service == QLatin1String("hasPhone"))
        m_fake->route("POST", kCheckStatus, Response::envelope(QJsonObject{{QStringLiteral("unionid"), QStringLiteral("u1")},
                                                                           {QStringLiteral("hasPhone"), true}}));
    // Set for each row, though only the row with a phone should use it. In the binding rows the
    // count of 0 then shows that login was not called, rather than that it had no answer.
    m_fake->route("POST", kWechatLogin, Response::envelope(QJsonObject{{QStringLiteral("accessToken"), QStringLiteral("wx-token")},
                                                                       {QStringLiteral("refreshToken"), QStringLiteral("r")}}));

    FakeWebViewScope fakes;
    QWidget window;
    window.resize(1000, 700);
    window.show();
    // Set before the sign-in begins, so the dialog opens inside this window, where the test looks
    // for it later.
    PlatformUtils::setRootWidget(&window);
    WechatLoginHandler handler(std::make_shared<AuthUserRepository>());
    auto outcome = std::make_shared<nettest::Outcome<WechatLoginResult>>();
    // Collected rather than awaited: the sign-in cannot end until the test has played the page, so
    // the call has to return while it is still running.
    nettest::collect(handler.loginDesktop(&window), outcome);
    QTRY_VERIFY(fakes.last());
    FakeWebViewController *page = fakes.last();
    QCOMPARE(page->loaded.size(), 1);
    const QString authUrl = page->loaded.first();
    QVERIFY(authUrl.startsWith(m_fake->baseUrl().toString() + QStringLiteral("/connect/qrconnect?")));
    // The handler makes up the state itself, so the test has to read it back from the address to
    // build a matching callback.
    const QString state = stateOf(authUrl);
    const QString callback = m_fake->baseUrl().toString() + QStringLiteral("/auth/wechat/callback");

    // The QR page itself and the platform's own hops leave the dialog open.
    page->start(authUrl);
    page->finish();
    page->start(m_fake->baseUrl().toString() + QStringLiteral("/connect/confirm?uuid=1"));
    // Gives a dialog that wrongly closes on these addresses time to report before the check.
    QTest::qWait(20);
    QVERIFY(!outcome->done);

    if (how == QLatin1String("callback")) {
        page->start(callback + QStringLiteral("?code=fake-wechat-code&state=") + state);
    } else if (how == QLatin1String("changed state")) {
        QString other = state;
        // Changes one character and keeps the length: a leading "a" becomes "b" and anything else
        // becomes "a", so "3f..." turns into "af...". The result differs from the real state
        // whatever that was.
        other[0] = other[0] == QLatin1Char('a') ? QLatin1Char('b') : QLatin1Char('a');
        page->start(callback + QStringLiteral("?code=fake-wechat-code&state=") + other);
    } else if (how == QLatin1String("no state")) {
        page->start(callback + QStringLiteral("?code=fake-wechat-code"));
    } else if (how == QLatin1String("close")) {
        auto *auth = window.findChild<WechatAuthPage *>();
        QVERIFY(auth);
        QCOMPARE(auth->title(), QStringLiteral("微信授权"));
        QTest::mouseClick(auth->closeButton(), Qt::LeftButton);
    } else {
        // The key goes to the dialog around the page, not to the page itself.
        QTest::keyClick(PageDialog::of(window.findChild<WechatAuthPage *>()), Qt::Key_Escape);
    }
    QTRY_VERIFY(outcome->done);
    // The window is a local of this function, so it stops being the root before it is destroyed.
    PlatformUtils::setRootWidget(nullptr);
    QVERIFY(outcome->value);
    const WechatLoginResult &result = *outcome->value;
    QCOMPARE(int(result.status), status);
    // With a changed state the count must be 0: the mismatch has to be noticed before the code is
    // passed on.
    QCOMPARE(m_fake->count("POST", kCheckStatus), checks);
    switch (result.status) {
    case WechatLoginResultStatus::needBindPhone:
        QCOMPARE(result.checkStatus->unionid, detail);
        QVERIFY(!result.checkStatus->hasPhone);
        QCOMPARE(m_fake->count("POST", kWechatLogin), 0);
        break;
    case WechatLoginResultStatus::success:
        QCOMPARE(result.loginResponse->accessToken, std::optional<QString>(detail));
        // The unionid that check-status answered has to be the one that login sends.
        QCOMPARE(m_fake->lastRequest("POST", kWechatLogin)->json().toObject().value(QStringLiteral("unionid")).toString(),
                 QStringLiteral("u1"));
        break;
    case WechatLoginResultStatus::failed:
        if (!detail.isEmpty())
            QCOMPARE(result.message, detail);
        break;
    case WechatLoginResultStatus::cancelled:
        break;
    }
    // The code has to reach the service just as the callback carried it; rows without a check have
    // no request to look at.
    if (checks)
        QCOMPARE(m_fake->lastRequest("POST", kCheckStatus)->json().toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("fake-wechat-code"));
    // Whatever the outcome, the page has to go. It is waited for because it may be deleted a
    // little after the result is reported.
    QTRY_VERIFY(!window.findChild<WechatAuthPage *>());
}
