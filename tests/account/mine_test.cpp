// The Mine tab: its holder against the real cache in a temporary folder and the fake
// service (the two phases, the merge, sign-out during a load, account changes before
// the tab is shown) and the screen offscreen (header, entries, version row).
#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/services/token_service.h"
#include "app/core/utils/clock.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/cache_auth_user_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/presentation/account/account_widgets.h"
#include "app/presentation/mine/mine_cubit.h"
#include "app/presentation/mine/mine_screen.h"
#include "fakeservice/samples/account.h"
#include "tests/account/account_support.h"
#include "tests/account/account_tests.h"
#include "tests/support/focus_walk.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QUrl>

#include <qcoro/qcorotimer.h>
#include <QTest>

#include <stdexcept>

using namespace app;
using namespace accounttest;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// The service reads behind one load of the tab. Tests put their own routes over them, and count
// requests to kBalancePath to know that the reads have gone out.
const QString kUserInfoPath = QStringLiteral("/api/v2/auth/user/get-user-info");
const QString kStatisticsPath = QStringLiteral("/api/v2/user/info/statistics");
const QString kBalancePath = QStringLiteral("/api/v2/points/balance");

// Every state the holder published, the one it had when the recorder began first.
struct MineRecorder {
    QList<MineState> states;
    explicit MineRecorder(MineCubit *cubit)
    {
        // The holder starts working when it is made, so it may have published before the recorder
        // connects. Taking its present state catches that, while a holder still at initial adds
        // nothing; the expected lists therefore begin with loading or loaded.
        if (cubit->state().status != MineStatus::initial)
            states.append(cubit->state());
        // The lambda keeps this recorder's address, so a recorder must not be copied or moved once
        // it is connected.
        QObject::connect(cubit, &StateHolder::changed, cubit, [this, cubit] { states.append(cubit->state()); });
    }
    QList<MineStatus> statuses() const
    {
        QList<MineStatus> out;
        for (const MineState &s : states)
            out.append(s.status);
        return out;
    }
};

// A points repository whose balance read throws instead of answering.
class ThrowingPoints : public PointRepositoryImpl {
public:
    QCoro::Task<Result<UserPointsBalanceResponse>> getUserPointsBalance(std::optional<CancelToken>) override
    {
        // The short wait suspends the coroutine first, so the exception arrives on a later turn of
        // the event loop, as a failing network read would, and not during the call itself.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("boom");
    }
};

// True when at least one of the two cache reads succeeds. The tasks are taken by value so that
// they live in the coroutine's frame while it is suspended.
QCoro::Task<bool> mineCached(QCoro::Task<Result<UserDO>> user, QCoro::Task<Result<UserPointsBalanceResponse>> points)
{
    const Result<UserDO> u = co_await std::move(user);
    const Result<UserPointsBalanceResponse> p = co_await std::move(points);
    co_return u.isSuccess() || p.isSuccess();
}

bool anyMineCache()
{
    // Asks for the user and the points entries; cached statistics do not count towards the answer.
    return value(mineCached(CacheAuthUserRepository::getUserInfo(), CachePointRepository::getUserPointsBalance()));
}

// The cache of an earlier visit by user `userId`, written `ageDays` ago.
void seedMineCache(int ageDays, qint64 userId = 1001)
{
    const qint64 now = Clock::nowMs();
    // The time is read once and then held fixed, so the entries below get the same age. For
    // ageDays 8 the clock stands 8 * 24 * 3600 * 1000 = 691200000 ms back. The qint64 cast keeps
    // the product out of int, which would overflow from 25 days on.
    Clock::setSource([now, ageDays] { return now - qint64(ageDays) * 24 * 3600 * 1000; });
    UserDO user;
    user.userId = userId;
    // Name and points (9) differ from what the sample service answers (user1001 and 300), so a
    // test can tell which source a state came from.
    user.username = QStringLiteral("缓存名");
    user.avatar = QStringLiteral("http://127.0.0.1/cached.png");
    UserStatisticsRespDTO statistics;
    statistics.favoriteCount = 1;
    statistics.fansCount = 2;
    statistics.likedCount = 3;
    UserPointsBalanceResponse balance;
    balance.remainingPoints = 9;
    // Each run() waits for its write to finish, so the entries are stored while the clock is still
    // set back.
    run(CacheAuthUserRepository::cacheUserInfo(user));
    run(CacheAuthUserRepository::cacheUserStatistics(statistics));
    run(CachePointRepository::cacheUserPointsBalance(balance));
    // Back to the real clock; from here on the entries look ageDays old to whoever reads them.
    Clock::setSource({});
}

// Without a points repository the real one is used and talks to the fake service. A null auth
// leaves the holder without the login state, which suits tests that set the holder's state by hand
// and change the login separately.
std::unique_ptr<MineCubit> makeMine(AuthCubit *auth, std::shared_ptr<PointRepository> points = nullptr)
{
    return std::make_unique<MineCubit>(std::make_shared<AuthUserRepository>(),
                                       points ? points : std::make_shared<PointRepositoryImpl>(), auth);
}

void refuseMineReads(fakeservice::FakeService &fake)
{
    // The refusal is a code 500 inside an ordinary envelope, so a read ends with a failed result.
    // That is a different path from ThrowingPoints, where the read throws, and phases() expects
    // different outcomes for the two.
    for (const QString &path : {kUserInfoPath, kStatisticsPath, kBalancePath})
        fake.route("GET", path, Response::envelope(QJsonValue::Null, 500, QStringLiteral("维护中")));
}

// A loaded state for tests of the screen alone: the three counts are zero, and the caller picks
// just the name, picture, id and points.
MineState loadedMine(const QString &name, const QString &avatar, const QString &id, qint64 points)
{
    return MineState{}.toLoaded(name, avatar, id, 0, 0, 0, {}, points);
}

}  // namespace

MineTest::MineTest() : m_env(std::make_unique<Environment>()) {}
MineTest::~MineTest() = default;

void MineTest::initTestCase() { QVERIFY(m_env->start()); }
void MineTest::init() { m_env->reset(); }
void MineTest::cleanup()
{
    // Done first, and for each test, so that a test ending early cannot pass a shifted clock on to
    // the next one. The test's cubits were locals and are already gone, so finish() may then
    // destroy the login state they pointed to.
    Clock::setSource({});
    m_env->finish();
}

// Each row pairs the age of the cache with the behaviour of the service and gives the statuses the
// holder publishes, in order, plus the name and points it ends with.
void MineTest::phases_data()
{
    QTest::addColumn<int>("cacheAge");  // days; -1: none
    QTest::addColumn<QString>("service");  // ok, failed, throwing
    QTest::addColumn<QList<MineStatus>>("statuses");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("points");
    using S = MineStatus;
    const QString cached = QStringLiteral("缓存名"), served = QStringLiteral("user1001"), none;
    // Two loaded states: the first shows the cache (9 points), the second the service's answer
    // (300 points).
    QTest::newRow("fresh cache, service ok") << 1 << "ok" << QList<S>{S::loaded, S::loaded} << served << qint64(300);
    // With a usable cache a failed service read publishes nothing further, so the cached values
    // stay on show. The throwing row below ends the same way.
    QTest::newRow("fresh cache, service failed") << 1 << "failed" << QList<S>{S::loaded} << cached << qint64(9);
    QTest::newRow("fresh cache, service throws") << 1 << "throwing" << QList<S>{S::loaded} << cached << qint64(9);
    // One day counts as fresh and eight days as expired, so the tab starts from loading, just as
    // it does with no cache at all.
    QTest::newRow("expired cache, service ok") << 8 << "ok" << QList<S>{S::loading, S::loaded} << served << qint64(300);
    // Refused reads still end in loaded, with an empty name and zero points; the expired values
    // are not brought back as a substitute.
    QTest::newRow("expired cache, service failed") << 8 << "failed" << QList<S>{S::loading, S::loaded} << none << qint64(0);
    QTest::newRow("no cache, service ok") << -1 << "ok" << QList<S>{S::loading, S::loaded} << served << qint64(300);
    // An exception with no cache to fall back on is the case here that ends in error.
    QTest::newRow("no cache, service throws") << -1 << "throwing" << QList<S>{S::loading, S::error} << none << qint64(0);
}

void MineTest::phases()
{
    QFETCH(int, cacheAge);
    QFETCH(QString, service);
    QFETCH(QList<MineStatus>, statuses);
    QFETCH(QString, name);
    QFETCH(qint64, points);
    // The cache and the refusing routes have to be in place before makeMine(), because the holder
    // starts loading as soon as it exists.
    if (cacheAge >= 0)
        seedMineCache(cacheAge);
    if (service == QLatin1String("failed"))
        refuseMineReads(m_env->fake());
    auto cubit = makeMine(&m_env->auth(), service == QLatin1String("throwing") ? std::make_shared<ThrowingPoints>() : nullptr);
    MineRecorder recorder(cubit.get());
    QTRY_COMPARE(recorder.statuses(), statuses);
    // The first comparison succeeds the moment the list matches; checking again after this wait
    // catches a surplus state that arrives late.
    QTest::qWait(50);  // nothing more comes
    QCOMPARE(recorder.statuses(), statuses);
    const MineState &s = cubit->state();
    QCOMPARE(s.username, name);
    QCOMPARE(s.pointsBalance, points);
    if (s.status == MineStatus::error) {
        // The exception's own text is carried into the message behind the prefix, and the version
        // stays empty because no load was completed.
        QCOMPARE(s.errorMessage, std::optional<QString>(QStringLiteral("加载数据失败: boom")));
        QCOMPARE(s.appVersion, QString());
    } else {
        QCOMPARE(s.appVersion, QStringLiteral("1.0.0"));
        QVERIFY(!s.errorMessage);
    }
}

void MineTest::merge_data()
{
    QTest::addColumn<QString>("storedPhone");
    QTest::addColumn<QString>("servicePhone");
    QTest::addColumn<QString>("expectedPhone");
    QTest::addColumn<QString>("expectedName");
    // Empty username and phone from the service: the cached name stays.
    QTest::newRow("stored phone kept") << QStringLiteral("13800138000") << QString() << QStringLiteral("13800138000")
                                       << QStringLiteral("缓存名");
    // The service sends neither username nor nickname here, so its phone becomes the shown name,
    // ahead of the cached name. That is why the same number is expected as both phone and name.
    QTest::newRow("empty stored phone takes the service's") << QString() << QStringLiteral("13900000000")
                                                            << QStringLiteral("13900000000") << QStringLiteral("13900000000");
}

void MineTest::merge()
{
    QFETCH(QString, storedPhone);
    QFETCH(QString, servicePhone);
    QFETCH(QString, expectedPhone);
    QFETCH(QString, expectedName);
    seedMineCache(1);
    // Changes a copy of the login's record and emits it again with the same token before the
    // holder is made, so the load already sees the phone under test.
    UserInfo stored = *m_env->auth().state().userInfo;
    stored.phone = storedPhone;
    m_env->auth().emit(AuthState::authenticated(*m_env->auth().state().token, stored));
    // Empty names and no counts: the cached name and counts stay.
    m_env->fake().route("GET", kUserInfoPath,
                        Response::envelope(QJsonObject{{QStringLiteral("user"),
                                                        QJsonObject{{QStringLiteral("userId"), 1001},
                                                                    {QStringLiteral("username"), QString()},
                                                                    {QStringLiteral("nickname"), QString()},
                                                                    {QStringLiteral("phone"), servicePhone},
                                                                    {QStringLiteral("avatar"), QStringLiteral("http://127.0.0.1/new.png")}}}}));
    m_env->fake().route("GET", kStatisticsPath, Response::envelope(QJsonObject{}));
    auto cubit = makeMine(&m_env->auth());
    QTRY_COMPARE(m_env->fake().count("GET", kBalancePath), 1);
    // The cached balance is 9, so reaching 300 shows that the service's answer has been merged and
    // the checks below do not look at the cache phase.
    QTRY_COMPARE(cubit->state().pointsBalance, qint64(300));
    const MineState &s = cubit->state();
    QCOMPARE(s.username, expectedName);
    QCOMPARE(s.avatarUrl, QStringLiteral("http://127.0.0.1/new.png"));
    QCOMPARE(s.userId, QStringLiteral("1001"));
    // The cached favoriteCount 1, fansCount 2 and likedCount 3 come back as following, followers
    // and liked, since the empty statistics answer replaced none of them.
    QCOMPARE(QList<qint64>({s.followingCount, s.followersCount, s.likedCount}), QList<qint64>({1, 2, 3}));
    // The merge also writes back to the login state, and this waits for it because that update may
    // come after the holder's own state.
    QTRY_COMPARE(m_env->auth().state().userInfo->avatar, std::optional<QString>(QStringLiteral("http://127.0.0.1/new.png")));
    const UserInfo record = *m_env->auth().state().userInfo;
    // The fields follow different rules: the service's empty nickname replaces the stored one, an
    // empty phone leaves the stored phone alone, and the stored username survives the empty one.
    QCOMPARE(record.nickname, std::optional<QString>(QString()));
    QCOMPARE(record.phone, std::optional<QString>(expectedPhone));
    QCOMPARE(record.username, std::optional<QString>(QStringLiteral("user1001")));
}

void MineTest::signOutDuringTheServiceReads()
{
    seedMineCache(1);
    for (const QString &path : {kUserInfoPath, kBalancePath}) {
        // One body serves both paths, because each read picks out the part it knows: the user
        // object or remainingPoints.
        Response slow = Response::envelope(QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("userId"), 1001}}},
                                                       {QStringLiteral("remainingPoints"), 555}});
        // Leaves the requests unanswered long enough for the sign-out to fall between the question
        // and the answer.
        slow.delayMs = 300;
        m_env->fake().route("GET", path, slow);
    }
    auto cubit = makeMine(&m_env->auth());
    // Waiting for the request to arrive makes sure that the service reads are really under way
    // before the login changes.
    QTRY_COMPARE(m_env->fake().count("GET", kBalancePath), 1);
    QCOMPARE(cubit->state().status, MineStatus::loaded);  // from the cache
    m_env->auth().emit(AuthState::unauthenticated());
    QTRY_COMPARE(cubit->state().status, MineStatus::initial);
    QTest::qWait(500);  // past the slow answers
    MineState cleared;
    cleared.appVersion = QStringLiteral("1.0.0");
    // Comparing the whole state shows up anything a late answer left behind, such as the 555
    // points. Apart from the version it has to equal a new MineState.
    QCOMPARE(cubit->state(), cleared);
    // The sign-out empties the cache, and the late answers must not have filled it again.
    QVERIFY(!anyMineCache());
}

void MineTest::accountChangeBeforeTheTabIsShown()
{
    auto cubit = makeMine(&m_env->auth());
    // The first account has to be loaded, and so cached, before the sign-out; otherwise the cache
    // check below would prove nothing.
    QTRY_COMPARE(cubit->state().userId, QStringLiteral("1001"));
    m_env->auth().emit(AuthState::unauthenticated());
    QTRY_COMPARE(cubit->state().status, MineStatus::initial);
    QVERIFY(!anyMineCache());

    m_env->fake().route("GET", kUserInfoPath,
                        Response::envelope(QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("userId"), 2002},
                                                                                             {QStringLiteral("username"), QStringLiteral("second")}}}}));
    m_env->fake().route("GET", kBalancePath, Response::envelope(QJsonObject{{QStringLiteral("remainingPoints"), 77}}));
    UserInfo second;
    second.userId = QStringLiteral("2002");
    second.nickname = QStringLiteral("第二位");
    // The holder was made for the first account and is kept, so this change of login alone has to
    // start the load for user 2002.
    m_env->auth().emit(AuthState::authenticated(QStringLiteral("t"), second));
    QTRY_COMPARE(cubit->state().pointsBalance, qint64(77));
    QCOMPARE(cubit->state().userId, QStringLiteral("2002"));

    // The screen is built after the load has finished, so it has to draw the state it finds and
    // cannot count on a later change signal.
    MineScreen screen(cubit.get(), &m_env->auth(), [](const QString &) {});
    QCOMPARE(screen.secondLineText(), QStringLiteral("2002"));
    // The service's username is "second", yet the header shows the nickname from the login's
    // record, which goes first.
    QCOMPARE(screen.nameText(), QStringLiteral("第二位"));
    QVERIFY(!screen.pointsChip()->isHidden());
}

void MineTest::cacheOfAnotherLoginIsNotShown_data()
{
    QTest::addColumn<qint64>("cachedUser");
    QTest::addColumn<bool>("loginRecord");  // the login state holds its user record
    QTest::newRow("another account's cache") << qint64(2002) << true;
    // The cached user is the right one in this row, but with no record in the login state there is
    // nothing to match it with, so the cache is still held back.
    QTest::newRow("the login's record not read yet") << qint64(1001) << false;
}

// The cache holds whoever was read last (a sign-out without the tab, another data folder):
// shown only beside the login's own record, else the tab waits for the service.
void MineTest::cacheOfAnotherLoginIsNotShown()
{
    QFETCH(qint64, cachedUser);
    QFETCH(bool, loginRecord);
    seedMineCache(1, cachedUser);
    if (!loginRecord)
        m_env->auth().emit(AuthState::authenticated(*m_env->auth().state().token, std::nullopt));
    Response slow = Response::envelope(QJsonObject{{QStringLiteral("remainingPoints"), 555}});
    // The delay leaves time for a wrongly accepted cache to be published first; the recorder would
    // then begin with loaded instead of loading.
    slow.delayMs = 200;
    m_env->fake().route("GET", kBalancePath, slow);
    auto cubit = makeMine(&m_env->auth());
    MineRecorder recorder(cubit.get());
    QTRY_COMPARE(recorder.statuses(), (QList<MineStatus>{MineStatus::loading, MineStatus::loaded}));
    QCOMPARE(cubit->state().pointsBalance, qint64(555));
    QCOMPARE(cubit->state().userId, QStringLiteral("1001"));
    // Looks at each published state and not just the last, since a cached name or balance shown
    // for a moment would be gone by the end.
    for (const MineState &s : std::as_const(recorder.states))
        QVERIFY(s.username != QStringLiteral("缓存名") && s.pointsBalance != 9);
}

// Signing out and in again through the login state, as the sign-in page does: the tab
// loads the new login instead of waiting on an answer it dropped.
void MineTest::signOutThenInAgain()
{
    auto cubit = makeMine(&m_env->auth());
    QTRY_COMPARE(cubit->state().status, MineStatus::loaded);
    // Goes through logout() and not a bare emit, so the sign-out takes the same way as in the app.
    run(m_env->auth().logout());
    QTRY_COMPARE(cubit->state().status, MineStatus::initial);

    AuthUserRepository repo;
    auto login = nettest::run(repo.login(QString::fromLatin1(fakeservice::samples::account::kPhone), QString::fromLatin1(fakeservice::samples::account::kSmsCode)));
    QVERIFY(login.value && login.value->isSuccess());
    const QString token = *login.value->data().accessToken;
    // The new token is stored before login() announces the new login, so it is already in place
    // when the holder reacts to the change.
    run(TokenService::saveToken(token, std::nullopt, 3600, login.value->data().refreshToken));
    UserInfo user;
    user.userId = QStringLiteral("1001");
    run(m_env->auth().login(token, user));
    QTRY_COMPARE(cubit->state().status, MineStatus::loaded);
    QCOMPARE(cubit->state().userId, QStringLiteral("1001"));
}

// The rows set out where the header takes its text and picture from: the login's record first, the
// holder's state where the record has nothing, and fixed texts with the built-in picture when
// signed out.
void MineTest::header_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<QString>("recordAvatar");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("picture");  // empty: the built-in one
    const QString stateAvatar = QStringLiteral("http://127.0.0.1/state.png");
    // The holder has a loaded state in this row too, but without a login none of it is shown.
    QTest::newRow("signed out") << false << false << QString() << QStringLiteral("立即登录")
                                << QStringLiteral("登录后享受更多功能") << QString();
    QTest::newRow("record with picture") << true << true << QStringLiteral("http://127.0.0.1/mine.png")
                                         << QStringLiteral("小镜") << QStringLiteral("1001")
                                         << QStringLiteral("http://127.0.0.1/mine.png");
    // An empty recordAvatar becomes a record with no avatar, so the picture falls back to the
    // state's while the name still comes from the record.
    QTest::newRow("record without picture") << true << true << QString() << QStringLiteral("小镜") << QStringLiteral("1001")
                                            << stateAvatar;
    QTest::newRow("no record") << true << false << QString() << QStringLiteral("状态名") << QStringLiteral("1001")
                               << stateAvatar;
}

void MineTest::header()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, withRecord);
    QFETCH(QString, recordAvatar);
    QFETCH(QString, name);
    QFETCH(QString, second);
    QFETCH(QString, picture);
    auto cubit = makeMine(nullptr);
    // The holder's own load has to end first, or its result would later replace the state emitted
    // by hand on the next line.
    QTRY_COMPARE(cubit->state().status, MineStatus::loaded);
    cubit->emit(loadedMine(QStringLiteral("状态名"), QStringLiteral("http://127.0.0.1/state.png"), QStringLiteral("1001"), 12));
    AuthCubit &auth = m_env->auth();
    if (!signedIn) {
        auth.emit(AuthState::unauthenticated());
    } else {
        std::optional<UserInfo> record;
        if (withRecord) {
            record = *auth.state().userInfo;
            record->avatar = recordAvatar.isEmpty() ? std::nullopt : std::optional<QString>(recordAvatar);
        }
        auth.emit(AuthState::authenticated(QStringLiteral("t"), record));
    }
    QStringList opened;
    MineScreen screen(cubit.get(), &auth, [&opened](const QString &l) { opened.append(l); });
    screen.resize(375, 760);
    screen.show();
    QCOMPARE(screen.nameText(), name);
    QCOMPARE(screen.secondLineText(), second);
    QCOMPARE(screen.showsDefaultPicture(), picture.isEmpty());
    if (!picture.isEmpty())
        QCOMPARE(screen.pictureUrl(), picture);
    // isHidden() reports whether the chip itself was hidden, so the check does not depend on its
    // parents being visible.
    QCOMPARE(!screen.pointsChip()->isHidden(), signedIn);
    QCOMPARE(testing_support::unnamedTabStops(&screen), QStringList());
    // Signed out, this click opens the login page. Signed in it must open nothing, which the
    // comparison below proves because the list then holds just the chip's link.
    QTest::mouseClick(screen.header(), Qt::LeftButton);
    if (signedIn) {
        QTest::mouseClick(screen.pointsChip(), Qt::LeftButton);
        QCOMPARE(opened, QStringList{QStringLiteral("/setting/points-detail")});
    } else {
        QCOMPARE(opened, QStringList{QStringLiteral("/login")});
    }
}

void MineTest::entries_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed in") << true;
    QTest::newRow("signed out") << false;
}

void MineTest::entries()
{
    QFETCH(bool, signedIn);
    auto cubit = makeMine(nullptr);
    QTRY_COMPARE(cubit->state().status, MineStatus::loaded);
    cubit->emit(MineState{});  // before the first load: no version yet
    if (!signedIn)
        m_env->auth().emit(AuthState::unauthenticated());
    QStringList opened;
    MineScreen screen(cubit.get(), &m_env->auth(), [&opened](const QString &l) { opened.append(l); });
    screen.resize(375, 900);
    screen.show();
    // A state that has not been loaded has no version, so the row's text is empty although the row
    // is already there.
    QCOMPARE(screen.versionText(), QString());
    // The rows are clicked in the order entryRows() gives them, so the comparison below checks
    // their order as well as their targets.
    for (account::TapRow *row : screen.entryRows())
        QTest::mouseClick(row, Qt::LeftButton);
    const QString web = AppSettings::current().webHost;
    // Builds the link of a web page row. Address and title are values inside a query, so both are
    // percent-encoded; the slash of "/docs", for example, turns into %2F.
    auto webRow = [&web](const char *path, const char *title) -> QString {
        return QStringLiteral("/custom_webview?url=") + QString::fromLatin1(QUrl::toPercentEncoding(web + QLatin1String(path)))
               + QStringLiteral("&title=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(title)));
    };
    // The last entry alone depends on the login; the other rows open the same pages whether signed
    // in or not.
    const QStringList expected{QStringLiteral("/order_management"),
                               QStringLiteral("/invite"),
                               QStringLiteral("/coupon"),
                               QStringLiteral("/feedback"),
                               webRow("/docs", "使用帮助"),
                               webRow("/static-page/user-agreement", "用户协议"),
                               webRow("/static-page/privacy-policy", "隐私政策"),
                               webRow("/static-page/service-agreement", "服务条款"),
                               signedIn ? QStringLiteral("/account-setting") : QStringLiteral("/login")};
    QCOMPARE(opened, expected);  // the version row adds nothing
    cubit->emit(loadedMine(QString(), QString(), QString(), 0));
    QCOMPARE(screen.versionText(), QStringLiteral("1.0.0"));
}

void MineTest::screenByStatus()
{
    auto cubit = makeMine(nullptr);
    QTRY_COMPARE(cubit->state().status, MineStatus::loaded);
    MineScreen screen(cubit.get(), &m_env->auth(), [](const QString &) {});
    // emit() reaches the screen within the call, so the page can be compared straight away without
    // waiting.
    cubit->emit(MineState{}.toLoading());
    QCOMPARE(screen.shownPage(), 0);
    cubit->emit(MineState{}.toError(QStringLiteral("加载数据失败: x")));
    QCOMPARE(screen.shownPage(), 1);
    // The screen sets its own prefix before the state's message, so the two prefixes appear one
    // after the other.
    QCOMPARE(screen.errorText(), QStringLiteral("加载失败: 加载数据失败: x"));
    // The failure's "重试" loads again, up to the loaded page.
    auto *retry = screen.findChild<QAbstractButton *>(QStringLiteral("retryButton"));
    QVERIFY(retry);
    retry->click();
    QTRY_COMPARE(cubit->state().status, MineStatus::loaded);
    QCOMPARE(screen.shownPage(), 2);
    // The initial status shares page 2 with loaded; entries() depends on this when it clicks rows
    // under an empty state.
    cubit->emit(MineState{});
    QCOMPARE(screen.shownPage(), 2);
}
