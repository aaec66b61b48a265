/*
 * Feeds short JSON texts to the record types and checks what they read and what they write.
 * Reading is table-driven: a row pairs a reader, which parses one record type and prints chosen
 * fields as a short text, with a JSON object and the text expected from it. A read that throws
 * JsonTypeError becomes the text "fail", so accepted and refused input go through the same
 * comparison. Writing is checked directly, by comparing toJson() with an expected object and by
 * sending a user record out and back in.
 */
#include "app/data/entity/auth_user_entity.h"
#include "app/data/entity/device_entity.h"
#include "app/data/entity/payment_entity.h"
#include "app/core/network/json_read.h"
#include "tests/session/session_tests.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace app;

namespace {

// Text that does not parse, or whose top level is not an object, comes back as an empty object
// without an error, so a typo in an expected literal shows up as a failed comparison against {}.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Reads the object and describes what came out, or "fail" when the read threw.
using Reader = std::function<QString(const QJsonObject &)>;

// An unset optional prints as "null" and a set but empty string prints as nothing, so the expected
// texts can tell the two apart.
QString opt(const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); }
QString opt(const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }
// The default number format drops trailing zeros: 1.5 prints as "1.5" and 5.0 as "5".
QString opt(const std::optional<double> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }
QString opt(const std::optional<bool> &v) { return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null"); }

}  // namespace

// QTest keeps column values by their meta-type, so a std::function needs this declaration before
// addColumn<Reader>() uses it. The macro specializes a Qt template and therefore has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Reader)

void RecordsTest::readers_data()
{
    // The values streamed into a row must follow the order of these columns, while readers()
    // fetches them by name.
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    const Reader login = [](const QJsonObject &o) -> QString {
        auto r = LoginResponse::fromJson(o);
        return opt(r.token) + QLatin1Char('|') + opt(r.accessToken) + QLatin1Char('|') + opt(r.expiresTime) + QLatin1Char('|')
            + opt(r.userId);
    };
    // The expected text reads token|accessToken|expiresTime|userId. With "accessToken" alone, its
    // value "a" has to appear in both of the first two places.
    QTest::newRow("login: accessToken only fills token") << login << QByteArray(R"({"accessToken":"a"})") << "a|a|null|null";
    QTest::newRow("login: token wins") << login << QByteArray(R"({"token":"t","accessToken":"a"})") << "t|a|null|null";
    QTest::newRow("login: null token falls back") << login << QByteArray(R"({"token":null,"accessToken":"a"})") << "a|a|null|null";
    QTest::newRow("login: numeric expiry as text") << login << QByteArray(R"({"expiresTime":7200})") << "null|null|7200|null";
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. A read that went through a double
    // would give 9007199254740992.
    QTest::newRow("login: 64-bit user id exact") << login << QByteArray(R"({"userId":9007199254740993})")
                                                 << "null|null|null|9007199254740993";
    QTest::newRow("login: token of wrong kind") << login << QByteArray(R"({"accessToken":5})") << "fail";
    // One bad element refuses the whole record, even though this reader prints nothing of the
    // scopes.
    QTest::newRow("login: scopes element not text") << login << QByteArray(R"({"scopes":["a",1]})") << "fail";
    QTest::newRow("login: empty object") << login << QByteArray("{}") << "null|null|null|null";

    const Reader user = [](const QJsonObject &o) -> QString {
        auto r = UserDO::fromJson(o);
        return opt(r.userId) + QLatin1Char('|') + opt(r.nickname) + QLatin1Char('|') + opt(r.createTime);
    };
    QTest::newRow("user: fields") << user << QByteArray(R"({"userId":7,"nickname":"n","createTime":1700000000000})")
                                  << "7|n|1700000000000";
    // Ids are read strictly: the text "7" is refused although it would convert to a number, and
    // 7.5 is refused rather than cut to 7.
    QTest::newRow("user: id as text fails") << user << QByteArray(R"({"userId":"7"})") << "fail";
    QTest::newRow("user: real id fails") << user << QByteArray(R"({"userId":7.5})") << "fail";

    const Reader invite = [](const QJsonObject &o) -> QString {
        auto r = AvatarInviteDetail::fromJson(o);
        return opt(r.totalInvitedUsers) + QLatin1Char('|') + opt(r.totalEarnings) + QLatin1Char('|')
            + (r.inviteDetails ? QString::number(r.inviteDetails->size()) : QStringLiteral("null"));
    };
    QTest::newRow("invite: first key wins") << invite << QByteArray(R"({"totalInvitedUsers":3,"invitedUserCount":9})") << "3|null|null";
    // Here the counts come from the second spelling of their keys, and the single empty object is
    // a valid detail, so the list size is 1. The result is "9|1.5|1".
    QTest::newRow("invite: second key used") << invite << QByteArray(R"({"invitedUserCount":9,"totalCommission":1.5,"inviteDetails":[{}]})")
                                             << "9|1.5|1";
    QTest::newRow("invite: detail not an object") << invite << QByteArray(R"({"inviteDetails":[1]})") << "fail";

    const Reader wechat = [](const QJsonObject &o) -> QString {
        auto r = WechatCheckStatusResponse::fromJson(o);
        return r.unionid + QLatin1Char('|') + r.openid + QLatin1Char('|') + (r.hasPhone ? "true" : "false") + QLatin1Char('|')
            + opt(r.userId);
    };
    // The two ids are plain strings, not optionals, so they print as nothing when missing. That
    // leaves the two bars at the start.
    QTest::newRow("wechat: defaults") << wechat << QByteArray("{}") << "||false|null";

    const Reader version = [](const QJsonObject &o) -> QString { return opt(PcVersionResponse::fromJson(o).versionValue); };
    QTest::newRow("version: value") << version << QByteArray(R"({"versionValue":101})") << "101";
    QTest::newRow("version: value as text fails") << version << QByteArray(R"({"versionValue":"101"})") << "fail";

    const Reader prepay = [](const QJsonObject &o) -> QString {
        auto r = DesktopPrepayResponseVO::fromJson(o);
        return r.orderNo + QLatin1Char('|') + QString::number(r.amount);
    };
    QTest::newRow("prepay: complete") << prepay << QByteArray(R"({"orderNo":"P1","orderType":1,"amount":5,"createTime":1})") << "P1|5";
    // Unlike the optional fields of the records above, createTime is required here: leaving it out
    // fails just as the wrong kind does in the next row.
    QTest::newRow("prepay: missing createTime") << prepay << QByteArray(R"({"orderNo":"P1","orderType":1,"amount":5})") << "fail";
    QTest::newRow("prepay: createTime as text") << prepay << QByteArray(R"({"orderNo":"P1","orderType":1,"amount":5,"createTime":"1"})")
                                               << "fail";
    QTest::newRow("prepay: fractional amount") << prepay << QByteArray(R"({"orderNo":"P1","orderType":1,"amount":5.5,"createTime":1})")
                                              << "fail";

    const Reader charge = [](const QJsonObject &o) -> QString { return opt(Charge::fromJson(o).paid); };
    QTest::newRow("charge: paid null") << charge << QByteArray(R"({"paid":null})") << "null";
    // The reader prints only paid, which is fine in this input; the failure comes from metadata
    // being an array.
    QTest::newRow("charge: metadata must be an object") << charge << QByteArray(R"({"paid":true,"metadata":[]})") << "fail";

    const Reader redeemed = [](const QJsonObject &o) -> QString { return opt(RedemptionCodeRespDTO::fromJson(o).amount); };
    QTest::newRow("redemption: whole amount held as real") << redeemed << QByteArray(R"({"amount":5})") << "5";

    const Reader creation = [](const QJsonObject &o) -> QString {
        auto r = CreationStatusResponseVO::fromJson(o);
        return QString::fromLatin1(r.isCreated ? "true" : "false") + QLatin1Char('|') + opt(r.status);
    };
    // The missing flag falls back to false without failing the record, and the negative status
    // keeps its sign.
    QTest::newRow("creation: absent flag is false") << creation << QByteArray(R"({"status":-2})") << "false|-2";
}

void RecordsTest::readers()
{
    QFETCH(Reader, reader);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QString actual;
    // Only the type error is turned into "fail". Another exception would leave the test function
    // instead of passing for an expected refusal.
    try {
        actual = reader(QJsonDocument::fromJson(json).object());
    } catch (const json::JsonTypeError &) {
        actual = QStringLiteral("fail");
    }
    QCOMPARE(actual, expected);
}

void RecordsTest::writers()
{
    // The profile request leaves out what did not change.
    QCOMPARE(UpdateUserProfileRequest{}.toJson(), QJsonObject{});
    // The extra parentheses around the braces are needed: the preprocessor does not treat braces
    // as grouping, so their commas would split the macro's arguments.
    QCOMPARE((UpdateUserProfileRequest{QStringLiteral("n"), std::nullopt}.toJson()), parse(R"({"nickname":"n"})"));
    // The phone request treats an unset value differently from the profile request: the old code
    // is written as an explicit null, not left out.
    QCOMPARE((UpdatePhoneRequest{std::nullopt, QStringLiteral("139"), QStringLiteral("1")}.toJson()),
             parse(R"({"oldSmsCode":null,"newPhone":"139","newSmsCode":"1"})"));

    // A user record survives the cache round trip, times as texts.
    const UserDO user = UserDO::fromJson(parse(R"({"userId":5,"nickname":"n","gender":1,"createTime":1700000000000})"));
    // createTime goes in as a number and is written as text, so fromJson() has to accept both
    // forms for the two records to be equal.
    QCOMPARE(UserDO::fromJson(user.toJson()), user);
    QCOMPARE(user.toJson().value(QStringLiteral("createTime")).toString(), QStringLiteral("1700000000000"));
    // An unset field is written as null. A dropped key would read as undefined, for which isNull()
    // is false.
    QVERIFY(user.toJson().value(QStringLiteral("email")).isNull());
    QVERIFY(user.toJson().contains(QStringLiteral("email")));

    // Payment requests: fixed order types and page size, invite codes as given.
    QCOMPARE(RedemptionCodeQueryDTO{3}.toJson(), parse(R"({"pageNum":3,"pageSize":20})"));
    QCOMPARE(DesktopPrepayRenewalRequest{QStringLiteral("A")}.toJson(), parse(R"({"orderType":2,"avatarCode":"A"})"));
    QCOMPARE((DesktopPrepayCreateAvatarRequest{std::nullopt, parse(R"({"avatarName":"x"})")}.toJson()),
             parse(R"({"orderType":1,"inviteCode":null,"soulForgeRequest":{"avatarName":"x"}})"));
    // One request uses both conventions: an unset invite code leaves its key out, while the unset
    // final request is written as null.
    const QJsonObject noInvite = RedemptionCodeUseDTO{QStringLiteral("C"), std::nullopt, std::nullopt}.toJson();
    QVERIFY(!noInvite.contains(QStringLiteral("inviteCode")));
    QVERIFY(noInvite.value(QStringLiteral("soulForgeFinalRequest")).isNull());
    QCOMPARE(noInvite.value(QStringLiteral("subject")).toString(), QStringLiteral("创建数字分身"));
    // A set but empty invite code still gets its key. Whether the optional holds a value decides,
    // not whether the text is empty.
    QCOMPARE(RedemptionCodeUseDTO({QStringLiteral("C"), QString(), std::nullopt}).toJson().value(QStringLiteral("inviteCode")),
             QJsonValue(QString()));
    QCOMPARE((SubmitSuggestionRequest{QStringLiteral("c"), {}}.toJson()), parse(R"({"content":"c","imageUrls":[]})"));
    QCOMPARE((DeviceRegistrationDTO{QStringLiteral("r"), 0}.toJson()), parse(R"({"registrationId":"r","deviceType":0})"));
}
