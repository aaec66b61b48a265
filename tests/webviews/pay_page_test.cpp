// The payment sheet against the fake service's payment page in the real web engine
// (see CMakeLists.txt): a paid page closes itself and the sheet with the order
// number; a failed payment keeps the page open.
#include "app/core/config/app_settings.h"
#include "app/core/network/http_client.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/payment_repository.h"
#include "app/presentation/login/login_widgets.h"
#include "app/presentation/paying/pay_view.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/samples.h"
#include "tests/network/net_support.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

using namespace app;
using namespace std::chrono_literals;
using fakeservice::Response;

// Qt Test runs the slots in the order they are declared, and that order matters here: the failed
// payment leaves its page inside m_host, while the paid one ends by checking that m_host holds no
// such page.
class PayPageTest : public QObject {
    Q_OBJECT

    fakeservice::FakeService m_fake;
    std::shared_ptr<HttpClient> m_client;
    std::unique_ptr<QWidget> m_window;
    // A plain pointer that initTestCase sets and cleanupTestCase takes out of use as root just
    // before the window goes.
    ToastOverlayHost *m_host = nullptr;

    // Opens the sheet for an order numbered `orderNo` and presses pay.
    PayView *openAndPay(const QString &orderNo, std::optional<PayResult> &got)
    {
        // Set before payNow so the answer is ready when the order is asked for, and set again on
        // each call because the order number is what differs between the two tests.
        m_fake.route("POST", QStringLiteral("/api/v2/payment/prepay/order"),
                     Response::envelope(QJsonObject{{"orderNo", orderNo}, {"orderType", 2}, {"amount", 100000}, {"createTime", 1}}));
        auto *cubit = new PayCubit(std::make_shared<PaymentRepository>(m_client), nullptr);
        // onResult copies the result into the caller's optional, so an empty `got` means that the
        // sheet has not reported.
        auto *view = new PayView({.type = PaymentType::memberSubscription, .avatarCode = QStringLiteral("AV1001"),
                                  .onResult = [&got](const PayResult &r) { got = r; }},
                                 cubit);
        PlatformUtils::showPage(view, PayView::kWidth, PayView::kHeight);
        view->payNow();
        return view;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_fake.start());
        fakeservice::samples::registerAll(m_fake);
        // The address is known only once the fake has started, and the settings are reloaded after
        // it changes.
        qputenv("MIRELO_WEB_HOST", m_fake.baseUrl().toString().toUtf8());
        AppSettings::reload();
        m_client = std::make_shared<HttpClient>(nettest::apiBase(m_fake));
        auto login = nettest::run(AuthUserRepository(m_client).login(QString::fromLatin1(fakeservice::samples::account::kPhone),
                                                                     QString::fromLatin1(fakeservice::samples::account::kSmsCode)));
        QVERIFY(login.value && login.value->isSuccess());
        // The login goes out without a token; the header added here signs the requests that the
        // shared client sends afterwards, the order among them.
        m_client->jsonOptions().headers.append(
            {QByteArray("Authorization"), QByteArray("Bearer ") + login.value->data().accessToken->toUtf8()});
        m_window = std::make_unique<QWidget>();
        m_host = new ToastOverlayHost(new QWidget, m_window.get());
        m_host->setTimings({1ms, 1h});
        m_host->resize(1100, 760);
        m_window->resize(1100, 760);
        // The tests look for web pages among the children of m_host, so it has to be the root
        // before a sheet is shown.
        PlatformUtils::setRootWidget(m_host);
        m_window->show();
    }

    void paidPageClosesEverything()
    {
        std::optional<PayResult> got;
        // The QPointer turns null when the sheet is deleted, which is how the end of this test
        // sees it close.
        QPointer<PayView> view = openAndPay(QStringLiteral("AUTO-payment_success"), got);
        // Looked for before the result, since the page is expected to be gone once the payment is
        // reported.
        QTRY_VERIFY_WITH_TIMEOUT(m_host->findChild<ui::CustomDesktopWebViewPage *>(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 60000);
        QVERIFY(!got->isProcessing);
        QCOMPARE(got->orderNo, std::optional<QString>(QStringLiteral("AUTO-payment_success")));
        QTRY_VERIFY(!view);
        QTRY_VERIFY(!m_host->findChild<ui::CustomDesktopWebViewPage *>());
    }

    void failedPaymentKeepsThePage()
    {
        std::optional<PayResult> got;
        QPointer<PayView> view = openAndPay(QStringLiteral("AUTO-payment_fail"), got);
        // The condition is tried again and again, so the null check turns a sheet that closed by
        // mistake into a timeout rather than a crash.
        QTRY_VERIFY_WITH_TIMEOUT(view && view->cubit()->state().status == PayStatus::failed, 60000);
        QCOMPARE(view->cubit()->state().error, std::optional<QString>(QStringLiteral("支付失败")));
        QVERIFY(m_host->findChild<ui::CustomDesktopWebViewPage *>());
        QVERIFY(!got);
        // The button has to be free again after a failure, with the sheet still open.
        QVERIFY(!view->payButton()->isBusy());
    }

    void cleanupTestCase()
    {
        PlatformUtils::setRootWidget(nullptr);
        m_window.reset();
    }
};

int main(int argc, char **argv)
{
    // Built before the test object and so destroyed after it, because widgets need a living
    // application.
    QApplication app(argc, argv);
    PayPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "pay_page_test.moc"
