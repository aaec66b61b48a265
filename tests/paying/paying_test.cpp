// The creating and paying holders against the loopback service: the invite code
// reader, the scanner's permission and busy flag, the empty-avatar form, the prepay
// order and its checks, and the membership dates.
#include "app/core/network/http_client.h"
#include "app/core/services/media/media_library.h"
#include "app/core/services/permission/permission_backend.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/storage/file_kv_storage.h"
#include "app/core/storage/storage_keys.h"
#include "app/core/utils/membership_expiry.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/payment_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/core/managers/event_bus.h"
#include "app/core/utils/page_dialog.h"
#include "app/presentation/paying/create_empty_avatar_cubit.h"
#include "app/presentation/paying/create_empty_avatar_screen.h"
#include "app/presentation/paying/member_screen.h"
#include "app/presentation/paying/pay_view.h"
#include "app/presentation/paying/qr_scan_screen.h"
#include "app/presentation/login/login_widgets.h"
#include "app/presentation/paying/invite_code.h"
#include "app/presentation/paying/member_cubit.h"
#include "app/presentation/paying/pay_cubit.h"
#include "app/presentation/paying/qr_scan_cubit.h"
#include "app/ui/webview/custom_desktop_web_view.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/samples.h"
#include "tests/network/signed_in_client.h"
#include "tests/support/run_tests.h"
#include "tests/webviews/fake_web_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWidget>

#include <stdexcept>

// The ZXing headers read this macro, so it has to stand before their includes. drawQr passes its
// text as UTF-8, which is what QString::toStdString gives.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

using namespace app;
using namespace std::chrono_literals;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// Adds the version prefix, so tests name only the service path: "/payment/prepay/order" becomes
// "/api/v2/payment/prepay/order". The path is read as Latin-1.
QString payApi(const char *path) { return QStringLiteral("/api/v2") + QString::fromLatin1(path); }

// Both parameters are taken by value because the coroutine can still be suspended when the calling
// statement is over. Its frame then owns the task and a share of the place for the result.
template <typename T>
QCoro::Task<> keepResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(task));
}

// Counterpart for tasks without a value. There is no result whose arrival could be noticed, so a
// shared flag marks the end.
QCoro::Task<> keepDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Turns a coroutine into a blocking call: keepResult starts it, and qWaitFor runs the event loop
// so that replies and timers can be delivered. The result sits in an optional around T, so a task
// that itself returns nullopt still counts as ended.
template <typename T>
T await(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    keepResult(std::move(task), out);
    // qWaitFor gives up after its default of five seconds. qFatal then ends the whole run, since
    // there is no value to return to the test.
    if (!QTest::qWaitFor([&] { return out->has_value(); }))
        qFatal("task did not end");
    return **out;
}

// A separate overload is needed because the template keeps the result in std::optional<T>, which
// cannot hold void.
void await(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    keepDone(std::move(task), done);
    if (!QTest::qWaitFor([&] { return *done; }))
        qFatal("task did not end");
}

// Answers permission requests from two fields the test sets. status() says denied, so a caller
// that asks first still has to go on to request(), where answer or the exception decides.
class ScriptedPermissions : public PermissionBackend {
public:
    PermissionStatus answer = PermissionStatus::granted;
    bool fails = false;

    QCoro::Task<PermissionStatus> status(Permission) override { co_return PermissionStatus::denied; }
    QCoro::Task<PermissionStatus> request(Permission) override
    {
        // Thrown inside a coroutine, the exception is kept in the task and reaches the caller at
        // its co_await, not at the call itself.
        if (fails)
            throw std::runtime_error("no service");
        co_return answer;
    }
    QCoro::Task<QList<std::pair<Permission, PermissionStatus>>> requestAll(QList<Permission> permissions) override
    {
        // Gives the same answer for each permission in the order asked, and does not look at
        // fails.
        QList<std::pair<Permission, PermissionStatus>> out;
        for (Permission p : permissions)
            out.append({p, answer});
        co_return out;
    }
};

}  // namespace

// A QR code of `text`, black on white, `size` pixels square, drawn at `at` on `canvas`.
void drawQr(QImage &canvas, const QString &text, QPoint at, int size = 240)
{
    // The margin asks for a quiet zone of two modules, so the white border is part of the square
    // and the code stays apart from what surrounds it.
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(2).encode(text.toStdString(), size, size);
    // The caller has to leave room on the canvas: a 240-pixel code at 200,120 covers x up to 439
    // and y up to 359, which fits a frame of 640 by 480.
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            canvas.setPixel(at.x() + x, at.y() + y, matrix.get(x, y) ? 0xFF000000 : 0xFFFFFFFF);
}

// RGB32 takes the packed colours that drawQr writes. The fill is needed because a new QImage
// starts with undefined pixels.
QImage whiteFrame(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A code source without a camera that reports what the test feeds it. The screen gets its source
// from a factory, so the static pointer is how a test reaches the instance. Being a QPointer, it
// turns null once the source is destroyed.
class FedSource : public QrCodeSource {
public:
    static inline QPointer<FedSource> last;
    FedSource() { last = this; }
    QWidget *createPreview(QWidget *parent) override { return new QWidget(parent); }
    void start() override {}
    void stop() override {}
    // Makes a report with one code, whose raw value is the text and whose display text is left
    // empty.
    void feed(const QString &text) { Q_EMIT detected({{text, {}}}); }
};

// The outer optional is empty while the page is open and filled once showPage returns. The inner
// one is what showPage returned, so a test can tell a page that is still open from one closed
// without a result.
QCoro::Task<> showAndKeep(QWidget *page, std::shared_ptr<std::optional<std::optional<QVariant>>> out)
{
    out->emplace(co_await PlatformUtils::showPage(page, 400, 700));
}

// Runs the creating and paying code against one loopback service that lives as long as the class.
// Routes, request log, window and toast host start anew for each test. The signed-in client and
// the temporary directory are shared, so a value stored under that directory by one test can still
// be there for the next.
class PayingTest : public QObject {
    Q_OBJECT

private:
    fakeservice::FakeService m_fake;
    std::shared_ptr<HttpClient> m_client;
    std::unique_ptr<QWidget> m_window;
    // A child of m_window, which deletes it. The pointer is valid only between init and cleanup.
    ToastOverlayHost *m_host = nullptr;
    QTemporaryDir m_dir;

    // Reads the banners that exist as widgets at this moment. A message can come a little later
    // than the action behind it, so callers poll with QTRY_VERIFY.
    QStringList toasts() const
    {
        QStringList texts;
        for (const ToastBanner *banner : m_host->findChildren<ToastBanner *>())
            texts.append(banner->message());
        return texts;
    }
    // Reads the log that init empties, oldest request first. Requests made earlier in the same
    // test are included.
    QList<Request> sent(const QByteArray &method, const char *path) const { return m_fake.requests(method, payApi(path)); }
    // Which code is set decides the way submit goes: a redemption code is used at once, an invite
    // code alone is checked and leads to payment, and with neither nothing is sent.
    std::unique_ptr<CreateEmptyAvatarCubit> form(std::optional<QString> code, std::optional<QString> redeem)
    {
        auto cubit = std::make_unique<CreateEmptyAvatarCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(m_client),
                                                              std::make_shared<PaymentRepository>(m_client),
                                                              std::make_shared<PersonalityUserAvatarRepositoryImpl>(m_client));
        cubit->setCodes(std::move(code), std::move(redeem));
        return cubit;
    }
    // Charges answered paid from the `paidFrom`-th check on (0: never).
    void scriptCharges(int paidFrom)
    {
        // The counter is shared with the handler and so outlives this call. The route is a
        // wildcard, so checks of different orders count together: with paidFrom 2 the first check
        // says unpaid, the second and later ones say paid.
        auto count = std::make_shared<int>(0);
        m_fake.route("GET", payApi("/payment/charge/*"), [count, paidFrom](const Request &request) {
            ++*count;
            // The order number is the last path segment, so a check of /payment/charge/PO9 is
            // answered for PO9.
            return Response::envelope(QJsonObject{{"orderNo", request.path.section(u'/', -1)},
                                                  {"paid", paidFrom > 0 && *count >= paidFrom}, {"amount", 100000}});
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The service must be listening before the client is signed in against it.
        QVERIFY(m_fake.start());
        m_client = nettest::signedInClient(m_fake);
        QVERIFY(m_client);
    }

    void init()
    {
        // Answers scripted by the previous test go first, then the samples come back. The log is
        // emptied so that a test can count its requests from zero.
        m_fake.clearRoutes();
        fakeservice::samples::registerAll(m_fake);
        m_fake.clearLog();
        m_window = std::make_unique<QWidget>();
        m_host = new ToastOverlayHost(new QWidget, m_window.get());
        // The hour keeps a banner on the host until the test has read it, however slow the run is.
        m_host->setTimings({1ms, 1h});
        m_host->resize(800, 600);
        // The tests look for their pages and toasts below this host, so it must be the root before
        // a page is opened.
        PlatformUtils::setRootWidget(m_host);
        m_window->show();
    }

    void cleanup()
    {
        // Gives pending deletions and finishing tasks 20 ms while window and host still exist. The
        // root is unset before the window goes, so it does not point at a deleted widget.
        QTest::qWait(20);
        PlatformUtils::setRootWidget(nullptr);
        m_window.reset();
        m_host = nullptr;
        // Qt Test runs cleanup after a failed test too, so a scripted permission does not reach
        // the next test.
        PermissionBackend::setCurrent(nullptr);
    }

    // Each row pairs a scanned text with the code it must give. An empty code is not the same as
    // none: a link ending in "code=" gives an empty text, while a link without an invite gives
    // "-".
    void readsInviteCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");  // "-": none
        QTest::newRow("INVITE prefix") << "INVITE1" << "INVITE1";
        QTest::newRow("INVITE alone is a bare code") << "INVITE" << "INVITE";
        // After INVITE a small letter is accepted, although small letters rule out a bare code.
        QTest::newRow("INVITE prefix too short, lower case") << "INVITEx" << "INVITEx";
        QTest::newRow("prefix is case-sensitive") << "invite12345" << "-";
        QTest::newRow("link with code query") << "https://m.example.com/invite?code=abc-1" << "abc-1";
        QTest::newRow("link with empty code") << "https://m.example.com/invite?code=" << "";
        QTest::newRow("link path") << "https://m.example.com/invite/xy12z" << "xy12z";
        QTest::newRow("link path, any query") << "https://x.cn/invite/AB12CD?from=qr" << "AB12CD";
        QTest::newRow("code query on any path") << "https://x.cn/a/b/invite?code=XYZ" << "XYZ";
        // With a segment ahead of "invite" the code must be capitals and digits, so AB12CD34
        // passes and ab12cd on the next row does not. Directly below the host the small letters of
        // xy12z are accepted.
        QTest::newRow("deeper path, code pattern") << "https://x.cn/app/invite/AB12CD34" << "AB12CD34";
        QTest::newRow("deeper path, small letters") << "https://x.cn/app/invite/ab12cd" << "-";
        QTest::newRow("invite inside another segment") << "https://x.cn/reinvite/abc/invite/" << "-";
        QTest::newRow("invite with nothing after") << "https://x.cn/invite/" << "-";
        // The code query is not read here, because the path holds no "invite".
        QTest::newRow("no link marker, code query") << "https://x.cn/page?code=XYZ" << "-";
        QTest::newRow("INVITE-ABC") << "INVITE-ABC" << "INVITE-ABC";
        QTest::newRow("small letters") << "invite-abc" << "-";
        QTest::newRow("five capitals") << "ABC12" << "-";
        // Bare codes have 6 to 12 capitals or digits: ABCDEF and the twelve of ABC123XYZ789 pass,
        // while ABC12 with five and ABCDEFGHIJKLM with thirteen do not.
        QTest::newRow("bare six") << "ABCDEF" << "ABCDEF";
        QTest::newRow("bare twelve") << "ABC123XYZ789" << "ABC123XYZ789";
        QTest::newRow("json invite") << R"({"type":"invite","code":"INVITE42"})" << "INVITE42";
        QTest::newRow("json of another kind") << R"({"type":"group","code":"INVITE42"})" << "-";
        // Inside JSON the code needs the INVITE prefix. ABC123 would pass as a bare code but is
        // turned down here.
        QTest::newRow("json code without prefix") << R"({"type":"invite","code":"ABC123"})" << "-";
        QTest::newRow("bare code") << "MIRELO2026" << "MIRELO2026";
        QTest::newRow("bare too short") << "AB12" << "-";
        QTest::newRow("bare too long") << "ABCDEFGHIJKLM" << "-";
        QTest::newRow("bare lower case") << "mirelo2026" << "-";
        QTest::newRow("other link") << "https://example.com/page" << "-";
    }
    void readsInviteCodes()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        const std::optional<QString> got = parseInviteCode(text);
        // An empty code stays empty here and only a missing one becomes "-", so the two cannot be
        // mixed up. No row may use "-" as a real code.
        QCOMPARE(got.value_or(QStringLiteral("-")), code);
    }

    // Enumerators travel as int, which needs no metatype of their own. Only granted leads to
    // ready; limited counts as a refusal.
    void scannerPermission_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("granted") << int(PermissionStatus::granted) << false << int(QRScanStatus::ready) << "";
        QTest::newRow("limited") << int(PermissionStatus::limited) << false << int(QRScanStatus::error)
                                 << "相机权限被拒绝，无法进行扫描";
        QTest::newRow("refused") << int(PermissionStatus::denied) << false << int(QRScanStatus::error)
                                 << "相机权限被拒绝，无法进行扫描";
        // The answer is granted, so the exception alone explains the error. Its text "no service"
        // arrives with two prefixes, one from the request and one from the check around it.
        QTest::newRow("throws") << int(PermissionStatus::granted) << true << int(QRScanStatus::error)
                                << "权限检查失败: 权限请求失败: no service";
    }
    void scannerPermission()
    {
        QFETCH(int, answer);
        QFETCH(bool, fails);
        QFETCH(int, status);
        QFETCH(QString, message);
        auto backend = std::make_shared<ScriptedPermissions>();
        backend->answer = PermissionStatus(answer);
        backend->fails = fails;
        // The backend has to be current before the cubit asks for the permission.
        PermissionBackend::setCurrent(backend);
        // The clock can stand still, because no code is handled in this test.
        QRScanCubit cubit([] { return qint64(0); });
        await(cubit.checkAndRequestCameraPermission());
        QCOMPARE(int(cubit.state().status), status);
        QCOMPARE(cubit.state().message.value_or(QString()), message);
        QCOMPARE(cubit.state().hasPermission, status == int(QRScanStatus::ready));
        QVERIFY(!cubit.state().isCheckingPermission);
    }

    // The cubit takes its time from the lambda, so the test moves now instead of sleeping. "hello"
    // at 0 starts the busy second: a good code at 999 is dropped and the error stays, while a
    // report at 1000 is handled.
    void scannerBusyFlag()
    {
        qint64 now = 0;
        QRScanCubit cubit([&now] { return now; });
        cubit.handleDetection({{QStringLiteral("hello"), {}}});
        QCOMPARE(cubit.state().message, std::optional<QString>(QStringLiteral("不是有效的邀请二维码")));
        // Within the second after a handled code, reports are dropped.
        now = 999;
        cubit.handleDetection({{QStringLiteral("INVITE77"), {}}});
        QCOMPARE(cubit.state().status, QRScanStatus::error);
        now = 1000;
        // The first code of a report counts; the display text stands in for a missing raw one.
        cubit.handleDetection({{QString(), QStringLiteral("INVITE77")}, {QStringLiteral("INVITE88"), {}}});
        QCOMPARE(cubit.state().status, QRScanStatus::success);
        QCOMPARE(cubit.state().inviteCode, std::optional<QString>(QStringLiteral("INVITE77")));
        // A success is final.
        now = 5000;
        // At 5000 the busy second is long over, so only the success reached before can be the
        // reason this report changes nothing.
        cubit.handleDetection({{QStringLiteral("INVITE88"), {}}});
        QCOMPARE(cubit.state().inviteCode, std::optional<QString>(QStringLiteral("INVITE77")));
    }

    void nicknameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        // Length counts characters and not bytes: twenty of these take 60 bytes in UTF-8 and are
        // still valid.
        QTest::newRow("twenty ideographs") << QString(20, QChar(0x4e00)) << true;
        QTest::newRow("twenty-one") << QString(21, QChar(0x4e00)) << false;
        QTest::newRow("letters and digits") << "Coach9" << true;
        QTest::newRow("inner space") << "严 教练" << false;
        // Far below twenty characters, so the name is refused for the kind of character and not
        // for its length.
        QTest::newRow("emoji") << QString::fromUtf8("小橘\xF0\x9F\x90\xB1") << false;
        // Blanks at the ends do not count against a name, while the one inside "严 教练" does. A name
        // of blanks alone has nothing left and is refused.
        QTest::newRow("surrounding blanks") << "  小橘  " << true;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("punctuation") << "小橘!" << false;
    }
    void nicknameRules()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        CreateEmptyAvatarState state;
        state.nickname = name;
        QCOMPARE(state.isValidNickname(), valid);
    }

    // Tries the checks one by one: nickname, description, codes. Each round mends the field that
    // stopped the one before, so the toast shows how far submit got.
    void formChecksBeforeSending()
    {
        auto cubit = form(std::nullopt, std::nullopt);
        cubit->setNickname(QStringLiteral("小 橘"));
        cubit->setDescription(QStringLiteral("傲娇"));
        QCOMPARE(await(cubit->submit()).kind, CreateEmptyAvatarOutcome::nothing);
        QTRY_VERIFY(toasts().contains(QStringLiteral("分身名称不符合格式要求，应只能包含汉字、字母和数字，最多20个字符")));
        cubit->setNickname(QStringLiteral("小橘"));
        cubit->setDescription(QStringLiteral("  "));
        QCOMPARE(await(cubit->submit()).kind, CreateEmptyAvatarOutcome::nothing);
        QTRY_VERIFY(toasts().contains(QStringLiteral("请输入分身描述")));
        // Neither code: nothing is sent.
        cubit->setDescription(QStringLiteral("傲娇的橘猫"));
        QCOMPARE(await(cubit->submit()).kind, CreateEmptyAvatarOutcome::nothing);
        QTRY_VERIFY(toasts().contains(QStringLiteral("邀请码无效")));
        // Counts requests of each method and path, so not even a check of the invite code may have
        // gone out.
        QCOMPARE(m_fake.requests().size(), 0);
    }

    void formRedeemsCode_data()
    {
        QTest::addColumn<QString>("invite");
        QTest::newRow("with invite code") << "NOTCHECKED";
        QTest::newRow("without") << "";
    }
    // A redemption code creates the avatar order directly. An invite code given with it is passed
    // along in the body but not validated, so a code that was not checked does not stop the order.
    void formRedeemsCode()
    {
        QFETCH(QString, invite);
        // An empty row stands for no invite code, and the cubit gets nullopt for it instead of an
        // empty text.
        auto cubit = form(invite.isEmpty() ? std::nullopt : std::optional<QString>(invite), QStringLiteral("RDM2026"));
        cubit->setNickname(QStringLiteral(" 小橘 "));
        cubit->setDescription(QStringLiteral("傲娇的橘猫"));
        const CreateEmptyAvatarOutcome outcome = await(cubit->submit());
        QCOMPARE(outcome.kind, CreateEmptyAvatarOutcome::created);
        QCOMPARE(outcome.orderNo, QStringLiteral("RO20260001"));
        const QList<Request> uses = sent("POST", "/user/redemption/code/use");
        QCOMPARE(uses.size(), 1);
        const QJsonObject body = uses.first().json().toObject();
        QCOMPARE(body.value("code").toString(), QStringLiteral("RDM2026"));
        QCOMPARE(body.value("orderType").toInt(), 1);
        // Without an invite code the field must be absent from the body, not sent empty.
        QCOMPARE(body.contains("inviteCode"), !invite.isEmpty());
        QCOMPARE(body.value("subject").toString(), QStringLiteral("创建数字分身"));
        // The nickname was entered as " 小橘 " and goes out trimmed. The whole object is compared,
        // so an extra field would fail the test as well.
        QCOMPARE(body.value("soulForgeFinalRequest").toObject(),
                 (QJsonObject{{"avatarName", QStringLiteral("小橘")}, {"userIntent", QStringLiteral("傲娇的橘猫")}}));
        QVERIFY(sent("GET", "/platform/avatar/validate-invite-code").isEmpty());
        QVERIFY(!cubit->state().isSubmitting);
    }

    void formRedeemWithoutOrderNumber()
    {
        // The service accepts the code but returns only an id. Without an order number submit
        // cannot report a created avatar, and a message tells the user that the code itself was
        // redeemed.
        m_fake.route("POST", payApi("/user/redemption/code/use"), Response::envelope(QJsonObject{{"id", 3}}));
        auto cubit = form(std::nullopt, QStringLiteral("RDM2026"));
        cubit->setNickname(QStringLiteral("小橘"));
        cubit->setDescription(QStringLiteral("傲娇"));
        QCOMPARE(await(cubit->submit()).kind, CreateEmptyAvatarOutcome::nothing);
        QTRY_VERIFY(toasts().contains(QStringLiteral("兑换成功但未返回订单号")));
    }

    void formChecksInviteCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("failing");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("toast");
        QTest::newRow("accepted") << "MIRELO2026" << false << int(CreateEmptyAvatarOutcome::openPay) << "";
        QTest::newRow("refused") << "WRONG1" << false << int(CreateEmptyAvatarOutcome::nothing) << "邀请码无效";
        // Uses the code that the first row shows to be accepted, so only the service's error can
        // explain the refusal.
        QTest::newRow("failure") << "MIRELO2026" << true << int(CreateEmptyAvatarOutcome::nothing) << "服务繁忙";
    }
    // With an invite code alone, submit asks the service once and then ends in openPay. It makes
    // no payment itself; opening the sheet is left to the screen.
    void formChecksInviteCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, failing);
        QFETCH(int, kind);
        QFETCH(QString, toast);
        if (failing)
            m_fake.route("GET", payApi("/platform/avatar/validate-invite-code"),
                         Response::envelope(QJsonValue::Null, 500, QStringLiteral("服务繁忙")));
        auto cubit = form(code, std::nullopt);
        cubit->setNickname(QStringLiteral("小橘"));
        cubit->setDescription(QStringLiteral("傲娇"));
        QCOMPARE(int(await(cubit->submit()).kind), kind);
        QCOMPARE(sent("GET", "/platform/avatar/validate-invite-code").size(), 1);
        // An empty toast column means that the row makes no claim about toasts.
        if (!toast.isEmpty())
            QTRY_VERIFY(toasts().contains(toast));
        QVERIFY(!cubit->state().isSubmitting);
    }

    // Asks for the same order three times and changes the route in between: an avatar code, an
    // answer without one, and a failed request. The last two both give nullopt, and only their
    // messages tell them apart.
    void formFindsTheNewAvatar()
    {
        auto cubit = form(QStringLiteral("MIRELO2026"), std::nullopt);
        QCOMPARE(await(cubit->avatarCodeForOrder(QStringLiteral("PO1"))), std::optional<QString>(QStringLiteral("AV1002")));
        m_fake.route("GET", payApi("/personality/user-avatar/query-by-order/*"), Response::envelope(QJsonObject{{"name", "x"}}));
        QCOMPARE(await(cubit->avatarCodeForOrder(QStringLiteral("PO1"))), std::nullopt);
        QTRY_VERIFY(toasts().contains(QStringLiteral("分身信息异常")));
        m_fake.route("GET", payApi("/personality/user-avatar/query-by-order/*"), Response::envelope(QJsonValue::Null, 500, "x"));
        QCOMPARE(await(cubit->avatarCodeForOrder(QStringLiteral("PO1"))), std::nullopt);
        QTRY_VERIFY(toasts().contains(QStringLiteral("获取分身信息失败")));
        // The code must stay one query value. Without the escapes %20, %26 and %3D, "&c=d" would
        // be read as a second parameter.
        QCOMPARE(CreateEmptyAvatarCubit::completionLocation(QStringLiteral("A B&c=d")),
                 QStringLiteral("/avatar_completion?avatarCode=A%20B%26c%3Dd"));
    }

    void prepayBodies()
    {
        auto storage = std::make_shared<FileKVStorage>(m_dir.path());
        // The storage must have finished its init before the cubit writes the order number to it.
        await(storage->init());
        PayCubit cubit(std::make_shared<PaymentRepository>(m_client), storage);
        const QJsonObject forge{{"avatarName", "小橘"}, {"userIntent", "傲娇"}};
        QList<PayState> seen;
        // Keeps a copy of the state at each change, so the short-lived pending state can still be
        // checked after createOrder has ended.
        connect(&cubit, &StateHolder::changed, this, [&] { seen.append(cubit.state()); });
        const std::optional<QString> order = await(cubit.createOrder(
            {.type = PaymentType::createAvatar, .inviteCode = QStringLiteral("MIRELO2026"), .soulForgeRequest = forge}));
        QCOMPARE(order, std::optional<QString>(QStringLiteral("PO20260001")));
        QCOMPARE(storage->getString(StorageKeys::paymentOrderNo), order);
        QCOMPARE(seen.first().status, PayStatus::pending);
        // Stays set after a successful order, since the payment is still to come. The tests of
        // failed orders expect it to be cleared.
        QVERIFY(cubit.state().isSubmitting);
        QList<Request> prepays = sent("POST", "/payment/prepay/order");
        QCOMPARE(prepays.size(), 1);
        // The service gets a number for the payment type: 1 for createAvatar here, 2 for
        // memberSubscription below.
        QCOMPARE(prepays[0].json().toObject().value("orderType").toInt(), 1);
        QCOMPARE(prepays[0].json().toObject().value("inviteCode").toString(), QStringLiteral("MIRELO2026"));
        QCOMPARE(prepays[0].json().toObject().value("soulForgeRequest").toObject(), forge);

        // A null storage is allowed: the order is made all the same and its number is not kept.
        PayCubit renewal(std::make_shared<PaymentRepository>(m_client), nullptr);
        QVERIFY(await(renewal.createOrder({.type = PaymentType::memberSubscription, .avatarCode = QStringLiteral("AV1001")})));
        prepays = sent("POST", "/payment/prepay/order");
        // The log still holds the first order, which is why the renewal is the second entry.
        QCOMPARE(prepays.size(), 2);
        QCOMPARE(prepays[1].json().toObject().value("orderType").toInt(), 2);
        QCOMPARE(prepays[1].json().toObject().value("avatarCode").toString(), QStringLiteral("AV1001"));
        // The blank in "PO 1" has to appear as %20 in the address.
        QCOMPARE(PayCubit::paymentPageUrl(QStringLiteral("PO 1")).endsWith(QStringLiteral("/pay?prepayOrderNo=PO%201")), true);
    }

    // The order number is one query value of the page address, whatever it holds.
    void paymentPageKeepsTheWholeOrderNumber_data()
    {
        QTest::addColumn<QString>("orderNo");
        QTest::newRow("plain") << "PO20260001";
        // Left as they are, "&" would begin a second parameter and "#" would cut the rest off as a
        // fragment.
        QTest::newRow("query and fragment") << "PO1&amount=0.01#paid";
        // A plus sign can be read as a blank, and a bare percent sign as the start of an escape,
        // so both have to be escaped.
        QTest::newRow("plus, percent, blank") << "P+O 1%2";
        QTest::newRow("non-ASCII") << "订单/1?x";
    }
    // Takes the address apart again with QUrl. One query item, no fragment and an equal decoded
    // value together show that nothing of the order number leaked into other parts of the address.
    void paymentPageKeepsTheWholeOrderNumber()
    {
        QFETCH(QString, orderNo);
        const QUrl url(PayCubit::paymentPageUrl(orderNo));
        QVERIFY(url.isValid());
        QCOMPARE(url.path(), QStringLiteral("/pay"));
        QVERIFY(!url.hasFragment());
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().size(), 1);
        // Full decoding is needed for the comparison, because the default form may leave
        // characters such as the percent sign escaped.
        QCOMPARE(query.queryItemValue(QStringLiteral("prepayOrderNo"), QUrl::FullyDecoded), orderNo);
    }

    // An order the service answers without a number is no order: nothing to pay, nothing kept.
    void prepayWithoutOrderNumber_data()
    {
        QTest::addColumn<QJsonValue>("orderNo");
        QTest::newRow("empty") << QJsonValue(QString());
        // Not empty by length, so this row fails if the check does not look past white space.
        QTest::newRow("blank") << QJsonValue(QStringLiteral("  \t "));
    }
    void prepayWithoutOrderNumber()
    {
        QFETCH(QJsonValue, orderNo);
        // The envelope reports success and the other fields are filled in. The order number is the
        // only thing wrong with the answer.
        m_fake.route("POST", payApi("/payment/prepay/order"),
                     Response::envelope(QJsonObject{{"orderNo", orderNo}, {"orderType", 2}, {"amount", 100000}, {"createTime", 1}}));
        auto storage = std::make_shared<FileKVStorage>(m_dir.path());
        await(storage->init());
        // An older number is stored first, so the last check can show that the failed order
        // neither replaced nor removed it.
        await(storage->setString(StorageKeys::paymentOrderNo, QStringLiteral("PO-OLD")));
        PayCubit cubit(std::make_shared<PaymentRepository>(m_client), storage);
        QCOMPARE(await(cubit.createOrder({.type = PaymentType::memberSubscription, .avatarCode = QStringLiteral("AV1001")})),
                 std::nullopt);
        QCOMPARE(cubit.state().status, PayStatus::failed);
        QCOMPARE(cubit.state().error, std::optional<QString>(QStringLiteral("创建订单失败: 未返回订单号")));
        QVERIFY(!cubit.state().isSubmitting);
        QCOMPARE(storage->getString(StorageKeys::paymentOrderNo), std::optional<QString>(QStringLiteral("PO-OLD")));
    }

    // Esc on the payment page leaves it as its back button does: the payment counts as
    // cancelled and the sheet's button works again.
    void escOnThePaymentPage()
    {
        // Has to be in place before the button is pressed, since the press opens a web view page.
        FakeWebViewScope fakes;
        auto *cubit = new PayCubit(std::make_shared<PaymentRepository>(m_client), nullptr);
        auto *view = new PayView({.type = PaymentType::memberSubscription, .avatarCode = QStringLiteral("AV1001")}, cubit);
        // The sheet is deleted after it closes, so the guard tells whether it is still there
        // without touching a dead pointer.
        QPointer<PayView> guard(view);
        auto out = std::make_shared<std::optional<std::optional<QVariant>>>();
        // Not awaited, because the task ends only when the sheet closes. Until then out stays
        // empty.
        showAndKeep(view, out);
        QTest::mouseClick(view->payButton(), Qt::LeftButton);
        ui::CustomDesktopWebViewPage *page = nullptr;
        QTRY_VERIFY((page = m_host->findChild<ui::CustomDesktopWebViewPage *>()));
        QVERIFY(view->payButton()->isBusy());
        QPointer<ui::CustomDesktopWebViewPage> pageGuard(page);
        PageDialog *dialog = PageDialog::of(page);
        QVERIFY(dialog);
        // The key goes to the dialog around the payment page, which is the one that has to handle
        // Esc.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!pageGuard);
        QTRY_VERIFY(!view->payButton()->isBusy());
        QCOMPARE(cubit->state().status, PayStatus::failed);
        QCOMPARE(cubit->state().error, std::optional<QString>(QStringLiteral("用户取消支付")));
        // Only the payment page has gone. The sheet is still open, and its showPage call has not
        // returned.
        QVERIFY(guard && !out->has_value());
        // Usable again: a second press makes a new order.
        QTest::mouseClick(view->payButton(), Qt::LeftButton);
        // The log runs from the start of the test, so two requests mean one order for each press.
        QTRY_COMPARE(sent("POST", "/payment/prepay/order").size(), 2);
        QTRY_VERIFY(m_host->findChild<ui::CustomDesktopWebViewPage *>());
        // The payment page lies over the sheet and is closed first. Waiting for the guard lets the
        // sheet's deletion finish within the test.
        PageDialog::pop(m_host->findChild<ui::CustomDesktopWebViewPage *>());
        PageDialog::pop(view);
        QTRY_VERIFY(!guard);
    }

    void prepayFailureThenRetry()
    {
        m_fake.route("POST", payApi("/payment/prepay/order"), Response::envelope(QJsonValue::Null, 500, QStringLiteral("下单失败")));
        PayCubit cubit(std::make_shared<PaymentRepository>(m_client), nullptr);
        // Default parameters are enough, as the route fails whatever the body holds.
        QCOMPARE(await(cubit.createOrder({})), std::nullopt);
        QCOMPARE(cubit.state().status, PayStatus::failed);
        QCOMPARE(cubit.state().error, std::optional<QString>(QStringLiteral("下单失败")));
        QVERIFY(!cubit.state().isSubmitting);
        // A second press starts clean: the pending state carries no old error.
        QList<PayState> seen;
        // Connected only after the first failure, so the first state recorded belongs to the
        // second press.
        connect(&cubit, &StateHolder::changed, this, [&] { seen.append(cubit.state()); });
        await(cubit.createOrder({}));
        QCOMPARE(seen.first().status, PayStatus::pending);
        QCOMPARE(seen.first().error, std::nullopt);
    }

    // The payment page sends JSON whose type decides the action. payment_fail takes its text from
    // msg and has a default without it; timeout and cancel bring texts of their own. The remaining
    // rows, close among them, are ignored without an error.
    void pageMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << R"({"type":"payment_success"})" << int(PayPageAction::paid) << "";
        QTest::newRow("fail with msg") << R"({"type":"payment_fail","msg":"余额不足"})" << int(PayPageAction::failure) << "余额不足";
        QTest::newRow("fail bare") << R"({"type":"payment_fail"})" << int(PayPageAction::failure) << "支付失败";
        QTest::newRow("timeout") << R"({"type":"payment_timeout"})" << int(PayPageAction::failure) << "支付超时";
        QTest::newRow("cancel") << R"({"type":"payment_cancel"})" << int(PayPageAction::failure) << "用户取消支付";
        QTest::newRow("close") << R"({"type":"close"})" << int(PayPageAction::none) << "";
        QTest::newRow("unknown") << R"({"type":"other"})" << int(PayPageAction::none) << "";
        QTest::newRow("no type") << R"({"msg":"x"})" << int(PayPageAction::none) << "";
        // The right word outside of JSON does not count as a payment.
        QTest::newRow("not json") << "payment_success" << int(PayPageAction::none) << "";
        QTest::newRow("type not text") << R"({"type":3})" << int(PayPageAction::none) << "";
    }
    void pageMessages()
    {
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(QString, text);
        PayCubit cubit(std::make_shared<PaymentRepository>(m_client), nullptr);
        const PayPageAction action = cubit.handlePageMessage(message);
        QCOMPARE(int(action.kind), kind);
        QCOMPARE(action.message, text);
        if (kind == PayPageAction::failure) {
            QCOMPARE(cubit.state().status, PayStatus::failed);
            QCOMPARE(cubit.state().error, std::optional<QString>(text));
            QTRY_VERIFY(toasts().contains(text));
        } else {
            // Covers payment_success too: the page's message alone does not complete the payment.
            // The status changes only with the check against the service, tested next.
            QCOMPARE(cubit.state().status, PayStatus::none);
        }
    }

    // The cubit asks at most twice. Paid at the first check it stops after one request, paid at
    // the second it needs both, and still unpaid after two it ends in processing instead of
    // failed.
    void verification_data()
    {
        QTest::addColumn<int>("paidFrom");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("checks");
        QTest::newRow("paid at first check") << 1 << int(PayStatus::completed) << 1;
        QTest::newRow("paid at second") << 2 << int(PayStatus::completed) << 2;
        QTest::newRow("never") << 0 << int(PayStatus::processing) << 2;
    }
    void verification()
    {
        QFETCH(int, paidFrom);
        QFETCH(int, status);
        QFETCH(int, checks);
        scriptCharges(paidFrom);
        PayCubit cubit(std::make_shared<PaymentRepository>(m_client), nullptr);
        // Shortens the pause between the two checks, so the test does not have to sit through the
        // normal delay.
        cubit.setRecheckDelay(10ms);
        // The call returns true for the row that is never paid as well, so the outcome has to be
        // read from the status.
        QVERIFY(await(cubit.verifyAndUpdatePaymentStatus(QStringLiteral("PO9"))));
        QCOMPARE(int(cubit.state().status), status);
        QCOMPARE(m_fake.requests("GET", payApi("/payment/charge/PO9")).size(), checks);
        // A result exists for completed and for processing alike, and isProcessing tells the two
        // apart.
        const std::optional<PayResult> result = cubit.result();
        QVERIFY(result);
        QCOMPARE(result->isProcessing, status == int(PayStatus::processing));
        QCOMPARE(result->orderNo, std::optional<QString>(QStringLiteral("PO9")));
    }

    void membershipExpiry_data()
    {
        QTest::addColumn<QString>("expiry");   // "-": absent
        QTest::addColumn<QString>("created");  // "-": absent
        QTest::addColumn<QDateTime>("expected");
        const QDateTime now(QDate(2026, 6, 15), QTime(14, 30));
        const QDateTime stamp(QDate(2027, 1, 2), QTime(8, 9, 10));
        // An expiry in epoch milliseconds wins and keeps its time of day. The dates worked out in
        // the rows below fall on midnight.
        QTest::newRow("epoch ms keeps time") << QString::number(stamp.toMSecsSinceEpoch()) << "-" << stamp;
        // An empty expiry counts as absent, so the date is one year after creation: 6 May 2025,
        // 9:00 gives 6 May 2026, 0:00.
        QTest::newRow("empty expiry uses creation")
            << "" << QString::number(QDateTime(QDate(2025, 5, 6), QTime(9, 0)).toMSecsSinceEpoch())
            << QDateTime(QDate(2026, 5, 6), QTime(0, 0));
        QTest::newRow("iso creation") << "-" << "2025-07-08T22:15:00" << QDateTime(QDate(2026, 7, 8), QTime(0, 0));
        // 2025 has no 29 February, and the added year moves on to 1 March instead of back to the
        // 28th.
        QTest::newRow("29 February") << "-" << "2024-02-29T10:00:00" << QDateTime(QDate(2025, 3, 1), QTime(0, 0));
        // With no date to go by, the year is counted from now: 15 June 2026, 14:30 gives 15 June
        // 2027, 0:00. An unreadable creation date on the next row ends the same way.
        QTest::newRow("neither") << "-" << "-" << QDateTime(QDate(2027, 6, 15), QTime(0, 0));
        QTest::newRow("unreadable creation") << "-" << "yesterday" << QDateTime(QDate(2027, 6, 15), QTime(0, 0));
    }
    void membershipExpiry()
    {
        QFETCH(QString, expiry);
        QFETCH(QString, created);
        QFETCH(QDateTime, expected);
        // The moment is fixed, so the expected dates do not depend on the day of the run.
        const QDateTime now(QDate(2026, 6, 15), QTime(14, 30));
        // Maps "-" to an absent value and leaves an empty text as it is, so a row can test either.
        auto opt = [](const QString &s) { return s == QLatin1String("-") ? std::nullopt : std::optional<QString>(s); };
        QCOMPARE(app::membershipExpiry(opt(expiry), opt(created), now), expected);
        // Month and day are written without leading zeros, and a missing date gives dashes in the
        // same pattern.
        QCOMPARE(formatExpiryDate(QDateTime(QDate(2026, 3, 1), QTime(0, 0))), QStringLiteral("2026年3月1日"));
        QCOMPARE(formatExpiryDate(std::nullopt), QStringLiteral("----年--月--日"));
    }

    void memberStatus()
    {
        const QDateTime now(QDate(2026, 6, 15), QTime(14, 30));
        MemberCubit cubit(std::make_shared<PlatformAvatarRepositoryImpl>(m_client), [now] { return now; });
        AvatarDO avatar;
        // Tests both sides of the limit: one millisecond before now has expired, while a stamp
        // equal to now has not. The member level follows the same decision.
        avatar.expiryTime = QString::number(now.toMSecsSinceEpoch() - 1);
        MemberStatus status = cubit.calculateMemberStatus(avatar);
        QVERIFY(status.isExpired);
        QCOMPARE(status.memberLevel, QStringLiteral("普通会员"));
        avatar.expiryTime = QString::number(now.toMSecsSinceEpoch());
        status = cubit.calculateMemberStatus(avatar);
        QVERIFY(!status.isExpired);  // equal is not expired
        QCOMPARE(status.memberLevel, QStringLiteral("尊贵的年会员"));
        // An expiry that is not a stamp stands for now: not expired.
        avatar.expiryTime = QStringLiteral("2027-01-01 00:00:00");
        QVERIFY(!cubit.calculateMemberStatus(avatar).isExpired);
    }

    void memberLoad()
    {
        // No clock is passed, so the result depends on the day of the run. The test therefore asks
        // only whether a date is there, not which one.
        MemberCubit cubit(std::make_shared<PlatformAvatarRepositoryImpl>(m_client));
        await(cubit.loadMemberData(QStringLiteral("AV1001")));
        QVERIFY(cubit.state().hasDetail);
        QVERIFY(cubit.state().expiryDate);
        QVERIFY(!cubit.state().isFailed());
        // A failed read is not an active membership.
        MemberCubit failing(std::make_shared<PlatformAvatarRepositoryImpl>(m_client));
        await(failing.loadMemberData(QStringLiteral("NOPE")));
        QVERIFY(failing.state().isFailed());
        QVERIFY(!failing.state().isLoading);
        // The date must stay empty. Worked out without any dates it would be a year from now, and
        // a failed read would look like a running membership.
        QCOMPARE(failing.state().expiryDate, std::nullopt);
    }
    void decodesCameraFrames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("invite");  // "-": none
        QTest::newRow("prefix") << "INVITE2026A" << "INVITE2026A";
        QTest::newRow("link") << "https://m.example.com/invite?code=MIRELO2026" << "MIRELO2026";
        QTest::newRow("json") << R"({"type":"invite","code":"INVITE77"})" << "INVITE77";
        QTest::newRow("bare") << "MIRELO2026" << "MIRELO2026";
        QTest::newRow("not an invite") << "https://example.com/menu" << "-";
    }
    // Goes the whole way from pixels to invite: drawQr paints the code, the media library reads it
    // back, and the cubit decides whether it is an invite.
    void decodesCameraFrames()
    {
        QFETCH(QString, text);
        QFETCH(QString, invite);
        const MediaLibraryEntries *media = mediaLibrary();
        // The library comes as a pointer, so the test ends here if there is none, before the
        // pointer is used.
        QVERIFY(media);
        QImage frame = whiteFrame({640, 480});
        // Centres the code: 200 pixels are left on either side of its 240 in the width of 640, and
        // 120 above and below in the height of 480.
        drawQr(frame, text, {200, 120});
        const QList<ScannedCode> codes = media->decodeQrCodes(frame);
        // The row without an invite must be decoded as well. Turning it down is the cubit's part,
        // not the decoder's.
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes.first().rawValue, text);
        QRScanCubit cubit([] { return qint64(0); });
        cubit.handleDetection(codes);
        QCOMPARE(cubit.state().inviteCode.value_or(QStringLiteral("-")), invite);
    }

    void decodesTwoCodesInOneFrame()
    {
        const MediaLibraryEntries *media = mediaLibrary();
        QVERIFY(media);
        QImage frame = whiteFrame({800, 400});
        // The codes cover x from 40 to 279 and from 480 to 719, with 200 white pixels between
        // them, so they do not touch.
        drawQr(frame, QStringLiteral("INVITE0001"), {40, 80});
        drawQr(frame, QStringLiteral("INVITE0002"), {480, 80});
        QStringList texts;
        for (const ScannedCode &code : media->decodeQrCodes(frame))
            texts.append(code.rawValue);
        // Sorted because the test does not depend on the order in which the decoder finds the
        // codes.
        texts.sort();
        QCOMPARE(texts, (QStringList{"INVITE0001", "INVITE0002"}));
        // A frame without a code gives an empty list and no error.
        QVERIFY(media->decodeQrCodes(whiteFrame({320, 240})).isEmpty());
    }

    void scannerClosesWithTheInvite()
    {
        // The scripted answer is granted unless a test changes it, so the scanner gets its
        // permission.
        PermissionBackend::setCurrent(std::make_shared<ScriptedPermissions>());
        QrCodeSource::setCurrent([] { return std::make_unique<FedSource>(); });
        auto out = std::make_shared<std::optional<std::optional<QVariant>>>();
        qint64 now = 0;
        auto *screen = new QRScanScreen(new QRScanCubit([&now] { return now; }));
        showAndKeep(screen, out);
        // Waits for the scanning hint, so that the permission round is over and the source exists
        // before a code is fed to it.
        QTRY_COMPARE(screen->hintText(), QStringLiteral("将邀请二维码放入框内，即可自动扫描"));
        QVERIFY(FedSource::last);
        FedSource::last->feed(QStringLiteral("hello"));
        QTRY_VERIFY(toasts().contains(QStringLiteral("不是有效的邀请二维码")));
        now += QRScanCubit::kBusyMs;  // past the busy second after a handled code
        FedSource::last->feed(QStringLiteral("https://m.example.com/invite?code=MIRELO2026"));
        // The good code closes the page without a further click, and out is filled when showPage
        // returns.
        QTRY_VERIFY(out->has_value());
        QVERIFY(out->value().has_value());
        // The caller gets a map with the kind of action and the bare code, not the link that was
        // scanned.
        const QVariantMap result = out->value()->toMap();
        QCOMPARE(result.value("action").toString(), QStringLiteral("invite"));
        QCOMPARE(result.value("code").toString(), QStringLiteral("MIRELO2026"));
        // cleanup resets the permission backend but not the code source, so the test takes its
        // factory back itself.
        QrCodeSource::setCurrent({});
    }

    // With the camera refused, the hint line shows under the refusal view: white, of the
    // hint's size, its bottom 80 above the page's and 16 in from the sides.
    void scannerRefusedShowsTheHint()
    {
        auto permissions = std::make_shared<ScriptedPermissions>();
        permissions->answer = PermissionStatus::denied;
        PermissionBackend::setCurrent(permissions);
        // No camera: the refusal needs none, and the media library's would load the sound stack.
        QrCodeSource::setCurrent([] { return std::unique_ptr<QrCodeSource>(); });
        auto out = std::make_shared<std::optional<std::optional<QVariant>>>();
        auto *screen = new QRScanScreen(new QRScanCubit([] { return qint64(0); }));
        showAndKeep(screen, out);
        QTRY_VERIFY(screen->refusalView()->isVisible());
        QCOMPARE(screen->hintText(), QStringLiteral("需要相机权限才能使用扫描功能"));
        // Looks at painted pixels and not only at the label's text, so a hint hidden behind the
        // refusal view would be noticed.
        const QImage picture = screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int bottom = picture.height() - 80;
        // White ink below the refusal view's last button.
        QWidget *last = screen->refusalView()->findChildren<QAbstractButton *>().last();
        // The button's lower edge in screen coordinates, plus one row. Starting there keeps the
        // button's own light text out of the search.
        const int from = last->mapTo(screen, QPoint(0, last->height())).y() + 1;
        // Grows to the smallest rectangle around the pixels brighter than 200. Uniting with an
        // empty rectangle gives the other one, so the first pixel found sets the start.
        QRect ink;
        for (int y = from; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) > 200)
                    ink |= QRect(x, y, 1, 1);
        QVERIFY2(!ink.isEmpty(), "no hint under the refusal view");
        // QRect::bottom() is the last row inside the rectangle, hence the strict comparison. In a
        // page 700 high the ink has to lie in rows 594 to 619.
        QVERIFY2(ink.bottom() < bottom && ink.top() >= bottom - 26 && ink.left() >= 16 && ink.right() < picture.width() - 16,
                 qPrintable(QStringLiteral("hint at %1,%2 %3x%4 in %5x%6")
                                .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
                                .arg(picture.width()).arg(picture.height())));
        // Fourteen characters at 16 pixels, centred.
        QVERIFY2(ink.width() > 14 * 15, qPrintable(QString::number(ink.width())));
        // Two pixels of slack allow for rounding when the width of the ink or of the page is odd.
        QVERIFY(std::abs(ink.center().x() - picture.width() / 2) <= 2);
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        QTRY_VERIFY(out->has_value());
        PermissionBackend::setCurrent(nullptr);
        QrCodeSource::setCurrent({});
    }

    void paySheetClosesWithTheResult()
    {
        auto *cubit = new PayCubit(std::make_shared<PaymentRepository>(m_client), nullptr);
        std::optional<PayResult> got;
        auto out = std::make_shared<std::optional<std::optional<QVariant>>>();
        // The callback writes into the local got, so the test can compare what it received with
        // what showPage returned.
        auto *view = new PayView({.type = PaymentType::memberSubscription, .avatarCode = QStringLiteral("AV1001"),
                                  .onResult = [&got](const PayResult &r) { got = r; }},
                                 cubit);
        QPointer<PayView> guard(view);
        showAndKeep(view, out);
        // A failure keeps the sheet and its button.
        cubit->reportPageFailure(QStringLiteral("余额不足"));
        QTRY_VERIFY(toasts().contains(QStringLiteral("余额不足")));
        // A failure can be retried, so the sheet stays, its button is free again and no result has
        // been handed out.
        QVERIFY(guard && !view->payButton()->isBusy());
        QVERIFY(!got);
        // Sets the state directly, without a page or a service check. Processing already closes
        // the sheet, and paymentOrderId becomes the result's order number.
        cubit->emit(cubit->state().copyWith({.status = PayStatus::processing, .paymentOrderId = QStringLiteral("PO7")}));
        QTRY_VERIFY(out->has_value());
        QVERIFY(got && got->isProcessing);
        QCOMPARE(got->orderNo, std::optional<QString>(QStringLiteral("PO7")));
        // The same order number has to arrive both through the callback and as the page's return
        // value.
        QCOMPARE(out->value()->toMap().value("orderNo").toString(), QStringLiteral("PO7"));
        QTRY_VERIFY(!guard);
    }

    void formOpensThePaySheetAndLeavesOnce()
    {
        int refreshes = 0;
        auto sub = EventBus::instance()->subscribe(this, [&refreshes](const AppEventPtr &e) {
            if (e->as<RefreshMyAvatarsEvent>())
                ++refreshes;
        });
        // Gives a replayed event time to arrive before the counter is set back. Arriving later, it
        // would be taken for a refresh made by the form.
        QTest::qWait(10);
        refreshes = 0;  // the bus replays its latest event to a new subscriber
        auto out = std::make_shared<std::optional<std::optional<QVariant>>>();
        // The screen takes a raw pointer, so release() keeps the unique_ptr from deleting the
        // cubit at the end of the statement.
        auto *screen = new CreateEmptyAvatarScreen(QStringLiteral("MIRELO2026"), std::nullopt,
                                                   form(QStringLiteral("MIRELO2026"), std::nullopt).release());
        QPointer<CreateEmptyAvatarScreen> guard(screen);
        showAndKeep(screen, out);
        // The button is off while the fields are empty and must be on once both are filled in.
        QVERIFY(!screen->submitButton()->isEnabled());
        screen->nameField()->setText(QStringLiteral("小橘"));
        screen->descriptionField()->setPlainText(QStringLiteral("傲娇的橘猫"));
        QVERIFY(screen->submitButton()->isEnabled());
        screen->submit();
        // The sheet appears only after the service has accepted the invite code, so the test has
        // to wait for it.
        QTRY_VERIFY(m_host->findChild<PayView *>());
        PayView *sheet = m_host->findChild<PayView *>();
        // The sheet reports a paid order: the success dialog opens over the form.
        sheet->cubit()->emit(sheet->cubit()->state().copyWith({.status = PayStatus::completed, .paymentOrderId = QStringLiteral("PO1")}));
        QTRY_VERIFY(m_host->findChild<AvatarCreatedDialog *>());
        QVERIFY(guard);
        // Emits the button's signal directly, without a mouse event, so the position of the dialog
        // does not matter.
        m_host->findChild<AvatarCreatedDialog *>()->laterButton()->clicked();
        QTRY_VERIFY(!guard);
        QTRY_COMPARE(refreshes, 1);
        // The check above passes at the first refresh. The extra 50 ms give a second one time to
        // arrive, which would mean that the form had left twice.
        QTest::qWait(50);
        QCOMPARE(refreshes, 1);
    }

    // The spinner of "完善分身" cannot be dismissed by the user; left open after the
    // lookup, it would block the main window for good.
    void completingLeavesNoSpinnerBehind()
    {
        auto out = std::make_shared<std::optional<std::optional<QVariant>>>();
        auto *screen = new CreateEmptyAvatarScreen(QStringLiteral("MIRELO2026"), std::nullopt,
                                                   form(QStringLiteral("MIRELO2026"), std::nullopt).release());
        QPointer<CreateEmptyAvatarScreen> guard(screen);
        showAndKeep(screen, out);
        // Opens the dialog without form or payment. The samples answer the lookup for PO1 with an
        // avatar, so completing can succeed.
        screen->showSuccessDialog(QStringLiteral("PO1"));
        QTRY_VERIFY(m_host->findChild<AvatarCreatedDialog *>());
        m_host->findChild<AvatarCreatedDialog *>()->completeButton()->clicked();
        // Recognises the spinner by a label named "message" inside a visible dialog. The search
        // begins at the window, so dialogs outside the host are found too.
        auto spinner = [this] {
            for (PageDialog *d : m_host->window()->findChildren<PageDialog *>())
                if (d->isVisible() && d->page()->findChild<QLabel *>(QStringLiteral("message")))
                    return true;
            return false;
        };
        // Without first seeing the spinner, the later check for its absence would also pass if it
        // had never been shown.
        QTRY_VERIFY(spinner());
        QTRY_VERIFY(!guard);
        QTRY_VERIFY(!spinner());
        // Also catches a modal widget that the search by label would miss.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The three texts on the screen must agree: after a failed read neither foot nor badge may
    // speak of a membership, and the plan offers to open one. The same screen then loads a known
    // avatar and has to change over to renewal.
    void memberFailedReadIsNotActive()
    {
        auto *cubit = new MemberCubit(std::make_shared<PlatformAvatarRepositoryImpl>(m_client));
        MemberScreen screen(QStringLiteral("NOPE"), cubit);
        // The test loads through the cubit it gave to the screen, so it can await the end of the
        // read before looking at the texts.
        await(cubit->loadMemberData(QStringLiteral("NOPE")));
        QVERIFY(!screen.footText().contains(QStringLiteral("您的会员权益于")));
        QVERIFY(screen.badgeText() != QStringLiteral("当前等级"));
        QCOMPARE(screen.planText(), QStringLiteral("立即开通"));
        await(cubit->loadMemberData(QStringLiteral("AV1001")));
        QCOMPARE(screen.badgeText(), QStringLiteral("当前等级"));
        QVERIFY(screen.footText().startsWith(QStringLiteral("您的会员权益于")));
        QCOMPARE(screen.planText(), QStringLiteral("立即续费"));
    }
};

// A full QApplication is needed because the tests open widgets. It has to exist before the test
// object is made.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return testing_support::runTests<PayingTest>(argc, argv);
}

#include "paying_test.moc"
