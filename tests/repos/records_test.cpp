/*
 * Table-driven checks of how the entity types read JSON and write it back. A reader row pairs a
 * lambda, which parses an object and flattens the result into one '|'-separated string, with a
 * JSON text and the string it must give. readers() turns a JsonTypeError into "fail", so accepted
 * and refused inputs share one table. Writer rows hold an object that is already built, and
 * writers() compares its compact text. Two more tests, without tables, cover nested folders and
 * copyWith.
 */
#include "app/data/entity/code_table_entity.h"
#include "app/data/entity/folder_entity.h"
#include "app/data/entity/memory_entity.h"
#include "app/data/entity/platform_avatar_entity.h"
#include "app/data/entity/soul_forge_entity.h"
#include "app/data/entity/upload_entity.h"
#include "app/data/entity/user_avatar_entity.h"
#include "app/data/entity/voice_resource_entity.h"
#include "tests/repos/repos_tests.h"

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace app;
using repostest::compact;
using repostest::parse;

namespace {

// Reads the object and describes what came out; "fail" when the read threw.
using Reader = std::function<QString(const QJsonObject &)>;

// An absent value prints as "null" and an empty string as nothing, so the expected strings tell
// the two apart.
QString opt(const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); }
QString opt(const std::optional<qint64> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }
QString opt(const std::optional<bool> &v) { return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null"); }
template <typename T>
QString count(const std::optional<QList<T>> &v) { return v ? QString::number(v->size()) : QStringLiteral("null"); }
// Chosen over the template for string lists, so rows see contents and order instead of a size: q1
// and q2 give "q1,q2".
QString count(const std::optional<QStringList> &v) { return v ? v->join(QLatin1Char(',')) : QStringLiteral("null"); }
// Empty parts keep their separators, so a value's position in the result tells which field it came
// from.
QString join(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('|')); }

}  // namespace

// Lets a std::function travel through a test-data column. The macro has to stand outside any
// namespace, hence its place after the anonymous one.
Q_DECLARE_METATYPE(Reader)

class RecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with readers() through the _data suffix and runs readers() once per row.
    // Values must be streamed in column order and with the column's type. A bare literal arrives
    // as QString, which suits "expected", while the JSON text needs its explicit QByteArray.
    void readers_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");

        const Reader brief = [](const QJsonObject &o) {
            auto r = UserAvatarBriefResponse::fromJson(o);
            return join({opt(r.id), opt(r.userId), opt(r.isFavorited)});
        };
        // 9007199254740993 is 2^53 + 1, which a double cannot hold; a read through double would
        // give ...992 and break this row.
        QTest::newRow("brief: 64-bit user id exact") << brief << QByteArray(R"({"id":"1","userId":9007199254740993})") << "1|9007199254740993|null";
        QTest::newRow("brief: numeric id fails") << brief << QByteArray(R"({"id":1})") << "fail";

        // Also writes the entity back, to show how the subtitles are stored. A QJsonObject drops a
        // member whose value is Undefined, so "s":null in a row proves that toJson() wrote the key
        // with null and did not leave it out.
        const Reader detail = [](const QJsonObject &o) {
            auto r = UserAvatarDetailResponse::fromJson(o);
            return join({opt(r.createTime), opt(r.backgroundImageUrl), count(r.greetingAudioSubtitle),
                         compact(QJsonObject{{"s", r.toJson().value("greetingAudioSubtitle")}})});
        };
        // Text fields of this type accept numbers: the time becomes plain digits without an
        // exponent, and 7 becomes "7".
        QTest::newRow("detail: number time as digits") << detail << QByteArray(R"({"createTime":1767232800000,"backgroundImageUrl":7})")
                                                       << R"(1767232800000|7|null|{"s":null})";
        QTest::newRow("detail: text time unchanged") << detail << QByteArray(R"({"createTime":"2026-01-01"})") << R"(2026-01-01|null|null|{"s":null})";
        // The missing endTime comes back as an explicit null, and the keys appear in sorted order
        // because QJsonObject keeps them so.
        QTest::newRow("detail: subtitles") << detail << QByteArray(R"({"greetingAudioSubtitle":[{"text":"hi","beginTime":"0"}]})")
                                           << R"(null|null|1|{"s":[{"beginTime":"0","endTime":null,"text":"hi"}]})";
        // One bad element refuses the whole response; it is not skipped.
        QTest::newRow("detail: subtitle not an object") << detail << QByteArray(R"({"greetingAudioSubtitle":[1]})") << "fail";
        QTest::newRow("detail: subtitles not a list") << detail << QByteArray(R"({"greetingAudioSubtitle":{}})") << "fail";

        // The last part is the first member's user id, or empty when there is no member, so
        // first() is not called on an empty list.
        const Reader conversation = [](const QJsonObject &o) {
            auto r = UserAvatarConversationResponse::fromJson(o);
            return join({opt(r.id), opt(r.lastConversationTime), count(r.groupMembers),
                         r.groupMembers && !r.groupMembers->isEmpty() ? opt(r.groupMembers->first().userId) : QString()});
        };
        QTest::newRow("conversation: fields") << conversation
                                              << QByteArray(R"({"id":15,"lastConversationTime":17,"groupMembers":[{"userId":"u1"}]})")
                                              << "15|17|1|u1";
        // Here the id must be a number and text is refused, the reverse of the brief response's
        // id.
        QTest::newRow("conversation: text id fails") << conversation << QByteArray(R"({"id":"15"})") << "fail";
        // A type error inside a nested member reaches the caller of the outer fromJson().
        QTest::newRow("conversation: member user id is text") << conversation << QByteArray(R"({"groupMembers":[{"userId":7}]})") << "fail";

        const Reader behavior = [](const QJsonObject &o) {
            auto r = BehaviorResponse::fromJson(o);
            return join({r.responseSettings ? compact(*r.responseSettings) : QStringLiteral("null"), count(r.socialLinks)});
        };
        QTest::newRow("behavior: object and links") << behavior << QByteArray(R"({"responseSettings":{"a":1},"socialLinks":[{"type":"w"}]})")
                                                    << R"({"a":1}|1)";
        QTest::newRow("behavior: settings not an object") << behavior << QByteArray(R"({"responseSettings":"x"})") << "fail";

        // Expiry is read from two spellings but must be written only as expiryTime. Writing the
        // other key puts a marker text in the last part, which matches no expected string.
        const Reader avatar = [](const QJsonObject &o) {
            auto r = AvatarDO::fromJson(o);
            const QJsonObject written = r.toJson();
            return join({opt(r.expiryTime), opt(r.fsType), count(r.suggestedQuestions), opt(r.isFavorited),
                         written.contains("expireTime") ? QStringLiteral("expireTime written") : opt(written.value("expiryTime").toString())});
        };
        QTest::newRow("avatar: expireTime only") << avatar << QByteArray(R"({"expireTime":"2027"})") << "2027|null|null|null|2027";
        QTest::newRow("avatar: expiryTime wins") << avatar << QByteArray(R"({"expiryTime":"a","expireTime":"b"})") << "a|null|null|null|a";
        // An explicit null counts as absent, so the second spelling is used, and its number 5 is
        // kept as the text "5".
        QTest::newRow("avatar: null expiryTime falls back") << avatar << QByteArray(R"({"expiryTime":null,"expireTime":5})") << "5|null|null|null|5";
        // The empty last part stands for the missing expiry, since toString() on a null value
        // gives an empty string.
        QTest::newRow("avatar: numeric fsType as digits") << avatar << QByteArray(R"({"fsType":7,"suggestedQuestions":["q1","q2"],"isFavorited":false})")
                                                          << "null|7|q1,q2|false|";
        QTest::newRow("avatar: number among questions") << avatar << QByteArray(R"({"suggestedQuestions":["q",1]})") << "fail";

        const Reader favorite = [](const QJsonObject &o) { return opt(UserAvatarFavoriteVO::fromJson(o).fsType); };
        QTest::newRow("favorite: fsType is text") << favorite << QByteArray(R"({"fsType":"life"})") << "life";
        // Stricter than AvatarDO, which turns a numeric fsType into digits.
        QTest::newRow("favorite: numeric fsType fails") << favorite << QByteArray(R"({"fsType":7})") << "fail";

        const Reader content = [](const QJsonObject &o) {
            auto r = ContentSourceRespVO::fromJson(o);
            return join({opt(r.id), opt(r.createTime), count(r.avatarCodes)});
        };
        // The fraction is cut, not rounded: 42.9 gives 42, where rounding would give 43.
        QTest::newRow("content: number drops fraction") << content << QByteArray(R"({"id":42.9,"createTime":17,"avatarCodes":["a"]})") << "42|17|a";
        // Dropping fractions must not send whole numbers through double, or this id would lose its
        // last digit.
        QTest::newRow("content: big id exact") << content << QByteArray(R"({"id":9007199254740993})") << "9007199254740993|null|null";
        QTest::newRow("content: numeric name fails") << content << QByteArray(R"({"name":5})") << "fail";
        QTest::newRow("content: id as text fails") << content << QByteArray(R"({"id":"42"})") << "fail";

        // Looks at documentId and chunkIds through toJson(), so the row checks what is written for
        // them: the received text for one, an explicit null for the absent other.
        const Reader upload = [](const QJsonObject &o) {
            auto r = MemoryFileUploadRespVO::fromJson(o);
            return join({opt(r.id), opt(r.name), compact(QJsonObject{{"d", r.toJson().value("documentId")}, {"c", r.toJson().value("chunkIds")}})});
        };
        // A numeric name is accepted here, whereas ContentSourceRespVO refuses one.
        QTest::newRow("upload chunk: raw members as received") << upload << QByteArray(R"({"id":1,"name":3,"documentId":"d1"})")
                                                               << R"(1|3|{"c":null,"d":"d1"})";

        // The last part reads the written "sort" key; toInteger() would give 0 if the key were
        // missing, so the rows use nonzero values.
        const Reader codeTable = [](const QJsonObject &o) {
            auto r = CodeTableRespVO::fromJson(o);
            return join({opt(r.id), opt(r.value), opt(r.sort), QString::number(r.toJson().value("sort").toInteger())});
        };
        // With both keys present, sortOrder's 3 beats sort's 5, and the result is written back
        // under "sort".
        QTest::newRow("code table: sortOrder wins") << codeTable << QByteArray(R"({"id":12,"value":"dating","sortOrder":3,"sort":5})") << "12|dating|3|3";
        QTest::newRow("code table: sort alone") << codeTable << QByteArray(R"({"sort":5})") << "null|null|5|5";
        QTest::newRow("code table: numeric name fails") << codeTable << QByteArray(R"({"name":1})") << "fail";
        // This integer refuses a fraction, unlike the content source id, which cuts it. The two
        // rules must stay separate.
        QTest::newRow("code table: fractional sort fails") << codeTable << QByteArray(R"({"sort":2.5})") << "fail";

        // These fields are plain values, not optionals, so a missing member shows as 0 or an empty
        // string and never as "null".
        const Reader picture = [](const QJsonObject &o) {
            auto r = UploadAvatarEntity::fromJson(o);
            return join({r.cosUrl, QString::number(r.fileSize), r.fileName, r.fileType, r.uploadTime});
        };
        QTest::newRow("picture: defaults") << picture << QByteArray(R"({"cosUrl":"u"})") << "u|0|||";
        QTest::newRow("picture: size drops fraction") << picture << QByteArray(R"({"fileSize":1024.7,"uploadTime":17})") << "|1024|||17";
        QTest::newRow("picture: size as text fails") << picture << QByteArray(R"({"fileSize":"1024"})") << "fail";

        const Reader voice = [](const QJsonObject &o) { return opt(PersonalVoiceConfigDO::fromJson(o).id); };
        QTest::newRow("voice: text id") << voice << QByteArray(R"({"id":"v1"})") << "v1";
        QTest::newRow("voice: numeric id fails") << voice << QByteArray(R"({"id":1})") << "fail";

        // "none" marks a missing data object, to tell it from a data object whose voiceId is
        // absent.
        const Reader bound = [](const QJsonObject &o) {
            auto r = AvatarBoundVoiceResponse::fromJson(o);
            return join({opt(r.code), r.data ? opt(r.data->voiceId) : QStringLiteral("none"), opt(r.msg)});
        };
        QTest::newRow("bound voice: null data") << bound << QByteArray(R"({"code":0,"data":null})") << "0|none|null";
        // Only null counts as no data; an empty array is a wrong type.
        QTest::newRow("bound voice: data not an object") << bound << QByteArray(R"({"code":0,"data":[]})") << "fail";

        // Dereferences the list and takes its first item unchecked, so rows that parse
        // successfully need at least one memory.
        const Reader memories = [](const QJsonObject &o) {
            auto r = MemoryProductGetAllResponse::fromJson(o);
            const MemoryItem first = r.memories->first();
            return join({opt(first.getValue<QString>(u"content")), opt(first.getValue<QString>(u"type_name")), opt(r.code)});
        };
        // A member the item lacks reads as null without an error, and 0.0 is accepted as the
        // integer 0.
        QTest::newRow("memories: item members") << memories << QByteArray(R"({"memories":[{"content":"c"}],"code":0.0})") << "c|null|0";
        // The read and the typed getValue() both run inside the reader, so a throw from either one
        // ends as "fail".
        QTest::newRow("memories: wrong kind on get") << memories << QByteArray(R"({"memories":[{"content":5}]})") << "fail";
        QTest::newRow("memories: item not an object") << memories << QByteArray(R"({"memories":[1]})") << "fail";
    }

    void readers()
    {
        QFETCH(Reader, reader);
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QString got;
        // Only JsonTypeError becomes "fail"; another exception type leaves the test function. The
        // local variable json does not hide the namespace of the same name, because lookup before
        // :: ignores variables.
        try {
            got = reader(parse(json.constData()));
        } catch (const json::JsonTypeError &) {
            got = QStringLiteral("fail");
        }
        QCOMPARE(got, expected);
    }

    // The objects are built while the table is being filled, so writers() has only to compare.
    // Expected texts list keys alphabetically, whatever order the entity inserts them in.
    void writers_data()
    {
        QTest::addColumn<QJsonObject>("written");
        QTest::addColumn<QByteArray>("expected");

        // Fields not named in the initializer stay unset, and updateV2Body() leaves them out
        // instead of sending null.
        UserAvatarUpdateV2Request update{.avatarCode = "a1"};
        QTest::newRow("save: code only") << update.updateV2Body() << QByteArray(R"({"avatarCode":"a1"})");
        // An empty string, list or object is a value and is sent. reason and suggestQuestions are
        // set too, yet must not show up in the body.
        update.name = "";
        update.reason = "r";
        update.suggestQuestions = "q";
        update.documentIds = QStringList();
        update.responseSettings = QJsonObject();
        QTest::newRow("save: empty values sent, never-sent fields left out")
            << update.updateV2Body() << QByteArray(R"({"avatarCode":"a1","documentIds":[],"name":"","responseSettings":{}})");
        // Fields set in the argument replace the old ones and unset fields keep theirs: name goes
        // from "" to "n2" while documentIds stays an empty list.
        const UserAvatarUpdateV2Request copied = update.copyWith({.name = "n2"});
        QTest::newRow("save: copy changes the name only")
            << copied.updateV2Body() << QByteArray(R"({"avatarCode":"a1","documentIds":[],"name":"n2","responseSettings":{}})");
        // Uses toJson(), which, unlike the body, writes unset fields as null. The reason "r" is
        // gone after the copy, and 26 is the number of keys written, so adding or removing a
        // written field changes this row.
        QTest::newRow("save: copy drops what no editor sets")
            << QJsonObject{{"reason", copied.toJson().value("reason")}, {"n", qint64(copied.toJson().size())}}
            << QByteArray(R"({"n":26,"reason":null})");

        QTest::newRow("pin: code and flag") << UserAvatarConversationPinRequest{.avatarCode = "a", .isPinned = true}.toJson()
                                            << QByteArray(R"({"avatarCode":"a","isPinned":true})");
        // The page size of 20 comes from the type's default, and unset filters are sent as null.
        QTest::newRow("conversation page: nulls kept") << UserAvatarConversationPageRequest{.currentPage = 2}.toJson()
                                                       << QByteArray(R"({"avatarName":null,"conversationType":null,"currentPage":2,"pageSize":20})");
        QTest::newRow("popular page: null name kept") << PopularUserAvatarPageRequest{}.toJson()
                                                      << QByteArray(R"({"currentPage":1,"name":null,"pageSize":20})");

        // The empty avatarCode is sent while the unset intent is left out.
        QTest::newRow("forge chat: no intent") << SoulForgeChatRequest{.avatarCode = "", .message = "m", .currentStep = 2}.toJson()
                                               << QByteArray(R"({"avatarCode":"","currentStep":2,"message":"m"})");
        QTest::newRow("forge step: first step") << SoulForgeStepRequest{.currentStep = 1, .userIntent = "u"}.stepBody()
                                                << QByteArray(R"({"currentStep":1,"userIntent":"u"})");
        // Sets avatarCode so that the next two rows can show the difference: stepBody() omits it,
        // toJson() keeps it.
        const SoulForgeStepRequest step{.currentStep = 3, .regenerate = true, .userIntent = "u", .avatarCode = "a",
                                        .step1ChoiceText = "c1", .step1CustomAnswer = "x1", .step2ChoiceText = "c2", .step2CustomAnswer = "x2"};
        QTest::newRow("forge step: no avatar code in the body")
            << step.stepBody()
            << QByteArray(R"({"currentStep":3,"regenerate":true,"step1ChoiceText":"c1","step1CustomAnswer":"x1","step2ChoiceText":"c2","step2CustomAnswer":"x2","userIntent":"u"})");
        QTest::newRow("forge step: its own writer keeps it") << QJsonObject{{"a", step.toJson().value("avatarCode")}} << QByteArray(R"({"a":"a"})");

        // The second dialogue tells empty from unset: its empty userModifiedResponse is written,
        // while its unset question and aiResponse are left out.
        SoulForgeFinalRequest final{.avatarName = "n", .userIntent = "", .type = "update", .avatarCode = "a"};
        final.finalDialogues = {{.id = "dialogue_1", .question = "q", .aiResponse = "r", .userModifiedResponse = "m"},
                                {.id = "dialogue_2", .userModifiedResponse = ""}};
        QTest::newRow("forge final: dialogues")
            << final.toJson()
            << QByteArray(R"({"avatarCode":"a","avatarName":"n","finalDialogues":[{"aiResponse":"r","id":"dialogue_1","question":"q","userModifiedResponse":"m"},{"id":"dialogue_2","userModifiedResponse":""}],"type":"update","userIntent":""})");

        // This type writes unset fields as null, the opposite of the save body above.
        QTest::newRow("diy: nulls kept") << UpdateAvatarDiyRequest{.avatarCode = "a", .suggestQuestions = QStringList{"q"}}.toJson()
                                         << QByteArray(R"({"avatarCode":"a","chatBackgroundColor":null,"chatBackgroundImage":null,"detail":null,"posterImage":null,"suggestQuestions":["q"],"timeMarkImages":null})");
        // Zero is a value here and has to be sent, not treated as unset.
        QTest::newRow("charge: free") << UpdateChargeParams{.avatarCode = "a", .isChargeable = 0, .pointsPerQuestion = 0}.toJson()
                                      << QByteArray(R"({"avatarCode":"a","isChargeable":0,"pointsPerQuestion":0})");
        QTest::newRow("folder create: nulls kept") << FolderCreateReqVO{.avatarCode = "a", .name = "n"}.toJson()
                                                   << QByteArray(R"({"avatarCode":"a","name":"n","parentId":null,"status":null,"userId":null})");
        // An unset user gives an empty object with no null member; the next row sets it by
        // position and finds it under "user_id".
        QTest::newRow("memories request: no user") << MemoryProductGetAllRequest{}.toJson() << QByteArray("{}");
        QTest::newRow("memories request: user_id") << MemoryProductGetAllRequest{"a1"}.toJson() << QByteArray(R"({"user_id":"a1"})");
    }

    void writers()
    {
        QFETCH(QJsonObject, written);
        QFETCH(QByteArray, expected);
        QCOMPARE(compact(written), QString::fromUtf8(expected));
    }

    // Nested folders read to any depth and are written back with the same nesting.
    void folderTreeRoundTrip()
    {
        // The innermost folder carries two edge cases: its id 3.0 must read as the integer 3, and
        // its null subFolders must stay absent instead of becoming an empty list.
        const QJsonObject tree = parse(R"({"id":1,"name":"root","subFolders":[{"id":2,"subFolders":[{"id":3.0,"subFolders":null}]}]})");
        const FolderRespVO folder = FolderRespVO::fromJson(tree);
        QCOMPARE(folder.subFolders->at(0).subFolders->at(0).id, std::optional<qint64>(3));
        QVERIFY(!folder.subFolders->at(0).subFolders->at(0).subFolders);
        QCOMPARE(FolderRespVO::fromJson(folder.toJson()), folder);
        // Pins how the absent list is written: the key must exist with null. A key left out would
        // yield Undefined, which does not equal Null.
        QCOMPARE(folder.toJson().value("subFolders").toArray().at(0).toObject().value("subFolders").toArray().at(0).toObject().value("subFolders"),
                 QJsonValue(QJsonValue::Null));
    }

    void copyWithKeepsTheRest()
    {
        // copyWith(true) changes the favorite flag. Setting the flag back to false by hand and
        // comparing whole objects catches any compared field the copy lost, including the
        // subtitles.
        const UserAvatarDetailResponse detail = UserAvatarDetailResponse::fromJson(
            parse(R"({"avatarCode":"a","isFavorited":false,"greetingAudioSubtitle":[{"text":"t"}]})"));
        const UserAvatarDetailResponse liked = detail.copyWith(true);
        QCOMPARE(liked.isFavorited, std::optional<bool>(true));
        UserAvatarDetailResponse back = liked;
        back.isFavorited = false;
        QCOMPARE(back, detail);

        // The expiry arrives under the second spelling, so this also shows that the value survives
        // the copy once it is stored in expiryTime.
        const AvatarDO avatar = AvatarDO::fromJson(parse(R"({"avatarCode":"a","expireTime":"x"})"));
        QCOMPARE(avatar.copyWith(true).isFavorited, std::optional<bool>(true));
        QCOMPARE(avatar.copyWith(true).expiryTime, avatar.expiryTime);
    }
};

// The caller owns the returned object; main() puts it in a unique_ptr. The class is local to this
// source file, so its moc output has to be included here, after the class definition.
QObject *makeRecordsTest() { return new RecordsTest; }

#include "records_test.moc"
