/*
 * Plays the part of a group chat server with canned answers. Messages posted to the send route are
 * queued per group in a Pending, and the next stream request for that group takes the whole queue
 * and turns it into server-sent events. Group records live apart from that queue, in a GroupStore
 * hung as a named child on the FakeService, so the management routes, groupConversationRows and
 * pinGroup reach the same data through storeOf. The store exists only once registerGroupManagement
 * has run: before that, rows come back empty and pins are dropped. Each of the two stores has its
 * own mutex.
 */
#include "samples/group_chat.h"
#include "samples/samples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QDateTime>
#include <QPointer>

#include <memory>

namespace fakeservice::samples::group_chat {

namespace {

// Compact JSON matters here: it has no raw line breaks, and breaks inside strings are escaped, so
// the payload stays on the single "data: " line. The blank line at the end closes the event, which
// is why results can simply be concatenated into one chunk.
QByteArray event(const char *name, const QJsonObject &data)
{
    return QByteArray("event: ") + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// The avatars that speak in repliesInTurn, in this order. The sample group also has a3, which is
// absent here and so stays silent.
struct Member {
    const char *code;
    const char *name;
};
constexpr Member kMembers[] = {{"a1", "小明"}, {"a2", "小红"}};

// Messages sent per group and not yet answered; one set per registration.
struct Pending {
    QMutex mutex;
    // Keyed by the groupId as the client sent it, in order of sending. A send without a groupId
    // lands under the empty key.
    QHash<QString, QStringList> questions;
};

struct GroupMember {
    QString userId, name, avatar, role;
    // Cleared instead of erasing the row when someone leaves or is removed: details still list the
    // member, conversation rows skip it.
    bool active = true;
};

// Filled by position in sample() and in the create handler, so a field added or moved here has to
// be matched in both.
struct Group {
    QString id, name, description, ownerId;
    QList<GroupMember> members;
    bool created = false;  // made through "/group/create": listed among the conversations
    // Milliseconds since the epoch; stays 0 for a sample group, which is not listed in the rows
    // that show it.
    qint64 createdAt = 0;
    bool pinned = false;
};

// The groups of one registration, with what management calls changed. A group asked for
// by an id it does not know is the sample group under that id.
class GroupStore : public QObject {
public:
    using QObject::QObject;
    // Taken by the callers, not by at(): the mutex is not recursive, so locking again under a
    // handler would deadlock.
    QMutex mutex;
    QHash<QString, Group> groups;
    // Only grows, so the id of a deleted group is not handed out again.
    int nextId = 1;

    // Leaves created false, so looking up an unknown id does not add a conversation row. Owner
    // "1001" stands only in ownerId here, while a created group also lists its owner as the first
    // member.
    static Group sample(const QString &id)
    {
        Group g{id, QString::fromUtf8("读书会"), QString(), QStringLiteral("1001"), {}, false, 0, false};
        g.members = {{"a1", QString::fromUtf8("小明"), "https://example.invalid/a1.png", "member", true},
                     {"a2", QString::fromUtf8("小红"), "https://example.invalid/a2.png", "member", true},
                     {"a3", QString::fromUtf8("空"), "", "member", true}};
        return g;
    }
    // Under the lock.
    Group &at(const QString &id)
    {
        // A miss inserts, so even a read of the details stores the sample group and later changes
        // to it last. The reference points into the hash, where a further insert may move the
        // entries, so use it up before calling at() again.
        auto it = groups.find(id);
        if (it == groups.end())
            it = groups.insert(id, sample(id));
        return *it;
    }
};

// Lists inactive members too, with their flag. The keys differ from those in
// groupConversationRows: userName and userAvatar here, nickName and avatarUrl there.
QJsonObject detailJson(const Group &g)
{
    QJsonArray members;
    for (const GroupMember &m : g.members)
        members.append(QJsonObject{{"userId", m.userId}, {"userName", m.name}, {"userAvatar", m.avatar},
                                   {"role", m.role}, {"active", m.active}});
    return QJsonObject{{"groupId", g.id}, {"groupName", g.name}, {"description", g.description},
                       {"ownerId", g.ownerId}, {"members", members}, {"isPinned", g.pinned}};
}

// A missing key or a value that is no string gives an empty text, so an id sent as a number reads
// as empty.
QString bodyText(const QJsonObject &body, const char *key) { return body.value(QLatin1String(key)).toString(); }

// GroupStore declares no Q_OBJECT, so the type does not narrow the search: the name "groupStore"
// does the selecting and must stay unique below the fake. Null until the store is registered.
GroupStore *storeOf(FakeService &fake) { return fake.findChild<GroupStore *>(QStringLiteral("groupStore")); }

Response refused(const QString &message) { return Response::envelope(QJsonValue::Null, 500, message); }

}  // namespace

// Only the echoed id depends on the argument. The first reply names its avatar at the top level,
// the later two only under agent.metadata and without a messageId, so a reader meets both shapes.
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


// The groupId in the stream events is fixed at "g1", whichever group the stream was opened for.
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

// The fixed timestamp keeps the output the same from run to run. The cast picks the 64-bit JSON
// constructor, as the type of so large a literal varies by platform.
QByteArray heartbeat(const QString &status)
{
    return event("heartbeat", {{"status", status}, {"groupId", "g1"}, {"timestamp", qint64(1700000000000)}});
}

// Several events share a chunk, so a reader has to split at blank lines and gather text by
// avatarCode. a1 completes while a2 still has text to come.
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

// Each member takes four chunks: start, two pieces of text, complete. With two members and two
// heartbeats that makes 2 * 4 + 2 = 10.
QList<Chunk> repliesInTurn(const QString &question)
{
    QList<Chunk> chunks{{heartbeat("running")}};
    // Restarts with each call, so srv-1 and srv-2 come again for each question answered in the
    // same stream.
    int n = 0;
    for (const Member &m : kMembers) {
        const QString code = QString::fromUtf8(m.code);
        chunks.append({messageStart(code, QString::fromUtf8(m.name)), 80});
        // The question is quoted back, so a test can tell which message is being answered: for 周末
        // the two pieces of a1 join to 关于“周末”，我是小明。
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

void registerGroupManagement(FakeService &fake)
{
    // A store already on the fake is reused, so registering again keeps its groups.
    GroupStore *store = storeOf(fake);
    if (!store) {
        // The fake is the parent and deletes the store. The object name set next is the one
        // storeOf searches for.
        store = new GroupStore(&fake);
        store->setObjectName(QStringLiteral("groupStore"));
    }
    // Becomes null once the store is destroyed, so a handler that runs later refuses instead of
    // touching freed memory.
    const QPointer<GroupStore> groups(store);
    // Every handler runs on the serving thread; the store's lock keeps them apart.
    auto locked = [groups](auto change) {
        // Wraps a change with the null check, the lock and the body parsing. The change runs under
        // the lock, so it must not call pinGroup or groupConversationRows, which take the same
        // mutex.
        return [groups, change](const Request &req) -> Response {
            if (!groups)
                return refused(QStringLiteral("no store"));
            QMutexLocker lock(&groups->mutex);
            return change(*groups, req.json().toObject(), req);
        };
    };
    fake.route("GET", QStringLiteral("/api/v2/zego/group-chat/group/detail"),
               locked([](GroupStore &g, const QJsonObject &, const Request &req) {
                   const QString id = req.query.queryItemValue(QStringLiteral("groupId"));
                   return Response::envelope(detailJson(g.at(id)));
               }));
    fake.route("POST", QStringLiteral("/api/v2/zego/group-chat/group/create"),
               locked([](GroupStore &g, const QJsonObject &body, const Request &) {
                   // The counter is read and raised under the lock, so no two creates share an id.
                   Group made{QStringLiteral("group-%1").arg(g.nextId++), bodyText(body, "groupName"), QString(),
                              bodyText(body, "creatorId"), {}, true, QDateTime::currentMSecsSinceEpoch(), false};
                   // The creator goes in first as "owner"; the avatars follow in the order of
                   // aiAgents, and a missing list adds none.
                   made.members.append({made.ownerId, bodyText(body, "creatorName"), bodyText(body, "creatorAvatar"),
                                        QStringLiteral("owner"), true});
                   for (const QJsonValue &agent : body.value("aiAgents").toArray()) {
                       const QJsonObject a = agent.toObject();
                       made.members.append({bodyText(a, "avatarCode"), bodyText(a, "avatarName"), bodyText(a, "avatarUrl"),
                                            QStringLiteral("member"), true});
                   }
                   g.groups.insert(made.id, made);
                   return Response::envelope(QJsonObject{{"groupId", made.id}});
               }));
    fake.route("POST", QStringLiteral("/api/v2/zego/group-chat/group/update"),
               locked([](GroupStore &g, const QJsonObject &body, const Request &) {
                   Group &group = g.at(bodyText(body, "groupId"));
                   // Presence of the key decides, not its content: an empty description clears the
                   // old one, an absent key leaves it.
                   if (body.contains("groupName"))
                       group.name = bodyText(body, "groupName");
                   if (body.contains("description"))
                       group.description = bodyText(body, "description");
                   return Response::envelope(QStringLiteral("ok"));
               }));
    fake.route("POST", QStringLiteral("/api/v2/zego/group-chat/group/leave"),
               locked([](GroupStore &g, const QJsonObject &body, const Request &) {
                   Group &group = g.at(bodyText(body, "groupId"));
                   // Runs through to the end because invite can add the same userId twice; every
                   // copy is switched off.
                   for (GroupMember &m : group.members) {
                       if (m.userId == bodyText(body, "userId"))
                           m.active = false;
                   }
                   // A group its user left is no conversation of that user any more.
                   group.created = false;
                   return Response::envelope(QStringLiteral("ok"));
               }));
    fake.route("POST", QStringLiteral("/api/v2/zego/group-chat/group/delete"),
               locked([](GroupStore &g, const QJsonObject &body, const Request &) {
                   const QString id = bodyText(body, "groupId");
                   // contains() comes first because operator[] would insert an empty group for an
                   // unknown id. Deleting an unknown group succeeds, so a repeated delete does
                   // too.
                   if (g.groups.contains(id) && g.groups[id].ownerId != bodyText(body, "operatorId"))
                       return refused(QString::fromUtf8("只有群主可以解散群聊"));
                   g.groups.remove(id);
                   return Response::envelope(QStringLiteral("ok"));
               }));
    fake.route("POST", QStringLiteral("/api/v2/zego/group-chat/group/invite"),
               locked([](GroupStore &g, const QJsonObject &body, const Request &) {
                   Group &group = g.at(bodyText(body, "groupId"));
                   // No check for an id already present: someone who left gets a new active row
                   // beside the old inactive one.
                   for (const QJsonValue &v : body.value("members").toArray()) {
                       const QJsonObject m = v.toObject();
                       group.members.append({bodyText(m, "userId"), bodyText(m, "nickName"), bodyText(m, "avatarUrl"),
                                             QStringLiteral("member"), true});
                   }
                   return Response::envelope(QStringLiteral("ok"));
               }));
    fake.route("POST", QStringLiteral("/api/v2/zego/group-chat/group/remove-avatar"),
               locked([](GroupStore &g, const QJsonObject &body, const Request &) {
                   Group &group = g.at(bodyText(body, "groupId"));
                   for (GroupMember &m : group.members) {
                       // Only an active row counts, so removing an avatar that is in once succeeds
                       // the first time and is refused the second.
                       if (m.userId == bodyText(body, "avatarId") && m.active) {
                           m.active = false;
                           return Response::envelope(QStringLiteral("ok"));
                       }
                   }
                   return refused(QString::fromUtf8("成员不在群内"));
               }));
}

QJsonArray groupConversationRows(FakeService &fake)
{
    GroupStore *store = storeOf(fake);
    QJsonArray rows;
    if (!store)
        return rows;
    QMutexLocker lock(&store->mutex);
    // The hash has no fixed order, so neither have the rows. as_const keeps the loop from
    // detaching the hash.
    for (const Group &g : std::as_const(store->groups)) {
        if (!g.created)
            continue;
        QJsonArray members;
        for (const GroupMember &m : g.members) {
            if (m.active)
                members.append(QJsonObject{{"userId", m.userId}, {"nickName", m.name}, {"avatarUrl", m.avatar},
                                           {"role", m.role}, {"active", true}});
        }
        // "group-" is six characters long, so mid(6) leaves the number: group-3 becomes 9003. This
        // holds because only ids made by the create handler get this far.
        rows.append(QJsonObject{{"id", 9000 + g.id.mid(6).toInt()},
                                {"userId", 1001},
                                {"conversationType", 2},
                                {"avatarCode", QJsonValue::Null},
                                {"groupId", g.id},
                                {"avatarName", g.name},
                                {"lastConversationTime", g.createdAt},
                                {"unreadCount", 0},
                                {"isPinned", g.pinned},
                                {"groupMembers", members}});
    }
    return rows;
}

void pinGroup(FakeService &fake, const QString &groupId, bool pinned)
{
    GroupStore *store = storeOf(fake);
    if (!store)
        return;
    QMutexLocker lock(&store->mutex);
    // An unknown id is stored as a sample group with the pin, which its details then show.
    store->at(groupId).pinned = pinned;
}

void registerGroupChatSamples(FakeService &fake)
{
    // Owned jointly by the send and stream handlers. Each registration makes its own, so two fakes
    // do not see each other's messages.
    const auto pending = std::make_shared<Pending>();
    fake.route("POST", QStringLiteral("/api/v2/1/ai/session/create-group-session"), [](const Request &) {
        return Response::envelope(QJsonObject{{"id", kSessionId}});
    });
    fake.route("POST", QStringLiteral("/api/v2/zego/group-chat/message/send"), [pending](const Request &req) {
        const QJsonObject body = req.json().toObject();
        // Declared before the lock, so the copy is released after the mutex has been unlocked.
        auto p = pending;
        QMutexLocker lock(&p->mutex);
        p->questions[body.value("groupId").toString()].append(body.value("message").toString());
        return Response::envelope(QStringLiteral("ok"));
    });
    fake.route("GET", QStringLiteral("/api/v2/zego/group-chat/group/stream"), [pending](const Request &req) {
        const QString group = req.query.queryItemValue(QStringLiteral("groupId"));
        auto p = pending;
        QMutexLocker lock(&p->mutex);
        // Reads and empties the queue under one lock: no message is answered twice, and one sent
        // later waits for the next stream.
        const QStringList questions = p->questions.take(group);
        if (questions.isEmpty())
            return Response::eventStream(quietStream());
        QList<Chunk> chunks;
        // Each question brings its own pair of heartbeats, so with two questions a "complete" also
        // comes in mid-stream.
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
    registerGroupManagement(fake);
}

}  // namespace fakeservice::samples::group_chat

FAKESERVICE_SAMPLES(group_chat) { fakeservice::samples::group_chat::registerGroupChatSamples(fake); }
