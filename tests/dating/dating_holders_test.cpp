// The three dating holders: the avatars and their status against the sample service, the
// profile form's changes, marks and save, and the match with its confirmation and the
// timed session lookups.
#include "tests/dating/dating_support.h"
#include "tests/dating/dating_tests.h"
#include "tests/support/account_switch.h"

#include "app/presentation/dating/dating_cubit.h"
#include "app/presentation/dating/dating_information_cubit.h"
#include "app/presentation/dating/dating_match_cubit.h"

#include <QSignalSpy>

#include <functional>
#include <random>

using namespace app;
using namespace datingtest;

namespace {

// Just the code and the name are filled in, both with the same text, and the rest stays at its
// defaults. That is enough for selectAvatar(), whose tests look at the avatar code alone.
UserAvatarBriefResponse avatarCoded(const QString &code)
{
    UserAvatarBriefResponse a;
    a.avatarCode = code;
    a.name = code;
    return a;
}

// One flag sets both halves of the completion, so the answer stands for a finished or an
// unfinished avatar. Pairs with one half done are covered by completionRule().
QJsonObject statusJson(bool complete, int count)
{
    return {{"profileCompleted", complete}, {"preferenceCompleted", complete}, {"matchedCount", count}};
}

// A partner with five tags in all.
QJsonObject taggedProfile()
{
    // The tags are spread over the hobbies and three lists of the extract, 2 + 1 + 1 + 1 = 5, so a
    // test sees whether the cubit gathers them from each place.
    return {{"profile", QJsonObject{{"hobbies", QJsonArray{"a", "b"}},
                                    {"dialogueExtract", QJsonObject{{"lifestyle", QJsonArray{"c"}},
                                                                    {"valueTags", QJsonArray{"d"}},
                                                                    {"personalityTraits", QJsonArray{"e"}}}}}}};
}

// The score has three forms: a number (87 unless given), a JSON null when QJsonValue() is passed,
// since null is not undefined and is inserted, and no key at all for an undefined value.
QJsonObject partner(const QString &code, const QString &name, QJsonValue score = 87)
{
    QJsonObject o{{"userId", 7}, {"avatarCode", code}, {"displayName", name}, {"avatarUrl", "https://example.invalid/p.png"}};
    if (!score.isUndefined())
        o.insert("matchScore", score);
    return o;
}

// Returns a raw pointer that the caller must own; the tests put it into a unique_ptr. Both
// repositories talk to the scripted service. An empty random is handed on as it is, so tests that
// leave it out must not count on the order of the tags.
DatingMatchCubit *matchCubit(Fixture &f, std::shared_ptr<MonotonicClock> clock, DatingMatchCubit::RandomBelow random = {})
{
    return new DatingMatchCubit(f.scriptRepo<DatingRepositoryImpl>(), f.scriptRepo<GroupChatRepositoryImpl>(),
                                std::move(clock), std::move(random));
}

// Written out with its /api/v2 prefix, unlike the paths that go through scriptPath(). The routes
// and the request counts share this constant, so they cannot drift apart.
const QString kSessions = QStringLiteral("/api/v2/1/ai/session/group-session-history");

// A manual clock that counts the wake-ups asked of it, so a test advances it only once
// the waiter is there.
class CountingClock : public ManualMonotonicClock {
public:
    int scheduled = 0;
    // The count goes up before the base class takes the wake-up, so it already includes this
    // request should the callback run at once. The timing itself stays with ManualMonotonicClock.
    Wakeup callAt(qint64 atMs, std::function<void()> callback) override
    {
        ++scheduled;
        return ManualMonotonicClock::callAt(atMs, std::move(callback));
    }
};

}  // namespace

// The fixture is a function static reached by pointer, so every test object in the program works
// with the same two services and must leave them usable for the next one.
DatingHoldersTest::DatingHoldersTest() : m_fixture(&sharedFixture()) {}
DatingHoldersTest::~DatingHoldersTest() = default;

// The short circuit keeps the services from being started and signed in twice when another test
// class came first. After a failed start() the flag is still false, so a later class tries again.
void DatingHoldersTest::initTestCase() { QVERIFY(m_fixture->started || m_fixture->start()); }
// Runs before each test: the script's routes and both request logs are emptied, so counts begin at
// 0 and a test must set every scripted route it needs.
void DatingHoldersTest::init() { m_fixture->open(); }
// Qt Test calls this after a failed test too, so the root router and root widget are unset before
// the objects behind them are destroyed, whatever the outcome.
void DatingHoldersTest::cleanup() { m_fixture->close(); }

void DatingHoldersTest::formatNumber_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("three digits") << qint64(999) << "999";
    QTest::newRow("thousand") << qint64(1000) << "1,000";
    QTest::newRow("four digits") << qint64(1234) << "1,234";
    QTest::newRow("million") << qint64(1234567) << "1,234,567";
    // The digit count is a multiple of three here, the case in which grouping from the right could
    // put a comma in front of the first digit.
    QTest::newRow("six digits") << qint64(123456) << "123,456";
}

void DatingHoldersTest::formatNumber()
{
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(DatingCubit::_formatNumber(n), text);
}

void DatingHoldersTest::completionRule()
{
    const auto status = [](std::optional<bool> profile, std::optional<bool> preference) {
        AvatarStatusVO s;
        s.profileCompleted = profile;
        s.preferenceCompleted = preference;
        return datingAvatarStatusOf(s);
    };
    // Completion needs both flags present and true. An absent flag counts like false, and none of
    // these pairs leads to noAvatar, which is about the avatar list and not about the status.
    QCOMPARE(status(true, true), DatingAvatarStatus::avatarCompleted);
    QCOMPARE(status(true, false), DatingAvatarStatus::avatarNotCompleted);
    QCOMPARE(status(std::nullopt, true), DatingAvatarStatus::avatarNotCompleted);
    QCOMPARE(status(true, std::nullopt), DatingAvatarStatus::avatarNotCompleted);
    QCOMPARE(status(std::nullopt, std::nullopt), DatingAvatarStatus::avatarNotCompleted);
}

// The first avatar is selected and its status shown; a cached status shows at once on a
// later selection and the fresh answer replaces it.
void DatingHoldersTest::loadsAndSelectsAvatars()
{
    Fixture &f = *m_fixture;
    DatingCubit cubit(f.sampleRepo<PersonalityUserAvatarRepository>(), f.sampleRepo<DatingRepository>());
    // Both loads are started back to back without waiting for either. The QTRY macros below run
    // the event loop until their answers have arrived.
    cubit.loadUserAvatars();
    cubit.loadPlazaList();
    // The avatar's status comes last: the list is loaded, its first entry selected, then the
    // status fetched. Once it is there, the list and the selection can be compared without further
    // waiting.
    QTRY_COMPARE(cubit.state().avatarStatus, DatingAvatarStatus::avatarCompleted);
    QCOMPARE(cubit.state().status, DatingStatus::success);
    QCOMPARE(cubit.state().userAvatars.size(), 2);
    QCOMPARE(cubit.state().currentAvatar->avatarCode, QStringLiteral("AV1001"));
    QCOMPARE(cubit.state().currentAvatarStatus()->matchedCount, 1286);
    QTRY_COMPARE(cubit.state().plazaList.value_or(QList<PlazaProfileVO>()).size(), 24);

    // No cached entry: the previous avatar's view stays until the answer comes.
    const UserAvatarBriefResponse second = cubit.state().userAvatars.at(1);
    cubit.selectAvatar(second);
    QCOMPARE(cubit.state().avatarStatus, DatingAvatarStatus::avatarCompleted);
    // currentAvatarStatus() already goes by the new avatar and finds nothing, while avatarStatus
    // still shows the old one's view. Until the answer comes the two must not be read as a pair.
    QVERIFY(!cubit.state().currentAvatarStatus());
    QTRY_COMPARE(cubit.state().avatarStatus, DatingAvatarStatus::avatarNotCompleted);
    QCOMPARE(cubit.state().currentAvatarStatus()->matchedCount, 37);

    // Cached: shown at once, then fetched again.
    const int fetches = f.samples.count("GET", QStringLiteral("/api/v2/im/dating/profile/avatar/status"));
    cubit.selectAvatar(cubit.state().userAvatars.at(0));
    QCOMPARE(cubit.state().avatarStatus, DatingAvatarStatus::avatarCompleted);
    // The earlier selections have fetched already, so the count is compared with the one read just
    // before. One more request shows that a cached status does not spare the fetch.
    QTRY_COMPARE(f.samples.count("GET", QStringLiteral("/api/v2/im/dating/profile/avatar/status")), fetches + 1);

    cubit.cleanAll();
    // Comparing with a default state covers the status cache and the plaza list as well, not just
    // the selected avatar.
    QCOMPARE(cubit.state(), DatingState{});
}

// A slow answer for an avatar no longer selected goes into the cache only.
void DatingHoldersTest::lateStatusForAnotherAvatar()
{
    Fixture &f = *m_fixture;
    // The two answers differ in both flag and count, so the late one would be visible at once if
    // it replaced the view: not completed with 5 instead of completed with 9.
    Response slow = Response::envelope(statusJson(false, 5));
    slow.delayMs = 300;
    f.script.route("GET", scriptPath("/im/dating/profile/avatar/status?avatarCode=SLOW"), slow);
    f.script.route("GET", scriptPath("/im/dating/profile/avatar/status?avatarCode=FAST"), Response::envelope(statusJson(true, 9)));
    DatingCubit cubit(f.scriptRepo<PersonalityUserAvatarRepositoryImpl>(), f.scriptRepo<DatingRepositoryImpl>());
    cubit.selectAvatar(avatarCoded(QStringLiteral("SLOW")));
    cubit.selectAvatar(avatarCoded(QStringLiteral("FAST")));
    // Two cache entries mean that the delayed answer has been handled. Checking the selected
    // avatar's view any earlier would prove nothing about the late one.
    QTRY_COMPARE(cubit.state().avatarStatusCache.size(), 2);
    QCOMPARE(cubit.state().avatarStatus, DatingAvatarStatus::avatarCompleted);
    QCOMPARE(cubit.state().currentAvatar->avatarCode, QStringLiteral("FAST"));
    QCOMPARE(cubit.state().avatarStatusCache.value(QStringLiteral("SLOW")).matchedCount, 5);
}

// Whatever the signed-out account asked for lands on nothing: the screen's cleared state stays.
void DatingHoldersTest::signOutDropsLateAnswers()
{
    Fixture &f = *m_fixture;
    // The delay of 200 ms keeps the answer under way long enough for the sign-out to happen
    // between request and answer.
    const auto slow = [](QJsonValue data) {
        Response r = Response::envelope(std::move(data));
        r.delayMs = 200;
        return r;
    };
    f.script.route("GET", scriptPath("/personality/user-avatar/list"), slow(QJsonArray{QJsonObject{{"avatarCode", "OLD"}}}));
    f.script.route("GET", scriptPath("/im/dating/profile/avatar/status"), slow(statusJson(true, 3)));
    f.script.route("GET", scriptPath("/im/dating/plaza/list"), slow(QJsonObject{{"content", QJsonArray{QJsonObject{{"avatarCode", "P1"}}}}}));
    // The name goes into the failure message, since all three cases share one check. Each case
    // gets a cubit of its own, so nothing carries over from the one before.
    const struct {
        const char *name;
        std::function<void(DatingCubit &)> start;
    } cases[] = {
        {"avatars", [](DatingCubit &c) { c.loadUserAvatars(); }},
        {"status", [](DatingCubit &c) { c.fetchAvatarStatus(QStringLiteral("OLD")); }},
        {"plaza", [](DatingCubit &c) { c.loadPlazaList(); }},
    };
    for (const auto &c : cases) {
        // The log is emptied for each case because the checks below expect exactly one request.
        f.script.clearLog();
        DatingCubit cubit(f.scriptRepo<PersonalityUserAvatarRepositoryImpl>(), f.scriptRepo<DatingRepositoryImpl>());
        c.start(cubit);
        // The request must have reached the service before the sign-out; otherwise the case would
        // test a request that was never sent rather than an answer that comes too late.
        QTRY_COMPARE(f.script.requests().size(), 1);
        testing_support::signOutKeepingLogin();
        cubit.cleanAll();
        // 350 ms outlasts the answer's delay of 200 ms, so the answer arrives while the cubit is
        // still alive and has its chance to change the state.
        QTest::qWait(350);
        QVERIFY2(cubit.state() == DatingState{}, c.name);
        QCOMPARE(f.script.requests().size(), 1);  // nothing followed the dropped answer
    }
}

// A failed avatar load keeps its message and the noAvatar view; failed status and plaza
// loads publish nothing.
void DatingHoldersTest::failuresPublishLittle()
{
    Fixture &f = *m_fixture;
    f.script.route("GET", scriptPath("/personality/user-avatar/list"), Response::envelope(QJsonValue::Null, 500, "服务繁忙"));
    f.script.route("GET", scriptPath("/im/dating/profile/avatar/status"), Response::envelope(QJsonValue::Null, 500, "x"));
    f.script.route("GET", scriptPath("/im/dating/plaza/list"), Response::envelope(QJsonValue::Null, 500, "x"));
    DatingCubit cubit(f.scriptRepo<PersonalityUserAvatarRepositoryImpl>(), f.scriptRepo<DatingRepositoryImpl>());
    cubit.loadUserAvatars();
    QTRY_COMPARE(cubit.state().status, DatingStatus::failure);
    QCOMPARE(cubit.state().errorMessage, QStringLiteral("服务繁忙"));
    QCOMPARE(cubit.state().avatarStatus, DatingAvatarStatus::noAvatar);

    // The spy is created after the failed avatar load, so it counts only what the two following
    // loads publish.
    QSignalSpy changes(&cubit, &StateHolder::changed);
    cubit.loadPlazaList();
    cubit.fetchAvatarStatus(QStringLiteral("AV1"));
    // Three requests: the avatar list from above, the plaza list and the status. They are logged
    // on arrival, so the short wait that follows gives the cubit time to handle the answers.
    QTRY_COMPARE(f.script.requests().size(), 3);
    QTest::qWait(50);
    QCOMPARE(changes.count(), 0);

    // An empty list: noAvatar, the current avatar kept.
    f.script.route("GET", scriptPath("/personality/user-avatar/list"), Response::envelope(QJsonArray{}));
    // The status route still answers with a failure, so this selection sets the current avatar
    // without bringing a completion view that could hide the noAvatar of the empty list.
    cubit.selectAvatar(avatarCoded(QStringLiteral("KEPT")));
    cubit.loadUserAvatars();
    QTRY_COMPARE(cubit.state().status, DatingStatus::success);
    QCOMPARE(cubit.state().avatarStatus, DatingAvatarStatus::noAvatar);
    QCOMPARE(cubit.state().currentAvatar->avatarCode, QStringLiteral("KEPT"));
}

// The form starts unchanged; an absent introduction that its field reports as empty is a
// change; typing back to the loaded text is none.
void DatingHoldersTest::formStartsUnchangedAndTracksEdits()
{
    Fixture &f = *m_fixture;
    DatingInformationCubit cubit(QStringLiteral("AV1001"), f.sampleRepo<DatingRepository>());
    cubit.loadData();
    QTRY_COMPARE(cubit.state().status, DatingInformationStatus::success);
    QVERIFY(!cubit.state().hasChanges());
    QCOMPARE(cubit.state().currentRequest->profile.birthday, QStringLiteral("1996-05-08"));
    QCOMPARE(cubit.selfIntroductionController()->text(), QStringLiteral("喜欢旅行和摄影。"));

    // Setting the text reaches the state at once, without the event loop. hasChanges() compares
    // with the loaded request and is no flag that stays set, which is why restoring the text makes
    // it false again.
    cubit.selfIntroductionController()->setText(QStringLiteral("喜欢旅行"));
    QVERIFY(cubit.state().hasChanges());
    cubit.selfIntroductionController()->setText(QStringLiteral("喜欢旅行和摄影。"));
    QVERIFY(!cubit.state().hasChanges());

    cubit.updateProfileGender(1);
    QVERIFY(cubit.state().hasChanges());
    // The sample's loaded gender is 2, so going 2, 1, 2 ends where it began and counts as no
    // change.
    cubit.updateProfileGender(2);
    QVERIFY(!cubit.state().hasChanges());

    // The sample preference has no description: the cursor placed in its field counts.
    cubit.descriptionController()->notifyCursorMoved();
    // An optional equals a plain QString only when it holds one, so this shows that the field went
    // from absent to empty. That counts as a change, by the rule checked in requestEquality().
    QCOMPARE(cubit.state().currentRequest->preference.targetIntroduction, QString());
    QVERIFY(cubit.state().hasChanges());
}

// Missing fields are marked together; each edit clears its own mark only; an age range
// clears its mark once both ends are there.
void DatingHoldersTest::formRequiredMarks()
{
    Fixture &f = *m_fixture;
    DatingInformationCubit cubit(QStringLiteral("AV2004"), f.sampleRepo<DatingRepository>());
    cubit.loadData();
    QTRY_COMPARE(cubit.state().status, DatingInformationStatus::success);
    // An edit comes first because save() also answers false for an unchanged form. With a change
    // present, the refusal can be put down to the missing fields.
    cubit.updateSelfIntroduction(QStringLiteral("你好"));
    QVERIFY(!testing_support::value(cubit.save()));
    // The two ends of the age range share a single mark, so five missing values give four names.
    const QSet<QString> all{"gender", "birthday", "targetGender", "targetAgeRange"};
    QCOMPARE(cubit.state().requiredFieldsWarning, all);
    // The refusal happens before anything is sent; no save request reaches the service.
    QCOMPARE(f.samples.count("POST", QStringLiteral("/api/v2/im/dating/profile/full/save")), 0);

    cubit.updateProfileGender(3);
    QCOMPARE(cubit.state().requiredFieldsWarning, (QSet<QString>{"birthday", "targetGender", "targetAgeRange"}));
    cubit.updatePreferenceAgeRange(25, std::nullopt);
    QVERIFY(cubit.state().requiredFieldsWarning.contains("targetAgeRange"));
    cubit.updatePreferenceAgeRange(25, 30);
    QCOMPARE(cubit.state().requiredFieldsWarning, (QSet<QString>{"birthday", "targetGender"}));
    // An empty text counts as missing: the edit does not clear the mark, and the validation after
    // it finds the same two fields, birthday and targetGender.
    cubit.updatePreferenceTargetGender(QStringLiteral(""));
    QVERIFY(!cubit.validateRequiredFields());
    QCOMPARE(cubit.state().requiredFieldsWarning, (QSet<QString>{"birthday", "targetGender"}));
}

// A complete form is sent whole, in the service's forms (gender a number, the wanted
// gender a text); afterwards nothing differs and the avatar counts as complete.
void DatingHoldersTest::formSavesWholeRequest()
{
    // The save below stores values for AV2004 in the sample service that all tests share, and
    // open() calls only clearLog() on it. formRequiredMarks() needs the same avatar without these
    // fields, so mind the order of the two.
    Fixture &f = *m_fixture;
    DatingInformationCubit cubit(QStringLiteral("AV2004"), f.sampleRepo<DatingRepository>());
    cubit.loadData();
    QTRY_COMPARE(cubit.state().status, DatingInformationStatus::success);
    cubit.updateProfileGender(2);
    cubit.updateProfileBirthday(dating_form::birthdayText(QDate(1990, 3, 7)));
    cubit.updatePreferenceTargetGender(QStringLiteral("1"));
    cubit.updatePreferenceAgeRange(26, 35);
    cubit.descriptionController()->setText(QStringLiteral("爱笑"));
    QVERIFY(testing_support::value(cubit.save()));
    // After a successful save the saved request is what later edits are compared with, so the form
    // is unchanged until the next edit.
    QVERIFY(!cubit.state().hasChanges());
    const QJsonObject body = f.samples.lastRequest("POST", QStringLiteral("/api/v2/im/dating/profile/full/save"))->json().toObject();
    QCOMPARE(body["avatarCode"].toString(), QStringLiteral("AV2004"));
    const QJsonObject profile = body["profile"].toObject();
    const QJsonObject preference = body["preference"].toObject();
    // The type is checked apart from the value. QJsonValue calls every number a double, so
    // isDouble() is the test for a number, whole ones included.
    QVERIFY(profile["gender"].isDouble());
    QCOMPARE(profile["gender"].toInt(), 2);
    QCOMPARE(profile["birthday"].toString(), QStringLiteral("1990-03-07"));
    QVERIFY(preference["targetGender"].isString());
    QCOMPARE(preference["targetGender"].toString(), QStringLiteral("1"));
    QCOMPARE(preference["targetAgeMin"].toInt(), 26);
    QCOMPARE(preference["targetAgeMax"].toInt(), 35);
    QCOMPARE(preference["targetIntroduction"].toString(), QStringLiteral("爱笑"));

    // Nothing changed since: nothing is sent.
    QVERIFY(!testing_support::value(cubit.save()));
    QCOMPARE(f.samples.count("POST", QStringLiteral("/api/v2/im/dating/profile/full/save")), 1);

    // A separate cubit asks the service again, so the completion comes from the stored data and
    // not from the form's own state. Fetching a status fills the cache without selecting the
    // avatar.
    DatingCubit dating(f.sampleRepo<PersonalityUserAvatarRepository>(), f.sampleRepo<DatingRepository>());
    testing_support::run(dating.fetchAvatarStatus(QStringLiteral("AV2004")));
    QCOMPARE(datingAvatarStatusOf(dating.state().avatarStatusCache.value(QStringLiteral("AV2004"))),
             DatingAvatarStatus::avatarCompleted);
}

// Without a loaded request every edit is ignored and nothing can be saved; a failed save
// keeps the edits.
void DatingHoldersTest::formInertWithoutLoad()
{
    Fixture &f = *m_fixture;
    f.script.route("GET", scriptPath("/im/dating/profile/full/detail"), Response::envelope(QJsonValue::Null, 500, "读取失败"));
    DatingInformationCubit cubit(QStringLiteral("X"), f.scriptRepo<DatingRepositoryImpl>());
    cubit.loadData();
    QTRY_COMPARE(cubit.state().status, DatingInformationStatus::failure);
    QCOMPARE(cubit.state().errorMessage, QStringLiteral("读取失败"));
    cubit.updateProfileGender(1);
    cubit.selfIntroductionController()->setText(QStringLiteral("x"));
    QVERIFY(!cubit.state().currentRequest);
    QVERIFY(!cubit.validateRequiredFields());
    // The validation fails without a request but marks nothing, as there are no fields on show
    // that could be missing.
    QVERIFY(cubit.state().requiredFieldsWarning.isEmpty());

    // Setting the route again replaces the failing answer. All required fields are present here,
    // so the later save passes the validation and gets as far as the failing service. The birthday
    // comes as a [y, m, d] list.
    f.script.route("GET", scriptPath("/im/dating/profile/full/detail"),
                   Response::envelope(QJsonObject{{"profile", QJsonObject{{"gender", 1}, {"birthday", QJsonArray{1990, 1, 2}}}},
                                                  {"preference", QJsonObject{{"targetGender", "2"}, {"targetAgeMin", 20}, {"targetAgeMax", 30}}}}));
    f.script.route("POST", scriptPath("/im/dating/profile/full/save"), Response::envelope(QJsonValue::Null, 500, "保存失败"));
    cubit.loadData();
    QTRY_COMPARE(cubit.state().status, DatingInformationStatus::success);
    cubit.updateProfileGender(2);
    QVERIFY(!testing_support::value(cubit.save()));
    QCOMPARE(cubit.state().status, DatingInformationStatus::failure);
    QCOMPARE(cubit.state().errorMessage, QStringLiteral("保存失败"));
    // A failed save leaves the comparison with the loaded request as it was, so the edit from 1 to
    // 2 still counts and can be sent again.
    QVERIFY(cubit.state().hasChanges());
}

void DatingHoldersTest::requestEquality()
{
    // Starts with every optional field absent, so each step below changes one thing and shows
    // whether isEquals() notices it.
    ProfilePreferenceUpsertReq a{QStringLiteral("A"), {}, {}};
    ProfilePreferenceUpsertReq b = a;
    QVERIFY(a.isEquals(b));
    b.profile.selfIntroduction = QString();
    QVERIFY(!a.isEquals(b));  // absent and empty differ
    b = a;
    b.preference.targetRegion = QStringList();
    QVERIFY(!a.isEquals(b));  // an absent and a present list differ
    a.preference.targetRegion = QStringList();
    QVERIFY(a.isEquals(b));
    a.profile.hobbies = QStringList{"x", "y"};
    // The same entries in another order are a different request, as the lists are compared
    // position by position.
    b.profile.hobbies = QStringList{"y", "x"};
    QVERIFY(!a.isEquals(b));
    // The hobbies are made equal again first, so the avatar code is the only difference left for
    // the last check.
    b.profile.hobbies = QStringList{"x", "y"};
    b.avatarCode = QStringLiteral("B");
    QVERIFY(!a.isEquals(b));
}

void DatingHoldersTest::ageWheels_data()
{
    using Wheel = dating_form::AgeWheel;
    QTest::addColumn<bool>("minimum");
    QTest::addColumn<int>("min");  // 0: absent
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("start");
    // The columns give the first and last age on the wheel and where it starts. With nothing
    // chosen the minimum wheel runs from 18 to 99 and starts at 20; a chosen maximum becomes its
    // last age.
    QTest::newRow("min, nothing chosen") << true << 0 << 0 << 18 << 99 << 20;
    QTest::newRow("min up to the max") << true << 0 << 35 << 18 << 35 << 20;
    // The default start is held inside the range: with a maximum of 19 the wheel ends at 19, and
    // the default 20 is pulled down to 19.
    QTest::newRow("min default above the max") << true << 0 << 19 << 18 << 19 << 19;
    QTest::newRow("min starts at its value") << true << 30 << 40 << 18 << 40 << 30;
    QTest::newRow("max, nothing chosen") << false << 0 << 0 << 18 << 99 << 40;
    QTest::newRow("max from the min") << false << 25 << 0 << 25 << 99 << 40;
    // The same rule from the other side: a minimum of 45 is the first age, so the default start of
    // 40 is raised to 45.
    QTest::newRow("max default below the min") << false << 45 << 0 << 45 << 99 << 45;
    QTest::newRow("max starts at its value") << false << 20 << 60 << 20 << 99 << 60;
    Q_UNUSED(Wheel{});
}

void DatingHoldersTest::ageWheels()
{
    QFETCH(bool, minimum);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, start);
    // Zero can stand for absent in the table because it lies outside the wheel's 18 to 99.
    const std::optional<qint64> lo = min ? std::optional<qint64>(min) : std::nullopt;
    const std::optional<qint64> hi = max ? std::optional<qint64>(max) : std::nullopt;
    const dating_form::AgeWheel wheel = minimum ? dating_form::minimumAgeWheel(lo, hi) : dating_form::maximumAgeWheel(lo, hi);
    // The outer parentheses are needed: the preprocessor would otherwise split the braced values
    // at their commas into extra macro arguments.
    QCOMPARE(wheel, (dating_form::AgeWheel{first, last, start}));
}

void DatingHoldersTest::birthdayText()
{
    QCOMPARE(dating_form::birthdayText(QDate(1990, 3, 7)), QStringLiteral("1990-03-07"));
    QCOMPARE(dating_form::birthdayDate(QStringLiteral("1990-03-07")), QDate(1990, 3, 7));
    // A text without a day gives an invalid QDate, as an absent birthday does, so callers have one
    // check, isValid(), for both.
    QVERIFY(!dating_form::birthdayDate(QStringLiteral("1990-3")).isValid());
    QVERIFY(!dating_form::birthdayDate(std::nullopt).isValid());
    // The service's [y, m, d] becomes the form's text.
    const ProfilePreferenceMergedVO merged = ProfilePreferenceMergedVO::fromJson(
        QJsonObject{{"profile", QJsonObject{{"birthday", QJsonArray{1990, 3, 7}}}}});
    QCOMPARE(merged.toRequest(QStringLiteral("A")).profile.birthday, QStringLiteral("1990-03-07"));
}

// The group's session shows at the second look: after 100 ms and then 500 ms more.
void DatingHoldersTest::sessionFoundOnSecondLook()
{
    Fixture &f = *m_fixture;
    f.script.route("POST", scriptPath("/im/dating/plaza/match/quick"), Response::envelope(partner("P7", "小红")));
    f.script.route("GET", scriptPath("/im/dating/profile/full/detail"), Response::envelope(taggedProfile()));
    f.script.route("GET", scriptPath("/im/dating/plaza/list"), Response::envelope(QJsonObject{{"content", QJsonArray{}}}));
    f.script.route("POST", scriptPath("/im/dating/plaza/match/group-chat/confirm"),
                   Response::envelope(QJsonObject{{"groupId", "g-1"}, {"conversationId", 9001}}));
    // The counter is shared with the route's handler, which stays registered after this test
    // returns, until open() clears the routes for the next one.
    auto looks = std::make_shared<int>(0);
    f.script.route("POST", kSessions, [looks](const Request &) {
        return ++*looks < 2 ? Response::envelope(QJsonArray{}) : Response::envelope(QJsonArray{QJsonObject{{"id", "s-1"}}});
    });
    auto clock = std::make_shared<CountingClock>();
    std::unique_ptr<DatingMatchCubit> cubit(matchCubit(f, clock));
    cubit->loadData(QStringLiteral("AV1"), QStringLiteral("小明"), QStringLiteral("https://example.invalid/me.png"));
    QVERIFY(cubit->state().isLoading);
    // The tags are the last part of the load, after the match and the partner's profile, so
    // waiting for them covers the whole chain.
    QTRY_VERIFY(cubit->state().matchTags1.has_value());
    QCOMPARE(cubit->state().status, DatingMatchStatus::success);
    QVERIFY(!cubit->state().isLoading);

    // The outer optional tells whether the task has ended and the inner one holds its result, so
    // an end without a session can be told from a task still waiting.
    auto out = std::make_shared<std::optional<std::optional<ChatSessionResult>>>();
    // The task is not run to its end here, because it waits on a clock that only this test
    // advances. store() lets it go on in the background and leaves the value in out.
    store(cubit->confirmChatAndGetSession(), out);
    QVERIFY(cubit->state().isChatting);
    // The wait begins only after the confirmation has been answered. Advancing the clock before
    // the wake-up is registered would not count towards the 100 ms.
    QTRY_COMPARE(clock->scheduled, 1);
    clock->advance(99);
    // Gives a request sent too early real time to reach the service, so a count of 0 at 99 ms
    // means something.
    QTest::qWait(30);
    QCOMPARE(f.script.count("POST", kSessions), 0);
    clock->advance(1);
    QTRY_COMPARE(f.script.count("POST", kSessions), 1);
    // The second wake-up is asked for once the empty first answer has been handled; only then does
    // the 500 ms wait start, which 499 + 1 brings to its end.
    QTRY_COMPARE(clock->scheduled, 2);
    clock->advance(499);
    QTest::qWait(30);
    QCOMPARE(f.script.count("POST", kSessions), 1);
    clock->advance(1);
    QTRY_VERIFY(out->has_value());
    QCOMPARE(**out, (ChatSessionResult{"g-1", QStringLiteral("s-1"), QStringLiteral("9001")}));
    QCOMPARE(f.script.count("POST", kSessions), 2);
    QVERIFY(!cubit->state().isChatting);

    const QJsonObject confirm = f.script.lastRequest("POST", scriptPath("/im/dating/plaza/match/group-chat/confirm"))->json().toObject();
    // The exact number of keys makes sure that nothing beyond the five fields checked below is
    // sent.
    QCOMPARE(confirm.keys().size(), 5);
    QCOMPARE(confirm["sourceAvatarCode"].toString(), QStringLiteral("AV1"));
    QCOMPARE(confirm["targetUserId"].toInt(), 7);
    QCOMPARE(confirm["targetAvatarCode"].toString(), QStringLiteral("P7"));
    QCOMPARE(confirm["groupName"].toString(), QStringLiteral("小明和小红的相亲群"));
    QCOMPARE(confirm["matchmakerAvatarUrl"].toString(), QStringLiteral("https://example.invalid/me.png"));
    const QJsonObject look = f.script.lastRequest("POST", kSessions)->json().toObject();
    QCOMPARE(look["groupId"].toString(), QStringLiteral("g-1"));
    QCOMPARE(look["type"].toInt(), 1);
}

// Three looks, none with a usable id (a failure and an empty id count too): no session.
void DatingHoldersTest::noSessionAfterThreeLooks()
{
    Fixture &f = *m_fixture;
    auto answered = std::make_shared<int>(0);
    f.script.route("POST", kSessions, [answered](const Request &) {
        switch (++*answered) {
        case 1:
            return Response::envelope(QJsonValue::Null, 500, "x");
        case 2:
            return Response::envelope(QJsonArray{QJsonObject{{"id", ""}}});
        default:
            return Response::envelope(QJsonArray{});
        }
    });
    auto clock = std::make_shared<CountingClock>();
    std::unique_ptr<DatingMatchCubit> cubit(matchCubit(f, clock));
    auto out = std::make_shared<std::optional<std::optional<QString>>>();
    store(cubit->getSessionIdWithRetry(QStringLiteral("g-2")), out);
    int looks = 0;
    // The waits are taken from the cubit, so the loop follows their values. Each round stops 1 ms
    // short, expects no new look, then adds the last millisecond and expects exactly one.
    for (int wait : DatingMatchCubit::kSessionWaitsMs) {
        QTRY_COMPARE(clock->scheduled, looks + 1);
        clock->advance(wait - 1);
        QTest::qWait(20);
        QCOMPARE(f.script.count("POST", kSessions), looks);
        clock->advance(1);
        ++looks;
        QTRY_COMPARE(f.script.count("POST", kSessions), looks);
    }
    QTRY_VERIFY(out->has_value());
    QCOMPARE(**out, std::optional<QString>());
    // Time well past the last wait must not bring a fourth look.
    clock->advance(5000);
    QTest::qWait(30);
    QCOMPARE(f.script.count("POST", kSessions), 3);
}

void DatingHoldersTest::refusedConfirmation()
{
    Fixture &f = *m_fixture;
    f.script.route("POST", scriptPath("/im/dating/plaza/match/quick"), Response::envelope(partner("P8", "小蓝")));
    f.script.route("POST", scriptPath("/im/dating/plaza/match/group-chat/confirm"),
                   Response::envelope(QJsonValue::Null, 500, "对方暂时无法接受新的相亲群聊"));
    auto clock = std::make_shared<ManualMonotonicClock>();
    std::unique_ptr<DatingMatchCubit> cubit(matchCubit(f, clock));
    // Nothing to confirm before a match.
    QCOMPARE(testing_support::value(cubit->confirmChat()), std::optional<PlazaCreateGroupResp>());
    cubit->loadData(QStringLiteral("AV1"), QStringLiteral("小明"), QString());
    // Waits for the partner and not for the tags, because this test sets no route for the profile
    // the tags come from.
    QTRY_VERIFY(cubit->state().matchDetail.has_value());
    // Can be run to its end without moving the clock: a refused confirmation ends the task before
    // any timed look at the sessions.
    const std::optional<ChatSessionResult> result = testing_support::value(cubit->confirmChatAndGetSession());
    QVERIFY(!result);
    QVERIFY(!cubit->state().isChatting);
    QCOMPARE(f.script.count("POST", kSessions), 0);
    QTRY_VERIFY(f.toasts().contains(QStringLiteral("error: 对方暂时无法接受新的相亲群聊")));
}

// Five tags split three and two; another match drops the partner and the tags while it
// is looked for, and one without tags leaves both rows empty.
void DatingHoldersTest::matchTagsAndRefresh()
{
    Fixture &f = *m_fixture;
    auto matches = std::make_shared<int>(0);
    f.script.route("POST", scriptPath("/im/dating/plaza/match/quick"), [matches](const Request &) {
        Response r = Response::envelope(++*matches == 1 ? partner("P1", "甲") : partner("P2", "乙", QJsonValue()));
        // The counter has already gone up, so 1 means the first match. The second is held back for
        // 200 ms, which keeps the cleared state in place while it is checked.
        r.delayMs = *matches == 1 ? 0 : 200;
        return r;
    });
    f.script.route("GET", scriptPath("/im/dating/profile/full/detail?avatarCode=P1"), Response::envelope(taggedProfile()));
    f.script.route("GET", scriptPath("/im/dating/profile/full/detail?avatarCode=P2"), Response::envelope(QJsonObject{{"profile", QJsonObject{}}}));
    auto clock = std::make_shared<ManualMonotonicClock>();
    std::unique_ptr<DatingMatchCubit> cubit(matchCubit(f, clock));
    cubit->loadData(QStringLiteral("AV1"), QStringLiteral("小明"), QString());
    QTRY_VERIFY(cubit->state().matchTags1.has_value());
    QCOMPARE(cubit->state().matchTags1->size(), 3);
    QCOMPARE(cubit->state().matchTags2->size(), 2);
    QStringList all = *cubit->state().matchTags1 + *cubit->state().matchTags2;
    // No random source was given, so the order and the split of the tags are not fixed. Sorting
    // checks that none is lost or doubled.
    all.sort();
    QCOMPARE(all, (QStringList{"a", "b", "c", "d", "e"}));

    cubit->refreshMatch();
    // Checked straight after the call, with no event loop in between, so refreshMatch() itself
    // must clear the old partner before the new answer comes.
    QVERIFY(!cubit->state().matchDetail && !cubit->state().matchProfile);
    QVERIFY(!cubit->state().matchTags1 && !cubit->state().matchTags2);
    QVERIFY(cubit->state().isLoading);
    // Waits for the profile because the tags never come for this partner: both rows stay absent
    // and are not set to empty lists.
    QTRY_VERIFY(cubit->state().matchProfile.has_value());
    QCOMPARE(cubit->state().matchDetail->avatarCode, QStringLiteral("P2"));
    QVERIFY(!cubit->state().matchTags1 && !cubit->state().matchTags2);
}

void DatingHoldersTest::failedMatchToasts()
{
    Fixture &f = *m_fixture;
    f.script.route("POST", scriptPath("/im/dating/plaza/match/quick"), Response::envelope(QJsonValue::Null, 500, "暂无合适的人选"));
    auto clock = std::make_shared<ManualMonotonicClock>();
    std::unique_ptr<DatingMatchCubit> cubit(matchCubit(f, clock));
    cubit->loadData(QStringLiteral("AV1"), QStringLiteral("小明"), QString());
    QTRY_COMPARE(cubit->state().status, DatingMatchStatus::failure);
    QVERIFY(!cubit->state().isLoading);
    QVERIFY(!cubit->state().matchDetail);
    QTRY_VERIFY(f.toasts().contains(QStringLiteral("error: 暂无合适的人选")));
}

void DatingHoldersTest::tagSplit()
{
    std::mt19937 engine(7);
    // Gives a number from 0 up to but not including bound. The distribution includes both its
    // ends, hence bound - 1, and bound must be at least 1.
    const DatingMatchCubit::RandomBelow seeded = [&engine](int bound) {
        return int(std::uniform_int_distribution<int>(0, bound - 1)(engine));
    };
    // With an odd count the first row takes the extra tag: 5 gives 3 and 2, and a single tag
    // leaves the second row empty.
    const auto [first, second] = DatingMatchCubit::splitTags({"a", "b", "c", "d", "e"}, seeded);
    QCOMPARE(first.size(), 3);
    QCOMPARE(second.size(), 2);
    // Seeding again makes the second run draw the same numbers; without it the engine would go on
    // from where the first run stopped.
    engine.seed(7);
    const auto again = DatingMatchCubit::splitTags({"a", "b", "c", "d", "e"}, seeded);
    QCOMPARE(again.first, first);  // the same source, the same order
    const auto one = DatingMatchCubit::splitTags({"x"}, seeded);
    QCOMPARE(one.first, QStringList{"x"});
    QVERIFY(one.second.isEmpty());
    const auto four = DatingMatchCubit::splitTags({"a", "b", "c", "d"}, seeded);
    QCOMPARE(four.first.size(), 2);
    QCOMPARE(four.second.size(), 2);

    DatingProfileVO profile;
    profile.hobbies = QStringList{"h"};
    profile.dialogueExtract = DialogueExtract{QStringList{"l"}, std::nullopt, std::nullopt, QStringList{"p"}};
    // The hobbies come first, then the extract's lists in their order. The two absent lists add
    // nothing, not even an empty entry.
    QCOMPARE(DatingMatchCubit::tagsOf(profile), (QStringList{"h", "l", "p"}));
    QCOMPARE(datingGroupName(QStringLiteral("小明"), QStringLiteral("小红")), QStringLiteral("小明和小红的相亲群"));
}
