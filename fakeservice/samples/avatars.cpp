// The avatar area of the fake service: the user's own avatars, conversations, the soul
// forge's streamed questionnaire and dialogue, public avatars, favourites, charge mode,
// decoration (kept, so a change shows on the next read) and the avatar categories.
#include "samples/account.h"
#include "samples/clips.h"
#include "samples/group_chat.h"
#include "samples/samples.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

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

struct Sample {
    const char *code;
    const char *name;
    const char *role;
    const char *domain;
    const char *intro;
    int popularity;
};

const Sample kAvatars[] = {
    {"AV1001", "小镜的分身", "生活助手", "life", "陪你规划每一天的小帮手。", 128},
    {"AV2001", "林老师", "数学老师", "education", "二十年教龄，擅长把难题讲简单。", 5320},
    {"AV2002", "阿澈", "旅行摄影师", "travel", "走过四十个国家，爱拍日出。", 2210},
    {"AV2003", "周医生", "营养师", "health", "吃得明白，活得轻松。", 1876},
    {"AV2004", "沐沐", "心理陪伴", "dating", "听你说，陪你想。", 4410},
};

QJsonObject detail(const Sample &s, bool favorited = false)
{
    return QJsonObject{
        {"id", QString::fromLatin1(s.code).mid(2)},
        {"userId", 1001},
        {"avatarCode", s.code},
        {"name", QString::fromUtf8(s.name)},
        {"role", QString::fromUtf8(s.role)},
        {"domain", s.domain},
        {"definition", QString::fromUtf8(s.intro)},
        {"detail", QString::fromUtf8(s.intro)},
        {"gender", "female"},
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
    o.insert("favoriteCount", s.popularity / 10);
    o.insert("usageCount", s.popularity);
    o.insert("likeCount", s.popularity / 4);
    o.insert("timeMarkImages", QJsonArray{});
    o.insert("expireTime", "2027-01-01 00:00:00");
    o.insert("creator", isOwnSample(s) ? "1001" : "2002");
    return o;
}

// What the decoration, follow and charge calls changed, by avatar code, laid over later
// reads of the public detail. The user's first avatar starts with a decoration whose
// time marks play, show a picture and stall.
class PublicEdits {
public:
    QJsonObject over(const QString &code, QJsonObject record, const QString &base) const
    {
        QMutexLocker lock(&m_mutex);
        if (code == QLatin1String(kAvatars[0].code) && !m_decorations.contains(code)) {
            namespace clips = fakeservice::samples::clips;
            const QString clip = base + clips::clipPath();
            const QString picture = base + clips::picturePath();
            const QString stalled = base + clips::stalledClipPath();
            const QString poster = base + clips::posterPath();
            record.insert("timeMarkImages", QJsonArray{clip, picture, stalled});
            record.insert("posterImage", poster);
            record.insert("detail", QStringLiteral("喜欢清晨的第一杯咖啡，也喜欢帮你把一天安排得井井有条。"));
        }
        const QJsonObject decoration = m_decorations.value(code);
        for (auto it = decoration.begin(); it != decoration.end(); ++it)
            record.insert(it.key() == QLatin1String("suggestQuestions") ? QStringLiteral("suggestedQuestions") : it.key(), it.value());
        if (m_favorites.contains(code))
            record.insert("isFavorited", m_favorites.value(code));
        const QJsonObject charge = m_charges.value(code);
        for (auto it = charge.begin(); it != charge.end(); ++it)
            record.insert(it.key(), it.value());
        return record;
    }
    void decorate(const QString &code, QJsonObject body)
    {
        QMutexLocker lock(&m_mutex);
        body.remove("avatarCode");
        m_decorations.insert(code, body);
    }
    void follow(const QString &code, bool on)
    {
        QMutexLocker lock(&m_mutex);
        m_favorites.insert(code, on);
    }
    void charge(const QString &code, qint64 chargeable, qint64 points)
    {
        QMutexLocker lock(&m_mutex);
        m_charges.insert(code, QJsonObject{{"isChargeable", chargeable}, {"pointsPerQuestion", points}});
    }
    QJsonObject chargeOf(const QString &code) const
    {
        QMutexLocker lock(&m_mutex);
        return m_charges.value(code, QJsonObject{{"isChargeable", 0}, {"pointsPerQuestion", 0}});
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, QJsonObject> m_decorations;
    QHash<QString, bool> m_favorites;
    QHash<QString, QJsonObject> m_charges;
};

const Sample *find(const QString &code)
{
    for (const Sample &s : kAvatars)
        if (code == QLatin1String(s.code))
            return &s;
    return nullptr;
}

// The fields update-v2 sent, laid over later reads of the same avatar.
class SavedEdits {
public:
    void store(const QString &code, const QJsonObject &body)
    {
        QMutexLocker lock(&m_mutex);
        QJsonObject &edits = m_edits[code];
        for (auto it = body.begin(); it != body.end(); ++it) {
            if (it.key() != QLatin1String("avatarCode"))
                edits.insert(it.key(), it.value());
        }
    }
    QJsonObject over(const QString &code, QJsonObject record) const
    {
        QMutexLocker lock(&m_mutex);
        const QJsonObject edits = m_edits.value(code);
        for (auto it = edits.begin(); it != edits.end(); ++it) {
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
Response stepStream(const Request &request)
{
    const int step = request.json().toObject().value("currentStep").toInt(1);
    QList<Chunk> chunks{{dataLine({{"type", "action"}, {"content", "start"}})}};
    const QStringList scene = {QStringLiteral("第%1步：").arg(step), QStringLiteral("想象你的分身走进一间安静的书房，"),
                               QStringLiteral("它会先做什么？")};
    for (const QString &line : scene)
        chunks.append({dataLine({{"type", "title"}, {"content", line}}), 120});
    const char *options[] = {"A", "B", "C"};
    const QStringList texts = {QStringLiteral("整理书架"), QStringLiteral("泡一杯茶"), QStringLiteral("打开窗户")};
    for (int i = 0; i < 3; ++i)
        chunks.append({dataLine({{"type", "option"}, {"option", options[i]}, {"content", texts[i]}}), 80});
    for (int q = 1; q <= 2; ++q) {
        chunks.append({dataLine({{"type", "question"}, {"questionId", q}, {"content", QStringLiteral("它最在意的是什么？")}}), 80});
        chunks.append({dataLine({{"type", "answer"}, {"questionId", q}, {"content", QStringLiteral("让身边的人感到自在。")}}), 80});
    }
    chunks.append({dataLine({{"type", "action"}, {"content", "end"}}), 50});
    return Response::eventStream(chunks);
}

// The completion dialogue answers in the dialogue event format.
Response chatStream(const Request &request)
{
    const QString message = request.json().toObject().value("message").toString();
    QList<Chunk> chunks;
    const QStringList pieces = {QStringLiteral("明白了，"), QString(QStringLiteral("关于“") + message + QStringLiteral("”，")),
                                QStringLiteral("我会记住这一点。")};
    for (const QString &p : pieces)
        chunks.append({dataLine({{"event", "message"}, {"type", "text"}, {"content", p}, {"messageId", "sf-1"}}), 120});
    chunks.append({dataLine({{"event", "complete"}, {"messageId", "sf-1"}}), 50});
    return Response::eventStream(chunks);
}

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
const QList<QJsonObject> &publicAvatars()
{
    static const QList<QJsonObject> list = [] {
        QList<QJsonObject> out;
        for (const Sample &s : kAvatars)
            out.append(platformAvatar(s));
        const char *const names[] = {"星河", "青柠", "晚风", "木木", "阿远", "小舟", "听雨", "南山", "橙子", "白露"};
        const char *const domains[] = {"life", "education", "travel", "health", "dating"};
        for (int i = 1; i <= 50; ++i) {
            QJsonObject o = out[(i - 1) % 5];
            o.insert("avatarCode", QStringLiteral("PUB%1").arg(i, 3, 10, QLatin1Char('0')));
            o.insert("id", QString::number(3000 + i));
            o.insert("name", QString(QString::fromUtf8(names[(i - 1) % 10]) + QString::number((i + 9) / 10)));
            o.insert("fsType", domains[(i - 1) % 5]);
            o.insert("creator", "2002");
            out.append(o);
        }
        return out;
    }();
    return list;
}

QJsonArray categories()
{
    const char *values[][2] = {{"life", "生活"}, {"education", "教育"}, {"travel", "旅行"}, {"health", "健康"}, {"dating", "交友"}};
    QJsonArray out;
    int sort = 1;
    for (const auto &v : values)
        out.append(QJsonObject{{"id", sort}, {"code", "fs_type"}, {"value", v[0]}, {"name", QString::fromUtf8(v[1])},
                               {"sortOrder", sort++}, {"enabled", true}});
    return out;
}

}  // namespace

FAKESERVICE_SAMPLES(avatars)
{
    authed(fake, "GET", "/personality/user-avatar/list", [](const Request &) {
        QJsonArray list;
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
    auto saved = std::make_shared<SavedEdits>();
    authed(fake, "GET", "/personality/user-avatar/get/*", [saved](const Request &request) {
        const Sample *s = find(lastSegment(request));
        return s ? Response::envelope(saved->over(s->code, detail(*s)))
                 : Response::envelope(QJsonValue::Null, 404, QStringLiteral("分身不存在"));
    });
    authed(fake, "GET", "/personality/behavior/get/*", [saved](const Request &request) {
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
        if (s)
            saved->store(s->code, body);
        QJsonObject out = detail(s ? *s : kAvatars[0]);
        for (auto it = body.begin(); it != body.end(); ++it)
            out.insert(it.key(), it.value());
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
    authed(fake, "POST", "/personality/user-avatar/popular", [](const Request &request) {
        const QString name = request.json().toObject().value("name").toString();
        QJsonArray records;
        for (const Sample &s : kAvatars)
            if (name.isEmpty() || QString::fromUtf8(s.name).contains(name))
                records.append(detail(s));
        return Response::envelope(QJsonObject{{"pages", 1}, {"total", qint64(records.size())}, {"current", 1}, {"records", records}, {"size", 20}});
    });
    authed(fake, "POST", "/personality/conversation/page", [&fake](const Request &) {
        QJsonArray records = fakeservice::samples::group_chat::groupConversationRows(fake);
        for (const QJsonObject &row : {conversation(1, kAvatars[1], 2, true), conversation(2, kAvatars[2], 1, false),
                                       conversation(3, kAvatars[3], 0, false)})
            records.append(row);
        return Response::envelope(QJsonObject{{"pages", 1}, {"total", qint64(records.size())}, {"current", 1}, {"records", records}, {"size", 20}});
    });
    authed(fake, "POST", "/personality/conversation/delete", [](const Request &) { return Response::envelope(true); });
    authed(fake, "POST", "/personality/user-avatar/conversation/pin", [&fake](const Request &request) {
        const QJsonObject body = request.json().toObject();
        if (body.value("groupId").isString())
            fakeservice::samples::group_chat::pinGroup(fake, body.value("groupId").toString(), body.value("isPinned").toBool());
        return Response::envelope(true);
    });
    authed(fake, "POST", "/personality/conversation/clear-unread/*", [](const Request &) { return Response::envelope(true); });
    authed(fake, "GET", "/personality/conversation/unread-count", [](const Request &) { return Response::envelope(3); });
    authed(fake, "POST", "/personality/soul-forge/chat/stream", chatStream);
    authed(fake, "POST", "/personality/soul-forge/*/generate/stream", stepStream);
    authed(fake, "POST", "/personality/soul-forge/create-avatar", [](const Request &request) {
        const QJsonObject body = request.json().toObject();
        QJsonObject made = detail(kAvatars[0]);
        made.insert("avatarCode", body.value("avatarCode").toString(QStringLiteral("AV1003")));
        made.insert("name", body.value("avatarName"));
        made.remove("isFavorited");
        made.remove("greetingAudioUrl");
        made.remove("greetingAudioSubtitle");
        return Response::envelope(made);
    });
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
    authed(fake, "POST", "/platform/avatar/find-page-by-param", [](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const QString name = body.value("name").toString();
        const QString domain = body.value("domain").toString();
        QJsonArray matching;
        for (const QJsonObject &a : publicAvatars())
            if ((name.isEmpty() || a.value("name").toString().contains(name)) && (domain.isEmpty() || domain == a.value("fsType").toString()))
                matching.append(a);
        const int size = std::max(1, body.value("pageSize").toInt(20));
        const int current = std::max(1, body.value("currentPage").toInt(1));
        const qint64 pages = (matching.size() + size - 1) / size;
        QJsonArray records;
        for (qsizetype i = qsizetype(current - 1) * size; i < matching.size() && i < qsizetype(current) * size; ++i)
            records.append(matching[i]);
        return Response::envelope(QJsonObject{{"size", size}, {"current", current}, {"total", qint64(matching.size())},
                                              {"pages", pages}, {"records", records}});
    });
    auto edits = std::make_shared<PublicEdits>();
    authed(fake, "GET", "/platform/avatar/detail/*", [&fake, edits](const Request &request) {
        const Sample *s = find(lastSegment(request));
        if (!s)
            return Response::envelope(QJsonValue::Null, 404, QStringLiteral("分身不存在"));
        const QString base = fake.baseUrl().toString();
        return Response::envelope(edits->over(s->code, platformAvatar(*s), base));
    });
    authed(fake, "GET", "/platform/avatar/favorite/list", [](const Request &) {
        const Sample &s = kAvatars[2];
        return Response::envelope(QJsonArray{QJsonObject{{"avatarCode", s.code}, {"name", QString::fromUtf8(s.name)},
                                                         {"avatarUrl", QJsonValue::Null}, {"briefIntroduction", QString::fromUtf8(s.intro)},
                                                         {"fsType", s.domain}, {"createTime", qint64(1767232800000)}}});
    });
    authed(fake, "POST", "/platform/avatar/favorite/add", [edits](const Request &request) {
        edits->follow(request.json().toObject().value("avatarCode").toString(), true);
        return Response::envelope(QJsonValue::Null);
    });
    authed(fake, "POST", "/platform/avatar/favorite/remove", [edits](const Request &request) {
        edits->follow(request.json().toObject().value("avatarCode").toString(), false);
        return Response::envelope(QJsonValue::Null);
    });
    authed(fake, "GET", "/personality/user-avatar/charge-info/*", [edits](const Request &request) {
        QJsonObject info = edits->chargeOf(lastSegment(request));
        info.insert("avatarCode", lastSegment(request));
        info.insert("chargeDescription", info.value("isChargeable").toInt() == 1 ? QStringLiteral("按次收费") : QStringLiteral("免费对话"));
        return Response::envelope(info);
    });
    authed(fake, "POST", "/personality/user-avatar/set-charge", [edits](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const int points = body.value("pointsPerQuestion").toInt();
        if (points < 0 || points > 1000)
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("积分超出范围"));
        edits->charge(body.value("avatarCode").toString(), body.value("isChargeable").toInt(), points);
        return Response::envelope(true);
    });
    authed(fake, "GET", "/platform/avatar/validate-invite-code", [](const Request &request) {
        return Response::envelope(request.query.queryItemValue("inviteCode") == QLatin1String("MIRELO2026"));
    });
    authed(fake, "POST", "/platform/avatar/upload", [](const Request &request) {
        const QString name = request.parts.isEmpty() ? QStringLiteral("picture") : QString::fromUtf8(request.parts.constLast().fileName);
        return Response::envelope(QJsonObject{{"cosUrl", QString(QStringLiteral("https://files.example.invalid/material/") + name)}});
    });
    authed(fake, "POST", "/personality/user-avatar/edit-diy", [edits](const Request &request) {
        const QJsonObject body = request.json().toObject();
        if (!find(body.value("avatarCode").toString()))
            return Response::envelope(QJsonValue::Null, 404, QStringLiteral("分身不存在"));
        edits->decorate(body.value("avatarCode").toString(), body);
        return Response::envelope(true);
    });

    // The avatar categories are public.
    fake.route("GET", api("/code-table/list/by-code"), [](const Request &request) {
        if (request.query.queryItemValue("code") != QLatin1String("fs_type"))
            return Response::envelope(QJsonArray{});
        return Response::envelope(categories());
    });
}
