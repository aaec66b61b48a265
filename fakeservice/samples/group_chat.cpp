#include "samples/group_chat.h"
#include "samples/samples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace fakeservice::samples::group_chat {

namespace {

QByteArray event(const char *name, const QJsonObject &data)
{
    return QByteArray("event: ") + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

struct Member {
    const char *code;
    const char *name;
};
constexpr Member kMembers[] = {{"a1", "小明"}, {"a2", "小红"}};

// Messages sent per group and not yet answered; one set per registration.
struct Pending {
    QMutex mutex;
    QHash<QString, QStringList> questions;
};

}  // namespace

QJsonObject groupHistory(const QString &sessionId)
{
    auto text = [](const QString &t) { return QJsonArray{QJsonObject{{"type", "text"}, {"text", t}}}; };
    return QJsonObject{
        {"sessionId", sessionId},
        {"turns", QJsonArray{QJsonObject{
                      {"startedAt", "1700000000000"},
                      {"messages",
                       QJsonArray{QJsonObject{{"messageId", "h1"}, {"role", "user"}, {"contents", text("大家好")}},
                                  QJsonObject{{"messageId", "h2"},
                                              {"role", "assistant"},
                                              {"avatarCode", "a1"},
                                              {"avatarName", "小明"},
                                              {"avatarUrl", "https://example.invalid/a1.png"},
                                              {"ratingType", 1},
                                              {"contents", text("你好！")}},
                                  QJsonObject{{"role", "assistant"},
                                              {"agent", QJsonObject{{"metadata", QJsonObject{{"avatarCode", "a2"},
                                                                                             {"avatarName", "小红"}}}}},
                                              {"contents", QJsonArray{QJsonObject{{"type", "image"}, {"url", "x"}}}}},
                                  QJsonObject{{"role", "assistant"},
                                              {"agent", QJsonObject{{"metadata", QJsonObject{{"avatarCode", "a2"},
                                                                                             {"avatarName", "小红"}}}}},
                                              {"ratingType", -1},
                                              {"contents", text("欢迎")}}}}}}}};
}


QByteArray messageStart(const QString &avatarCode, const QString &avatarName)
{
    return event("message_start", {{"avatarCode", avatarCode}, {"avatarName", avatarName}, {"groupId", "g1"}});
}

QByteArray messageChunk(const QString &avatarCode, const QString &content)
{
    return event("message_chunk", {{"avatarCode", avatarCode}, {"content", content}, {"groupId", "g1"}});
}

QByteArray messageComplete(const QString &avatarCode, const QString &messageId)
{
    return event("message_complete", {{"avatarCode", avatarCode}, {"message_id", messageId}, {"groupId", "g1"}});
}

QByteArray heartbeat(const QString &status)
{
    return event("heartbeat", {{"status", status}, {"groupId", "g1"}, {"timestamp", qint64(1700000000000)}});
}

QList<Chunk> interleavedReplies()
{
    return {
        {heartbeat("running")},
        {messageStart("a1", "小明") + messageStart("a2", "小红"), 5},
        {messageChunk("a1", "你好，") + messageChunk("a2", "我是"), 5},
        {messageChunk("a1", "我是小明。") + messageComplete("a1", "srv-a1"), 5},
        {messageChunk("a2", "小红！") + messageComplete("a2", "srv-a2"), 5},
        {heartbeat("complete"), 5},
    };
}

QList<Chunk> repliesInTurn(const QString &question)
{
    QList<Chunk> chunks{{heartbeat("running")}};
    int n = 0;
    for (const Member &m : kMembers) {
        const QString code = QString::fromUtf8(m.code);
        chunks.append({messageStart(code, QString::fromUtf8(m.name)), 80});
        chunks.append({messageChunk(code, QString::fromUtf8("关于“") + question + QString::fromUtf8("”，")), 80});
        chunks.append({messageChunk(code, QString::fromUtf8("我是") + QString::fromUtf8(m.name) + QString::fromUtf8("。")), 80});
        chunks.append({messageComplete(code, QStringLiteral("srv-%1").arg(++n)), 40});
    }
    chunks.append({heartbeat("complete"), 100});
    return chunks;
}

QList<Chunk> quietStream()
{
    return {{heartbeat("complete")}};
}

void registerGroupChatSamples(FakeService &fake)
{
    const auto pending = std::make_shared<Pending>();
    fake.route("POST", QStringLiteral("/api/v2/1/ai/session/create-group-session"), [](const Request &) {
        return Response::envelope(QJsonObject{{"id", kSessionId}});
    });
    fake.route("POST", QStringLiteral("/api/v2/zego/group-chat/message/send"), [pending](const Request &req) {
        const QJsonObject body = req.json().toObject();
        auto p = pending;
        QMutexLocker lock(&p->mutex);
        p->questions[body.value("groupId").toString()].append(body.value("message").toString());
        return Response::envelope(QStringLiteral("ok"));
    });
    fake.route("GET", QStringLiteral("/api/v2/zego/group-chat/group/stream"), [pending](const Request &req) {
        const QString group = req.query.queryItemValue(QStringLiteral("groupId"));
        auto p = pending;
        QMutexLocker lock(&p->mutex);
        const QStringList questions = p->questions.take(group);
        if (questions.isEmpty())
            return Response::eventStream(quietStream());
        QList<Chunk> chunks;
        for (const QString &q : questions)
            chunks += repliesInTurn(q);
        return Response::eventStream(chunks);
    });
    fake.route("POST", QStringLiteral("/api/v2/zego/group-chat/conversation/terminate"),
               Response::envelope(QStringLiteral("ok")));
    fake.route("POST", QStringLiteral("/api/v2/zego/group-chat/group/voice-stream/stop"),
               Response::envelope(QStringLiteral("ok")));
    fake.route("POST", QStringLiteral("/api/v2/1/ai/chat/message/rate"), Response::envelope(true));
    fake.route("GET", QStringLiteral("/api/v2/1/saa/chat/public/history"), [](const Request &req) {
        return Response::envelope(groupHistory(req.query.queryItemValue(QStringLiteral("sessionId"))));
    });
    fake.route("GET", QStringLiteral("/api/v2/zego/group-chat/group/detail"), [](const Request &req) {
        return Response::envelope(QJsonObject{
            {"groupId", req.query.queryItemValue(QStringLiteral("groupId"))},
            {"groupName", "读书会"},
            {"members", QJsonArray{QJsonObject{{"userId", "a1"}, {"userName", "小明"}, {"userAvatar", "https://example.invalid/a1.png"}},
                                   QJsonObject{{"userId", "a2"}, {"userName", "小红"}, {"avatarUrl", "https://example.invalid/a2.png"}},
                                   QJsonObject{{"userId", "a3"}, {"userName", "空"}, {"userAvatar", ""}}}},
        });
    });
}

}  // namespace fakeservice::samples::group_chat

FAKESERVICE_SAMPLES(group_chat) { fakeservice::samples::group_chat::registerGroupChatSamples(fake); }
