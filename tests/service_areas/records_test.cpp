/*
 * Checks how the record types read JSON and write it back, with no network involved. The reader
 * tests are driven by a table: each row holds a Reader, which reads an object and flattens the
 * fields of interest into one text, together with the JSON and the text expected. A type error
 * thrown while reading becomes "fail". The form and writer tests follow single records through
 * reading, changing and writing instead. The tests share no state, so their order does not matter.
 */
#include "app/core/network/json_read.h"
#include "app/data/entity/billing_entity.h"
#include "app/data/entity/dating_entity.h"
#include "app/data/entity/inspire_tool_entity.h"
#include "app/data/entity/points_entity.h"
#include "app/data/entity/public_group_entity.h"
#include "app/data/entity/soul_entity.h"
#include "app/data/entity/withdraw_entity.h"
#include "tests/service_areas/service_areas_tests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>

using namespace app;

namespace {

// Broken text gives an empty object and no error, so a typing mistake in a literal shows up only
// as an odd comparison further on.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// An absent value is printed as the word null, while an empty text or list stays empty, so the
// rows can tell the two apart. A text that itself says "null" looks the same as an absent one.
QString opt(const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); }
QString opt(const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }
QString list(const std::optional<QStringList> &v) { return v ? v->join(QLatin1Char(',')) : QStringLiteral("null"); }
// The mark in front shows how the number was kept, as in "int:100" and "real:100.5"; the value
// alone would not tell a whole 100 from a real one.
QString number(const JsonNumber &n) { return (n.integer ? QStringLiteral("int:") : QStringLiteral("real:")) + QString::number(n.value); }

// Reads the object and describes what came out, or "fail" when the read threw.
using Reader = std::function<QString(const QJsonObject &)>;

}  // namespace

// Makes Reader usable as a table column. The macro specializes a Qt template and must stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Reader)

void AreaRecordsTest::datingFormRecords()
{
    // The birthday goes out as YYYY-MM-DD, and only when it has three parts.
    const auto birthday = [](const char *json) {
        // Covers the whole way from the received list of numbers to the field of the outgoing
        // command.
        return DatingProfileVO::fromJson(parse(json)).toCmd().birthday;
    };
    // Month 3 and day 7 are padded to two digits each; 12 and 25 in the next row already have
    // them.
    QCOMPARE(birthday(R"({"birthday":[1990,3,7]})"), std::optional<QString>(QStringLiteral("1990-03-07")));
    QCOMPARE(birthday(R"({"birthday":[1990,12,25]})"), std::optional<QString>(QStringLiteral("1990-12-25")));
    QCOMPARE(birthday(R"({"birthday":[1990,1]})"), std::nullopt);
    // The absence must hold in the JSON as well: the key is left out and not written as null.
    QVERIFY(!DatingProfileVO::fromJson(parse(R"({"birthday":[1990,1]})")).toCmd().toJson().contains(QStringLiteral("birthday")));

    // Without either half the save still sends both objects, empty, for the given avatar.
    const ProfilePreferenceMergedVO bare = ProfilePreferenceMergedVO::fromJson(parse(R"({"avatarCode":"OLD"})"));
    // The code passed to toRequest replaces the "OLD" that was read.
    QCOMPARE(bare.toRequest(QStringLiteral("AV1")).toJson(), parse(R"({"avatarCode":"AV1","profile":{},"preference":{}})"));

    // What the form does not edit stays behind: ids, age, polished text, deal-breakers.
    const ProfilePreferenceMergedVO full = ProfilePreferenceMergedVO::fromJson(parse(R"({
        "profile": {"userId": 5, "age": 30, "nickname": "n", "selfIntroductionPolished": "p", "hobbies": ["a", "b"],
                    "dialogueExtract": {"valueTags": ["t"]}},
        "preference": {"targetGender": "1", "targetAgeMin": 20, "dealBreakers": ["x"], "targetBonus": ["y"]}})"));
    // Whole objects are compared, so one extra key would fail. dialogueExtract and targetBonus are
    // therefore shown to stay behind as well.
    const ProfilePreferenceUpsertReq loaded = full.toRequest(QStringLiteral("AV1"));
    QCOMPARE(loaded.toJson(), parse(R"({"avatarCode":"AV1","profile":{"nickname":"n","hobbies":["a","b"]},
                                        "preference":{"targetGender":"1","targetAgeMin":20}})"));

    // Changes: a copy keeps what it is not given; reordered hobbies count as a change.
    ProfilePreferenceUpsertReq edited = loaded.copyWith(std::nullopt, loaded.profile.copyWith({.gender = 2}));
    // The change named just the gender, so the nickname read earlier must survive in the copy.
    QCOMPARE(edited.profile.nickname, std::optional<QString>(QStringLiteral("n")));
    QCOMPARE(edited.profile.gender, std::optional<qint64>(2));
    QVERIFY(!edited.isEquals(loaded));
    // Equality goes by content: a second request built from the same record equals the first, so a
    // form loaded and left alone counts as unchanged.
    QVERIFY(loaded.isEquals(full.toRequest(QStringLiteral("AV1"))));
    edited = loaded.copyWith(std::nullopt, loaded.profile.copyWith({.hobbies = QStringList{QStringLiteral("b"), QStringLiteral("a")}}));
    QVERIFY(!edited.isEquals(loaded));
    // The first two arguments are nullopt and keep the avatar code and the profile, so a
    // difference can come from the preference alone.
    edited = loaded.copyWith(std::nullopt, std::nullopt, loaded.preference.copyWith({.targetRegion = QStringList{}}));
    QVERIFY(!edited.preference.isEquals(loaded.preference));  // an empty list is not a missing one
    // The avatar code takes part in the comparison, even when both halves are the same.
    QVERIFY(!loaded.copyWith(QStringLiteral("AV2")).isEquals(loaded));
}

// Rows are grouped by record type, each group with its own Reader. A Reader joins its fields with
// "|", so an expected text is read by position, and nothing between two bars means an empty text.
// To add a field to a Reader, extend the expected text of each row in its group.
void AreaRecordsTest::lenientReaders_data()
{
    QTest::addColumn<Reader>("reader");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    const Reader poem = [](const QJsonObject &o) -> QString {
        const SoulDailyPoemVO p = SoulDailyPoemVO::fromJson(o);
        return QString::number(p.id) + QLatin1Char('|') + p.date + QLatin1Char('|') + (p.isClicked ? "true" : "false") + QLatin1Char('|')
            + QString::number(p.generationStatus) + QLatin1Char('|') + p.poem + QLatin1Char('|') + opt(p.createTime);
    };
    // Read by position: the id 123 taken from text, an empty date, isClicked false,
    // generationStatus 0, an empty poem and no createTime.
    QTest::newRow("poem: id as text") << poem << QByteArray(R"({"id":"123"})") << "123||false|0||null";
    QTest::newRow("poem: id not a number") << poem << QByteArray(R"({"id":"abc"})") << "0||false|0||null";
    QTest::newRow("poem: no id") << poem << QByteArray(R"({"poem":"p"})") << "0||false|0|p|null";
    // A number with a fraction is refused, although a text that is no number passes as 0. The
    // leniency is for the kind of value, not for a wrong number.
    QTest::newRow("poem: fractional id") << poem << QByteArray(R"({"id":1.5})") << "fail";
    // The date is accepted in three forms: a list of parts is padded to 2024-03-07, a text is kept
    // as it stands, slashes included, and a bare number gives an empty date.
    QTest::newRow("poem: date parts") << poem << QByteArray(R"({"id":1,"date":[2024,3,7]})") << "1|2024-03-07|false|0||null";
    QTest::newRow("poem: date text") << poem << QByteArray(R"({"id":1,"date":"2024/3/7"})") << "1|2024/3/7|false|0||null";
    QTest::newRow("poem: date number") << poem << QByteArray(R"({"id":1,"date":20240307})") << "1||false|0||null";
    QTest::newRow("poem: times as text") << poem << QByteArray(R"({"id":1,"isClicked":true,"createTime":1700})") << "1||true|0||1700";
    // A missing id alone is tolerated, as the row with just a poem shows, but an object with
    // nothing in it is refused.
    QTest::newRow("poem: empty") << poem << QByteArray("{}") << "fail";
    QTest::newRow("poem: poem of wrong kind") << poem << QByteArray(R"({"poem":5})") << "fail";

    const Reader group = [](const QJsonObject &o) -> QString {
        const PublicGroupEntity g = PublicGroupEntity::fromJson(o);
        // first() needs at least one member, so a row with an empty aiMembers list must not use
        // this Reader.
        return opt(g.ownerId) + QLatin1Char('|') + (g.aiMembers ? opt(g.aiMembers->first().userId) : QStringLiteral("null"));
    };
    // The ids are numbers in the JSON and texts in the record, so 42 and 7 are converted on
    // reading.
    QTest::newRow("group: ids as text") << group << QByteArray(R"({"ownerId":42,"aiMembers":[{"userId":7}]})") << "42|7";
    QTest::newRow("group: heat as text") << group << QByteArray(R"({"heat":"hot"})") << "fail";
    // The conversion to text does not extend to this list: a number inside aiUserIds is a type
    // error.
    QTest::newRow("group: member id not text") << group << QByteArray(R"({"aiUserIds":[1]})") << "fail";

    const Reader tool = [](const QJsonObject &o) -> QString {
        const InspireTool t = InspireTool::fromJson(o);
        return QString::number(t.id) + QLatin1Char('|') + t.title;
    };
    // The id is required and the title is not: an id of 5 alone reads as "5|", while a title alone
    // fails.
    QTest::newRow("tool: no title") << tool << QByteArray(R"({"id":5})") << "5|";
    QTest::newRow("tool: no id") << tool << QByteArray(R"({"title":"t"})") << "fail";
    QTest::newRow("tool: code of wrong kind") << tool << QByteArray(R"({"id":5,"avatarCode":9})") << "fail";
    const Reader toolType = [](const QJsonObject &o) -> QString {
        const InspireToolType t = InspireToolType::fromJson(o);
        return QString::number(t.type) + QLatin1Char('|') + t.typeName;
    };
    // A null name becomes an empty text; the type, like the id of a tool, has no default.
    QTest::newRow("tool type: null name") << toolType << QByteArray(R"({"type":3,"typeName":null})") << "3|";
    QTest::newRow("tool type: no type") << toolType << QByteArray(R"({"typeName":"x"})") << "fail";

    const Reader order = [](const QJsonObject &o) -> QString {
        const BillingRecordEntity r = BillingRecordEntity::fromJson(o);
        return r.paymentTime + QLatin1Char('|') + QString::number(r.amount) + QLatin1Char('|') + opt(r.subject) + QLatin1Char('|')
            + r.paymentOrderNo;
    };
    // The order number is a number here and comes out as text. The missing paymentTime turns into
    // the real text "null", whereas subject is truly absent and just printed that way by opt.
    const char *paid = R"({"id":1,"userId":2,"orderType":1,"amount":9.9,"paymentStatus":1,"invoiceStatus":0,"paymentOrderNo":123})";
    QTest::newRow("order: absent texts") << order << QByteArray(paid) << "null|9.9|null|123";
    // Neither a missing amount nor an id of null is replaced by a default; both make the read
    // fail.
    QTest::newRow("order: no amount") << order << QByteArray(R"({"id":1,"userId":2,"orderType":1,"paymentStatus":1,"invoiceStatus":0})")
                                      << "fail";
    QTest::newRow("order: null id") << order
                                    << QByteArray(R"({"id":null,"userId":2,"orderType":1,"amount":1,"paymentStatus":1,"invoiceStatus":0})")
                                    << "fail";

    // Taken together, the rows say that the result is a success unless allSuccess or failCount
    // speaks against it, so {} is a success. A field that is present but cannot be understood
    // speaks against it as well.
    const Reader outcome = [](const QJsonObject &o) -> QString {
        const InvoiceApplyOutcome r = InvoiceApplyOutcome::fromJson(o);
        return QString::fromLatin1(r.allSuccess ? "true" : "false") + QLatin1Char('|') + opt(r.errorMessage);
    };
    QTest::newRow("invoice: all success") << outcome << QByteArray(R"({"allSuccess":true})") << "true|null";
    QTest::newRow("invoice: no failures") << outcome << QByteArray(R"({"failCount":0})") << "true|null";
    // There is no message at the top, so the one inside the record is used.
    QTest::newRow("invoice: record message") << outcome << QByteArray(R"({"failCount":2,"invoiceRecords":[{"errorMessage":"x"}]})")
                                             << "false|x";
    QTest::newRow("invoice: nothing said") << outcome << QByteArray("{}") << "true|null";
    QTest::newRow("invoice: flag as text") << outcome << QByteArray(R"({"allSuccess":"true"})") << "true|null";
    QTest::newRow("invoice: flag as text, failures") << outcome << QByteArray(R"({"allSuccess":"true","failCount":1})") << "false|null";
    // Flags and counts written as text are read by what they say; what reads as neither is doubt.
    QTest::newRow("invoice: false as text") << outcome << QByteArray(R"({"allSuccess":"false"})") << "false|null";
    // Blanks around the word and capital letters are ignored.
    QTest::newRow("invoice: False, blanks") << outcome << QByteArray(R"({"allSuccess":" False "})") << "false|null";
    QTest::newRow("invoice: count as text") << outcome << QByteArray(R"({"failCount":"2","errorMessage":"部分失败"})")
                                            << "false|部分失败";
    QTest::newRow("invoice: no failures as text") << outcome << QByteArray(R"({"failCount":"0"})") << "true|null";
    QTest::newRow("invoice: flag of another word") << outcome << QByteArray(R"({"allSuccess":"yes"})") << "false|null";
    QTest::newRow("invoice: count of another word") << outcome << QByteArray(R"({"failCount":"some"})") << "false|null";
    // A count of 0.5 is not cut down to 0, which would have read as success.
    QTest::newRow("invoice: count not whole") << outcome << QByteArray(R"({"failCount":0.5})") << "false|null";
    // A flag of true does not outweigh a count of 3; one of the two fields is enough for false.
    QTest::newRow("invoice: flag and count disagree") << outcome << QByteArray(R"({"allSuccess":true,"failCount":"3"})") << "false|null";
    // An empty message at the top counts as none, so the search goes on to the record and finds
    // "y".
    QTest::newRow("invoice: empty top message") << outcome
                                                << QByteArray(R"({"allSuccess":false,"errorMessage":"","invoiceRecords":[{"errorMessage":"y"}]})")
                                                << "false|y";
    // When both messages are empty, the result has no message at all instead of an empty one.
    QTest::newRow("invoice: both messages empty") << outcome << QByteArray(R"({"errorMessage":"","invoiceRecords":[{"errorMessage":""}]})")
                                                  << "true|null";
    // An entry that is not an object is passed over here, while a detail of the wrong kind in a
    // withdrawal makes the whole read fail.
    QTest::newRow("invoice: record not an object") << outcome << QByteArray(R"({"invoiceRecords":[1]})") << "true|null";

    const Reader balance = [](const QJsonObject &o) -> QString {
        const UserPointsBalanceResponse b = UserPointsBalanceResponse::fromJson(o);
        return opt(b.remainingPoints) + QLatin1Char('|') + opt(b.createTime);
    };
    // createTime is turned from a number into text, but points are not converted the other way:
    // "12" in the next row fails.
    QTest::newRow("balance: time as text") << balance << QByteArray(R"({"remainingPoints":30,"createTime":1700})") << "30|1700";
    QTest::newRow("balance: points as text") << balance << QByteArray(R"({"remainingPoints":"12"})") << "fail";

    const Reader withdrawal = [](const QJsonObject &o) -> QString {
        const WithdrawRecordEntity r = WithdrawRecordEntity::fromJson(o);
        return QString::number(r.id) + QLatin1Char('|') + number(r.withdrawalAmount) + QLatin1Char('|') + r.bankNumber + QLatin1Char('|')
            + r.createdAt + QLatin1Char('|') + opt(r.approvalTime) + QLatin1Char('|') + r.invoiceUrls.join(QLatin1Char(','));
    };
    // The parts are id, amount, bank number, creation time, approval time and invoice addresses.
    // An empty object is accepted: the amount becomes a whole 0, and only the approval time is
    // absent.
    QTest::newRow("withdrawal: defaults") << withdrawal << QByteArray("{}") << "0|int:0|||null|";
    // The kind of number follows the JSON: 100 stays whole, 100.5 in the next row becomes a real,
    // and the text "100" after that is refused.
    QTest::newRow("withdrawal: whole amount") << withdrawal << QByteArray(R"({"withdrawalAmount":100})") << "0|int:100|||null|";
    QTest::newRow("withdrawal: real amount") << withdrawal << QByteArray(R"({"withdrawalAmount":100.5})") << "0|real:100.5|||null|";
    QTest::newRow("withdrawal: amount as text") << withdrawal << QByteArray(R"({"withdrawalAmount":"100"})") << "fail";
    // Numbers in text fields are converted, also inside the list, where 1 and "u" are joined to
    // "1,u".
    QTest::newRow("withdrawal: texts of numbers") << withdrawal << QByteArray(R"({"bankNumber":102100099996,"approvalTime":17,"invoiceUrls":[1,"u"]})")
                                                  << "0|int:0|102100099996||17|1,u";
    // Fields that the Reader does not print are still checked: one amount given as text inside a
    // detail refuses the whole record.
    QTest::newRow("withdrawal: unused detail of wrong kind") << withdrawal << QByteArray(R"({"invoiceDetails":[{"invoiceAmount":"12.00"}]})")
                                                             << "fail";
    QTest::newRow("withdrawal: unused name of wrong kind") << withdrawal << QByteArray(R"({"isApprovedName":1})") << "fail";

    const Reader page = [](const QJsonObject &o) -> QString {
        const WithdrawRecordsPageEntity p = WithdrawRecordsPageEntity::fromJson(o);
        return QString::number(p.records.size()) + QLatin1Char('|') + QString::number(p.total) + QLatin1Char('|')
            + QString::number(p.current) + QLatin1Char('|') + QString::number(p.pages);
    };
    // Pages count from 1, so current defaults to 1 while the number of records, the total and the
    // number of pages default to 0.
    QTest::newRow("withdrawal page: empty") << page << QByteArray("{}") << "0|0|1|0";

    const Reader plaza = [](const QJsonObject &o) -> QString {
        const PlazaListResp p = PlazaListResp::fromJson(o);
        return p.content ? QString::number(p.content->size()) : QStringLiteral("null");
    };
    // A null content stays absent and prints "null"; an empty list held in the record would print
    // 0.
    QTest::newRow("plaza: null content") << plaza << QByteArray(R"({"content":null,"total":0})") << "null";
    QTest::newRow("plaza: entry with tags") << plaza << QByteArray(R"({"content":[{"strengthsTags":["a"]}]})") << "1";

    const Reader profile = [](const QJsonObject &o) -> QString {
        const DatingProfileVO p = DatingProfileVO::fromJson(o);
        return list(p.hobbies) + QLatin1Char('|') + (p.dialogueExtract ? list(p.dialogueExtract->lifestyle) : QStringLiteral("null"));
    };
    QTest::newRow("profile: lists") << profile << QByteArray(R"({"hobbies":["a"],"dialogueExtract":{"lifestyle":["l"]}})") << "a|l";
    // Height is not part of the printed text; the row fails through the thrown type error alone.
    QTest::newRow("profile: height as text") << profile << QByteArray(R"({"height":"170"})") << "fail";
}

void AreaRecordsTest::lenientReaders()
{
    QFETCH(Reader, reader);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QString actual;
    // Just this one exception type counts as a refused read. Any other is left uncaught here, so
    // it cannot pass for the expected "fail".
    try {
        actual = reader(QJsonDocument::fromJson(json).object());
    } catch (const json::JsonTypeError &) {
        actual = QStringLiteral("fail");
    }
    QCOMPARE(actual, expected);
}

void AreaRecordsTest::writers()
{
    // A group read and written again keeps every key, ids as texts, nulls written.
    const PublicGroupEntity group = PublicGroupEntity::fromJson(parse(R"({"id":1,"ownerId":42,"aiMembers":[{"userId":7,"nickName":"n"}]})"));
    const QJsonObject written = group.toJson();
    // The input names three keys and the output has 13, since absent fields are written as null.
    // The number must be raised when the entity gains a key.
    QCOMPARE(written.size(), 13);
    // 42 was read from a number and is written as the text "42".
    QCOMPARE(written.value(QStringLiteral("ownerId")), QJsonValue(QStringLiteral("42")));
    QVERIFY(written.value(QStringLiteral("heat")).isNull());
    QCOMPARE(written.value(QStringLiteral("aiMembers")).toArray().first().toObject(),
             parse(R"({"userId":"7","nickName":"n","avatarUrl":null})"));
    // The reader must also accept what the writer produces, nulls and ids as texts included,
    // without losing anything.
    QCOMPARE(PublicGroupEntity::fromJson(written), group);

    // Orders: the amount stays a real, absent texts come back as "null".
    const BillingPageDataEntity page = BillingPageDataEntity::fromJson(parse(R"({"records":[{"id":1,"userId":2,"orderType":1,
        "amount":30,"paymentStatus":1,"invoiceStatus":0}],"total":1,"size":10,"current":1,"pages":1})"));
    QCOMPARE(BillingPageDataEntity::fromJson(page.toJson()), page);
    // The input has neither currency nor subject. The first is written as the text "null" and the
    // second as a real JSON null, the same split as in the reader rows.
    QCOMPARE(page.toJson().value(QStringLiteral("records")).toArray().first().toObject().value(QStringLiteral("currency")),
             QJsonValue(QStringLiteral("null")));
    QVERIFY(page.toJson().value(QStringLiteral("records")).toArray().first().toObject().value(QStringLiteral("subject")).isNull());

    // The balance as the cache stores it: every field, nulls included.
    const QJsonObject balance = UserPointsBalanceResponse::fromJson(parse(R"({"remainingPoints":30})")).toJson();
    // One field goes in and ten come out, so absent fields are written too.
    QCOMPARE(balance.size(), 10);
    QCOMPARE(UserPointsBalanceResponse::fromJson(balance).remainingPoints, std::optional<qint64>(30));

    // An amount goes out as the caller parsed it.
    WithdrawApplyRequestEntity apply;
    apply.withdrawalAmount = JsonNumber::whole(100);
    // The closing brace in the searched text makes sure that the number ends after 100. It also
    // requires the amount to be the last key, which holds because QJsonObject keeps its keys
    // sorted; a new key that sorts after it would break this check.
    QVERIFY(QJsonDocument(apply.toJson()).toJson(QJsonDocument::Compact).contains("\"withdrawalAmount\":100}"));
    apply.withdrawalAmount = JsonNumber::real(100.5);
    QCOMPARE(apply.toJson().value(QStringLiteral("withdrawalAmount")).toDouble(), 100.5);
    // The addresses were not set, and they go out as an empty list, neither as null nor as a
    // missing key.
    QCOMPARE(apply.toJson().value(QStringLiteral("invoiceUrls")), QJsonValue(QJsonArray{}));
}
