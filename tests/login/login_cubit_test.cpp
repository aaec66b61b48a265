/*
 * Drives a LoginCubit without widgets, against a fake account service, a manual clock and scripted
 * WeChat and Huawei sides. A test brings the cubit to a step, submits, and then compares the
 * cubit's state, the requests the fake logged, the toasts, and what reached the token store, the
 * user store and AuthCubit. The environment is started once and reset before each test or data
 * row. The Huawei service is different: it is one instance for the process and stays initialised
 * between tests, so the order of the Huawei tests matters.
 */
#include "app/core/auth/auth_cubit.h"
#include "app/core/platform_messenger.h"
#include "app/core/services/token_service.h"
#include "app/core/services/user_service.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"
#include "app/core/utils/clock.h"
#include "app/presentation/login/huawei_auth_service.h"
#include "app/presentation/login/login_cubit.h"
#include "app/presentation/login/text_controller.h"
#include "fakeservice/samples/account.h"
#include "tests/login/login_support.h"
#include "tests/login/login_tests.h"
#include "tests/network/net_support.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

using namespace app;
using fakeservice::Request;
using fakeservice::Response;
using logintest::finished;
using logintest::run;
using logintest::text;
using logintest::value;
namespace account = fakeservice::samples::account;

namespace {

const QString kSendSms = QStringLiteral("/api/v2/auth/user/send-sms");
const QString kLogin = QStringLiteral("/api/v2/auth/user/login");
const QString kBind = QStringLiteral("/api/v2/auth/user/wx/bind-phone");
const QString kPhone = QStringLiteral("13912345678");

// One cubit with the parts that steer it. Clock, AuthCubit and WeChat script are shared pointers,
// so a test can still move or inspect them after the cubit has been built on them. The declaration
// order counts: `cubit` is initialised from the three members above it, and is destroyed before
// them.
struct Fixture {
    std::shared_ptr<ManualMonotonicClock> clock = std::make_shared<ManualMonotonicClock>();
    std::shared_ptr<AuthCubit> auth = std::make_shared<AuthCubit>();
    std::shared_ptr<logintest::ScriptedWechatHandler::Script> wechat =
        std::make_shared<logintest::ScriptedWechatHandler::Script>();
    std::unique_ptr<LoginCubit> cubit{logintest::scriptedCubit(clock, auth, wechat)};
    const LoginState &state() const { return cubit->state(); }

    void agree()
    {
        // The cubit offers a toggle, not a setter, so without this check a second agree() would
        // clear the tick again.
        if (!state().agreeToTerms)
            cubit->toggleAgreement();
    }
    // At the code step for `phone` with `code` typed.
    void codeStep(const QString &phone, const QString &code)
    {
        // run() returns when the request has ended, so with an accepting route the state is
        // already at the code step here. The tick is left alone; a test that wants to get past the
        // agreement calls agree() itself.
        run(cubit->sendSmsCode(phone));
        cubit->codeController()->setText(code);
    }
    bool waitForLogin() const
    {
        // Waiting ends on success or as soon as loading stops, so a refused login gives false
        // without sitting out the whole timeout. The login must already be under way: if isLoading
        // were not yet set, the wait would end at once with false. performLogin() sets it before
        // it returns.
        return QTest::qWaitFor([this] { return state().isLoginSuccess || !state().isLoading; })
               && state().isLoginSuccess;
    }
};

// Base answer for a login, with a numeric user id and the refresh token "r-1". insert() replaces
// an existing key, so `extra` wins over the base. No access token is included, because the tests
// differ in which key carries it, or leave it out.
QJsonObject loginBody(QJsonObject extra)
{
    QJsonObject body{{QStringLiteral("userId"), 1001}, {QStringLiteral("refreshToken"), QStringLiteral("r-1")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

// The platform side of the Huawei channel, answering as the test says.
struct FakeHuaweiSide {
    engine::Messenger messenger;
    // May be left empty, in which case a call is answered with a success that carries no value.
    std::function<engine::MethodResponse(const QString &method)> answer;
    QStringList calls;

    FakeHuaweiSide()
    {
        // The messenger is registered for the whole process and its handler captures `this`, so
        // the object has to stay where it was built and live as long as calls can arrive.
        setPlatformMessenger(&messenger);
        messenger.setHandler(engine::Messenger::Side::Platform, HuaweiAuthService::channelName(),
                             [this](const engine::MethodCall &call, engine::MethodResult result) {
                                 calls.append(call.method);
                                 result.reply(answer ? answer(call.method) : engine::MethodResponse::success());
                             });
    }
    // The destructor body runs before the members are destroyed, so the process-wide pointer is
    // cleared while `messenger` still exists.
    ~FakeHuaweiSide() { setPlatformMessenger(nullptr); }
};

}  // namespace

LoginCubitTest::LoginCubitTest() : m_env(std::make_unique<logintest::Environment>()) {}
// Defined here, where Environment is a complete type, as the deleter of the unique_ptr needs.
LoginCubitTest::~LoginCubitTest() = default;

void LoginCubitTest::initTestCase()
{
    QVERIFY(m_env->start());
}

// Qt Test calls this before each row of a data-driven test too, so toasts, logged requests and
// stored tokens of one row do not show up in the next.
void LoginCubitTest::init()
{
    m_env->reset();
}

void LoginCubitTest::cleanup()
{
    // Runs even when a test returned early at a failed check, so the fixed time that storedSession
    // installs cannot leak into a later test.
    Clock::setSource({});
    m_env->finish();
}

void LoginCubitTest::smsCodeCountdownAndResend()
{
    Fixture f;
    // A double click while the request runs sends one code.
    auto first = std::make_shared<nettest::Outcome<bool>>();
    // Started without waiting for the end, so that the sending state can be seen and a second call
    // can be made while the first request is still out. `first` is shared because the outcome is
    // filled in later.
    nettest::collect(finished(f.cubit->sendSmsCode(kPhone)), first);
    QVERIFY(f.state().isSmsCodeSending);
    run(f.cubit->sendSmsCode(kPhone));
    QTRY_VERIFY(first->done);
    QCOMPARE(m_env->fake().count("POST", kSendSms), 1);
    QCOMPARE(m_env->fake().lastRequest("POST", kSendSms)->json().toObject(),
             (QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("phone"), kPhone}}));
    QCOMPARE(f.state().loginStep, LoginStep::verificationCode);
    QCOMPARE(f.state().phoneNumber, std::optional<QString>(kPhone));
    QVERIFY(!f.state().isSmsCodeSending);
    QCOMPARE(f.state().countdown, 60);
    QVERIFY(f.state().isCountdownActive);

    f.clock->advance(1000);
    // The resend that follows is made at 59, with the wait still running, and must return without
    // a request: the count stays at 1.
    QCOMPARE(f.state().countdown, 59);
    // The resend link waits for the countdown.
    run(f.cubit->resendSmsCode(kPhone));
    QCOMPARE(m_env->fake().count("POST", kSendSms), 1);
    // 1 s + 58 s = 59 s elapsed, which leaves 1 and keeps the wait active. The next second brings
    // 0, and with it the inactive state that lets a resend through.
    f.clock->advance(58'000);
    QCOMPARE(f.state().countdown, 1);
    QVERIFY(f.state().isCountdownActive);
    f.clock->advance(1000);
    QCOMPARE(f.state().countdown, 0);
    QVERIFY(!f.state().isCountdownActive);

    run(f.cubit->resendSmsCode(*f.state().phoneNumber));
    QCOMPARE(m_env->fake().count("POST", kSendSms), 2);
    QCOMPARE(f.state().countdown, 60);
    QCOMPARE(f.state().loginStep, LoginStep::verificationCode);

    // A second request restarts the wait at 60.
    f.clock->advance(10'000);
    QCOMPARE(f.state().countdown, 50);
    // sendSmsCode() is not held back by a running wait, unlike resendSmsCode() above. It goes
    // through at 50 and starts again from 60, and the 59 one second later shows that the old run
    // no longer ticks.
    run(f.cubit->sendSmsCode(kPhone));
    QCOMPARE(f.state().countdown, 60);
    f.clock->advance(1000);
    QCOMPARE(f.state().countdown, 59);
    QVERIFY(m_env->toasts().isEmpty());

    // Closing stops the wait.
    f.cubit->close();
    // A copy on purpose: state() returns a reference, and comparing that with itself after the
    // five seconds would prove nothing.
    const LoginState closed = f.state();
    f.clock->advance(5000);
    QCOMPARE(f.state(), closed);
}

// Failures before a login: a number the service refuses, then empty input at each step. The
// refusal has to go through the service, while the empty inputs must be caught before a request is
// made.
void LoginCubitTest::refusedPhoneAndEmptyInputs()
{
    Fixture f;
    run(f.cubit->sendSmsCode(kPhone));
    f.clock->advance(3000);
    QCOMPARE(f.state().countdown, 57);

    // Refused: the toast, the wait stops so the user may ask again at once.
    m_env->fake().route("POST", kSendSms, Response::envelope(QJsonValue::Null, 1003, text("手机号格式错误")));
    // Runs the first wait out, so the zero countdown checked below belongs to a cubit that has no
    // accepted code outstanding.
    f.clock->advance(60'000);
    run(f.cubit->sendSmsCode(QStringLiteral("1234567890a")));
    QCOMPARE(m_env->toasts(), QStringList{text("error: 验证码发送失败: 手机号格式错误")});
    QVERIFY(f.state().isSmsCodeFailure);
    QVERIFY(!f.state().isSmsCodeSending);
    QVERIFY(!f.state().isCountdownActive);
    QCOMPARE(f.state().countdown, 0);
    // The stored number is still the one that was accepted; a refused number does not replace it.
    QCOMPARE(f.state().phoneNumber, std::optional<QString>(kPhone));

    // Empty phone: no request.
    Fixture g;
    // Empties the log of the first fixture's requests, so that the empty list below speaks for
    // these three calls alone.
    m_env->fake().clearLog();
    run(g.cubit->sendSmsCode(QString()));
    run(g.cubit->resendSmsCode(QString()));
    g.cubit->performLogin();
    // Each of the three calls raises the same toast. mid(1) skips the refusal toast from the first
    // half, as the toasts belong to the environment and not to the fixture.
    QCOMPARE(m_env->toasts().mid(1), QStringList(3, text("error: 请输入手机号")));
    QVERIFY(m_env->fake().requests().isEmpty());
    QCOMPARE(g.state().loginStep, LoginStep::phoneInput);

    // Code step without a code.
    account::registerAccountSamples(m_env->fake());
    // With the terms ticked, the empty code is what stops the submit, and not the agreement
    // dialog.
    g.agree();
    g.codeStep(kPhone, QString());
    g.cubit->performLogin();
    QCOMPARE(m_env->toasts().last(), text("error: 请输入验证码"));
    QCOMPARE(m_env->fake().count("POST", kLogin), 0);
}

// A wrong code first, then the right one on the same cubit: a refused login must leave the code
// step, the number and the tick in place, so that changing the code is enough to try again.
void LoginCubitTest::phoneLogin()
{
    Fixture f;
    f.agree();
    f.codeStep(kPhone, QStringLiteral("000000"));
    f.cubit->performLogin();
    // Loading is set before performLogin() returns. That is what lets the second call further down
    // be ignored, and what waitForLogin() relies on.
    QVERIFY(f.state().isLoading);
    QTRY_VERIFY(!f.state().isLoading);
    QCOMPARE(m_env->toasts(), QStringList{text("error: 登录失败: 验证码错误")});
    QVERIFY(!f.state().isLoginSuccess);
    QCOMPARE(f.state().loginStep, LoginStep::verificationCode);
    QCOMPARE(f.auth->state().status, AuthStatus::initial);

    f.cubit->codeController()->setText(text(account::kSmsCode));
    f.cubit->performLogin();
    f.cubit->performLogin();  // Enter right after the sixth digit
    QVERIFY(f.waitForLogin());
    // Two requests in total: the refused one and one for the right code. A third would mean that
    // the repeated submit had got through.
    QCOMPARE(m_env->fake().count("POST", kLogin), 2);
    QCOMPARE(m_env->fake().lastRequest("POST", kLogin)->json().toObject(),
             (QJsonObject{{QStringLiteral("phone"), kPhone}, {QStringLiteral("smsCode"), text(account::kSmsCode)}}));
    const std::optional<QString> token = value(TokenService::getToken());
    QVERIFY(token && token->startsWith(QStringLiteral("access-")));
    QVERIFY(value(TokenService::getRefreshToken())->startsWith(QStringLiteral("refresh-")));
    QCOMPARE(f.auth->state().status, AuthStatus::authenticated);
    // AuthCubit must hold the very token that was stored, or requests and the signed-in state
    // would speak for different sessions.
    QCOMPARE(f.auth->state().token, token);
    // The sample answer has no user map: the typed phone, no e-mail.
    const std::optional<UserInfo> user = value(UserService::getUserInfo());
    QVERIFY(user);
    QCOMPARE(user->userId, std::optional<QString>(kPhone));  // the sample service's id for the number
    QCOMPARE(user->phone, std::optional<QString>(kPhone));
    // An empty name and a missing e-mail are different results here: the username is set to "",
    // while the e-mail has no value at all.
    QCOMPARE(user->username, std::optional<QString>(QString()));
    QCOMPARE(user->email, std::nullopt);
    QCOMPARE(f.auth->state().userInfo, user);
    QVERIFY(!f.state().isLoading);
    // The one toast is still that of the wrong code; a successful login adds none.
    QCOMPARE(m_env->toasts().size(), 1);
}

// Rows pair a login answer with the token, expiry and user that must end up stored. They cover
// which token key wins, how expiresTime is read or replaced, and where username, phone and e-mail
// come from when the user map is partial or missing.
void LoginCubitTest::storedSession_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QString>("token");            // empty: nothing stored
    QTest::addColumn<qint64>("expiry");            // stored "token_expiry"
    QTest::addColumn<QJsonObject>("expectedUser");  // username, phone, email

    // Must be the same instant as `now` in storedSession(), which fixes the clock to it; the
    // expected expiries are worked out from this value.
    const qint64 now = 1'700'000'000'000;
    const qint64 day = 86'400'000;
    // A null e-mail stands for "no value stored", as opposed to an empty string.
    auto user = [](QString username, QString phone, QJsonValue email) {
        return QJsonObject{{QStringLiteral("username"), username}, {QStringLiteral("phone"), phone},
                           {QStringLiteral("email"), email}};
    };
    const QString domainMail = QStringLiteral("13500000000@") + LoginCubit::placeholderEmailDomain();

    // The expiry comes as text in this row and as a number in the next; both must be read.
    QTest::newRow("accessToken wins over token")
        << loginBody({{QStringLiteral("accessToken"), QStringLiteral("acc")}, {QStringLiteral("token"), QStringLiteral("tok")},
                      {QStringLiteral("expiresTime"), QString::number(now + 1000)}})
        << "acc" << now + 1000 << user(QString(), kPhone, QJsonValue::Null);
    // An expiry in the past is still stored as it came, up to one day back: 1'700'000'000'000 -
    // 86'400'000 = 1'699'913'600'000 is the oldest value kept.
    QTest::newRow("token alone; exactly a day old is kept")
        << loginBody({{QStringLiteral("token"), QStringLiteral("tok")}, {QStringLiteral("expiresTime"), now - day}})
        << "tok" << now - day << user(QString(), kPhone, QJsonValue::Null);
    // 1'699'913'599'999 is past the limit, so it is dropped for now + day = 1'700'086'400'000. The
    // rows with text that is no number, with empty text and with no expiry end at the same
    // default.
    QTest::newRow("a millisecond older: a day from now")
        << loginBody({{QStringLiteral("token"), QStringLiteral("tok")}, {QStringLiteral("expiresTime"), now - day - 1}})
        << "tok" << now + day << user(QString(), kPhone, QJsonValue::Null);
    QTest::newRow("not a number")
        << loginBody({{QStringLiteral("token"), QStringLiteral("tok")}, {QStringLiteral("expiresTime"), QStringLiteral("abc")}})
        << "tok" << now + day << user(QString(), kPhone, QJsonValue::Null);
    QTest::newRow("empty")
        << loginBody({{QStringLiteral("token"), QStringLiteral("tok")}, {QStringLiteral("expiresTime"), QString()}})
        << "tok" << now + day << user(QString(), kPhone, QJsonValue::Null);
    // The map has a nickname but no username. The nickname is not used for it: the phone fills in
    // the username, and also the part of the made-up e-mail before the @.
    QTest::newRow("absent; map phone gives the placeholder e-mail")
        << loginBody({{QStringLiteral("token"), QStringLiteral("tok")},
                      {QStringLiteral("userInfo"), QJsonObject{{QStringLiteral("phone"), QStringLiteral("13500000000")},
                                                               {QStringLiteral("nickname"), QStringLiteral("小明")}}}})
        << "tok" << now + day << user(QStringLiteral("13500000000"), QStringLiteral("13500000000"), domainMail);
    // The phone is written as a double because it does not fit a 32-bit int. It must be stored as
    // plain digits, without exponent or decimals.
    QTest::newRow("map with username, e-mail and a numeric phone")
        << loginBody({{QStringLiteral("token"), QStringLiteral("tok")},
                      {QStringLiteral("userInfo"), QJsonObject{{QStringLiteral("username"), QStringLiteral("ming")},
                                                               {QStringLiteral("phone"), 13500000000.0},
                                                               {QStringLiteral("email"), QStringLiteral("m@x.cn")}}}})
        << "tok" << now + day << user(QStringLiteral("ming"), QStringLiteral("13500000000"), QStringLiteral("m@x.cn"));
    // Expiry and user are fillers in this row, since storedSession() returns after checking that
    // nothing was stored.
    QTest::newRow("no token at all") << loginBody({{QStringLiteral("expiresTime"), now}}) << QString() << qint64(0)
                                     << QJsonObject();
}

void LoginCubitTest::storedSession()
{
    QFETCH(QJsonObject, answer);
    QFETCH(QString, token);
    QFETCH(qint64, expiry);
    QFETCH(QJsonObject, expectedUser);
    const qint64 now = 1'700'000'000'000;
    // Freezes the wall clock, so that "a day from now" can be compared exactly, to the
    // millisecond. cleanup() takes the source away again.
    Clock::setSource([now] { return now; });
    m_env->fake().route("POST", kLogin, Response::envelope(answer));

    Fixture f;
    f.agree();
    f.codeStep(kPhone, QStringLiteral("123456"));
    f.cubit->performLogin();
    // An answer without a token counts as a failed login although the envelope reports success: a
    // toast, no stored token, and AuthCubit as it was.
    if (token.isEmpty()) {
        QTRY_VERIFY(!f.state().isLoading);
        QCOMPARE(m_env->toasts(), QStringList{text("error: 登录响应中缺少token")});
        QVERIFY(!f.state().isLoginSuccess);
        QCOMPARE(value(TokenService::getToken()), std::nullopt);
        QCOMPARE(f.auth->state().status, AuthStatus::initial);
        return;
    }
    QVERIFY(f.waitForLogin());
    QCOMPARE(value(TokenService::getToken()), std::optional<QString>(token));
    QCOMPARE(value(TokenService::getRefreshToken()), std::optional<QString>(QStringLiteral("r-1")));
    // Reads the expiry straight from storage, to check the number that was written and not a
    // judgement derived from it.
    const std::shared_ptr<KVStorage> storage = value(StorageFactory::create());
    QCOMPARE(storage->getInt(StorageKeys::tokenExpiry), std::optional<qint64>(expiry));
    const std::optional<UserInfo> user = value(UserService::getUserInfo());
    QVERIFY(user);
    QCOMPARE(user->username.value_or(QStringLiteral("<none>")), expectedUser.value(QStringLiteral("username")).toString());
    QCOMPARE(user->phone.value_or(QStringLiteral("<none>")), expectedUser.value(QStringLiteral("phone")).toString());
    const QJsonValue email = expectedUser.value(QStringLiteral("email"));
    // toString() on a JSON null gives an empty string, so null has to be turned into nullopt by
    // hand.
    QCOMPARE(user->email, email.isNull() ? std::nullopt : std::optional<QString>(email.toString()));
    // The service sends the id as the number 1001; it is stored as text.
    QCOMPARE(user->userId, std::optional<QString>(QStringLiteral("1001")));
    QCOMPARE(user->favoriteCount, 0);
    QCOMPARE(f.auth->state().token, std::optional<QString>(token));
    QVERIFY(m_env->toasts().isEmpty());
}

void LoginCubitTest::agreementGate()
{
    Fixture f;
    // Everything a login needs except the tick, so the dialog is the one thing in the way.
    f.codeStep(kPhone, text(account::kSmsCode));

    // A submit with the tick clear raises the dialog only.
    f.cubit->performLogin();
    QVERIFY(f.state().showAgreementDialog);
    // A phone submit leaves no pending type. continueAfterAgreement() goes on with the phone login
    // when nothing is pending, as the second half of this test shows.
    QCOMPARE(f.state().pendingLoginType, std::nullopt);
    QCOMPARE(m_env->fake().count("POST", kLogin), 0);
    f.cubit->cancelAgreement();
    QVERIFY(!f.state().showAgreementDialog);
    QVERIFY(!f.state().agreeToTerms);

    // WeChat waits for the tick; "取消" forgets it, so the next "同意" logs in by phone.
    run(f.cubit->loginWithWechat(nullptr));
    QCOMPARE(f.state().pendingLoginType, std::optional<ThirdPartyType>(ThirdPartyType::wechat));
    QVERIFY(f.state().showAgreementDialog);
    QCOMPARE(f.wechat->calls, 0);
    f.cubit->cancelAgreement();
    // If the WeChat choice outlived the cancel, agreeing after the next phone submit would start
    // WeChat instead.
    QCOMPARE(f.state().pendingLoginType, std::nullopt);
    f.cubit->performLogin();
    f.cubit->continueAfterAgreement(nullptr);
    QVERIFY(f.state().agreeToTerms);
    QVERIFY(!f.state().showAgreementDialog);
    QVERIFY(f.waitForLogin());
    QCOMPARE(f.wechat->calls, 0);
    QCOMPARE(m_env->fake().count("POST", kLogin), 1);

    // "同意" after a WeChat tap starts the WeChat login at once.
    Fixture g;
    run(g.cubit->loginWithWechat(nullptr));
    g.cubit->continueAfterAgreement(nullptr);
    // continueAfterAgreement() returns without a task to wait for, so the handler's call is polled
    // for.
    QTRY_COMPARE(g.wechat->calls, 1);
    QCOMPARE(g.state().pendingLoginType, std::nullopt);
    QTRY_VERIFY(!g.state().isLoading);
    QVERIFY(m_env->toasts().isEmpty());  // cancelled: silent
}

// Each block has its own fixture, so no state or pending account carries over. Toasts and stores
// are shared through the environment: the exact toast list in the second block also shows that the
// successful login raised none.
void LoginCubitTest::wechatResults()
{
    const QJsonObject session = loginBody({{QStringLiteral("accessToken"), QStringLiteral("wx-token")}});
    {
        Fixture f;
        f.agree();
        f.wechat->next = WechatLoginResult::success(LoginResponse::fromJson(session));
        run(f.cubit->loginWithWechat(nullptr));
        QVERIFY(f.waitForLogin());
        QCOMPARE(value(TokenService::getToken()), std::optional<QString>(QStringLiteral("wx-token")));
        // No typed phone for a WeChat login.
        QCOMPARE(value(UserService::getUserInfo())->phone, std::nullopt);
    }
    {
        Fixture f;
        f.agree();
        f.wechat->next = WechatLoginResult::failed(QStringLiteral("授权被拒绝"));
        run(f.cubit->loginWithWechat(nullptr));
        QCOMPARE(m_env->toasts(), QStringList{text("error: 微信登录失败: 授权被拒绝")});
        QVERIFY(!f.state().isLoading);

        // Without check-status data the pending account has an empty unionid.
        WechatLoginResult bind = WechatLoginResult::needBindPhone({});
        bind.checkStatus.reset();
        f.wechat->next = bind;
        run(f.cubit->loginWithWechat(nullptr));
        QCOMPARE(f.state().pendingAccount, std::optional<ThirdPartyAccount>(ThirdPartyAccount{ThirdPartyType::wechat, {}}));
        QVERIFY(!f.state().isLoading);
    }
}

// WeChat knows the user but has no phone for the account, so the user goes through the phone and
// code steps once more. While an account is pending, the same performLogin() sends the code to the
// bind route instead of the login route.
void LoginCubitTest::wechatBindFlow()
{
    m_env->fake().route("POST", kBind, [](const Request &request) {
        if (request.json().toObject().value(QStringLiteral("smsCode")).toString() != QLatin1String(account::kSmsCode))
            return Response::envelope(QJsonValue::Null, 1002, QStringLiteral("验证码错误"));
        return Response::envelope(loginBody({{QStringLiteral("accessToken"), QStringLiteral("bound")}}));
    });
    Fixture f;
    f.agree();
    // The code step is where the user started; the WeChat identity sends them back.
    f.codeStep(kPhone, QString());
    WechatCheckStatusResponse status;
    status.unionid = QStringLiteral("union-7");
    f.wechat->next = WechatLoginResult::needBindPhone(status);
    run(f.cubit->loginWithWechat(nullptr));
    QCOMPARE(f.state().loginStep, LoginStep::phoneInput);
    QCOMPARE(f.state().pendingAccount,
             std::optional<ThirdPartyAccount>(ThirdPartyAccount{ThirdPartyType::wechat, QStringLiteral("union-7")}));

    const QString bindPhone = QStringLiteral("13700000000");
    f.clock->advance(60'000);
    f.codeStep(bindPhone, QStringLiteral("111111"));
    f.cubit->performLogin();
    QTRY_VERIFY(!f.state().isLoading);
    QCOMPARE(m_env->toasts(), QStringList{text("error: 绑定失败: 验证码错误")});
    // The identity has to survive a refused code; without it the retry below would have nothing to
    // bind.
    QCOMPARE(f.state().pendingAccount->unionid, QStringLiteral("union-7"));

    f.cubit->codeController()->setText(text(account::kSmsCode));
    f.cubit->performLogin();
    QVERIFY(f.waitForLogin());
    // Neither submit may go to the plain login, which would sign the phone in and leave the WeChat
    // identity unbound.
    QCOMPARE(m_env->fake().count("POST", kLogin), 0);
    QCOMPARE(m_env->fake().lastRequest("POST", kBind)->json().toObject(),
             (QJsonObject{{QStringLiteral("unionid"), QStringLiteral("union-7")},
                          {QStringLiteral("phone"), bindPhone},
                          {QStringLiteral("smsCode"), text(account::kSmsCode)}}));
    QCOMPARE(value(TokenService::getToken()), std::optional<QString>(QStringLiteral("bound")));
    // A binding stores no typed phone.
    QCOMPARE(value(UserService::getUserInfo())->phone, std::nullopt);
}

void LoginCubitTest::huaweiWithoutNativeSide()
{
    // No messenger at all, then a messenger without a handler: both answer "not available".
    for (bool withMessenger : {false, true}) {
        engine::Messenger messenger;
        setPlatformMessenger(withMessenger ? &messenger : nullptr);
        Fixture f;
        run(f.cubit->initializeAuthAndAutoLoginIfNeeded());
        QVERIFY(!f.state().isHuaweiLoginAvailable);
        QVERIFY(f.state().isWechatLoginAvailable);
        QVERIFY(!f.state().showAgreementDialog);
        QVERIFY(!f.state().isLoading);

        // A tap anyway ends in the toast.
        f.agree();
        run(f.cubit->loginWithHuawei());
        // The toasts add up over both passes, as the environment is reset before the test and not
        // between the passes.
        QCOMPARE(m_env->toasts().size(), withMessenger ? 2 : 1);
        QVERIFY(m_env->toasts().last().startsWith(text("error: 华为登录失败: 华为登录失败: ")));
        QVERIFY(!f.state().isLoading);
        setPlatformMessenger(nullptr);
    }
    // Holds as long as no earlier test has initialised the shared service, so this test has to run
    // before the ones where "initialize" succeeds.
    QVERIFY(!HuaweiAuthService::instance().isInitialized());
}

void LoginCubitTest::huaweiAnswers_data()
{
    // A text picks the call that fails by its prefix: "init:no kit" refuses "initialize" with "no
    // kit", "show:boom" refuses "showLogin" with "boom". The test cuts the prefix off with mid(5),
    // so both must stay five characters long.
    QTest::addColumn<QVariant>("showLogin");  // a QVariantMap, null, or a text: an error answer's message
    QTest::addColumn<QString>("toast");        // empty: signed in
    const auto map = [](std::initializer_list<std::pair<const char *, QString>> pairs) {
        QVariantMap m;
        for (const auto &[k, v] : pairs)
            m.insert(QString::fromLatin1(k), v);
        return QVariant(m);
    };
    // The first row fails "initialize": the service is process-wide and stays initialised.
    QTest::newRow("initialize refused") << QVariant(QStringLiteral("init:no kit")) << "华为登录失败: 华为登录失败: Huawei Auth 初始化失败: no kit";
    QTest::newRow("success") << map({{"status", QStringLiteral("success")}, {"authorizationCode", QStringLiteral("hw-code")}})
                             << QString();
    QTest::newRow("success without a code") << map({{"status", QStringLiteral("success")}}) << "华为登录失败: 华为授权信息不完整";
    // The status is compared with its case: "SUCCESS" is an unknown status, and without an error
    // message it ends in the general failure text.
    QTest::newRow("other case of success") << map({{"status", QStringLiteral("SUCCESS")}, {"authorizationCode", QStringLiteral("c")}})
                                           << "华为登录失败: 登录失败";
    QTest::newRow("other login") << map({{"status", QStringLiteral("otherLogin")}}) << "华为登录失败: 用户选择其他登录方式";
    QTest::newRow("cancelled") << map({{"status", QStringLiteral("cancelled")}}) << "华为登录失败: 用户取消登录";
    // A null answer is treated like a cancel and gives the same toast as the row above.
    QTest::newRow("no answer") << QVariant() << "华为登录失败: 用户取消登录";
    QTest::newRow("failure with a message") << map({{"status", QStringLiteral("error")}, {"errorMessage", QStringLiteral("账号异常")}})
                                            << "华为登录失败: 账号异常";
    QTest::newRow("error answer") << QVariant(QStringLiteral("show:boom")) << "华为登录失败: 华为登录失败: 华为登录失败: boom";
}

void LoginCubitTest::huaweiAnswers()
{
    QFETCH(QVariant, showLogin);
    QFETCH(QString, toast);
    // Accepts just the authorization code of the success row, so a login that lost the code or
    // sent another one fails here.
    m_env->fake().route("POST", kLogin, [](const Request &request) {
        if (request.json().toObject().value(QStringLiteral("code")).toString() != QLatin1String("hw-code"))
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("bad code"));
        return Response::envelope(loginBody({{QStringLiteral("accessToken"), QStringLiteral("hw-token")}}));
    });
    FakeHuaweiSide side;
    // A map or a null leaves this empty, which marks the row as an ordinary answer from the
    // platform.
    const QString error = showLogin.typeId() == QMetaType::QString ? showLogin.toString() : QString();
    side.answer = [&](const QString &method) {
        if (method == QLatin1String("initialize") && error.startsWith(QLatin1String("init:")))
            return engine::MethodResponse::error(QStringLiteral("INIT"), error.mid(5));
        if (method == QLatin1String("isAvailable"))
            return engine::MethodResponse::success(true);
        if (method == QLatin1String("showLogin")) {
            if (error.startsWith(QLatin1String("show:")))
                return engine::MethodResponse::error(QStringLiteral("E"), error.mid(5));
            return engine::MethodResponse::success(showLogin);
        }
        return engine::MethodResponse::success();
    };

    // Read before the login, which may itself initialise the service. The count of "initialize"
    // calls at the end depends on this earlier value.
    const bool wasInitialized = HuaweiAuthService::instance().isInitialized();
    Fixture f;
    f.agree();
    QElapsedTimer timer;
    timer.start();
    run(f.cubit->loginWithHuawei());
    // Rows where the platform reports an error are left out, as the delay is checked for delivered
    // answers.
    if (error.isEmpty())
        QVERIFY(timer.elapsed() >= HuaweiAuthService::kAnswerDelayMs);  // an answer is handed on half a second later
    if (toast.isEmpty()) {
        QVERIFY(f.waitForLogin());
        QCOMPARE(value(TokenService::getToken()), std::optional<QString>(QStringLiteral("hw-token")));
        QVERIFY(m_env->toasts().isEmpty());
        QCOMPARE(m_env->fake().count("POST", kLogin), 1);
    } else {
        QCOMPARE(m_env->toasts(), QStringList{QStringLiteral("error: ") + toast});
        QVERIFY(!f.state().isLoading);
        // Cancels, missing codes and errors end on the client; none of them may reach the login
        // route.
        QCOMPARE(m_env->fake().count("POST", kLogin), 0);
    }
    // "initialize" is sent until it once succeeds.
    QCOMPARE(side.calls.count(QStringLiteral("initialize")), wasInitialized ? 0 : 1);
    QCOMPARE(HuaweiAuthService::instance().isInitialized(), !error.startsWith(QLatin1String("init:")));
}

void LoginCubitTest::huaweiAutoLogin()
{
    FakeHuaweiSide side;
    side.answer = [](const QString &method) {
        if (method == QLatin1String("isAvailable"))
            return engine::MethodResponse::success(true);
        if (method == QLatin1String("showLogin"))
            return engine::MethodResponse::success(QVariantMap{{QStringLiteral("status"), QStringLiteral("cancelled")}});
        return engine::MethodResponse::success();
    };
    Fixture f;
    // Tick clear: the start only raises the dialog with Huawei pending.
    run(f.cubit->initializeAuthAndAutoLoginIfNeeded());
    QVERIFY(f.state().isHuaweiLoginAvailable);
    QVERIFY(f.state().showAgreementDialog);
    QCOMPARE(f.state().pendingLoginType, std::optional<ThirdPartyType>(ThirdPartyType::huawei));
    QVERIFY(!side.calls.contains(QStringLiteral("showLogin")));
    // Agreeing sets the tick and goes on with the pending Huawei login, so "showLogin" follows
    // without another tap.
    f.cubit->continueAfterAgreement(nullptr);
    QTRY_VERIFY(side.calls.contains(QStringLiteral("showLogin")));
    QTRY_COMPARE(m_env->toasts(), QStringList{text("error: 华为登录失败: 用户取消登录")});

    // Once per holder, and never for a signed-in user.
    side.calls.clear();
    // The tick is set by now, so nothing but the cubit's memory of its first start keeps it from
    // sending "showLogin" again.
    run(f.cubit->initializeAuthAndAutoLoginIfNeeded());
    QVERIFY(!side.calls.contains(QStringLiteral("showLogin")));
    Fixture g;
    // A token without user data is enough to count as signed in, and then the start does not raise
    // the dialog either.
    run(g.auth->login(QStringLiteral("t"), std::nullopt));
    run(g.cubit->initializeAuthAndAutoLoginIfNeeded());
    QVERIFY(!g.state().showAgreementDialog);
}

// An answer that arrives after the cubit was closed or deleted must have no effect: no toast, no
// stored token, no success state.
void LoginCubitTest::closedWhileWaiting()
{
    m_env->fake().route("POST", kLogin, [](const Request &) {
        Response r = Response::envelope(loginBody({{QStringLiteral("accessToken"), QStringLiteral("late")}}));
        // Long enough for the cubit to be closed or deleted with the request still out. The 400 ms
        // wait below passes this point, so a late answer has had time to do harm.
        r.delayMs = 200;
        return r;
    });
    for (bool deleteIt : {false, true}) {
        auto f = std::make_unique<Fixture>();
        f->agree();
        f->codeStep(kPhone, QStringLiteral("123456"));
        f->cubit->performLogin();
        QVERIFY(f->state().isLoading);
        if (deleteIt)
            f->cubit.reset();
        else
            f->cubit->close();
        QTest::qWait(400);
        QVERIFY(m_env->toasts().isEmpty());
        QCOMPARE(value(TokenService::getToken()), std::nullopt);
        // state() reads through the cubit, which no longer exists in the deleting pass.
        if (!deleteIt)
            QVERIFY(!f->state().isLoginSuccess);
    }
}
