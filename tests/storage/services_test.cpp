/*
 * Checks the cache, token and user services and the start-up warm-up against real storage in a
 * fixture's folder, with a fake secret store and a fixed clock. Most tests act through a service
 * and then look at the storage beneath it, or plant raw values there and ask the service to read
 * them. Asynchronous calls are run to completion with waitFor, so steps happen in the order
 * written. Resetting the storage factory or the cache makes the next access open its store anew,
 * which stands for a restart.
 */
#include "storage_fixture.h"

#include "app/core/services/app_initialization_service.h"
#include "app/core/services/token_service.h"
#include "app/core/services/user_service.h"
#include "app/core/storage/file_kv_storage.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_keys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// Table columns carry their values through Qt's meta-type system, so the types used with addColumn
// are declared here, ahead of their first use.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<app::UserInfo>)
Q_DECLARE_METATYPE(app::UserInfo)

using namespace app;
using namespace std::chrono_literals;

namespace {
// The instant the fixed clock reports, in milliseconds like the spans below, so the limits can be
// tested to the millisecond.
constexpr qint64 kNow = 1'760'000'000'000;
constexpr qint64 kMinute = 60'000;
constexpr qint64 kDay = 86'400'000;

std::shared_ptr<KVStorage> storage()
{
    // Goes through the same factory as the services, so a check here sees what they wrote.
    return QCoro::waitFor(StorageFactory::create());
}
}  // namespace

class ServicesTest : public QObject {
    Q_OBJECT

    StorageFixture fx;

private Q_SLOTS:
    // QTest calls this before every test function and every table row, so rows share neither files
    // nor clock.
    void init()
    {
        fx.setUp();
        Clock::setSource([] { return kNow; });
    }
    // Runs after failed rows too, so a clock set by one test does not leak into the next.
    void cleanup() { Clock::setSource({}); }

    void cacheExpiresStrictlyAfterTheMaximumAge_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("expired");
        QTest::newRow("7 days less 1 ms") << 7 * kDay - 1 << false;
        QTest::newRow("exactly 7 days") << 7 * kDay << false;
        QTest::newRow("7 days and 1 ms") << 7 * kDay + 1 << true;
        QTest::newRow("written in the future") << -kDay << false;
    }

    void cacheExpiresStrictlyAfterTheMaximumAge()
    {
        QFETCH(qint64, age);
        QFETCH(bool, expired);
        // Turns the clock back only for the write, so the entry is stamped kNow - age and then
        // judged at kNow. The limit is 604'800'000 ms: an age of exactly that is still fresh, one
        // more is expired. A negative age stamps the entry in the future, which counts as fresh.
        Clock::setSource([age] { return kNow - age; });
        QCoro::waitFor(CacheService::setJson("user:info", QJsonObject{{"id", 1}}));
        Clock::setSource([] { return kNow; });
        QCOMPARE(QCoro::waitFor(CacheService::isExpired("user:info", 7 * 24h)), expired);
        // Expiry is only a verdict; the value can still be read whatever the age.
        QCOMPARE(QCoro::waitFor(CacheService::getJson("user:info")), std::optional(QJsonObject{{"id", 1}}));
    }

    void cacheReadErrorsCountAsExpired()
    {
        // No timestamp: expired, while the value is still served.
        FileKVStorage box(fx.path());
        // Written past the service to leave out the timestamp. An entry is kept under two keys,
        // "cache:" for the value and "timestamp:" for its time.
        QVERIFY(QCoro::waitFor(box.putJson("cache:a", QJsonObject{{"x", 1}})));
        QVERIFY(QCoro::waitFor(box.setString("timestamp:b", "yesterday")));
        QVERIFY(QCoro::waitFor(CacheService::isExpired("a", 24h)));
        QCOMPARE(QCoro::waitFor(CacheService::getJson("a")), std::optional(QJsonObject{{"x", 1}}));
        // A timestamp of another type.
        QVERIFY(QCoro::waitFor(CacheService::isExpired("b", 24h)));
        QVERIFY(QCoro::waitFor(CacheService::isExpired("never", 24h)));
        // Removing a key that was never stored must pass without an error.
        QCoro::waitFor(CacheService::remove("never"));

        // The box cannot be opened at all: expired, and the reads fail.
        CacheService::reset();
        // A plain file takes the place of a parent folder, so the data folder below it cannot be
        // created.
        QFile blocker(fx.file("not_a_folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        StoragePaths::setDataDir(fx.file("not_a_folder/data"));
        // The two calls treat the same failure differently: the expiry check turns it into
        // "expired", the read passes it on as a StorageError.
        QVERIFY(QCoro::waitFor(CacheService::isExpired("a", 24h)));
        QVERIFY(QCoro::waitFor(throws<StorageError>(CacheService::getJson("a"))));
        // A failed opening is tried again by the next operation.
        StoragePaths::setDataDir(fx.path());
        // No reset comes in between, so this works only if the failed opening was not remembered.
        QCOMPARE(QCoro::waitFor(CacheService::getJson("a")), std::optional(QJsonObject{{"x", 1}}));
    }

    void cacheListsRoundTripAndRemoveDropsBothKeys()
    {
        const QJsonArray list{QJsonObject{{"name", "a"}}, QJsonObject{{"name", "b"}}};
        QCoro::waitFor(CacheService::setJsonList("home:categories:fs_type", list));
        QCOMPARE(QCoro::waitFor(CacheService::getJsonList("home:categories:fs_type")), std::optional(list));
        // Reading a stored list as an object gives nothing rather than an error.
        QCOMPARE(QCoro::waitFor(CacheService::getJson("home:categories:fs_type")), std::nullopt);
        QCoro::waitFor(CacheService::remove("home:categories:fs_type"));
        QCOMPARE(QCoro::waitFor(CacheService::getJsonList("home:categories:fs_type")), std::nullopt);
        QVERIFY(QCoro::waitFor(CacheService::isExpired("home:categories:fs_type", 24h)));
    }

    void remainingMinutesAndRefresh_data()
    {
        QTest::addColumn<std::optional<qint64>>("expiresIn");
        QTest::addColumn<std::optional<qint64>>("minutes");
        QTest::addColumn<bool>("needsRefresh");
        QTest::addColumn<bool>("expired");
        using M = std::optional<qint64>;
        // 269'000 ms are 4.48 minutes and round to 4, which is under the refresh limit; one second
        // more makes 4.5, rounds to 5 and needs no refresh.
        QTest::newRow("4 min 29 s") << M(4 * kMinute + 29'000) << M(4) << true << false;
        QTest::newRow("4 min 30 s rounds up") << M(4 * kMinute + 30'000) << M(5) << false << false;
        // Zero minutes left is not yet expired: the token holds until its very millisecond, as the
        // next row shows.
        QTest::newRow("1 ms") << M(1) << M(0) << true << false;
        QTest::newRow("now") << M(0) << M(0) << true << true;
        // Time already past is reported as 0, never as a negative number.
        QTest::newRow("past") << M(-kMinute) << M(0) << true << true;
        QTest::newRow("a day") << M(kDay) << M(1440) << false << false;
        // A token without an expiry has no minutes to report and asks for no refresh, yet it
        // counts as expired and so as not logged in.
        QTest::newRow("no expiry") << M() << M() << false << true;
    }

    void remainingMinutesAndRefresh()
    {
        QFETCH(std::optional<qint64>, expiresIn);
        QFETCH(std::optional<qint64>, minutes);
        QFETCH(bool, needsRefresh);
        QFETCH(bool, expired);
        // Saved without an expiry first, which is the whole set-up for the "no expiry" row; the
        // other rows save again with theirs.
        QCoro::waitFor(TokenService::saveToken("t"));
        if (expiresIn)
            QCoro::waitFor(TokenService::saveToken("t", kNow + *expiresIn));
        QCOMPARE(QCoro::waitFor(TokenService::getTokenRemainingMinutes()), minutes);
        QCOMPARE(QCoro::waitFor(TokenService::needsRefresh()), needsRefresh);
        QCOMPARE(QCoro::waitFor(TokenService::isTokenExpired()), expired);
        QCOMPARE(QCoro::waitFor(TokenService::isLoggedIn()), !expired);
    }

    void saveTokenWritesExpiryAndRefreshOnlyWhenGiven()
    {
        // The lifetime is given in seconds and stored as an instant in milliseconds: 86400 s from
        // now becomes kNow + 86'400'000.
        QCoro::waitFor(TokenService::saveToken("a", std::nullopt, 86400, QString("r1")));
        QCOMPARE(storage()->getInt("token_expiry"), std::optional(kNow + 86'400'000));
        // Leaving out expiry and refresh token keeps the earlier ones instead of erasing them.
        QCoro::waitFor(TokenService::saveToken("b"));
        QCOMPARE(storage()->getInt("token_expiry"), std::optional(kNow + 86'400'000));
        QCOMPARE(QCoro::waitFor(TokenService::getRefreshToken()), std::optional<QString>("r1"));
        QCoro::waitFor(TokenService::saveToken("", kNow + 5, 86400));  // the instant wins
        QCOMPARE(storage()->getInt("token_expiry"), std::optional(kNow + 5));
        QVERIFY(QCoro::waitFor(TokenService::isLoggedIn()));  // an empty token is a token

        QCoro::waitFor(TokenService::clearTokens());
        QCOMPARE(QCoro::waitFor(TokenService::getToken()), std::nullopt);
        QCOMPARE(QCoro::waitFor(TokenService::getRefreshToken()), std::nullopt);
        QCOMPARE(storage()->getInt("token_expiry"), std::nullopt);
        QVERIFY(!QCoro::waitFor(TokenService::isLoggedIn()));
    }

    void storedUserRecords_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<std::optional<UserInfo>>("expected");
        using U = std::optional<UserInfo>;
        QTest::newRow("numeric id") << R"({"userId":42,"nickname":null})" << U(UserInfo{.userId = "42"});
        // This id is 2^53 + 1, which a double cannot hold; reading it as a floating-point number
        // would change its last digit.
        QTest::newRow("id beyond 2^53") << R"({"userId":9007199254740993})" << U(UserInfo{.userId = "9007199254740993"});
        // A null count falls back to the field's default, unlike a count of the wrong type, which
        // rejects the whole record in the rows below.
        QTest::newRow("counts") << R"({"userId":"5","username":"u","favoriteCount":3,"avatarCount":null})"
                                << U(UserInfo{.userId = "5", .username = "u", .favoriteCount = 3});
        QTest::newRow("count as text") << R"({"favoriteCount":"3"})" << U();
        QTest::newRow("fractional count") << R"({"resourceCount":1.5})" << U();
        QTest::newRow("array") << R"([{"userId":"1"}])" << U();
        QTest::newRow("not json") << "{userId:1" << U();
        QTest::newRow("empty text") << "" << U();
    }

    void storedUserRecords()
    {
        QFETCH(QString, stored);
        QFETCH(std::optional<UserInfo>, expected);
        // Plants the text past the service. The owner name stored next fits the record, or is "1"
        // for rows expecting nothing, so the array row with user "1" is refused for its shape and
        // not for its owner.
        QCoro::waitFor(storage()->setString("user_info", stored));
        // As the record's own login left it.
        QVERIFY(QCoro::waitFor(storage()->setString("user_info_owner", expected ? *expected->userId : QString("1"))));
        QCOMPARE(QCoro::waitFor(UserService::getUserInfo()), expected);
    }

    // The record is read only beside the login that stored it: the credential store names
    // its user with the tokens, and the name goes with them.
    void userRecordIsReadOnlyForItsLogin()
    {
        const UserInfo mine{.userId = "1001", .phone = "13900001111"};
        QCoro::waitFor(UserService::saveUserInfo(mine));
        // The owner's name belongs in the secret store; the next check makes sure no file in the
        // data folder mentions it.
        QCOMPARE(fx.secrets->secrets().value("user_info_owner"), QString("1001"));
        QCOMPARE(fx.filesContaining("user_info_owner"), QStringList{});
        // Forces a fresh opening, so the record and its owner must both come back from where they
        // were saved.
        StorageFactory::reset();
        QCOMPARE(QCoro::waitFor(UserService::getUserInfo()), std::optional(mine));

        // Another account's record in the data folder (another folder, a restored backup).
        const UserInfo other{.userId = "2002", .phone = "13812345678"};
        // Replaces the record alone. The owner still reads 1001 while the record says 2002, so
        // nothing is returned.
        QVERIFY(QCoro::waitFor(storage()->setString("user_info", QString::fromUtf8(other.toJsonText()))));
        QCOMPARE(QCoro::waitFor(UserService::getUserInfo()), std::nullopt);

        // A record without an id names nobody, and an earlier name does not stay on it.
        QCoro::waitFor(UserService::saveUserInfo(UserInfo{.phone = "13900001111"}));
        // Saving a record without an id has to remove the old owner; otherwise 1001 would vouch
        // for a record that names nobody.
        QVERIFY(!fx.secrets->secrets().contains("user_info_owner"));
        QCOMPARE(QCoro::waitFor(UserService::getUserInfo()), std::nullopt);

        // The login's end takes the name with the tokens.
        QCoro::waitFor(UserService::saveUserInfo(mine));
        QCoro::waitFor(TokenService::clearTokens());
        QCOMPARE(QCoro::waitFor(UserService::getUserInfo()), std::nullopt);
        // Logging out leaves no secret behind, neither tokens nor owner.
        QVERIFY(fx.secrets->secrets().isEmpty());
    }

    void userRecordRoundTripKeepsKeyOrderAndNulls()
    {
        // Mixes a set, an empty and several unset fields, so the stored text must tell "" from
        // null.
        const UserInfo info{.userId = "9007199254740993", .nickname = "", .phone = "13800138000",
                            .favoriteCount = 1, .avatarCount = 3};
        QCoro::waitFor(UserService::saveUserInfo(info));
        // Compared as text, so a change in key order fails here as well. Unset strings are written
        // as null and the unset count as 0.
        QCOMPARE(storage()->getString("user_info"),
                 std::optional<QString>(R"({"userId":"9007199254740993","username":null,"nickname":"","avatar":null,)"
                                        R"("email":null,"phone":"13800138000","favoriteCount":1,"resourceCount":0,"avatarCount":3})"));
        QCOMPARE(QCoro::waitFor(UserService::getUserInfo()), std::optional(info));
        // The second argument sets the nickname on a copy; arguments left out keep their old
        // value, as the phone shows.
        QCOMPARE(info.copyWith(std::nullopt, QString("n")).nickname, std::optional<QString>("n"));
        QCOMPARE(info.copyWith(std::nullopt, QString("n")).phone, info.phone);
        QCoro::waitFor(UserService::clearUserInfo());
        QCOMPARE(QCoro::waitFor(UserService::getUserInfo()), std::nullopt);
    }

    void displayName_data()
    {
        QTest::addColumn<UserInfo>("info");
        QTest::addColumn<QString>("name");
        QTest::newRow("nickname") << UserInfo{.username = "u", .nickname = "Nick", .phone = "13800138000"} << "Nick";
        // An empty nickname is passed over like a missing one, and the last four characters of the
        // phone, "8000", make the name.
        QTest::newRow("empty nickname, phone") << UserInfo{.nickname = "", .phone = "13800138000"} << "8000用户";
        QTest::newRow("4-character phone") << UserInfo{.phone = "1234"} << "1234用户";
        // Three characters are too few for the phone form, so the username is used; exactly four,
        // as in the row above, are enough.
        QTest::newRow("short phone, username") << UserInfo{.username = "u", .phone = "123"} << "u";
        // With nothing better to show, an empty nickname is returned as it is. The placeholder in
        // the next row needs the fields to be unset.
        QTest::newRow("empty nickname only") << UserInfo{.nickname = "", .phone = ""} << "";
        QTest::newRow("nothing") << UserInfo{} << "未知用户";
    }

    void displayName()
    {
        QFETCH(UserInfo, info);
        QFETCH(QString, name);
        QCOMPARE(info.displayName(), name);
    }

    void startUpWarmsTheSharedStorage()
    {
        auto slow = std::make_shared<SlowSecretStore>();
        // Replaces the store that init() has just set up with one that counts its reads and
        // answers slowly enough for two openings to overlap.
        fx.setUp(slow);
        {
            // A pre-existing agreement is read without trouble.
            auto prefs = QCoro::waitFor(StorageFactory::create());
            QCoro::waitFor(prefs->setBool(StorageKeys::privacyPolicyAgreed, true));
        }
        // Drops the instance opened above, so the warm-up has to open the storage itself.
        StorageFactory::reset();
        // Not waited for yet: the warm-up is left suspended in its opening while the next line
        // asks for the same storage.
        auto warmUp = AppInitializationService::initializeAll();
        auto early = StorageFactory::create();  // an early user while the warm-up runs
        QCoro::waitFor(warmUp);
        // Two openings with six reads make three per opening. If the early user had opened the
        // storage for itself instead of joining the warm-up, there would be nine.
        QCOMPARE(slow->reads, 6);  // two opens in all: the write above and the warm-up
        QCOMPARE(QCoro::waitFor(early)->getBool(StorageKeys::privacyPolicyAgreed), std::optional(true));
    }
};

// The caller owns the suite; main destroys it, fixture included, before the next one is made.
std::unique_ptr<QObject> makeServicesTest()
{
    return std::make_unique<ServicesTest>();
}

#include "services_test.moc"
