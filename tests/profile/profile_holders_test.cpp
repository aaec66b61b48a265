// The profile holder and the charge-mode holder against the loopback service.
#include "tests/profile/profile_support.h"
#include "tests/profile/profile_tests.h"

#include "app/core/managers/follow_sync_manager.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/avatar_management/charge_mode_cubit.h"
#include "app/presentation/profile/profile_cubit.h"

#include <QSignalSpy>

using namespace app;
using namespace profiletest;
using app::profile::ProfileCubit;
using app::profile::ProfileStatus;

namespace {

// Follows post here; unfollows go to the sibling path ending in "remove".
const QString kAdd = api("/platform/avatar/favorite/add");
const QString kSetCharge = api("/personality/user-avatar/set-charge");

// Leaves the loading to the caller, for tests that look at the holder during a load or make a
// second kind of load after it.
std::unique_ptr<ProfileCubit> newProfile()
{
    return std::make_unique<ProfileCubit>(locatorRepo<PlatformAvatarRepository>(), locatorRepo<PersonalityUserAvatarRepository>());
}

// Returns once the load has settled, with either a record or an error, so callers check the status
// where it matters.
std::unique_ptr<ProfileCubit> loadedProfile(const QString &code)
{
    auto cubit = newProfile();
    run(cubit->loadAvatarDetail(code));
    return cubit;
}

}  // namespace

void ProfileHoldersTest::initTestCase() { QVERIFY(Env::get().ready); }

// Scripted routes and counted requests would otherwise carry over into the next test.
void ProfileHoldersTest::init() { Env::get().reset(); }

// The own avatar's greeting comes from the owner-side record; another's record is
// refused, silently.
void ProfileHoldersTest::detailWithAndWithoutGreeting()
{
    // The greeting is put only in this owner-side answer, so finding it in the state shows that
    // the second load was made and its record kept.
    service().route("GET", api("/personality/user-avatar/get/AV1001"),
                    Response::envelope(QJsonObject{{"avatarCode", "AV1001"},
                                                   {"greetingAudioUrl", "https://files.example.invalid/hello.mp3"}}));
    service().route("GET", api("/personality/user-avatar/get/AV2001"), Response::envelope(QJsonValue::Null, 403, "无权限"));

    auto own = newProfile();
    run(own->loadAvatarDetail(QStringLiteral("AV1001")));
    // The second load adds to the state beside the detail and must leave the loaded status as it
    // is.
    run(own->loadUserAvatarDetail(QStringLiteral("AV1001")));
    QCOMPARE(own->state().status, ProfileStatus::loaded);
    QCOMPARE(own->state().avatar->name, std::optional<QString>(QStringLiteral("小镜的分身")));
    QCOMPARE(own->state().isFavorited, std::optional<bool>(false));
    QVERIFY(!own->state().isLoading);
    QCOMPARE(own->state().userAvatarDetail->greetingAudioUrl, std::optional<QString>("https://files.example.invalid/hello.mp3"));

    auto other = newProfile();
    run(other->loadAvatarDetail(QStringLiteral("AV2001")));
    // Attached after the detail load, whose changes would be counted too. A count of 0 then speaks
    // for the refused load alone.
    QSignalSpy changes(other.get(), &StateHolder::changed);
    run(other->loadUserAvatarDetail(QStringLiteral("AV2001")));
    QCOMPARE(changes.count(), 0);
    QVERIFY(!other->state().userAvatarDetail);
    QCOMPARE(other->state().status, ProfileStatus::loaded);
}

// The service's message, or "加载失败: " and the reason when the call itself failed.
void ProfileHoldersTest::failedDetail()
{
    service().route("GET", detailPath("AV2001"), Response::envelope(QJsonValue::Null, 500, "分身已下线"));
    auto cubit = loadedProfile(QStringLiteral("AV2001"));
    QCOMPARE(cubit->state().status, ProfileStatus::error);
    // An answer that arrives with a refusal gives its message as it stands, without the prefix.
    QCOMPARE(cubit->state().errorMessage, std::optional<QString>("分身已下线"));
    QVERIFY(!cubit->state().avatar);

    // A retry that succeeds clears the message.
    Env::get().reset();
    // The same holder loads again, since a new one would have no old message to clear.
    run(cubit->loadAvatarDetail(QStringLiteral("AV2001")));
    QCOMPARE(cubit->state().status, ProfileStatus::loaded);
    QVERIFY(!cubit->state().errorMessage);
}

// During a load there is no settled follow value to turn around, so the call returns without a
// request and without touching the status. The 300 ms delay keeps the load open while the follow
// is tried.
void ProfileHoldersTest::followWhileLoadingIsNotSent()
{
    Response slow = detailAnswer("AV2002");
    slow.delayMs = 300;
    service().route("GET", detailPath("AV2002"), slow);
    auto cubit = newProfile();
    cubit->loadAvatarDetail(QStringLiteral("AV2002"));
    QCOMPARE(cubit->state().status, ProfileStatus::loading);
    run(cubit->toggleFavorite(QStringLiteral("AV2002"), false));
    QCOMPARE(cubit->state().status, ProfileStatus::loading);
    // The load must still finish normally, and false afterwards shows that the follow was not
    // shown either.
    QTRY_COMPARE(cubit->state().status, ProfileStatus::loaded);
    QCOMPARE(cubit->state().isFavorited, std::optional<bool>(false));
    QCOMPARE(service().count("POST", kAdd), 0);
}

// A refused follow puts the value back and returns to loaded; the next follow is sent,
// applied and told to the other pages under "profile".
void ProfileHoldersTest::refusedFollowRollsBackAndNextApplies()
{
    auto cubit = loadedProfile(QStringLiteral("AV2001"));
    QList<FollowEvent> published;
    QObject listening;  // the connection ends with this test
    connect(FollowSyncManager::instance(), &FollowSyncManager::followEvent, &listening,
            [&](const FollowEvent &e) { published.append(e); });
    service().route("POST", kAdd, Response::envelope(QJsonValue::Null, 500, "关注失败"));
    // Both lists get one entry for each change, so the same index in each describes the same
    // moment.
    QList<ProfileStatus> statuses;
    QList<bool> shown;
    connect(cubit.get(), &StateHolder::changed, &listening, [&] {
        statuses.append(cubit->state().status);
        shown.append(cubit->state().isFavorited.value_or(false));
    });
    run(cubit->toggleFavorite(QStringLiteral("AV2001"), false));
    // The new value shows before the answer: favoriteUpdating with true, then actionFailure with
    // false again, then loaded with false. Without the last step the holder would be stuck in the
    // failure.
    QCOMPARE(statuses, (QList<ProfileStatus>{ProfileStatus::favoriteUpdating, ProfileStatus::actionFailure, ProfileStatus::loaded}));
    QCOMPARE(shown, (QList<bool>{true, false, false}));
    // The message outlasts the step back to loaded; the next follow that succeeds clears it.
    QCOMPARE(cubit->state().errorMessage, std::optional<QString>("关注失败"));
    QCOMPARE(bodyOf(service().lastRequest("POST", kAdd)).value("avatarCode").toString(), QStringLiteral("AV2001"));

    service().route("POST", kAdd, Response::envelope(QJsonValue::Null));
    // The second argument is the value now shown, not the one wanted, so false asks for a follow.
    run(cubit->toggleFavorite(QStringLiteral("AV2001"), false));
    QCOMPARE(cubit->state().status, ProfileStatus::loaded);
    QCOMPARE(cubit->state().isFavorited, std::optional<bool>(true));
    // The flag in the state and the one in the record must change together, since both are read.
    QCOMPARE(cubit->state().avatar->isFavorited, std::optional<bool>(true));
    QVERIFY(!cubit->state().errorMessage);
    // Waits because the event may arrive after the call has ended. One event for two attempts
    // shows that the refused follow told nobody.
    QTRY_COMPARE(published.size(), 1);
    QCOMPARE(published.first(), FollowEvent(QStringLiteral("AV2001"), true, QStringLiteral("profile")));

    // Unfollowing goes to "remove".
    run(cubit->toggleFavorite(QStringLiteral("AV2001"), true));
    QCOMPARE(service().count("POST", api("/platform/avatar/favorite/remove")), 1);
    QCOMPARE(cubit->state().isFavorited, std::optional<bool>(false));
}

// The newest holder hears other pages' follows; when it closes (a management screen over
// the profile page) the one beneath hears them again; the last one leaves the key free.
void ProfileHoldersTest::profileSyncInAndOut()
{
    FollowSyncManager *sync = FollowSyncManager::instance();
    // Both holders register under the same page key, and the later one takes it over from the
    // first.
    auto page = loadedProfile(QStringLiteral("AV2001"));
    auto management = loadedProfile(QStringLiteral("AV2001"));
    QVERIFY(sync->isRegistered(ProfileCubit::pageKey));

    sync->publishEvent(FollowEvent(QStringLiteral("AV2001"), true, QStringLiteral("chat_page")));
    QTRY_COMPARE(management->state().isFavorited, std::optional<bool>(true));
    QCOMPARE(management->state().avatar->isFavorited, std::optional<bool>(true));
    // Checked after the newer holder has taken the event, when the older one would have had its
    // chance too.
    QCOMPARE(page->state().isFavorited, std::optional<bool>(false));

    // Closing must hand the key back to the older holder instead of clearing it, or the page would
    // miss the next event.
    management->close();
    sync->publishEvent(FollowEvent(QStringLiteral("AV2001"), true, QStringLiteral("chat_page")));
    QTRY_COMPARE(page->state().isFavorited, std::optional<bool>(true));
    QCOMPARE(page->state().status, ProfileStatus::loaded);

    // Another avatar's follow changes nothing.
    sync->publishEvent(FollowEvent(QStringLiteral("AV2002"), false, QStringLiteral("chat_page")));
    // There is no change to wait for, so the event gets a fixed time to arrive before the value is
    // checked.
    QTest::qWait(50);
    QCOMPARE(page->state().isFavorited, std::optional<bool>(true));

    page->close();
    QVERIFY(!sync->isRegistered(ProfileCubit::pageKey));
}

// The rows sit on both sides of each limit: 0 and 1, 1000 and 1001. Text that yields no number
// gets the message for a missing entry, not the one for the range.
void ProfileHoldersTest::chargeModePointsTable_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");  // empty: saved
    QTest::newRow("0") << "0" << "积分范围必须在 1-1000 之间";
    QTest::newRow("1") << "1" << "";
    QTest::newRow("1000") << "1000" << "";
    QTest::newRow("1001") << "1001" << "积分范围必须在 1-1000 之间";
    QTest::newRow("empty") << "" << "请输入积分数量";
    // Thirty digits do not fit a 64-bit integer, which ends at 19, so this counts as no entry at
    // all.
    QTest::newRow("too long") << "123456789012345678901234567890" << "请输入积分数量";
}

// Paid mode checks the points before anything is sent; the message passes through
// error and back to initial.
void ProfileHoldersTest::chargeModePointsTable()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    ChargeModeCubit cubit(locatorRepo<PlatformAvatarRepository>(), QStringLiteral("AV1001"));
    run(cubit.loadChargeInfo());
    // 1 is the paid mode and is sent as isChargeable. Points are checked in this mode alone.
    cubit.updateChargeMode(1);
    cubit.updatePoints(ChargeModeCubit::pointsFromText(typed));
    QList<ChargeModeStatus> statuses;
    // Connected after the load and the edits, so the list holds nothing but the steps of the save.
    connect(&cubit, &StateHolder::changed, &cubit, [&] { statuses.append(cubit.state().status); });
    run(cubit.saveSettings());
    if (error.isEmpty()) {
        QCOMPARE(statuses, (QList<ChargeModeStatus>{ChargeModeStatus::submitting, ChargeModeStatus::success}));
        const QJsonObject body = bodyOf(service().lastRequest("POST", kSetCharge));
        QCOMPARE(body.value("avatarCode").toString(), QStringLiteral("AV1001"));
        QCOMPARE(body.value("isChargeable").toInt(), 1);
        // Compared as 64-bit values, the type the state keeps the points in.
        QCOMPARE(body.value("pointsPerQuestion").toInteger(), typed.toLongLong());
    } else {
        // Neither submitting nor a request appears, so the check comes before both. The message is
        // still there after the step back to initial.
        QCOMPARE(statuses, (QList<ChargeModeStatus>{ChargeModeStatus::error, ChargeModeStatus::initial}));
        QCOMPARE(cubit.state().errorMessage, std::optional<QString>(error));
        QCOMPARE(service().count("POST", kSetCharge), 0);
    }
}

// A free avatar sends 0 points whatever was typed; the typed points stay for a switch
// back; the next load shows what was saved; a refusal keeps the choice.
void ProfileHoldersTest::chargeModeFreeSavesZeroAndLoads()
{
    ChargeModeCubit cubit(locatorRepo<PlatformAvatarRepository>(), QStringLiteral("AV1001"));
    run(cubit.loadChargeInfo());
    QCOMPARE(cubit.state().status, ChargeModeStatus::success);
    QCOMPARE(cubit.state().isChargeable, 0);
    // Paid, 50 points, then free again: the request must carry 0 while the state keeps 50.
    cubit.updateChargeMode(1);
    cubit.updatePoints(50);
    cubit.updateChargeMode(0);
    run(cubit.saveSettings());
    QCOMPARE(cubit.state().status, ChargeModeStatus::success);
    QCOMPARE(bodyOf(service().lastRequest("POST", kSetCharge)).value("pointsPerQuestion").toInt(), 0);
    QCOMPARE(cubit.state().pointsPerQuestion, std::optional<qint64>(50));

    // The points are not typed again, so the 50 that the reopened holder loads is the value kept
    // through the free mode.
    cubit.updateChargeMode(1);
    run(cubit.saveSettings());
    ChargeModeCubit reopened(locatorRepo<PlatformAvatarRepository>(), QStringLiteral("AV1001"));
    run(reopened.loadChargeInfo());
    QCOMPARE(reopened.state().isChargeable, 1);
    QCOMPARE(reopened.state().pointsPerQuestion, std::optional<qint64>(50));

    // The answer has a code but no message, which makes the holder fall back to its own text.
    service().route("POST", kSetCharge, Response::json(QJsonObject{{"code", 500}}));
    run(cubit.saveSettings());
    // A refusal also ends in initial, with the message kept, so the holder is ready for another
    // save.
    QCOMPARE(cubit.state().status, ChargeModeStatus::initial);
    QCOMPARE(cubit.state().errorMessage, std::optional<QString>("设置收费模式失败"));
    QCOMPARE(cubit.state().isChargeable, 1);
}
