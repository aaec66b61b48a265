/*
 * Exercises the account screens' state holders (settings, logout, account cancellation, profile
 * editing, feedback) and the avatar, dating, invite and withdrawal ones against a fake HTTP
 * service. One environment is shared by the whole class and reset before each test; it supplies
 * the signed-in login state, the fake service's routes and request counts, the recorded toasts and
 * picture files. A typical test starts a cubit's coroutine, runs it to its end or holds it
 * half-way, then compares the cubit's state, the requests the service saw and the toasts. Two
 * tests also switch accounts while answers are under way. Tests that change a route, the platform
 * probe or the environment variable count on the per-test reset and cleanup.
 */
#include "app/core/auth/account_scope.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/dating_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/account/profile_views.h"
#include "app/presentation/avatar_home/avatar_base_cubit.h"
#include "app/presentation/avatar_page/avatar_sidebar_cubit.h"
#include "app/presentation/dating/dating_cubit.h"
#include "app/presentation/invites/invite_cubit.h"
#include "app/presentation/invites/withdraw_cubit.h"
#include "app/data/repositories/withdraw_repository.h"
#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/services/permission/permission_util.h"
#include "app/core/utils/text_limit.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/device_repository.h"
#include "app/data/repositories/upload_repository.h"
#include "app/presentation/account/account_screens.h"
#include "app/presentation/account/feedback_cubit.h"
#include "app/presentation/account/profile_cubit.h"
#include "app/presentation/account/setting_cubit.h"
#include "fakeservice/samples/account.h"
#include "tests/account/account_support.h"
#include "tests/account/account_tests.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <utility>

using namespace app;
using namespace app::account;
using fakeservice::Response;
using accounttest::kCancel;
using accounttest::kSubmit;
using accounttest::kUpdateProfile;
using accounttest::run;
using accounttest::text;
namespace samples = fakeservice::samples::account;

namespace {

// These paths must match the routes of the fake service exactly, since they serve both to replace
// an answer and to count requests; a misspelt one would make a check for zero requests pass
// without proving anything.
const QString kUploadAvatar = QStringLiteral("/api/v2/auth/user/config/upload-avatar");
const QString kUserInfo = QStringLiteral("/api/v2/auth/user/get-user-info");
const QString kUpload = QStringLiteral("/api/v2/personality/user-avatar/upload");

// Flattens the groups in order, group by group, so a comparison with a plain list of titles checks
// the order as well as the content. The settings test passes it one group at a time to pin the
// borders between groups too.
QStringList titles(const QList<SettingGroup> &list)
{
    QStringList out;
    for (const SettingGroup &g : list) {
        for (const SettingItem &item : g.items)
            out << item.title;
    }
    return out;
}

// Hands ownership to the caller, which puts the pointer in a unique_ptr. Each cubit gets
// repositories of its own, so no test sees another's.
FeedbackCubit *newFeedback()
{
    return new FeedbackCubit(std::make_shared<SuggestionRepository>(), std::make_shared<UploadRepositoryImpl>());
}

}  // namespace

AccountCubitTest::AccountCubitTest() = default;
AccountCubitTest::~AccountCubitTest() = default;

// The environment is started once for the class. A failed QVERIFY here makes Qt Test skip the test
// functions, so none of them runs without a service.
void AccountCubitTest::initTestCase()
{
    m_env = std::make_unique<accounttest::Environment>();
    QVERIFY(m_env->start());
}

// Qt Test calls this before every data row as well as every test, which is why the tests can
// compare request counts and toasts with exact values.
void AccountCubitTest::init() { m_env->reset(); }

void AccountCubitTest::cleanup()
{
    // The environment's own closing step comes first, then the process-wide settings that a row
    // may have changed are put back.
    m_env->finish();
    PermissionUtil::setPlatformProbe({});
    // The variable has to go before the settings are reloaded; the other way round, the reload
    // would read the restricted name again and carry it into the next test.
    qunsetenv("MIRELO_RESTRICTED_ACCOUNT");
    AppSettings::reload();
}

void AccountCubitTest::settingEntries_data()
{
    // The account entries are left out in two cases: nobody is signed in, or the platform is
    // HarmonyOS and the signed-in name equals the restricted one. The rows change one condition at
    // a time; the same name off HarmonyOS, another name on it, and an empty name all keep the
    // entries.
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("harmony");
    QTest::addColumn<QString>("restricted");
    QTest::addColumn<bool>("offersAccountEntries");

    QTest::newRow("signed out") << false << false << QString() << false;
    QTest::newRow("signed in") << true << false << QString() << true;
    QTest::newRow("signed in, restricted name, not HarmonyOS") << true << false << QStringLiteral("user1001") << true;
    QTest::newRow("HarmonyOS, the restricted name") << true << true << QStringLiteral("user1001") << false;
    QTest::newRow("HarmonyOS, another name") << true << true << QStringLiteral("someone") << true;
    QTest::newRow("HarmonyOS, no name set") << true << true << QString() << true;
}

void AccountCubitTest::settingEntries()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, harmony);
    QFETCH(QString, restricted);
    QFETCH(bool, offersAccountEntries);
    // Probe, variable and login state are all set before the cubit is built, because it builds its
    // list once, on construction. The reload makes the settings take up the variable just written.
    PermissionUtil::setPlatformProbe([harmony] { return harmony; });
    qputenv("MIRELO_RESTRICTED_ACCOUNT", restricted.toUtf8());
    AppSettings::reload();
    if (!signedIn)
        m_env->auth().emit(AuthState::unauthenticated());

    SettingCubit cubit(&m_env->auth());
    const SettingState &s = cubit.state();
    QCOMPARE(s.appVersion, QStringLiteral("v1"));
    QCOMPARE(s.phoneNumber, signedIn ? QString::fromLatin1(samples::kPhone) : QString());
    // There are three groups whoever is signed in; the conditions above change the content of the
    // first one and never remove a group.
    QCOMPARE(s.settingGroups.size(), 3);
    QStringList core{text("我的声音")};
    // Signed out or restricted, the first group keeps the voice entry alone; otherwise the
    // invitation and order entries come before it.
    if (offersAccountEntries)
        core = QStringList{text("我的邀请"), text("订单管理"), text("我的声音")};
    QCOMPARE(titles(s.settingGroups.at(0)), core);
    QCOMPARE(titles(s.settingGroups.at(1)), QStringList{text("问题反馈")});
    QCOMPARE(titles(s.settingGroups.at(2)),
             (QStringList{text("隐私协议"), text("用户协议"), text("服务条款"), text("使用帮助"), text("版本信息")}));

    // Where the entries lead; the version leads nowhere.
    const QList<SettingItem> legal = s.settingGroups.at(2).first().items;
    // Index 4 is the version entry, the last of the five titles compared above, so this index and
    // the privacy entry's 0 depend on that order.
    QCOMPARE(settingItemLocation(legal.at(4)), std::nullopt);
    QCOMPARE(settingItemLocation(s.settingGroups.at(1).first().items.first()), QStringLiteral("/feedback"));
    const QUrl privacy(*settingItemLocation(legal.at(0)));
    QCOMPARE(privacy.path(), QStringLiteral("/custom_webview"));
    const QUrlQuery query(privacy);
    // The page address travels as a query value inside another location, so it is compared fully
    // decoded; the host comes from the current settings and follows whatever they hold.
    QCOMPARE(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded),
             AppSettings::current().webHost + QStringLiteral("/static-page/privacy-policy"));
    // The page's title is not the entry's own: the list says 隐私协议, the opened page 隐私政策.
    QCOMPARE(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), text("隐私政策"));

    // The list stays as built when the login state changes.
    m_env->auth().emit(signedIn ? AuthState::unauthenticated() : AuthState::authenticated(QStringLiteral("t"), std::nullopt));
    // Compared with the list computed before the change, so signing out does not remove the
    // account entries from a cubit already built, nor does signing in add them.
    QCOMPARE(titles(cubit.state().settingGroups.at(0)), core);
}

void AccountCubitTest::logoutWaitsOnTheClock()
{
    // The test moves this clock by hand, so the settling time after a logout is checked to the
    // millisecond without waiting for it.
    auto clock = std::make_shared<ManualMonotonicClock>();
    SettingCubit cubit(&m_env->auth(), clock);
    auto done = std::make_shared<nettest::Outcome<bool>>();
    // Starts the logout without waiting for its end; the outcome is filled in later, so the states
    // in between can be looked at.
    nettest::collect(accounttest::finished(cubit.logout(&m_env->auth())), done);
    QVERIFY(cubit.state().isLoading);
    // The login state changes before the settling time has passed. The cubit itself must still be
    // loading and still show the phone number, so the page does not change under the user during
    // the logout.
    QTRY_COMPARE(m_env->auth().state().status, AuthStatus::unauthenticated);
    // Lets the event loop run for a moment with the clock standing still; a logout that waited on
    // real time or on nothing could finish here and fail the next check.
    QTest::qWait(20);
    QVERIFY(cubit.state().isLoading);
    QCOMPARE(cubit.state().phoneNumber, QString::fromLatin1(samples::kPhone));
    // Stops one millisecond short of the limit, where loading must go on; the single millisecond
    // added afterwards reaches it exactly.
    clock->advance(SettingCubit::kLogoutSettleMs - 1);
    QVERIFY(cubit.state().isLoading);
    clock->advance(1);
    // The coroutine goes on through the event loop, so its end is polled for rather than expected
    // at once.
    QTRY_VERIFY(done->done);
    QVERIFY(!cubit.state().isLoading);
    QCOMPARE(cubit.state().phoneNumber, QString());
    QCOMPARE(cubit.state().error, std::nullopt);
}

void AccountCubitTest::cancellation_data()
{
    // Two cubits offer the cancellation, one for the phone page and one for the desktop page. Each
    // is run with both answers, as the two must behave alike towards the service, the login state
    // and the toasts.
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<bool>("refused");
    QTest::newRow("phone, accepted") << false << false;
    QTest::newRow("phone, refused") << false << true;
    QTest::newRow("desktop, accepted") << true << false;
    QTest::newRow("desktop, refused") << true << true;
}

void AccountCubitTest::cancellation()
{
    QFETCH(bool, desktop);
    QFETCH(bool, refused);
    // The service's own message is expected unchanged in the toast and in the cubit's error, so
    // the refusing route and the comparisons share this one string.
    const QString refusal = text("账户存在未完成订单");
    if (refused)
        samples::refuseCancellation(m_env->fake(), refusal);

    // Both cubits exist in every row, but only the one chosen by the row is asked; the exact count
    // of one request would catch a second call.
    SettingCubit phone(&m_env->auth());
    SettingPageCubit page;
    const bool accepted = desktop ? accounttest::value(page.cancelAccount(&m_env->auth()))
                                  : accounttest::value(phone.cancelAccount(&m_env->auth()));
    QCOMPARE(m_env->fake().count("GET", kCancel), 1);
    QCOMPARE(accepted, !refused);
    // A refusal must leave the user signed in; only an accepted cancellation ends the login.
    QCOMPARE(m_env->auth().state().status, refused ? AuthStatus::authenticated : AuthStatus::unauthenticated);
    QCOMPARE(m_env->toasts(), QStringList{refused ? QStringLiteral("error: ") + refusal : text("success: 账户已注销")});
    const std::optional<QString> error = desktop ? page.state().error : phone.state().error;
    QCOMPARE(error, refused ? std::optional<QString>(refusal) : std::nullopt);
    // Loading has to end after a refusal too, or the page would stay blocked with its error.
    QVERIFY(!(desktop ? page.state().isLoading : phone.state().isLoading));
}

void AccountCubitTest::cancellationOutlivesItsScreen()
{
    // The screen goes while the service cancels: the user is signed out all the same.
    m_env->fake().route("GET", kCancel, [](const fakeservice::Request &) {
        Response r = Response::envelope(true);
        // The delay leaves time to delete the cubit while the answer is still on its way.
        r.delayMs = 100;
        return r;
    });
    // A plain pointer, because the cubit has to be destroyed in the middle of the test, before its
    // own request is answered.
    auto *cubit = new SettingCubit(&m_env->auth());
    auto done = std::make_shared<nettest::Outcome<bool>>();
    nettest::collect(cubit->cancelAccount(&m_env->auth()), done);
    // The request must have reached the service before the cubit goes; deleted earlier, the test
    // would cover a cancellation that was never asked for.
    QTRY_COMPARE(m_env->fake().requests("GET", kCancel).size(), 1);
    cubit->close();
    delete cubit;
    QTRY_COMPARE(m_env->auth().state().status, AuthStatus::unauthenticated);
    // The task must also finish after its cubit is deleted, so the rest of the coroutine cannot
    // depend on the cubit's members.
    QTRY_VERIFY(done->done);
    QCOMPARE(m_env->toasts(), QStringList{text("success: 账户已注销")});
}

void AccountCubitTest::phoneTexts()
{
    // The cancel screen keeps three digits at each end and masks from seven digits on; six or
    // fewer stay as they are. The desktop keeps the first three and the last four, and the two
    // parts may overlap: 12345 becomes 123****2345, with 2 and 3 shown twice. Three digits or none
    // stay unmasked there as well.
    const struct {
        QString phone;
        QString cancelScreen;
        QString desktop;
    } rows[] = {
        {QStringLiteral("13800138000"), QStringLiteral("138****000"), QStringLiteral("138****8000")},
        {QStringLiteral("1234567"), QStringLiteral("123****567"), QStringLiteral("123****4567")},
        {QStringLiteral("123456"), QStringLiteral("123456"), QStringLiteral("123****3456")},
        {QStringLiteral("12345"), QStringLiteral("12345"), QStringLiteral("123****2345")},
        {QStringLiteral("123"), QStringLiteral("123"), QStringLiteral("123")},
        {QString(), QString(), QString()},
    };
    for (const auto &row : rows) {
        QCOMPARE(maskPhoneForCancel(row.phone), row.cancelScreen);
        QCOMPARE(formatPhone(row.phone), row.desktop);
    }
    QCOMPARE(formatPhone(std::nullopt), QString());

    // A nickname with any visible character is returned as it is, spaces included. A blank one
    // gives way to the phone's last four digits plus 用户; with 123 there are not four digits, so
    // the name is empty.
    QCOMPARE(displayNameFor(QStringLiteral(" 小镜 "), QStringLiteral("13800138000")), QStringLiteral(" 小镜 "));
    QCOMPARE(displayNameFor(QStringLiteral("   "), QStringLiteral("13800138000")), text("8000用户"));
    QCOMPARE(displayNameFor(QString(), QStringLiteral("1234")), text("1234用户"));
    QCOMPARE(displayNameFor(QString(), QStringLiteral("123")), QString());
    QCOMPARE(displayNameFor(QString(), std::nullopt), QString());
}

void AccountCubitTest::profileRequestKeys_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QStringList>("keys");
    // The nickname given here equals the stored one, so it is no change and its key must be
    // missing from the request. In the last row two spaces differ from the stored name and count
    // as an edit. The keys are listed alphabetically because QJsonObject returns them sorted.
    QTest::newRow("picture only") << true << text("小镜") << QStringList{QStringLiteral("avatar")};
    QTest::newRow("nickname only") << false << text("新名字") << QStringList{QStringLiteral("nickname")};
    QTest::newRow("both") << true << QStringLiteral("  ") << QStringList{QStringLiteral("avatar"), QStringLiteral("nickname")};
}

void AccountCubitTest::profileRequestKeys()
{
    QFETCH(bool, picture);
    QFETCH(QString, nickname);
    QFETCH(QStringList, keys);

    // The login record the frame's footer shows: by the phone until the profile is saved.
    AuthCubit auth;
    UserInfo known;
    known.phone = QStringLiteral("13800005678");
    // This login holder is a separate one from the environment's and starts with a phone number
    // and no nickname, so the name compared at the end can only come from the saved profile.
    auth.emit(AuthState::authenticated(QStringLiteral("t"), known));
    ProfileCubit cubit(std::make_shared<AuthUserRepository>());
    run(cubit.init());
    QCOMPARE(cubit.state().originalNickname, text("小镜"));
    QVERIFY(!cubit.state().hasChanges());
    cubit.updateEditedNickname(nickname);
    if (picture)
        cubit.updateLocalAvatar(m_env->picture(QStringLiteral("me.png")));
    QVERIFY(cubit.state().hasChanges());

    run(cubit.updateProfile());
    // The picture goes to the upload service first; the profile request then carries the resulting
    // address, which is why its avatar value ends in the file's name and not in a local path.
    QCOMPARE(m_env->fake().count("POST", kUploadAvatar), picture ? 1 : 0);
    const QJsonObject body = m_env->fake().lastRequest("POST", kUpdateProfile)->json().toObject();
    QCOMPARE(body.keys(), keys);
    if (picture)
        QVERIFY(body.value(QStringLiteral("avatar")).toString().endsWith(QStringLiteral("/files/me.png")));
    // Saved: the record read again, nothing pending.
    QCOMPARE(m_env->fake().count("GET", kUserInfo), 2);
    QVERIFY(!cubit.state().hasChanges());
    QVERIFY(!cubit.state().isSubmitting);
    QCOMPARE(cubit.state().localAvatarPath, std::nullopt);
    QCOMPARE(cubit.state().originalNickname, keys.contains(QStringLiteral("nickname")) ? nickname : text("小镜"));
    QCOMPARE(m_env->toasts(), QStringList{text("success: 个人资料更新成功")});
    // The save reaches the login record, so every view of the user's name follows.
    QTRY_COMPARE(auth.state().userInfo->displayName(), *cubit.state().originalNickname);
}

// Every limit cuts between characters: never inside a surrogate pair or an emoji sequence.
void AccountCubitTest::textCuts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("visible");  // leftVisible: `limit` characters as seen
    QTest::addColumn<QString>("units");    // leftWhole: at most `limit` UTF-16 units
    const QString grin = QStringLiteral("😀");
    const QString thumb = QStringLiteral("👍🏽");  // one character of four units
    // Nineteen units leave room for one more at a limit of 20. The emoji after them takes units 20
    // and 21, so it fits as the twentieth visible character but not within twenty units, where the
    // cut falls back to 19.
    const QString ideographs19 = QString(19, QChar(0x4E2D));
    QTest::newRow("fits") << QStringLiteral("小镜") << 20 << QStringLiteral("小镜") << QStringLiteral("小镜");
    QTest::newRow("pair at the limit") << QString(ideographs19 + grin) << 20 << QString(ideographs19 + grin) << ideographs19;
    QTest::newRow("pair beyond the limit") << QString(ideographs19 + QChar(0x4E2D) + grin) << 20 << QString(ideographs19 + QChar(0x4E2D))
                                           << QString(ideographs19 + QChar(0x4E2D));
    // Seen as three characters but six units long: a limit of 5 keeps all of it by sight, while by
    // units the four-unit thumb does not fit after ab and is dropped whole, not stripped of its
    // skin tone.
    QTest::newRow("emoji with modifier") << QString(QStringLiteral("ab") + thumb) << 5 << QString(QStringLiteral("ab") + thumb)
                                    << QStringLiteral("ab");
    // The accent is a unit of its own here, so é needs two: four visible characters reach it, but
    // four units would cut between the letter and its accent, and the result stops at caf.
    QTest::newRow("combining mark") << QStringLiteral("cafés") << 4 << QStringLiteral("café") << QStringLiteral("caf");
    QTest::newRow("nothing") << grin << 0 << QString() << QString();
}

void AccountCubitTest::textCuts()
{
    // This local variable hides the helper function of the same name, so the helper cannot be
    // called in this test.
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, visible);
    QFETCH(QString, units);
    QCOMPARE(leftVisible(text, limit), visible);
    QCOMPARE(leftWhole(text, limit), units);
    QVERIFY(leftWhole(text, limit).size() <= limit);
    // Removing lone surrogates must change nothing in a cut text, which shows that no cut left
    // half a pair behind.
    QCOMPARE(withoutLoneSurrogates(visible), visible);
    QCOMPARE(withoutLoneSurrogates(units), units);
    // The two halves would form one emoji side by side, but with b between them each is alone and
    // both are removed.
    QCOMPARE(withoutLoneSurrogates(QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") + QChar(0xDE00)), QStringLiteral("ab"));
}

void AccountCubitTest::profileFailures()
{
    // The same nickname, or an empty one, is no change.
    ProfileCubit cubit(std::make_shared<AuthUserRepository>());
    run(cubit.init());
    cubit.updateEditedNickname(text("小镜"));
    QVERIFY(!cubit.state().hasChanges());
    // An emptied field is no edit, unlike a field of spaces, so a user cannot clear the nickname
    // by saving nothing.
    cubit.updateEditedNickname(QString());
    QVERIFY(!cubit.state().hasChanges());
    // With nothing changed the save ends before any update request is sent.
    run(cubit.updateProfile());
    QCOMPARE(m_env->fake().count("POST", kUpdateProfile), 0);

    // A failed upload stops everything; the edits stay.
    m_env->fake().route("POST", kUploadAvatar, Response::envelope(QJsonValue::Null, 500, QStringLiteral("busy")));
    cubit.updateEditedNickname(text("新名字"));
    cubit.updateLocalAvatar(m_env->picture(QStringLiteral("me.png")));
    run(cubit.updateProfile());
    // The upload comes before the profile request, so its failure also holds back the new
    // nickname; a half-saved profile cannot arise this way.
    QCOMPARE(m_env->fake().count("POST", kUpdateProfile), 0);
    QCOMPARE(m_env->toasts(), QStringList{text("error: 头像上传失败")});
    QVERIFY(cubit.state().hasChanges());
    QVERIFY(!cubit.state().isSubmitting);

    // A failed re-read after a saved change keeps the edits pending.
    m_env->restoreRoutes();
    m_env->fake().route("GET", kUserInfo, Response::envelope(QJsonValue::Null, 500, QStringLiteral("busy")));
    // The edits are not entered again: this save works with what the failed one left behind.
    run(cubit.updateProfile());
    // The update itself was accepted; only the read after it fails. The edits stay because the
    // cubit has no fresh record to compare them with.
    QCOMPARE(m_env->fake().count("POST", kUpdateProfile), 1);
    QVERIFY(cubit.state().hasChanges());
    QCOMPARE(cubit.state().localAvatarPath.has_value(), true);

    // A failed first read leaves no record and no message on screen.
    ProfileCubit unread(std::make_shared<AuthUserRepository>());
    // The user-info route still answers with the failure set above, so this new cubit's first read
    // meets it.
    run(unread.init());
    QCOMPARE(unread.state().userInfo, std::nullopt);
    QVERIFY(unread.state().error.has_value());
    QVERIFY(!unread.state().isLoading);
}

// Every holder that shows the account's data, asked while one account is signed in and
// answered after it has gone: nothing of that account stays and nothing keeps spinning.
void AccountCubitTest::droppedAnswersLowerFlags()
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<>()> start;
        std::function<bool()> busy;
        std::function<bool()> blank;
    };
    ProfilePage page(new ProfileCubit(std::make_shared<AuthUserRepository>()), &m_env->auth());  // owns it
    ProfileCubit &loading = *page.cubit();
    ProfileCubit saving(std::make_shared<AuthUserRepository>());
    // The save case needs a loaded record and a pending edit before the switch, otherwise there
    // would be nothing to send and nothing to blank.
    run(saving.init());
    saving.updateEditedNickname(text("新名字"));
    QVERIFY(saving.state().hasChanges());
    AvatarSidebarCubit sidebar(std::make_shared<PlatformAvatarRepositoryImpl>(), std::make_shared<PersonalityUserAvatarRepositoryImpl>());
    // Moves the side bar off its starting choice, to show that the account's avatars go while the
    // chosen menu item, which is not account data, stays.
    sidebar.selectMenuItem(SidebarMenuItem::history);
    DatingCubit dating(std::make_shared<PersonalityUserAvatarRepositoryImpl>(), std::make_shared<DatingRepositoryImpl>());
    AvatarBaseCubit home(std::make_shared<PersonalityUserAvatarRepositoryImpl>(), std::make_shared<AiChatRepositoryImpl>(),
                         nullptr);

    // The functions refer to the cubits above by reference, so those must be declared first and
    // live as long as the table.
    const Case cases[] = {
        {"profile load", [&] { return loading.init(); },
         [&] { return loading.state().isLoading || page.showsSpinner(); }, [&] { return !loading.state().userInfo; }},
        {"profile save", [&] { return saving.updateProfile(); }, [&] { return saving.state().isSubmitting; },
         [&] { return !saving.state().userInfo && !saving.state().hasChanges(); }},
        {"avatar side bar", [&] { return sidebar.loadUserAvatars(); }, [&] { return sidebar.state().isLoading; },
         [&] {
             return sidebar.state().userAvatars.isEmpty() && !sidebar.state().selectedAvatarCode
                    && sidebar.state().selectedMenuItem == SidebarMenuItem::history;
         }},
        {"dating avatars", [&] { return dating.loadUserAvatars(); },
         [&] { return dating.state().status == DatingStatus::loading; }, [&] { return dating.state().userAvatars.isEmpty(); }},
        {"avatar home", [&] { return home.loadUserAvatars(); }, [&] { return home.state().isLoading; },
         [&] { return home.state().userAvatars.isEmpty(); }},
    };
    for (const Case &c : cases) {
        // The coroutine runs at once up to its first wait, so the busy flag can be checked before
        // the event loop delivers any answer.
        QCoro::Task<> asked = c.start();
        QVERIFY2(c.busy(), c.name);
        // Changes the account while the answer is still out. Finishing the task afterwards must
        // drop the answer, yet still lower the flag: leaving early without that would keep the
        // spinner turning.
        AccountScope::moveOn();
        run(std::move(asked));
        QVERIFY2(!c.busy(), c.name);
        QVERIFY2(c.blank(), c.name);
    }
    // The save did reach the service once; it is the handling of its answer that was dropped, not
    // the request.
    QCOMPARE(m_env->fake().count("POST", kUpdateProfile), 1);
}

// The next account's load, asked while the last account's answer is still on its way, is
// not undone when that answer comes last: what it shows stays and nothing spins.
void AccountCubitTest::lateAnswerLeavesTheNextAccountsLoad()
{
    struct Case {
        const char *name;
        const char *path;  // GET, held on its first request
        std::function<QCoro::Task<>()> start;
        std::function<bool()> busy;
        std::function<bool()> shows;
    };
    AvatarSidebarCubit sidebar(std::make_shared<PlatformAvatarRepositoryImpl>(), std::make_shared<PersonalityUserAvatarRepositoryImpl>());
    DatingCubit dating(std::make_shared<PersonalityUserAvatarRepositoryImpl>(), std::make_shared<DatingRepositoryImpl>());
    AvatarBaseCubit home(std::make_shared<PersonalityUserAvatarRepositoryImpl>(), std::make_shared<AiChatRepositoryImpl>(),
                         nullptr);
    InviteCubit invites(std::make_shared<AuthUserRepository>(), std::make_shared<WithdrawRepositoryImpl>());
    WithdrawCubit withdraw(std::make_shared<WithdrawRepositoryImpl>());
    const char *avatars = "/api/v2/personality/user-avatar/list";
    const char *summary = "/api/v2/user/withdrawal/application/commission/summary";

    const Case cases[] = {
        {"avatar side bar", avatars, [&] { return sidebar.loadUserAvatars(); }, [&] { return sidebar.state().isLoading; },
         [&] { return !sidebar.state().userAvatars.isEmpty(); }},
        {"dating avatars", avatars, [&] { return dating.loadUserAvatars(); },
         [&] { return dating.state().status == DatingStatus::loading; }, [&] { return !dating.state().userAvatars.isEmpty(); }},
        {"avatar home", avatars, [&] { return home.loadUserAvatars(); }, [&] { return home.state().isLoading; },
         [&] { return !home.state().userAvatars.isEmpty(); }},
        {"invites", summary, [&] { return invites.loadInviteData(true); },
         [&] { return invites.state().isLoading || invites.state().isRefreshing; }, [&] { return invites.state().hasData(); }},
        {"withdrawal summary", summary, [&] { return withdraw.loadSummary(); }, [&] { return withdraw.state().isLoading; },
         [&] { return withdraw.state().summary.has_value(); }},
    };
    fakeservice::FakeService &fake = m_env->fake();
    for (const Case &c : cases) {
        // Keeps the route's normal handler, both to produce the real answers and to be put back at
        // the end of the round.
        const fakeservice::Handler answer = fake.handler("GET", QString::fromLatin1(c.path));
        QVERIFY2(answer, c.name);
        // Kept behind a shared pointer so that the handler, and any copy of it, sees the same flag
        // from one request to the next.
        auto held = std::make_shared<bool>(false);
        fake.route("GET", QString::fromLatin1(c.path), [answer, held](const fakeservice::Request &request) {
            Response response = answer(request);
            // The exchange returns the old value: false for the first request, which is held back,
            // and true for later ones, which are answered normally. The next account's load
            // therefore completes while the first is still open.
            if (!std::exchange(*held, true)) {
                response.chunks = {{response.body}};  // the whole answer, its end held back
                response.live = QStringLiteral("late");
            }
            return response;
        });
        QCoro::Task<> late = c.start();
        // The first load must have taken the held answer before the account changes; otherwise the
        // second load could be the one held and the run below would not end.
        QTRY_COMPARE(fake.openLiveStreams(QStringLiteral("late")), 1);
        AccountScope::moveOn();
        // The same cubit loads again for the next account and finishes first, so its data is on
        // show before the old answer is released.
        run(c.start());
        QVERIFY2(!c.busy() && c.shows(), c.name);

        // Ends the held answer, and the old load then runs to its end. It may neither clear the
        // new data nor raise the busy flag again.
        fake.endLive(QStringLiteral("late"));
        run(std::move(late));
        QVERIFY2(!c.busy(), c.name);
        QVERIFY2(c.shows(), c.name);
        // Several cases share a path, so the normal handler goes back before the next case wraps
        // it with a hold of its own.
        fake.route("GET", QString::fromLatin1(c.path), answer);
    }
}

void AccountCubitTest::feedbackValidation_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("refusal");  // empty: sent

    // Built from its UTF-8 bytes; it counts as two towards the limit of 200 units, so 198 letters
    // plus the emoji make exactly 200 and are sent, while 199 plus the emoji make 201 and are
    // refused.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    QTest::newRow("blank") << QStringLiteral("   \n ") << text("请输入问题描述");
    QTest::newRow("200 units") << QString(200, QLatin1Char('a')) << QString();
    QTest::newRow("201 units") << QString(201, QLatin1Char('a')) << text("问题描述不能超过200字符");
    // Spaces at the ends are counted, 1 + 199 + 1 = 201, although a text made of nothing but white
    // space is refused as empty.
    QTest::newRow("spaces count") << QStringLiteral(" ") + QString(199, QLatin1Char('a')) + QStringLiteral(" ")
                                  << text("问题描述不能超过200字符");
    QTest::newRow("pair at the limit") << QString(198, QLatin1Char('a')) + emoji << QString();
    QTest::newRow("pair over the limit") << QString(199, QLatin1Char('a')) + emoji << text("问题描述不能超过200字符");
}

void AccountCubitTest::feedbackValidation()
{
    QFETCH(QString, description);
    QFETCH(QString, refusal);
    std::unique_ptr<FeedbackCubit> cubit(newFeedback());
    cubit->updateDescription(description);
    run(cubit->submitFeedback());
    QCOMPARE(m_env->fake().count("POST", kSubmit), refusal.isEmpty() ? 1 : 0);
    if (refusal.isEmpty()) {
        const QJsonObject body = m_env->fake().lastRequest("POST", kSubmit)->json().toObject();
        QCOMPARE(body.value(QStringLiteral("content")).toString(), description);  // as typed
        QCOMPARE(body.value(QStringLiteral("imageUrls")).toArray(), QJsonArray{});
        QCOMPARE(m_env->toasts(), QStringList{text("success: 提交成功")});
        // A successful submission returns the form to its default state, whereas a refused one
        // keeps the text for correction.
        QCOMPARE(cubit->state(), FeedbackState{});
    } else {
        QCOMPARE(m_env->toasts(), QStringList{QStringLiteral("error: ") + refusal});
        QCOMPARE(cubit->state().description, description);
    }
}

void AccountCubitTest::feedbackUploads()
{
    std::unique_ptr<FeedbackCubit> cubit(newFeedback());
    const QString first = m_env->picture(QStringLiteral("a.png"));
    // The suffix makes a path at which no file was created, so the upload fails on the client's
    // side without a changed route.
    const QString missing = m_env->picture(QStringLiteral("b.png")) + QStringLiteral(".gone");

    // A failed upload removes only its own thumbnail.
    run(cubit->addImage(first));
    run(cubit->addImage(missing));
    QCOMPARE(cubit->state().images.size(), 1);
    QCOMPARE(cubit->state().images.first().localPath, first);
    QVERIFY(!cubit->state().images.first().isUploading);
    QVERIFY(cubit->state().images.first().url->endsWith(QStringLiteral("a.png")));
    QCOMPARE(m_env->toasts(), QStringList{text("error: 图片上传失败")});

    // While one uploads, submitting is refused; removed during its upload, it stays removed.
    m_env->fake().route("POST", kUpload, [](const fakeservice::Request &) {
        Response r = Response::envelope(QJsonObject{{QStringLiteral("cosUrl"), QStringLiteral("https://files.example/slow.png")}});
        // Keeps the third picture's upload open while the submission is tried and the thumbnail
        // removed.
        r.delayMs = 200;
        return r;
    });
    cubit->updateDescription(text("截图在下面"));
    auto upload = std::make_shared<nettest::Outcome<bool>>();
    // Started without waiting: the thumbnail is expected in the list at once, marked as uploading,
    // at index 1 after the first picture.
    nettest::collect(accounttest::finished(cubit->addImage(m_env->picture(QStringLiteral("c.png")))), upload);
    QCOMPARE(cubit->state().images.size(), 2);
    QVERIFY(cubit->state().images.at(1).isUploading);
    run(cubit->submitFeedback());
    QCOMPARE(m_env->fake().count("POST", kSubmit), 0);
    QCOMPARE(m_env->toasts().last(), text("error: 图片正在上传中，请稍候"));
    cubit->removeImage(1);
    cubit->removeImage(7);  // out of range: ignored
    // Waits for the late answer on purpose; only after it has come does the unchanged list show
    // that a finished upload does not bring back a removed thumbnail.
    QTRY_VERIFY(upload->done);
    QCOMPARE(cubit->state().images.size(), 1);
    QCOMPARE(cubit->state().images.first().localPath, first);

    // At most five.
    m_env->restoreRoutes();
    // One picture is still in the list, so the fifth addition would be the sixth picture; the list
    // must stop at five.
    for (int i = 0; i < 5; ++i)
        run(cubit->addImage(m_env->picture(QStringLiteral("n%1.png").arg(i))));
    QCOMPARE(cubit->state().images.size(), 5);
}

void AccountCubitTest::feedbackSubmission()
{
    std::unique_ptr<FeedbackCubit> cubit(newFeedback());
    run(cubit->addImage(m_env->picture(QStringLiteral("a.png"))));
    cubit->updateDescription(text(" 无法登录 "));

    // Refused by the service: its message, and the form stays for another try.
    m_env->fake().route("POST", kSubmit, Response::envelope(QJsonValue::Null, 500, text("服务繁忙")));
    // The whole state is kept for comparison, so text, picture and flags must all be back as they
    // were after the refusal, ready for the second submission below.
    const FeedbackState before = cubit->state();
    run(cubit->submitFeedback());
    QCOMPARE(m_env->fake().count("POST", kSubmit), 1);
    QCOMPARE(m_env->toasts(), QStringList{text("error: 服务繁忙")});
    QCOMPARE(cubit->state(), before);

    // Accepted: "提交成功" and an empty form.
    m_env->restoreRoutes();
    run(cubit->submitFeedback());
    const QJsonObject body = m_env->fake().lastRequest("POST", kSubmit)->json().toObject();
    // The surrounding spaces are sent as typed, and the picture uploaded before the refusal goes
    // along without being added again.
    QCOMPARE(body.value(QStringLiteral("content")).toString(), text(" 无法登录 "));
    QCOMPARE(body.value(QStringLiteral("imageUrls")).toArray().size(), 1);
    QCOMPARE(m_env->toasts().last(), text("success: 提交成功"));
    QCOMPARE(cubit->state(), FeedbackState{});
}
