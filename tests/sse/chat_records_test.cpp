/*
 * Pins how the chat and group records turn JSON into C++ values and back, using literals instead
 * of a network. The reading slots send text through parse and a record's fromJson, then check
 * either the resulting members or that a wrong kind throws JsonTypeError. The writing slots
 * compare toJson output, where leaving a key out and writing it as null are different results. The
 * last slot checks the link a session builds to its own page.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "app/core/network/json_read.h"
#include "app/data/entity/ai_chat_entity.h"
#include "app/data/entity/group_chat_entity.h"

using namespace app;

namespace {
// Malformed text or a top-level array yields an empty object, so a typo in a literal looks like
// absent keys rather than a parse error.
QJsonObject parse(const char *json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

class ChatRecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readersAreStrictAboutKinds()
    {
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so this id survives only if it
        // is read as a 64-bit integer. createTime arrives as a number and is kept as text.
        const AiChatSession s = AiChatSession::fromJson(parse(R"({"id":"1","createTime":1700000000000,"userId":9007199254740993})"));
        QCOMPARE(s.createTime, QStringLiteral("1700000000000"));
        QCOMPARE(s.userId, 9007199254740993LL);
        QVERIFY(!s.referenceInfos);  // absent stays absent, and is written as null
        QVERIFY(s.toJson().contains("referenceInfos") && s.toJson().value("referenceInfos").isNull());

        // Each literal has one member of the wrong kind, such as deleted given as text instead of
        // a boolean, so a throw can only come from that member.
        const char *unreadable[] = {R"({"title":5})", R"({"referenceInfos":[1]})", R"({"summaryContent":"x"})",
                                    R"({"deleted":"true"})"};
        for (const char *json : unreadable) QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, AiChatSession::fromJson(parse(json)));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, FileUploadData::fromJson(parse(R"({"fileSize":12})")));

        // Both members keep the raw JSON value: order stays the string "3" and is not turned into
        // a number.
        const auto created = SessionCreateResponse::fromJson(parse(R"({"id":"s","referenceInfos":[{"a":1}],"order":"3"})"));
        QCOMPARE(created.referenceInfos, QJsonValue(QJsonArray{QJsonObject{{"a", 1}}}));
        QCOMPARE(created.order, QJsonValue("3"));

        const auto view = SAADialogueMessageView::fromJson(
            parse(R"({"role":"assistant","ratingType":2,"contents":[{"type":"image","url":"u","extra":{"w":1}}]})"));
        QCOMPARE(view.ratingType, 2);
        QCOMPARE(view.contents->at(0).extra, (QJsonObject{{"w", 1}}));
    }

    void groupRecords()
    {
        const auto m = GroupMemberResp::fromJson(parse(R"({"nickName":"A","avatarUrl":"u"})"));
        QCOMPARE(m.name, QStringLiteral("A"));
        QCOMPARE(m.picture, QStringLiteral("u"));
        // Validated members fail the read even when another key supplied the value.
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, GroupMemberResp::fromJson(parse(R"({"userName":"B","nickName":5})")));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, CreateGroupResp::fromJson(parse(R"({"aiTokens":5})")));
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, CreateGroupResp::fromJson(parse(R"({"aiTokens":{"a":"t","b":1}})")));
        QCOMPARE(CreateGroupResp::fromJson(parse(R"({"groupId":"g"})")).groupId, QStringLiteral("g"));
        QVERIFY(!GroupDetailResp::fromJson(parse(R"({"groupId":"g"})")).members);
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, GroupDetailResp::fromJson(parse(R"({"maxRounds":"3"})")));
    }

    void writers()
    {
        QCOMPARE(AIDialogueQuery{.avatarCode = "a"}.toJson().keys().size(), 6);
        AIDialogueQuery withFiles;
        withFiles.fileIds = QStringList{"f"};
        withFiles.resourceFilelds = QStringList{"r"};
        QCOMPARE(withFiles.toJson().value("resourceFilelds"), QJsonValue(QJsonArray{"r"}));
        SessionPageQuery page;
        page.avatarCode = "a";
        QCOMPARE(page.toJson().keys().size(), 3);
        // The unset last member is dropped from the object, not written as null.
        QCOMPARE((UpdateGroupReq{"o", "g", QStringLiteral("n"), std::nullopt}.toJson()),
                 (QJsonObject{{"operatorId", "o"}, {"groupId", "g"}, {"groupName", "n"}}));
        QCOMPARE(GroupSessionCreateQuery{"g"}.toJson(), (QJsonObject{{"groupId", "g"}, {"type", 1}}));
        // Two rules meet here: the group's own unset member is left out, while an agent's unset
        // avatarUrl is written as null.
        QCOMPARE((CreateAiGroupReq{"c", "n", std::nullopt, "g", {{"a1", "A", std::nullopt}}}.toJson()),
                 (QJsonObject{{"creatorId", "c"}, {"creatorName", "n"}, {"groupName", "g"},
                              {"aiAgents", QJsonArray{QJsonObject{{"avatarCode", "a1"}, {"avatarName", "A"}, {"avatarUrl", QJsonValue()}}}}}));
        SessionCreateQuery q;
        q.avatarCode = "a";
        q.now = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        QCOMPARE(q.toJson().value("now"), QJsonValue("1970-01-01T00:00:00.000Z"));
    }

    void detailLocation()
    {
        AiChatSession s;
        s.id = "s1";
        s.avatarCode = "own";
        // The name is percent-encoded as UTF-8; a bare ampersand would end the avatarName
        // parameter early. The missing avatarUrl stays as an empty parameter.
        QCOMPARE(s.detailLocation(std::nullopt, QStringLiteral("小 A&B"), std::nullopt, true),
                 QStringLiteral("/chat?avatarCode=own&avatarName=%E5%B0%8F%20A%26B&avatarUrl=&sessionId=s1&isFavorited=true&isSolo=true"));
        // Business type 2 switches to the other route, and the session's own avatarCode wins over
        // the argument.
        s.businessType = 2;
        QCOMPARE(s.detailLocation(QStringLiteral("other")), QStringLiteral("/avatar_completion?avatarCode=own"));
    }
};

QObject *makeChatRecordsTest() { return new ChatRecordsTest; }

#include "chat_records_test.moc"
