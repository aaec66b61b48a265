// The avatar area of the fake service: the user's own avatars, conversations, the soul
// forge's streamed questionnaire and dialogue, public avatars, favourites, charge mode,
// decoration (kept, so a change shows on the next read) and the avatar categories.
#include "samples/account.h"
#include "samples/avatars.h"
#include "samples/clips.h"
#include "samples/group_chat.h"
#include "samples/samples.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using fakeservice::samples::api;
using fakeservice::samples::authed;
using fakeservice::samples::lastSegment;
using fakeservice::samples::dataLine;

using fakeservice::Chunk;
using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;

// The strings are read with fromUtf8 where they can hold Chinese text. The code is Latin-1, and
// its first two characters are a prefix that detail() cuts off to form the numeric id.
struct Sample {
    const char *code;
    const char *name;
    const char *role;
    const char *domain;
    const char *intro;
    int popularity;
};

// Positions matter here. Entries 0 and 4 are the user's own, entry 2 is followed at start, entries
// 1 to 3 fill the conversation list, and publicAvatars() uses the five as templates by index
// modulo 5. Reordering or adding entries shifts all of these.
const Sample kAvatars[] = {
    {"AV1001", "小镜的分身", "生活助手", "life", "陪你规划每一天的小帮手。", 128},
    {"AV2001", "林老师", "数学老师", "education", "二十年教龄，擅长把难题讲简单。", 5320},
    {"AV2002", "阿澈", "旅行摄影师", "travel", "走过四十个国家，爱拍日出。", 2210},
    {"AV2003", "周医生", "营养师", "health", "吃得明白，活得轻松。", 1876},
    {"AV2004", "沐沐", "心理陪伴", "dating", "听你说，陪你想。", 4410},
};

// Base record that the other builders copy and then trim or extend. Adding a key here has side
// effects: SavedEdits::over() lays a saved field only over keys the record already has, so a new
// key also lets the saved value of that name show through.
QJsonObject detail(const Sample &s, bool favorited = false)
{
    // The id is the code without its two-letter prefix, so "AV2001" gives "2001".
    return QJsonObject{
        {"id", QString::fromLatin1(s.code).mid(2)},
        {"userId", 1001},
        {"avatarCode", s.code},
        {"name", QString::fromUtf8(s.name)},
        {"role", QString::fromUtf8(s.role)},
        {"domain", s.domain},
        {"definition", QString::fromUtf8(s.intro)},
        {"detail", QString::fromUtf8(s.intro)},
        {"gender", "1"},
        {"briefIntroduction", QString::fromUtf8(s.intro)},
        {"tags", QString::fromUtf8(s.role)},
        {"avatarUrl", QJsonValue::Null},
        {"popularity", s.popularity},
        {"initStatus", 1},
        {"isPublic", 1},
        {"initTime", "2026-01-01 10:00:00"},
        {"createTime", qint64(1767232800000)},
        {"updateTime", "2026-03-01 09:30:00"},
        {"backgroundImageUrl", QJsonValue::Null},
        {"isFavorited", favorited},
        {"greetingAudioUrl", QJsonValue::Null},
        {"greetingAudioSubtitle", QJsonArray{QJsonObject{{"text", QStringLiteral("你好，很高兴认识你。")}, {"beginTime", "0"}, {"endTime", "1800"}}}},
    };
}

// The user's own samples; their creator is the signed-in sample user.
bool isOwnSample(const Sample &s) { return &s == &kAvatars[0] || &s == &kAvatars[4]; }

// Starts from detail(), drops the two greeting audio fields and adds the public ones. The result
// is also the template for the generated public avatars.
QJsonObject platformAvatar(const Sample &s)
{
    QJsonObject o = detail(s);
    o.remove("greetingAudioUrl");
    o.remove("greetingAudioSubtitle");
    o.insert("fsType", s.domain);
    o.insert("isChargeable", 0);
    o.insert("pointsPerQuestion", 0);
    o.insert("greeting", QString(QStringLiteral("你好，我是") + QString::fromUtf8(s.name) + QStringLiteral("。")));
    o.insert("suggestedQuestions", QJsonArray{QStringLiteral("你擅长什么？"), QStringLiteral("今天聊点什么？")});
    // Integer division: a popularity of 128 gives 12 favourites and 32 likes.
    o.insert("favoriteCount", s.popularity / 10);
    o.insert("usageCount", s.popularity);
    o.insert("likeCount", s.popularity / 4);
    o.insert("timeMarkImages", QJsonArray{});
    o.insert("expireTime", "2027-01-01 00:00:00");
    // isOwnSample() compares addresses, so this needs a reference into kAvatars itself. A copied
    // Sample would get the creator "2002" even for the user's own avatars.
    o.insert("creator", isOwnSample(s) ? "1001" : "2002");
    return o;
}

// What the decoration, follow and charge calls changed, by avatar code, laid over later
// reads of the public detail. The user's first avatar starts with a decoration whose
// time marks play, show a picture and stall.
class PublicEdits {
public:
    // Lays the changes on in a fixed order: starting decoration, stored decoration, follow flag,
    // charge. Where two of them set the same key, the later one wins. An avatar nobody changed
    // comes back as it was passed in, apart from the first sample.
    QJsonObject over(const QString &code, QJsonObject record, const QString &base) const
    {
        QMutexLocker lock(&m_mutex);
        // The starting decoration applies only while nothing is stored for this code. After the
        // first decorate() call it disappears as a whole, even if that call sent no time marks or
        // poster.
        if (code == QLatin1String(kAvatars[0].code) && !m_decorations.contains(code)) {
            namespace clips = fakeservice::samples::clips;
            // The clip paths are relative to the server, so the base address is put in front to
            // let a client load them directly.
            const QString clip = base + clips::clipPath();
            const QString picture = base + clips::picturePath();
            const QString stalled = base + clips::stalledClipPath();
            const QString poster = base + clips::posterPath();
            record.insert("timeMarkImages", QJsonArray{clip, picture, stalled});
            record.insert("posterImage", poster);
            record.insert("detail", QStringLiteral("喜欢清晨的第一杯咖啡，也喜欢帮你把一天安排得井井有条。"));
        }
        const QJsonObject decoration = m_decorations.value(code);
        // The edit call and the public detail spell one key differently: "suggestQuestions" is
        // stored as sent and renamed here on reading. An unknown code yields an empty object, so
        // the loop then does nothing.
        for (auto it = decoration.begin(); it != decoration.end(); ++it)
            record.insert(it.key() == QLatin1String("suggestQuestions") ? QStringLiteral("suggestedQuestions") : it.key(), it.value());
        // An entry holding false differs from no entry: after an unfollow the flag is forced to
        // false, while an untouched avatar keeps the flag already in its record.
        if (m_favorites.contains(code))
            record.insert("isFavorited", m_favorites.value(code));
        const QJsonObject charge = m_charges.value(code);
        for (auto it = charge.begin(); it != charge.end(); ++it)
            record.insert(it.key(), it.value());
        return record;
    }
    // Replaces the previous decoration as a whole instead of merging, so a field left out of the
    // new body falls back to the plain record. SavedEdits::store() merges instead.
    void decorate(const QString &code, QJsonObject body)
    {
        QMutexLocker lock(&m_mutex);
        // The code is already the hash key; left in the body it would be written over the record
        // on each read.
        body.remove("avatarCode");
        m_decorations.insert(code, body);
    }
    // Unfollowing stores false and keeps the entry, because over() has to override the flag in the
    // record.
    void follow(const QString &code, bool on)
    {
        QMutexLocker lock(&m_mutex);
        m_favorites.insert(code, on);
    }
    // Writes both values together, so a reader never sees a new mode with an old price.
    void charge(const QString &code, qint64 chargeable, qint64 points)
    {
        QMutexLocker lock(&m_mutex);
        m_charges.insert(code, QJsonObject{{"isChargeable", chargeable}, {"pointsPerQuestion", points}});
    }
    // The default for an avatar without a stored charge repeats the zeros platformAvatar() writes,
    // so the charge info and the public detail agree. Change both places together.
    QJsonObject chargeOf(const QString &code) const
    {
        QMutexLocker lock(&m_mutex);
        return m_charges.value(code, QJsonObject{{"isChargeable", 0}, {"pointsPerQuestion", 0}});
    }

private:
    // Guards the three hashes; mutable so that the const readers can lock it. QMutex is not
    // recursive, so a method of this class must not call another one while holding the lock.
    mutable QMutex m_mutex;
    QHash<QString, QJsonObject> m_decorations;
    QHash<QString, bool> m_favorites;
    QHash<QString, QJsonObject> m_charges;
};

// Exact match on the code. The pointer goes into kAvatars, which keeps isOwnSample() working on
// the result. Unknown codes, among them the generated "PUB" ones, give a null pointer that callers
// have to check.
const Sample *find(const QString &code)
{
    for (const Sample &s : kAvatars)
        if (code == QLatin1String(s.code))
            return &s;
    return nullptr;
}

// The fields update-v2 sent, laid over later reads of the same avatar; a child of the
// fake, so the library's bound documents and voice read them too.
class SavedEdits : public QObject {
public:
    using QObject::QObject;
    // Returns everything saved for the code without filtering, unlike over(). An avatar that was
    // never saved gives an empty object.
    QJsonObject of(const QString &code) const
    {
        QMutexLocker lock(&m_mutex);
        return m_edits.value(code);
    }
    // Merges into what is already there: saving a name first and a greeting later leaves both
    // stored. A key sent again replaces its old value.
    void store(const QString &code, const QJsonObject &body)
    {
        QMutexLocker lock(&m_mutex);
        // The subscript creates an empty entry for a code seen for the first time, and the
        // reference is valid only while the lock keeps others from changing the hash.
        QJsonObject &edits = m_edits[code];
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (it.key() != QLatin1String("avatarCode"))
                edits.insert(it.key(), it.value());
        }
    }
    // One store serves two different reads, the avatar and its behaviour, and the record passed in
    // decides which fields come through.
    QJsonObject over(const QString &code, QJsonObject record) const
    {
        QMutexLocker lock(&m_mutex);
        const QJsonObject edits = m_edits.value(code);
        for (auto it = edits.begin(); it != edits.end(); ++it) {
            // Without this test, fields of one read would leak into the other. A saved "greeting"
            // appears in the behaviour record, which has that key, and stays out of the avatar
            // record, which has none.
            if (record.contains(it.key()))
                record.insert(it.key(), it.value());
        }
        return record;
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, QJsonObject> m_edits;
};

// One questionnaire step: a scene, three options, two questions with preset answers.
// One step of the soul forge: a scene and three options, at step 5 two sample pairs. A
// marker in "userIntent" picks a variant: "#split" cuts the body every 7 bytes (through
// characters and lines), "#slow" waits 400 ms per event, "#fail" refuses the request,
// "#nooptions" sends the scene only, "#errorafter" ends with an error after the scene.
Response stepStream(const Request &request)
{
    // A body that is not a JSON object becomes an empty one, so the request is then treated as
    // step 1 with no marker.
    const QJsonObject body = request.json().toObject();
    const int step = body.value("currentStep").toInt(1);
    const QString intent = body.value("userIntent").toString();
    if (intent.contains(QLatin1String("#fail")))
        return Response::json(QJsonObject{{"code", 500}, {"message", QStringLiteral("步骤生成失败")}}, 500);
    const int pause = intent.contains(QLatin1String("#slow")) ? 400 : 80;
    // The start event goes out ahead of each variant below, including the one that ends with an
    // error.
    QList<Chunk> chunks{{dataLine({{"type", "action"}, {"content", "start"}})}};
    const QStringList scene = {QStringLiteral("第%1步：").arg(step), QStringLiteral("想象你的分身走进一间安静的书房，"),
                               QStringLiteral("它会先做什么？")};
    // Steps below 5 stream a scene, one "title" event per line. Step 5 has questions in place of a
    // scene, and a step above 5 yields only the start and end events.
    if (step < 5) {
        for (const QString &line : scene)
            chunks.append({dataLine({{"type", "title"}, {"content", line}}), pause});
    }
    // Returns before the end event is added, so the stream closes without one. It also returns
    // before the "#split" handling, so combining both markers still sends whole events.
    if (intent.contains(QLatin1String("#errorafter"))) {
        chunks.append({dataLine({{"type", "action"}, {"content", QStringLiteral("error: 模型繁忙")}}), pause});
        return Response::eventStream(chunks);
    }
    // The letters and the texts are matched by index and must stay the same length.
    if (step < 5 && !intent.contains(QLatin1String("#nooptions"))) {
        const char *options[] = {"A", "B", "C"};
        const QStringList texts = {QStringLiteral("整理书架"), QStringLiteral("泡一杯茶"), QStringLiteral("打开窗户")};
        for (int i = 0; i < 3; ++i)
            chunks.append({dataLine({{"type", "option"}, {"option", options[i]}, {"content", texts[i]}}), pause});
    }
    if (step == 5) {
        const QStringList questions = {QStringLiteral("周末你最想做什么？"), QStringLiteral("朋友心情不好时你会怎么说？")};
        const QStringList answers = {QStringLiteral("泡一壶茶，读一本旧书。"), QStringLiteral("先陪着，不急着讲道理。")};
        // Each answer directly follows its question and carries the same questionId, counted from
        // 1, which is how the two are paired.
        for (int q = 0; q < 2; ++q) {
            chunks.append({dataLine({{"type", "question"}, {"questionId", q + 1}, {"content", questions[q]}}), pause});
            chunks.append({dataLine({{"type", "answer"}, {"questionId", q + 1}, {"content", answers[q]}}), pause});
        }
    }
    chunks.append({dataLine({{"type", "action"}, {"content", "end"}}), 50});
    if (!intent.contains(QLatin1String("#split")))
        return Response::eventStream(chunks);
    // Joining first makes the cuts ignore event borders. A Chinese character takes three bytes in
    // UTF-8, so pieces of seven regularly end inside one, and a reader has to buffer bytes before
    // decoding.
    QByteArray whole;
    for (const Chunk &c : chunks)
        whole += c.data;
    QList<Chunk> pieces;
    // The last piece may be shorter: 16 bytes give pieces of 7, 7 and 2. Each waits 5 ms, and the
    // pauses of the original events are dropped, so "#slow" has no effect together with "#split".
    for (qsizetype at = 0; at < whole.size(); at += 7)
        pieces.append({whole.mid(at, 7), 5});
    return Response::eventStream(pieces);
}

// The completion dialogue answers in the dialogue event format. A reply's first word (the
// avatar code's on the first turn, whose reply is empty) picks a script: "[wait]" (open,
// then nothing), "[part]" (some text, then nothing), "[error]" (the connection drops after
// some text), "[image]" (a picture between two texts), "[kinds]" (events the chat ignores
// around the text), "[fail]" (refused before the stream). Anything else gets the demo turn.
QByteArray completionText(const QString &content)
{
    // The text pieces share one messageId with the picture and complete events of chatStream(),
    // which marks them as parts of a single reply.
    return dataLine({{"event", "message"}, {"type", "text"}, {"content", content}, {"messageId", "sf-1"}});
}

// Picks one script from the request and returns its whole event list at once; the pauses and the
// way the stream ends are carried by the Response.
Response chatStream(const Request &request)
{
    const QJsonObject body = request.json().toObject();
    const QString message = body.value("message").toString();
    // The marker must stand at the very start, since it is tested with startsWith; text after it
    // is ignored. On the first turn the message is empty, so the avatar code can carry the marker.
    const QString script = message.isEmpty() ? body.value("avatarCode").toString() : message;
    const QByteArray connected = dataLine({{"sessionId", "sf-session"}}, "connected");
    const QByteArray complete = dataLine({{"event", "complete"}, {"messageId", "sf-1"}});
    // These two scripts differ by a single text event. Both set stall and neither sends a complete
    // event, so a client is left waiting in the middle of a turn.
    if (script.startsWith(QLatin1String("[wait]")) || script.startsWith(QLatin1String("[part]"))) {
        QList<Chunk> chunks{{connected}};
        if (script.startsWith(QLatin1String("[part]")))
            chunks.append({completionText(QStringLiteral("说到一半")), 20});
        Response r = Response::eventStream(chunks);
        r.stall = true;
        return r;
    }
    if (script.startsWith(QLatin1String("[error]"))) {
        Response r = Response::eventStream({{connected}, {completionText(QStringLiteral("说到一半")), 20}});
        // The text before the break is still delivered, so a client ends up with half a reply and
        // no complete event.
        r.abortAfterBody = true;
        return r;
    }
    if (script.startsWith(QLatin1String("[image]")))
        return Response::eventStream({{connected},
                                      {completionText(QStringLiteral("看这张：")), 20},
                                      {dataLine({{"event", "message"}, {"type", "image"}, {"content", " `https://img.example/sf.png` "},
                                                 {"messageId", "sf-1"}}), 20},
                                      {completionText(QStringLiteral("喜欢吗？")), 20},
                                      {complete, 20}});
    if (script.startsWith(QLatin1String("[kinds]")))
        return Response::eventStream({{connected},
                                      {dataLine({{"msgId", "t1"}, {"callId", "c1"}, {"name", "search"}}, "tool_call"), 20},
                                      {QByteArray("event: heartbeat\ndata: {\"timestamp\":1}\n\n"), 20},
                                      {QByteArray("event: mcp\ndata: {\"tool\":\"x\"}\n\n"), 20},
                                      {completionText(QStringLiteral("只有这句")), 20},
                                      {dataLine({{"msgId", "t1"}, {"callId", "c1"}, {"output", "3 条"}}, "tool_output"), 20},
                                      {complete, 20}});
    // Answers with a plain text 503 in place of an event stream, so a client meets the failure
    // before any event arrives.
    if (script.startsWith(QLatin1String("[fail]")))
        return Response::text("busy", 503);
    QList<Chunk> chunks{{connected}, {QByteArray("event: start\ndata: {}\n\n"), 20}};
    // The opening turn greets and asks a question. Later turns quote the user's message in the
    // second piece, so a test can tell which message was answered.
    const QStringList pieces = message.isEmpty()
                                   ? QStringList{QStringLiteral("你好！"), QStringLiteral("我们先来聊聊你的分身吧。"),
                                                 QStringLiteral("你希望 Ta 平时怎么称呼你？")}
                                   : QStringList{QStringLiteral("明白了，"),
                                                 QString(QStringLiteral("关于“") + message + QStringLiteral("”，")),
                                                 QStringLiteral("我会记住这一点。")};
    for (const QString &p : pieces)
        chunks.append({completionText(p), 120});
    chunks.append({complete, 50});
    return Response::eventStream(chunks);
}

// Builds the row of a one-to-one conversation: the group fields are null, and the avatar's
// introduction stands in for the last message.
QJsonObject conversation(int id, const Sample &s, int unread, bool pinned)
{
    return QJsonObject{{"id", id},
                       {"userId", 1001},
                       {"conversationType", 1},
                       {"avatarCode", s.code},
                       {"groupId", QJsonValue::Null},
                       {"avatarName", QString::fromUtf8(s.name)},
                       {"avatarUrl", QJsonValue::Null},
                       {"lastSessionId", QStringLiteral("demo-session-%1").arg(id)},
                       {"lastSessionTitle", QString::fromUtf8(s.role)},
                       {"lastMessage", QString::fromUtf8(s.intro)},
                       {"unreadCount", unread},
                       {"lastConversationTime", QDateTime::currentMSecsSinceEpoch() - id * 3600000LL},
                       {"createTime", qint64(1767232800000)},
                       {"updateTime", qint64(1767232800000)},
                       {"isPinned", pinned},
                       {"pinnedTime", pinned ? QJsonValue(qint64(1767232800000)) : QJsonValue()},
                       {"isFavorited", false},
                       {"groupMembers", QJsonValue::Null}};
}

// The public avatars: the samples, then enough more for three pages of 20.
// The public avatars: the five samples, then fifty a category, so each category has
// three pages; every third has no picture and every thirteenth no name.
const QList<QJsonObject> &publicAvatars()
{
    // Built once, on first use, and then shared by the handlers. It therefore holds nothing that
    // depends on a request or a server: picture addresses stay relative and follow flags are
    // filled in by servedAvatar().
    static const QList<QJsonObject> list = [] {
        QList<QJsonObject> out;
        // The samples have to come first, because the loop below takes out[0] to out[4] as its
        // templates.
        for (const Sample &s : kAvatars)
            out.append(platformAvatar(s));
        const char *const names[] = {"星河", "青柠", "晚风", "木木", "阿远", "小舟", "听雨", "南山", "橙子", "白露"};
        // Same order as the domains in kAvatars, so each generated avatar agrees with the template
        // it is copied from.
        const char *const domains[] = {"life", "education", "travel", "health", "dating"};
        // The empty string, the doubled comma and the leading comma give clients tag lists with
        // empty parts to cope with.
        const char *const tags[] = {"温柔,耐心", "幽默,,博学,健谈", "", "理性", ",摄影,旅行"};
        // Counts from 1 so that the numbers in the codes do too. For i = 26 the result is
        // "PUB026": category "life", gender "2", a picture, and no name because 26 is a multiple
        // of 13.
        for (int i = 1; i <= 250; ++i) {
            QJsonObject o = out[(i - 1) % 5];
            // Padded to three digits, so 7 becomes "PUB007". The picture path below pads the same
            // way, which keeps code and file name equal.
            o.insert("avatarCode", QStringLiteral("PUB%1").arg(i, 3, 10, QLatin1Char('0')));
            o.insert("id", QString::number(3000 + i));
            // The ten names repeat with a rising number, (i + 9) / 10: entries 1 to 10 end in 1
            // and entries 11 to 20 in 2, so no two generated names are the same.
            if (i % 13 == 0)
                o.insert("name", QJsonValue::Null);
            else
                o.insert("name", QString(QString::fromUtf8(names[(i - 1) % 10]) + QString::number((i + 9) / 10)));
            o.insert("fsType", domains[(i - 1) % 5]);
            o.insert("domain", domains[(i - 1) % 5]);
            o.insert("gender", QString::number(i % 3));
            o.insert("tags", QString::fromUtf8(tags[i % 5]));
            // The path leads to the portraits route registered below, which draws a picture for
            // the code.
            o.insert("avatarUrl", i % 3 == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(QStringLiteral("/files/portraits/PUB%1.svg").arg(i, 3, 10, QLatin1Char('0'))));
            // Overrides the template, since copies of the user's own samples would otherwise carry
            // the creator "1001".
            o.insert("creator", "2002");
            out.append(o);
        }
        return out;
    }();
    return list;
}

// The signed-in user's followed avatars, in the order they were followed; add and
// remove change it, so the lists and the detail read it back.
class FavoriteSamples : public QObject {
public:
    explicit FavoriteSamples(QObject *parent) : QObject(parent)
    {
        // favoriteSamples() finds the object by this name. If the two strings differ, each call
        // creates a fresh store and follows are lost.
        setObjectName(QStringLiteral("favoriteSamples"));
        codes << QString::fromLatin1(kAvatars[2].code);
    }
    // Public because the follow handlers hold it across a check and a change. has() takes it as
    // well, and it is not recursive, so calling has() or servedAvatar() while holding it would
    // deadlock.
    mutable QMutex mutex;
    // Holds each code at most once, oldest follow first.
    QStringList codes;

    bool has(const QString &code) const
    {
        QMutexLocker lock(&mutex);
        return codes.contains(code);
    }
};

// Creates the store on first use and hands it to the fake as a child, so each service has its own
// follows and deletes them with itself.
FavoriteSamples *favoriteSamples(FakeService &fake)
{
    // The class has no Q_OBJECT macro, so the name, not the type, identifies the child. Another
    // direct child with this name would be wrongly cast.
    auto *s = fake.findChild<FavoriteSamples *>(QStringLiteral("favoriteSamples"), Qt::FindDirectChildrenOnly);
    return s ? s : new FavoriteSamples(&fake);
}

// A public avatar with its picture address made absolute and the user's follow flag.
QJsonObject servedAvatar(QJsonObject a, const FakeService &fake, const FavoriteSamples *favorites)
{
    // Works on its own copy of the record, so the shared public list stays unchanged. A null
    // picture reads as an empty string, fails the test below and stays null.
    const QString url = a.value("avatarUrl").toString();
    if (url.startsWith(QLatin1Char('/')))
        a.insert("avatarUrl", QString(fake.baseUrl().toString() + url));
    a.insert("isFavorited", favorites->has(a.value("avatarCode").toString()));
    return a;
}

// A paged answer over `all`, `size` a page.
QJsonObject samplePage(const QJsonArray &all, int current, int size)
{
    // Rounds up: 51 entries at 20 a page give (51 + 19) / 20 = 3, and an empty list gives 0 pages.
    // The size must be at least 1, which the callers ensure with std::max.
    const qint64 pages = (all.size() + size - 1) / size;
    QJsonArray records;
    // Page 3 of 51 entries at 20 a page runs from index 40 to 50 and has 11 records. A page past
    // the end gives an empty list with the totals still filled in. Widening before the
    // multiplication keeps large page numbers from overflowing an int.
    for (qsizetype i = qsizetype(current - 1) * size; i < all.size() && i < qsizetype(current) * size; ++i)
        records.append(all[i]);
    return QJsonObject{{"size", size}, {"current", current}, {"total", qint64(all.size())}, {"pages", pages}, {"records", records}};
}

// A portrait in colours of the code.
QByteArray portraitSvg(const QString &code)
{
    static const char *const backs[] = {"#7FA7E8", "#E89A7F", "#8FCB9B", "#C79BE0", "#E8C97F", "#7FCFD6"};
    static const char *const faces[] = {"#D7E5FA", "#FAE1D7", "#DDF2E1", "#EEDDF8", "#FAF0D7", "#D7F3F5"};
    // The same code picks the same colours on every request. The divisor must equal the length of
    // both colour arrays, which are paired by index.
    const uint pick = qHash(code) % 6;
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 240 390\" width=\"240\" height=\"390\">"
                          "<rect width=\"240\" height=\"390\" fill=\"%1\"/>"
                          "<circle cx=\"120\" cy=\"140\" r=\"52\" fill=\"%2\"/>"
                          "<path d=\"M30 330c0-60 40-104 90-104s90 44 90 104z\" fill=\"%2\"/></svg>")
        .arg(QLatin1String(backs[pick]), QLatin1String(faces[pick]))
        .toUtf8();
}

// The values must match the domains in kAvatars and publicAvatars(), since the public search
// compares them with "fsType".
QJsonArray categories()
{
    const char *values[][2] = {{"life", "生活"}, {"education", "教育"}, {"travel", "旅行"}, {"health", "健康"}, {"dating", "交友"}};
    QJsonArray out;
    int sort = 1;
    // Braced initialisers are evaluated from left to right, so the id reads the counter before
    // sortOrder raises it: "life" gets 1 and 1, "education" 2 and 2.
    for (const auto &v : values)
        out.append(QJsonObject{{"id", sort}, {"code", "fs_type"}, {"value", v[0]}, {"name", QString::fromUtf8(v[1])},
                               {"sortOrder", sort++}, {"enabled", true}});
    return out;
}

}  // namespace

// Three stores back these routes. SavedEdits holds what update-v2 sent, PublicEdits holds
// decoration, follow and charge changes, and FavoriteSamples holds the follow list. Handlers run
// after this function returns, so they capture the stores by value as pointers and only the fake
// by reference.
FAKESERVICE_SAMPLES(avatars)
{
    authed(fake, "GET", "/personality/user-avatar/list", [](const Request &) {
        QJsonArray list;
        // The same two entries that isOwnSample() names; keep both in step. Only the second is
        // listed as public.
        for (const Sample *s : {&kAvatars[0], &kAvatars[4]}) {
            QJsonObject o = detail(*s);
            list.append(QJsonObject{{"id", o["id"]}, {"userId", 1001}, {"avatarCode", s->code}, {"name", o["name"]},
                                    {"role", o["role"]}, {"briefIntroduction", o["briefIntroduction"]},
                                    {"popularity", s->popularity}, {"initStatus", 1}, {"isPublic", s == &kAvatars[4] ? 1 : 0},
                                    {"fsPerfection", 80}, {"isFavorited", false}});
        }
        return Response::envelope(list);
    });
    // What update-v2 stored, by avatar code, so that the next read shows it.
    const QPointer<SavedEdits> saved(new SavedEdits(&fake));
    // avatarEdits() at the end of the file looks the store up by this name, and a mismatch would
    // silently give it no edits. The fake owns the object, and the QPointer turns null once it is
    // deleted, hence the checks in the handlers.
    saved->setObjectName(QStringLiteral("avatarEdits"));
    authed(fake, "GET", "/personality/user-avatar/get/*", [saved](const Request &request) {
        // Only the five samples have a private record, so a generated "PUB" code gets the 404
        // answer.
        const Sample *s = find(lastSegment(request));
        return s && saved ? Response::envelope(saved->over(s->code, detail(*s)))
                 : Response::envelope(QJsonValue::Null, 404, QStringLiteral("分身不存在"));
    });
    authed(fake, "GET", "/personality/behavior/get/*", [saved](const Request &request) {
        if (!saved)
            return Response::envelope(QJsonValue::Null, 500, QStringLiteral("no store"));
        // Any code is accepted and echoed from the path. The keys listed here decide which saved
        // fields show up in this read, so a new behaviour field has to be added here to be read
        // back.
        return Response::envelope(saved->over(lastSegment(request), QJsonObject{{"id", "b1"},
                                              {"avatarCode", lastSegment(request)},
                                              {"purposeAndInstructions", QStringLiteral("耐心回答，先听后说。")},
                                              {"speakingStyle", QStringLiteral("温和、简洁")},
                                              {"suggestQuestions", QStringLiteral("你好吗？")},
                                              {"responseSettings", QJsonObject{{"length", "medium"}}},
                                              {"greeting", QStringLiteral("你好呀！")},
                                              {"socialLinks", QJsonArray{}},
                                              {"createTime", qint64(1767232800000)},
                                              {"updateTime", qint64(1767232800000)}}));
    });
    authed(fake, "POST", "/personality/user-avatar/update-v2", [saved](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const Sample *s = find(body.value("avatarCode").toString());
        // Edits are kept only for a known sample. Any other code still gets a reply, built on the
        // first sample, but nothing is stored.
        if (s && saved)
            saved->store(s->code, body);
        QJsonObject out = detail(s ? *s : kAvatars[0]);
        // The reply is the plain sample plus this body, including keys the sample does not have.
        // Fields from earlier saves appear on the next read, not here.
        for (auto it = body.begin(); it != body.end(); ++it)
            out.insert(it.key(), it.value());
        // The removals must follow the loop above, which may just have copied these fields in from
        // the body. They go from the reply only; the store keeps them.
        out.remove("documentIds");
        out.remove("voiceId");
        out.remove("mcpCodeList");
        out.remove("purposeAndInstructions");
        out.remove("speakingStyle");
        out.remove("responseSettings");
        out.remove("greeting");
        out.remove("isFavorited");
        out.remove("greetingAudioUrl");
        out.remove("greetingAudioSubtitle");
        out.remove("backgroundImageUrl");
        return Response::envelope(out);
    });
    authed(fake, "POST", "/personality/user-avatar/popular", [&fake](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const QString name = body.value("name").toString();
        const FavoriteSamples *favorites = favoriteSamples(fake);
        QJsonArray matching;
        // The name test is a case-sensitive substring match. An avatar with a null name reads as
        // an empty string, so it appears only when no name is given.
        for (const QJsonObject &a : publicAvatars())
            if (name.isEmpty() || a.value("name").toString().contains(name))
                matching.append(servedAvatar(a, fake, favorites));
        // Missing values mean page 1 with 20 entries. The lower limit of 1 also keeps samplePage()
        // from dividing by zero.
        return Response::envelope(samplePage(matching, std::max(1, body.value("currentPage").toInt(1)),
                                             std::max(1, body.value("pageSize").toInt(20))));
    });
    authed(fake, "POST", "/personality/conversation/page", [&fake](const Request &) {
        // Group rows come first, then the three avatar rows. The request is not read: everything
        // is returned as one page, and only the total follows the number of rows.
        QJsonArray records = fakeservice::samples::group_chat::groupConversationRows(fake);
        for (const QJsonObject &row : {conversation(1, kAvatars[1], 2, true), conversation(2, kAvatars[2], 1, false),
                                       conversation(3, kAvatars[3], 0, false)})
            records.append(row);
        return Response::envelope(QJsonObject{{"pages", 1}, {"total", qint64(records.size())}, {"current", 1}, {"records", records}, {"size", 20}});
    });
    authed(fake, "POST", "/personality/conversation/delete", [](const Request &) { return Response::envelope(true); });
    authed(fake, "POST", "/personality/user-avatar/conversation/pin", [&fake](const Request &request) {
        const QJsonObject body = request.json().toObject();
        // Only a string groupId changes anything. Pinning a one-to-one conversation is
        // acknowledged, while its row keeps the fixed pin state given above.
        if (body.value("groupId").isString())
            fakeservice::samples::group_chat::pinGroup(fake, body.value("groupId").toString(), body.value("isPinned").toBool());
        return Response::envelope(true);
    });
    authed(fake, "POST", "/personality/conversation/clear-unread/*", [](const Request &) { return Response::envelope(true); });
    // Equals the unread counts of the three avatar rows, 2 + 1 + 0. Change them together.
    authed(fake, "GET", "/personality/conversation/unread-count", [](const Request &) { return Response::envelope(3); });
    authed(fake, "POST", "/personality/soul-forge/chat/stream", chatStream);
    // The step is taken from "currentStep" in the body, so the part of the path under the wildcard
    // has no influence.
    authed(fake, "POST", "/personality/soul-forge/*/generate/stream", stepStream);
    authed(fake, "POST", "/personality/soul-forge/create-avatar", [](const Request &request) {
        const QJsonObject body = request.json().toObject();
        QJsonObject made = detail(kAvatars[0]);
        made.insert("avatarCode", body.value("avatarCode").toString(QStringLiteral("AV1003")));
        // Without an avatarName the value is undefined, and inserting an undefined value removes
        // the key, so the reply then has no name at all.
        made.insert("name", body.value("avatarName"));
        made.remove("isFavorited");
        made.remove("greetingAudioUrl");
        made.remove("greetingAudioSubtitle");
        return Response::envelope(made);
    });
    // The order in the path is not looked at: each one answers with the same finished avatar, as
    // if its creation had succeeded.
    authed(fake, "GET", "/personality/user-avatar/query-by-order/*", [](const Request &) {
        QJsonObject made = detail(kAvatars[0]);
        made.insert("avatarCode", "AV1002");
        made.insert("name", QStringLiteral("新的分身"));
        made.remove("isFavorited");
        made.remove("greetingAudioUrl");
        made.remove("greetingAudioSubtitle");
        return Response::envelope(made);
    });

    // Public avatars.
    authed(fake, "POST", "/platform/avatar/find-page-by-param", [&fake](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const QString name = body.value("name").toString();
        // The featured list ("marketing") shows every public avatar.
        QString domain = body.value("domain").toString();
        // An empty domain switches the category filter off in the loop below.
        if (domain == QLatin1String("marketing"))
            domain.clear();
        const FavoriteSamples *favorites = favoriteSamples(fake);
        QJsonArray matching;
        // Both conditions have to hold, and an empty one counts as met. "life" without a name
        // finds the first sample plus fifty generated avatars, 51 in all.
        for (const QJsonObject &a : publicAvatars())
            if ((name.isEmpty() || a.value("name").toString().contains(name)) && (domain.isEmpty() || domain == a.value("fsType").toString()))
                matching.append(servedAvatar(a, fake, favorites));
        return Response::envelope(samplePage(matching, std::max(1, body.value("currentPage").toInt(1)),
                                             std::max(1, body.value("pageSize").toInt(20))));
    });
    fake.route("GET", QStringLiteral("/files/portraits/*"), [](const Request &request) {
        QString code = lastSegment(request);
        // Cuts ".svg" off, so "PUB001.svg" becomes "PUB001". The code is not looked up, and any
        // name gets a portrait.
        code.chop(4);
        return Response::text(portraitSvg(code), 200, "image/svg+xml");
    });
    // The handlers below share this one object through their copies of the pointer, which also
    // keep it alive. Each registration makes a new one, so two services do not mix their changes.
    auto edits = std::make_shared<PublicEdits>();
    // The user's samples and every public avatar the world lists.
    authed(fake, "GET", "/platform/avatar/detail/*", [&fake, edits](const Request &request) {
        const QString code = lastSegment(request);
        const QString base = fake.baseUrl().toString();
        // The samples are tried first, although they also open the public list, so for them the
        // record comes straight from platformAvatar().
        if (const Sample *s = find(code))
            return Response::envelope(edits->over(s->code, platformAvatar(*s), base));
        for (const QJsonObject &a : publicAvatars()) {
            if (a.value("avatarCode").toString() == code)
                return Response::envelope(edits->over(code, servedAvatar(a, fake, favoriteSamples(fake)), base));
        }
        return Response::envelope(QJsonValue::Null, 404, QStringLiteral("分身不存在"));
    });
    authed(fake, "GET", "/platform/avatar/favorite/list", [&fake](const Request &) {
        FavoriteSamples *favorites = favoriteSamples(fake);
        QStringList codes;
        {
            // Copies the codes and releases the lock before the loop, because servedAvatar() calls
            // has(), which takes the same mutex.
            QMutexLocker lock(&favorites->mutex);
            codes = favorites->codes;
        }
        QJsonArray list;
        for (const QString &code : codes) {
            // The outer loop goes over the follows, which keeps their order in the answer. A
            // followed code that is not in the public list is left out.
            for (const QJsonObject &a : publicAvatars()) {
                if (a.value("avatarCode").toString() != code)
                    continue;
                const QJsonObject served = servedAvatar(a, fake, favorites);
                list.append(QJsonObject{{"avatarCode", code}, {"name", served.value("name")}, {"avatarUrl", served.value("avatarUrl")},
                                        {"briefIntroduction", served.value("briefIntroduction")}, {"fsType", served.value("fsType")},
                                        {"createTime", qint64(1767232800000)}});
                break;
            }
        }
        return Response::envelope(list);
    });
    // A follow joins the favourites list and the avatar's detail alike.
    authed(fake, "POST", "/platform/avatar/favorite/add", [&fake, edits](const Request &request) {
        const QString code = request.json().toObject().value("avatarCode").toString();
        if (code.isEmpty())
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("分身编码不能为空"));
        // A follow is recorded twice: PublicEdits feeds the detail, the code list feeds the lists.
        // Both must be written here and in the remove handler. This call releases its own lock
        // before the next one is taken, so the two are never held together.
        edits->follow(code, true);
        FavoriteSamples *favorites = favoriteSamples(fake);
        QMutexLocker lock(&favorites->mutex);
        // Following again changes nothing, and the avatar keeps its original place in the list.
        if (!favorites->codes.contains(code))
            favorites->codes.append(code);
        return Response::envelope(QJsonValue::Null);
    });
    authed(fake, "POST", "/platform/avatar/favorite/remove", [&fake, edits](const Request &request) {
        const QString code = request.json().toObject().value("avatarCode").toString();
        edits->follow(code, false);
        FavoriteSamples *favorites = favoriteSamples(fake);
        QMutexLocker lock(&favorites->mutex);
        // Removing a code that was never followed is harmless and gets the same answer.
        favorites->codes.removeAll(code);
        return Response::envelope(QJsonValue::Null);
    });
    authed(fake, "GET", "/personality/user-avatar/charge-info/*", [edits](const Request &request) {
        QJsonObject info = edits->chargeOf(lastSegment(request));
        info.insert("avatarCode", lastSegment(request));
        // The text is derived on each read and not stored, so it follows the current mode; only
        // the number 1 counts as charged.
        info.insert("chargeDescription", info.value("isChargeable").toInt() == 1 ? QStringLiteral("按次收费") : QStringLiteral("免费对话"));
        return Response::envelope(info);
    });
    authed(fake, "POST", "/personality/user-avatar/set-charge", [edits](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const int points = body.value("pointsPerQuestion").toInt();
        // Both ends are allowed: 0 and 1000 pass, -1 and 1001 are refused before anything is
        // stored. Missing points count as 0.
        if (points < 0 || points > 1000)
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("积分超出范围"));
        // The mode is read as a number, so a JSON true would be stored as 0.
        edits->charge(body.value("avatarCode").toString(), body.value("isChargeable").toInt(), points);
        return Response::envelope(true);
    });
    authed(fake, "GET", "/platform/avatar/validate-invite-code", [](const Request &request) {
        // The whole code must match, including case. A wrong code is a normal answer with false,
        // not an error code.
        return Response::envelope(request.query.queryItemValue("inviteCode") == QLatin1String("MIRELO2026"));
    });
    authed(fake, "POST", "/platform/avatar/upload", [](const Request &request) {
        // The name comes from the last part of the upload, and the empty check must come first
        // because constLast() needs an element. The content is not kept; only an address built
        // from the name is returned.
        const QString name = request.parts.isEmpty() ? QStringLiteral("picture") : QString::fromUtf8(request.parts.constLast().fileName);
        return Response::envelope(QJsonObject{{"cosUrl", QString(QStringLiteral("https://files.example.invalid/material/") + name)}});
    });
    authed(fake, "POST", "/personality/user-avatar/edit-diy", [edits](const Request &request) {
        const QJsonObject body = request.json().toObject();
        // Only the five samples can be decorated. The check runs before the store is touched, so a
        // refused call leaves no trace.
        if (!find(body.value("avatarCode").toString()))
            return Response::envelope(QJsonValue::Null, 404, QStringLiteral("分身不存在"));
        edits->decorate(body.value("avatarCode").toString(), body);
        return Response::envelope(true);
    });

    // The avatar categories are public.
    fake.route("GET", api("/code-table/list/by-code"), [](const Request &request) {
        // An unknown table is answered with an empty list, not an error.
        if (request.query.queryItemValue("code") != QLatin1String("fs_type"))
            return Response::envelope(QJsonArray{});
        return Response::envelope(categories());
    });
}

namespace fakeservice::samples {

// Lets other sample sets read the saved fields unfiltered, including those update-v2 leaves out of
// its reply, such as "documentIds" and "voiceId".
QJsonObject avatarEdits(FakeService &fake, const QString &avatarCode)
{
    // Named by this set, so the object is the store.
    const QObject *saved = fake.findChild<QObject *>(QStringLiteral("avatarEdits"));
    // The cast relies on the name alone, so no other object under the fake may be called
    // "avatarEdits". If this area was never registered there is no store, and the result is an
    // empty object.
    return saved ? static_cast<const SavedEdits *>(saved)->of(avatarCode) : QJsonObject();
}

}  // namespace fakeservice::samples
