/*
 * Drives the change-phone cubit against a local fake HTTP service and checks its state, the toasts
 * shown and the requests that reach the service. The fake is started once for the run, while
 * storage, routes, session, request log and toast window are rebuilt before each test. A test
 * builds its own cubit around a hand-driven clock, so countdowns move only when the test advances
 * that clock, while network replies still arrive through the real event loop. Tests therefore mix
 * waiting for a task to finish with starting one and looking at the state in between.
 */
#include "app/core/config/app_settings.h"
#include "app/core/network/auth_interceptor.h"
#include "app/core/services/cache_service.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/services/token_service.h"
#include "app/core/storage/secret_store.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_paths.h"
#include "app/presentation/login/change_phone_cubit.h"
#include "fakeservice/samples/account.h"
#include "tests/login/login_support.h"
#include "tests/login/login_tests.h"
#include "tests/network/net_support.h"
#include "tests/support/storage_support.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace app;
using namespace std::chrono_literals;
using fakeservice::FakeService;
using fakeservice::Response;
namespace account = fakeservice::samples::account;
using logintest::finished;
using logintest::run;

namespace {

const QString kSendSms = QStringLiteral("/api/v2/auth/user/send-sms");
const QString kUpdatePhone = QStringLiteral("/api/v2/auth/user/update-phone");

// Overload for tasks that themselves yield an optional. It flattens the two layers, so a task that
// failed and one that returned nothing both come back as nullopt; callers that need to tell them
// apart must check the toasts or the state too.
std::optional<QString> run(QCoro::Task<std::optional<QString>> task)
{
    auto outcome = nettest::run(std::move(task));
    return outcome.value ? *outcome.value : std::nullopt;
}

// The conversion is Latin-1, so it suits digits and plain ASCII samples; Chinese text would come
// out garbled.
QString sample(const char *text)
{
    return QString::fromLatin1(text);
}

struct Fixture {
    // Must stay declared before the cubit: members are initialised in declaration order and the
    // cubit's initialiser copies this pointer.
    std::shared_ptr<ManualMonotonicClock> clock = std::make_shared<ManualMonotonicClock>();
    ChangePhoneCubit cubit{std::make_shared<AuthUserRepository>(), clock};
    const ChangePhoneState &state() const { return cubit.state(); }
};

}  // namespace

ChangePhoneTest::ChangePhoneTest() = default;
ChangePhoneTest::~ChangePhoneTest() = default;

void ChangePhoneTest::initTestCase()
{
    m_fake = std::make_unique<FakeService>();
    QVERIFY(m_fake->start());
    // The address comes from the started fake, so the order is start, set the variable, then
    // reload the settings.
    qputenv("MIRELO_SERVICE_URL", m_fake->baseUrl().toString().toUtf8());
    AppSettings::reload();
    AuthInterceptor::install();
}

void ChangePhoneTest::init()
{
    // Drops any route a previous test replaced, such as a refusal or a delayed reply, before the
    // standard samples go back in.
    m_fake->clearRoutes();
    account::registerAccountSamples(*m_fake);
    // Kept in a member because the directory is deleted with this object, and storage works inside
    // it until the next test.
    m_dir = std::make_unique<QTemporaryDir>();
    testing_support::useFreshStorage(m_dir->path());
    CacheService::reset();

    // Signed in, as the account settings that open the change are.
    AuthUserRepository repo;
    auto login = nettest::run(repo.login(sample(account::kPhone), sample(account::kSmsCode)));
    QVERIFY(login.value && login.value->isSuccess());
    const LoginResponse session = login.value->data();
    // Relies on the sample login reply carrying both an access token and an expiry, as both are
    // dereferenced unchecked by the success test above.
    run(TokenService::saveToken(*session.accessToken, session.expiresTime->toLongLong(), std::nullopt,
                                session.refreshToken));
    // Forgets the login request, so that tests can count from zero and validations can demand an
    // empty log.
    m_fake->clearLog();

    m_window = std::make_unique<QWidget>();
    m_host = new ToastOverlayHost(new QWidget, m_window.get());
    m_host->setTimings({1ms, 1h});
    m_host->resize(400, 300);
    m_window->show();
}

void ChangePhoneTest::cleanup()
{
    // The wait comes before the window is destroyed, so leftover work finishes while the window
    // still exists.
    QTest::qWait(20);  // let started-and-not-awaited work end inside this test
    m_window.reset();
}

QStringList ChangePhoneTest::toasts() const
{
    return logintest::toastTexts(m_host);
}

void ChangePhoneTest::codesAndTwoCountdowns()
{
    Fixture f;
    f.cubit.setOldPhone(sample(account::kPhone));
    QCOMPARE(f.state().oldPhone, sample(account::kPhone));

    // The request runs: the link is inert, a second tap sends nothing.
    auto sending = std::make_shared<nettest::Outcome<bool>>();
    // Starts the request without waiting for it, which is what lets the next line see the sending
    // flag while the reply is outstanding.
    nettest::collect(finished(f.cubit.sendOldSmsCode()), sending);
    QVERIFY(f.state().isOldSmsSending);
    run(f.cubit.sendOldSmsCode());
    QTRY_VERIFY(sending->done);
    QCOMPARE(m_fake->count("POST", kSendSms), 1);
    QCOMPARE(m_fake->lastRequest("POST", kSendSms)->json().toObject(),
             (QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("phone"), sample(account::kPhone)}}));
    QVERIFY(!f.state().isOldSmsSending);
    QCOMPARE(f.state().oldCountdown, 60);
    QVERIFY(f.state().isOldCountdownActive);
    QCOMPARE(f.state().newCountdown, 0);

    // While it runs another tap sends nothing.
    run(f.cubit.sendOldSmsCode());
    QCOMPARE(m_fake->count("POST", kSendSms), 1);

    // The clock takes milliseconds: 1000 takes the countdown from 60 to 59.
    f.clock->advance(1000);
    QCOMPARE(f.state().oldCountdown, 59);

    // The new number's wait runs on its own, 20 s behind.
    f.clock->advance(19'000);
    f.cubit.updateNewPhone(QStringLiteral("13900000000"));
    run(f.cubit.sendNewSmsCode());
    QCOMPARE(m_fake->lastRequest("POST", kSendSms)->json().toObject().value(QStringLiteral("phone")).toString(),
             QStringLiteral("13900000000"));
    // The old number has used 1 + 19 = 20 s of its 60, while the new one has just started.
    QCOMPARE(f.state().oldCountdown, 40);
    QCOMPARE(f.state().newCountdown, 60);

    // 40 s more brings the old wait to 40 - 40 = 0 and the new one to 60 - 40 = 20.
    f.clock->advance(40'000);
    QCOMPARE(f.state().oldCountdown, 0);
    QVERIFY(!f.state().isOldCountdownActive);
    QCOMPARE(f.state().newCountdown, 20);
    QVERIFY(f.state().isNewCountdownActive);

    // Over: a new code may be sent and the wait starts again.
    run(f.cubit.sendOldSmsCode());
    // Three in total: old, new, then old again. The two taps made while sending or counting down
    // added none.
    QCOMPARE(m_fake->count("POST", kSendSms), 3);
    QCOMPARE(f.state().oldCountdown, 60);
    f.clock->advance(20'000);
    QCOMPARE(f.state().oldCountdown, 40);
    QCOMPARE(f.state().newCountdown, 0);
    QVERIFY(!f.state().isNewCountdownActive);
    QVERIFY(toasts().isEmpty());
}

void ChangePhoneTest::refusedCodeRequestAllowsRetry()
{
    Fixture f;
    // Replaces the standard reply with a refusal, whose message must reach the toast unchanged.
    m_fake->route("POST", kSendSms, Response::envelope(QJsonValue::Null, 1003, QStringLiteral("该手机号已被绑定")));
    f.cubit.updateNewPhone(QStringLiteral("13900000000"));
    run(f.cubit.sendNewSmsCode());
    QCOMPARE(toasts(), QStringList{QStringLiteral("error: 该手机号已被绑定")});
    // A refusal must start no countdown, otherwise the immediate retry below would be blocked.
    QVERIFY(!f.state().isNewCountdownActive);
    QVERIFY(!f.state().isNewSmsSending);
    QCOMPARE(f.state().newPhone, QStringLiteral("13900000000"));

    // Tried again at once, now accepted.
    account::registerAccountSamples(*m_fake);
    run(f.cubit.sendNewSmsCode());
    // The refused request is logged as well, so the accepted retry makes two.
    QCOMPARE(m_fake->count("POST", kSendSms), 2);
    QCOMPARE(f.state().newCountdown, 60);
    QVERIFY(!f.state().isOldCountdownActive);
}

// Each row spoils just one input that its action needs and fills in the rest, so the expected
// toast can come from one check only.
void ChangePhoneTest::validations_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("oldPhone");
    QTest::addColumn<QString>("oldCode");
    QTest::addColumn<QString>("newPhone");
    QTest::addColumn<QString>("newCode");
    QTest::addColumn<QString>("toast");
    const QString phone = QStringLiteral("13900000000");
    const QString ten = QStringLiteral("1390000000");
    const QString code = sample(account::kSmsCode);

    QTest::newRow("no current number") << "old" << QString() << code << phone << code << "请输入原手机号";
    QTest::newRow("code: no new number") << "new" << phone << code << QString() << code << "请输入新手机号";
    QTest::newRow("code: ten digits") << "new" << phone << code << ten << code << "请输入正确的手机号";
    // The valid number has eleven digits, so one more makes twelve and tests the upper side of the
    // length check.
    QTest::newRow("code: twelve digits") << "new" << phone << code << phone + QStringLiteral("1") << code
                                         << "请输入正确的手机号";
    QTest::newRow("confirm: no current code") << "confirm" << phone << QString() << phone << code << "请输入原手机验证码";
    QTest::newRow("confirm: no new number") << "confirm" << phone << code << QString() << code << "请输入新手机号";
    // Confirming words a malformed new number differently from requesting a code for it, so the
    // two ten-digit rows expect different toasts.
    QTest::newRow("confirm: ten digits") << "confirm" << phone << code << ten << code << "请输入正确的新手机号";
    QTest::newRow("confirm: no new code") << "confirm" << phone << code << phone << QString() << "请输入新手机验证码";
}

void ChangePhoneTest::validations()
{
    QFETCH(QString, action);
    QFETCH(QString, oldPhone);
    QFETCH(QString, oldCode);
    QFETCH(QString, newPhone);
    QFETCH(QString, newCode);
    QFETCH(QString, toast);
    Fixture f;
    f.cubit.setOldPhone(oldPhone);
    f.cubit.updateOldSmsCode(oldCode);
    f.cubit.updateNewPhone(newPhone);
    f.cubit.updateNewSmsCode(newCode);
    // Taken after the inputs are set, so the later comparison shows that a rejected action changes
    // nothing in the state: no loading, no countdown.
    const ChangePhoneState before = f.state();
    if (action == QLatin1String("old"))
        run(f.cubit.sendOldSmsCode());
    else if (action == QLatin1String("new"))
        run(f.cubit.sendNewSmsCode());
    else
        QCOMPARE(run(f.cubit.confirmChange()), std::nullopt);
    QCOMPARE(toasts(), QStringList{QStringLiteral("error: ") + toast});
    QCOMPARE(f.state(), before);
    // Input errors must be caught locally, before anything is sent.
    QVERIFY(m_fake->requests().isEmpty());
}

void ChangePhoneTest::confirmChange()
{
    Fixture f;
    const QString newPhone = QStringLiteral("13900000000");
    f.cubit.setOldPhone(sample(account::kPhone));
    // A code the fake refuses. It is well-formed enough to pass the local checks, so the error
    // comes from the service.
    f.cubit.updateOldSmsCode(QStringLiteral("000000"));
    f.cubit.updateNewPhone(newPhone);
    f.cubit.updateNewSmsCode(sample(account::kSmsCode));

    // Refused: the service's message, kept; the inputs stay as typed.
    const ChangePhoneState typed = f.state();
    QCOMPARE(run(f.cubit.confirmChange()), std::nullopt);
    QCOMPARE(toasts(), QStringList{QStringLiteral("error: 验证码错误")});
    QCOMPARE(f.state().errorMessage, std::optional<QString>(QStringLiteral("验证码错误")));
    QVERIFY(!f.state().isLoading);
    QCOMPARE(f.state().oldSmsCode, typed.oldSmsCode);
    QCOMPARE(f.state().newPhone, typed.newPhone);

    // Accepted without a code ever requested: the service decides.
    f.cubit.updateOldSmsCode(sample(account::kSmsCode));
    QList<bool> loading;
    // Connected only after the refused attempt, so it records the second one alone. The list gets
    // an entry for every change signal, so an extra state update between start and end would break
    // the comparison with {true, false}.
    QObject::connect(&f.cubit, &StateHolder::changed, &f.cubit, [&] { loading.append(f.state().isLoading); });
    QCOMPARE(run(f.cubit.confirmChange()), std::optional<QString>(newPhone));
    QCOMPARE(loading, (QList<bool>{true, false}));
    // Looks at the last toast because the error from the first attempt may still be listed.
    QCOMPARE(toasts().last(), QStringLiteral("success: 手机号更换成功"));
    QCOMPARE(m_fake->count("POST", kSendSms), 0);
    QCOMPARE(m_fake->lastRequest("POST", kUpdatePhone)->json().toObject(),
             (QJsonObject{{QStringLiteral("oldSmsCode"), sample(account::kSmsCode)},
                          {QStringLiteral("newPhone"), newPhone},
                          {QStringLiteral("newSmsCode"), sample(account::kSmsCode)}}));
}

void ChangePhoneTest::closeStopsEverything()
{
    // Both waits end with the holder.
    {
        Fixture f;
        f.cubit.setOldPhone(sample(account::kPhone));
        f.cubit.updateNewPhone(QStringLiteral("13900000000"));
        run(f.cubit.sendOldSmsCode());
        run(f.cubit.sendNewSmsCode());
        // Both waits are running here; 60 - 5 leaves 55, the value that must stay frozen after
        // closing.
        f.clock->advance(5000);
        f.cubit.close();
        const ChangePhoneState closed = f.state();
        QCOMPARE(closed.oldCountdown, 55);
        // Long enough for both waits to have run out, had they still been following the clock.
        f.clock->advance(60'000);
        QCOMPARE(f.state(), closed);
    }

    // Closed or deleted while the request waits: no toast, no late state.
    m_fake->route("POST", kUpdatePhone, [](const fakeservice::Request &) {
        Response r = Response::envelope(true);
        // Holds the reply back so that closing or deleting happens while the request is still
        // outstanding.
        r.delayMs = 200;
        return r;
    });
    for (bool deleteIt : {false, true}) {
        auto f = std::make_unique<Fixture>();
        f->cubit.updateOldSmsCode(sample(account::kSmsCode));
        f->cubit.updateNewPhone(QStringLiteral("13900000000"));
        f->cubit.updateNewSmsCode(sample(account::kSmsCode));
        // Shared rather than owned by the fixture, because in the second pass the result arrives
        // after the fixture is gone.
        auto outcome = std::make_shared<nettest::Outcome<std::optional<QString>>>();
        nettest::collect(f->cubit.confirmChange(), outcome);
        QVERIFY(f->state().isLoading);
        // Deleting takes the fixture's hold on the clock with it, whereas closing leaves the cubit
        // alive but finished.
        if (deleteIt)
            f.reset();
        else
            f->cubit.close();
        QTRY_VERIFY(outcome->done);
        QVERIFY2(!outcome->error, qPrintable(outcome->appError().message()));
        // The outer optional says the task ended normally, the inner one that it reported no new
        // number, even though the delayed reply was a success. The flattening overload would hide
        // this difference.
        QVERIFY(outcome->value && !*outcome->value);
        QVERIFY(toasts().isEmpty());
    }
}
