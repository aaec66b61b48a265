// The messaging SDK door: registration, response routing, the mini-program path and
// the file picker, over a scripted SDK; and the desktop form, which has no client.
#include "app/core/services/wechat/wx_service.h"
#include "tests/shell/fake_we_chat_sdk.h"
#include "tests/shell/shell_support.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <exception>

using namespace app;
using shelltest::FakeWeChatSdk;

using Params = QMap<QString, QString>;

namespace {

// Waits for the task and gives back the text of its exception, or an empty string if it ended
// normally; the task's own result is dropped. Tests wrap a call in this when it may fail, because
// shelltest::run() has no way to hand on an exception.
template <typename T>
QCoro::Task<QString> errorOf(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return QString();
}

// Fills in just the kind and the code; a test sets the further fields its case needs.
WeChatResponse response(WeChatResponse::Kind kind, int errCode)
{
    WeChatResponse r;
    r.kind = kind;
    r.errCode = errCode;
    return r;
}

}  // namespace

// Each test builds its own WXService over a fresh fake instead of using the shared instance, so
// registration state and waiters do not carry over. The test keeps a reference to the fake to
// script answers, read recorded calls and send responses.
class WeChatTest : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeWeChatSdk> sdk;
    std::unique_ptr<WXService> service;

private Q_SLOTS:
    void init()
    {
        sdk = std::make_shared<FakeWeChatSdk>();
        service = std::make_unique<WXService>(sdk, WeChatSettings{QStringLiteral("app-id"), QStringLiteral("mini-id")});
    }
    void cleanup()
    {
        service.reset();
        // Responses are queued with the fake as their receiver, and Qt drops those still waiting
        // once the fake is destroyed.
        sdk.reset();
    }

    void miniProgramPath_data()
    {
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("path");
        const QString page = QStringLiteral("pages/file-picker/file-picker");
        // A QMap is walked in key order, which would put folderId first; the expected path shows
        // that the builder follows an order of its own.
        QTest::newRow("fixed key order") << QMap<QString, QString>{{"folderId", "12"}, {"mode", "app_memory"}}
                                         << page + "?mode=app_memory&folderId=12";
        QTest::newRow("empty") << QMap<QString, QString>{} << page;
        // The question mark depends on whether the map is empty, not on what is written after it,
        // so a map of unknown keys leaves a bare "?".
        QTest::newRow("only unknown keys") << QMap<QString, QString>{{"x", "1"}} << page + "?";
        // The same set as JavaScript's encodeURIComponent: !~*'() stay as they are, a space
        // becomes %20 rather than a plus, and é becomes its two UTF-8 bytes, %C3%A9.
        QTest::newRow("encoded as a component")
            << QMap<QString, QString>{{"token", "a b&c=d/é"}, {"expertId", "!~*'()"}, {"other", "dropped"}}
            << page + "?expertId=!~*'()&token=a%20b%26c%3Dd%2F%C3%A9";
        // Each value is its key's expected place, so a correct path reads 1 to 7 from left to
        // right.
        QTest::newRow("all seven") << QMap<QString, QString>{{"token", "7"}, {"callbackUrl", "6"}, {"avatarCode", "5"},
                                                             {"folderId", "4"}, {"sessionId", "3"}, {"expertId", "2"},
                                                             {"mode", "1"}}
                                   << page + "?mode=1&expertId=2&sessionId=3&folderId=4&avatarCode=5&callbackUrl=6&token=7";
    }
    void miniProgramPath()
    {
        // The alias is needed here: QFETCH is a macro, and the comma in QMap<QString, QString>
        // would split its argument in two.
        QFETCH(Params, params);
        QFETCH(QString, path);
        QCOMPARE(WXService::buildMiniProgramPath(params), path);
    }

    // Code 0 succeeds without a message. Code -4 has a fixed message, even when the SDK sends a
    // text. Other failures show the SDK's text, or one built from the number if there is none, as
    // for -1.
    void paymentResults_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("errStr");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("paid") << 0 << QString() << true << QString();
        QTest::newRow("cancelled") << -4 << QStringLiteral("ignored") << false << QStringLiteral("用户取消支付");
        QTest::newRow("no text") << -1 << QString() << false << QStringLiteral("支付失败，错误码: -1");
        QTest::newRow("SDK text") << -2 << QStringLiteral("余额不足") << false << QStringLiteral("余额不足");
    }
    void paymentResults()
    {
        QFETCH(int, code);
        QFETCH(QString, errStr);
        QFETCH(bool, success);
        QFETCH(QString, message);
        WeChatResponse r = response(WeChatResponse::Kind::payment, code);
        // For an empty column the field is left as it was made, so these rows test a response
        // without any text rather than one with an empty text.
        if (!errStr.isEmpty())
            r.errStr = errStr;
        const PaymentResult result = WXService::parsePaymentResponse(r);
        QCOMPARE(result.success, success);
        QCOMPARE(result.errorMessage.value_or(QString()), message);
        // The response alone does not tell the order, so the parsed result must leave it unset.
        QVERIFY(!result.orderId);
    }

    // The first call registers and fails, the second registers again and succeeds, and the share
    // reuses that registration: two attempts in all. The failed attempt must leave the service
    // uninitialised, or it would never be retried.
    void registersOnceAndRetriesAfterAFailure()
    {
        sdk->registerFailures = 1;
        QCOMPARE(shelltest::run(errorOf(service->isWeChatInstalled())), QStringLiteral("registration refused"));
        QVERIFY(!service->isInitialized());
        QVERIFY(shelltest::run(service->isWeChatInstalled()));
        QVERIFY(shelltest::run(service->shareWebPage(QStringLiteral("d"), WeChatScene::timeline, std::nullopt,
                                                     QStringLiteral("t"), QStringLiteral("https://w/x"))));
        QCOMPARE(sdk->registerCalls, 2);
        // One id for two attempts, because the fake throws before it notes the id.
        QCOMPARE(sdk->registeredIds, QStringList{QStringLiteral("app-id")});
        QCOMPARE(sdk->shares.size(), 1);
        QCOMPARE(sdk->shares.at(0).scene, WeChatScene::timeline);
        QCOMPARE(sdk->shares.at(0).webPage, QStringLiteral("https://w/x"));
        QVERIFY(!sdk->shares.at(0).thumbData);
    }

    void routesResponses()
    {
        QVERIFY(shelltest::run(service->isWeChatInstalled()));
        QList<PaymentResult> paid;
        service->addPaymentWaiter(QStringLiteral("order-1"), [&](const PaymentResult &r) { paid << r; });
        QList<std::optional<QString>> codes;
        service->setLoginWaiter([&](const std::optional<QString> &code) { codes << code; });
        QSignalSpy mini(service.get(), &WXService::onMiniProgramResponse);

        WeChatResponse payment = response(WeChatResponse::Kind::payment, -4);
        // Payment waiters are found by the order in extData, so a response for another order must
        // not reach the one waiting for order-1.
        payment.extData = QStringLiteral("someone-else");
        sdk->respond(payment);                 // no waiter: dropped
        payment.extData = QStringLiteral("order-1");
        // respond() copies the response into the queued call, so changing this variable afterwards
        // does not affect those already sent.
        sdk->respond(payment);
        sdk->respond(payment);                 // the waiter is gone after the first
        WeChatResponse login = response(WeChatResponse::Kind::login, 0);
        login.code = QStringLiteral("auth-code");
        sdk->respond(login);
        sdk->respond(login);                   // no login waiter any more
        WeChatResponse fromMini = response(WeChatResponse::Kind::miniProgram, 0);
        fromMini.extMsg = QStringLiteral("{\"files\":1}");
        sdk->respond(fromMini);
        sdk->respond(response(WeChatResponse::Kind::other, 0));

        // Queued calls run in the order they were posted. Once the mini-program response has come
        // through, the payments and logins posted before it have been handled, so the counts below
        // are final.
        QTRY_COMPARE(mini.size(), 1);
        QCOMPARE(paid.size(), 1);
        QCOMPARE(paid.at(0), PaymentResult::failure(QStringLiteral("用户取消支付")));
        QCOMPARE(codes, (QList<std::optional<QString>>{QStringLiteral("auth-code")}));
        QCOMPARE(mini.at(0).at(0).value<WeChatResponse>().extMsg, QStringLiteral("{\"files\":1}"));

        // A waiter serves one response, so it has to be set again to see the failed login.
        service->setLoginWaiter([&](const std::optional<QString> &code) { codes << code; });
        sdk->respond(response(WeChatResponse::Kind::login, -2));
        QTRY_COMPARE(codes.size(), 2);
        // A failed login still calls the waiter, with no code, so that whoever waits is not left
        // hanging.
        QVERIFY(!codes.at(1));
    }

    void launchesTheMiniProgram()
    {
        QVERIFY(shelltest::run(service->launchMiniProgram({{QStringLiteral("mode"), QStringLiteral("app_memory")}})));
        QCOMPARE(sdk->launches.size(), 1);
        QCOMPARE(sdk->launches.at(0).userName, QStringLiteral("mini-id"));
        QCOMPARE(sdk->launches.at(0).path, QStringLiteral("pages/file-picker/file-picker?mode=app_memory"));
        QCOMPARE(sdk->launches.at(0).type, WeChatSdk::MiniProgramType::release);
        // The SDK may answer true, false or nothing; nothing has to count as not launched.
        sdk->launchAnswer = std::nullopt;
        QVERIFY(!shelltest::run(service->launchMiniProgram({})));
    }

    // Both pickers wait at the same time and only the newer one is served. "one" goes to the
    // second callback and uses it up, so "two" reaches neither callback; the signal still reports
    // both.
    void filePickerTakesTheFirstResponseAndANewerPickerWins()
    {
        QStringList first;
        QStringList second;
        shelltest::runVoid(service->launchFilePickerMiniProgram(
            [&](const WeChatResponse &r) { first << r.extMsg; }, {{QStringLiteral("mode"), QStringLiteral("app_memory")}}));
        shelltest::runVoid(service->launchFilePickerMiniProgram([&](const WeChatResponse &r) { second << r.extMsg; }, {}));
        QSignalSpy mini(service.get(), &WXService::onMiniProgramResponse);
        WeChatResponse r = response(WeChatResponse::Kind::miniProgram, 0);
        r.extMsg = QStringLiteral("one");
        sdk->respond(r);
        r.extMsg = QStringLiteral("two");
        sdk->respond(r);
        QTRY_COMPARE(mini.size(), 2);
        QCOMPARE(first, QStringList());
        QCOMPARE(second, QStringList{QStringLiteral("one")});
    }

    // On the desktop the error comes from registration, as its text names registerApp, so every
    // call that has to register first fails and the service stays uninitialised.
    void desktopHasNoClient()
    {
        WXService desktop(std::make_shared<DesktopWeChatSdk>(), WeChatSettings{});
        const QString installed = shelltest::run(errorOf(desktop.isWeChatInstalled()));
        QVERIFY2(installed.contains(QLatin1String("registerApp")), qPrintable(installed));
        QVERIFY(!shelltest::run(errorOf(desktop.launchMiniProgram({}))).isEmpty());
        QVERIFY(!desktop.isInitialized());
    }

    void settingsComeFromTheFileAndTheEnvironment()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[wechat]\napp_id=from-file\nmini_program_id=mini-file\n");
        file.close();
        // An environment of the test's own, so variables set on the machine cannot change the
        // outcome. It holds just the app id: that wins over the file, while the mini-program id
        // falls back to it.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("MIRELO_WECHAT_APP_ID"), QStringLiteral("from-env"));
        const WeChatSettings settings = WeChatSettings::load(ini, environment);
        QCOMPARE(settings.appId, QStringLiteral("from-env"));
        QCOMPARE(settings.miniProgramId, QStringLiteral("mini-file"));
    }
};

int runWeChatTest(int argc, char **argv)
{
    WeChatTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wechat_test.moc"
