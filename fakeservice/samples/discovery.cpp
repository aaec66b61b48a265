/*
 * Serves dating, public group, tool and poem data as JSON assembled by small builder functions.
 * registerDiscoverySamples() binds the builders to routes, and the macro at the end calls it for a
 * given service. What must survive between requests sits in one DatingState owned by that service:
 * the save route writes profiles there, the detail and status routes read them, and the match
 * routes advance its counters. Groups, tools and the poem keep no state. Avatar codes of the form
 * "AVP" plus a number tie the plaza list, the matches and the partner profiles together.
 */
#include "samples/discovery.h"

#include "samples/account.h"
#include "samples/samples.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

namespace fakeservice::samples::discovery {

namespace {

// Per-service memory of the dating routes. The class has no Q_OBJECT, so findChild() sees it as a
// plain QObject and the object name is what identifies it; that name must stay unique among the
// service's direct children.
class DatingState : public QObject {
public:
    explicit DatingState(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("datingSamples")); }
    // Guards the three members below. Handlers that read or change them hold it while doing so.
    QMutex mutex;
    QHash<QString, QJsonObject> saved;  // avatarCode -> {profile, preference}
    int matches = 0;                    // quick matches served: the partners take turns
    // Counts confirmed group chats. It is raised before use, so the first group is number 1.
    int groups = 0;
};

// The user's second avatar starts with an empty dating profile; the first is complete.
bool startsIncomplete(const QString &avatarCode) { return avatarCode == QLatin1String("AV2004"); }

// Finds the state by name or creates it as a child of the service, which then owns and deletes it.
// Registering twice on one service reuses the saved profiles and counters instead of starting
// over.
DatingState *datingState(FakeService &fake)
{
    auto *s = fake.findChild<DatingState *>(QStringLiteral("datingSamples"), Qt::FindDirectChildrenOnly);
    return s ? s : new DatingState(&fake);
}

// The complete default profile, with the requested code filled in. The birthday is a [year, month,
// day] array, the form the save route converts to as well.
QJsonObject sampleProfile(const QString &avatarCode)
{
    return {{QStringLiteral("userId"), 1001},
            {QStringLiteral("avatarCode"), avatarCode},
            {QStringLiteral("nickname"), QStringLiteral("小镜")},
            {QStringLiteral("gender"), 2},
            {QStringLiteral("birthday"), QJsonArray{1996, 5, 8}},
            {QStringLiteral("age"), 30},
            {QStringLiteral("height"), 165},
            {QStringLiteral("degree"), QStringLiteral("本科")},
            {QStringLiteral("occupation"), QStringLiteral("设计师")},
            {QStringLiteral("cityCode"), QStringLiteral("310000")},
            {QStringLiteral("selfIntroduction"), QStringLiteral("喜欢旅行和摄影。")},
            {QStringLiteral("hobbies"), QJsonArray{QStringLiteral("摄影"), QStringLiteral("徒步")}},
            {QStringLiteral("dialogueExtract"),
             QJsonObject{{QStringLiteral("lifestyle"), QJsonArray{QStringLiteral("早睡早起")}},
                         {QStringLiteral("relationshipGoal"), QStringLiteral("长期关系")}}}};
}

// The gender wanted is a string here, while the profile's own gender is a number. There is a lower
// height bound and no upper one.
QJsonObject samplePreference(const QString &avatarCode)
{
    return {{QStringLiteral("avatarCode"), avatarCode},
            {QStringLiteral("targetGender"), QStringLiteral("1")},
            {QStringLiteral("targetAgeMin"), 26},
            {QStringLiteral("targetAgeMax"), 35},
            {QStringLiteral("targetHeightMin"), 170},
            {QStringLiteral("targetRegion"), QJsonArray{QStringLiteral("上海")}},
            {QStringLiteral("dealBreakers"), QJsonArray{QStringLiteral("吸烟")}}};
}

// Twelve names of very different lengths, used by 1-based plaza number through index n - 1. The 12
// in plazaEntry() must match the length of this list.
const char *const kPlazaNames[] = {"晚风", "Luna", "山野来信", "阿澈", "Wanderer in the long afternoon", "小橘子",
                                   "星河入梦的旅行摄影师", "Mika", "雨后", "陈述句", "Oliver", "向日葵"};

// The partners the quick match proposes in turn: tags, no tags, a refused confirmation.
struct SamplePartner {
    // A 1-based plaza number from which code, user id and name are derived: 3 gives AVP3, 2003 and
    // kPlazaNames[2].
    int plaza;
    int score;
};
// The plaza numbers are tied to code elsewhere: 5 is the avatar partnerProfile() leaves without
// tags, and 6 is the one refusesGroup() turns down. Changing a number here loses that case, and
// adding an entry means changing the % 3 in the quick match.
constexpr SamplePartner kPartners[] = {{3, 87}, {5, 72}, {6, 65}};
bool refusesGroup(const QString &avatarCode) { return avatarCode == QLatin1String("AVP6"); }

// A plaza avatar's dating profile: AVP5 has no tags at all.
QJsonObject partnerProfile(const QString &avatarCode)
{
    QJsonObject profile{{QStringLiteral("avatarCode"), avatarCode},
                        {QStringLiteral("nickname"), QStringLiteral("阿澈")},
                        {QStringLiteral("gender"), 1},
                        {QStringLiteral("birthday"), QJsonArray{1994, 10, 2}}};
    // Returning here leaves out the hobbies and dialogueExtract keys altogether, instead of
    // sending them empty.
    if (avatarCode == QLatin1String("AVP5"))
        return profile;
    profile.insert(QStringLiteral("hobbies"), QJsonArray{QStringLiteral("摄影"), QStringLiteral("徒步"), QStringLiteral("烘焙")});
    profile.insert(QStringLiteral("dialogueExtract"),
                   QJsonObject{{QStringLiteral("lifestyle"), QJsonArray{QStringLiteral("早睡早起"), QStringLiteral("周末露营")}},
                               {QStringLiteral("valueTags"), QJsonArray{QStringLiteral("真诚")}},
                               {QStringLiteral("personalityTraits"), QJsonArray{QStringLiteral("温柔"), QStringLiteral("幽默")}}});
    return profile;
}

// n counts from 1, since the name index is n - 1. Names repeat after twelve entries: 13 gives
// index 0, the same name as entry 1, while code and user id stay distinct. Odd entries are online
// and even ones offline.
QJsonObject plazaEntry(int n)
{
    return {{QStringLiteral("userId"), 2000 + n},
            {QStringLiteral("avatarCode"), QStringLiteral("AVP%1").arg(n)},
            {QStringLiteral("avatarName"), QString::fromUtf8(kPlazaNames[(n - 1) % 12])},
            {QStringLiteral("soulType"), QStringLiteral("explorer")},
            {QStringLiteral("soulTypeLabel"), QStringLiteral("探索者")},
            {QStringLiteral("experienceHighlights"), QJsonArray{QStringLiteral("去过 20 个国家")}},
            {QStringLiteral("strengthsTags"), QJsonArray{QStringLiteral("温柔"), QStringLiteral("幽默")}},
            {QStringLiteral("datingGoal"), QStringLiteral("认真恋爱")},
            {QStringLiteral("onlineStatus"), n % 2 ? QStringLiteral("online") : QStringLiteral("offline")},
            {QStringLiteral("matchingStatus"), QStringLiteral("idle")},
            {QStringLiteral("plazaVisible"), true}};
}

// Groups 1 to 4 vary the card: six members with pictures, four, none with an empty
// topic, and two with no topic and no heat; the rest have two members without pictures.
QJsonObject publicGroup(int n, const QString &base)
{
    QJsonArray members;
    const int count = n == 1 ? 6 : n == 2 ? 4 : n == 3 ? 0 : 2;
    for (int m = 1; m <= count; ++m) {
        // Member ids alternate between JSON types, so a reader has to accept both: member 1 has
        // the number 501, member 2 the string "502".
        QJsonObject member{{QStringLiteral("userId"), m % 2 ? QJsonValue(500 + m) : QJsonValue(QString::number(500 + m))},
                           {QStringLiteral("nickName"), QStringLiteral("成员%1").arg(m)}};
        // The picture number is padded to three digits, so member 1 points to PUB001.svg. Groups
        // from 3 on get no avatarUrl key.
        if (n <= 2)
            member.insert(QStringLiteral("avatarUrl"), QString(base + QStringLiteral("/files/portraits/PUB%1.svg").arg(m, 3, 10, QLatin1Char('0'))));
        members.append(member);
    }
    // Heat falls as n rises, from 999 for group 1 to 985 for group 15, so listing by number also
    // lists by descending heat. The aiUserIds list stays at two entries whatever the member count
    // is.
    QJsonObject group{{QStringLiteral("id"), n},
                      {QStringLiteral("groupId"), QStringLiteral("pg-%1").arg(n)},
                      {QStringLiteral("sessionId"), QStringLiteral("pg-session-%1").arg(n)},
                      {QStringLiteral("groupName"), QStringLiteral("读书会 %1").arg(n)},
                      {QStringLiteral("description"), QStringLiteral("每周一本书")},
                      {QStringLiteral("topic"), n == 3 ? QString() : QStringLiteral("阅读")},
                      {QStringLiteral("heat"), 1000 - n},
                      {QStringLiteral("ownerId"), 1001},
                      {QStringLiteral("status"), QStringLiteral("active")},
                      {QStringLiteral("aiUserIds"), QJsonArray{QStringLiteral("ai-1"), QStringLiteral("ai-2")}},
                      {QStringLiteral("aiMembers"), members},
                      {QStringLiteral("createTime"), 1735689600000LL},
                      {QStringLiteral("updateTime"), 1735689600000LL}};
    // Removing the keys makes them absent, which differs from group 3, whose topic is present but
    // empty.
    if (n == 4) {
        group.remove(QStringLiteral("topic"));
        group.remove(QStringLiteral("heat"));
    }
    return group;
}

QJsonObject tool(int id, int type)
{
    // One tool with a title only: no icon, description, scene or prompt.
    if (id == 2)
        return {{QStringLiteral("id"), id}, {QStringLiteral("title"), QStringLiteral("只有标题的工具")}, {QStringLiteral("toolType"), type}};
    // The icon is a path without a host, unlike the group and poem pictures, which start with the
    // service's base URL. The type names must agree with the ones the tool types route lists. The
    // LL suffix selects QJsonValue's 64-bit constructor; without it the literal is a long on some
    // platforms and the overload is ambiguous.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("icon"), QStringLiteral("/files/tool-%1.png").arg(id)},
            {QStringLiteral("title"), QStringLiteral("灵感工具 %1").arg(id)},
            {QStringLiteral("description"), QStringLiteral("一句话说明")},
            {QStringLiteral("sceneIntro"), QStringLiteral("适合写周报、做计划")},
            {QStringLiteral("promptExample"), QStringLiteral("帮我把这段话写得更清楚")},
            {QStringLiteral("toolType"), type},
            {QStringLiteral("toolTypeName"), type == 1 ? QStringLiteral("写作") : QStringLiteral("学习")},
            {QStringLiteral("createTime"), 1735689600000LL}};
}

}  // namespace

void registerDiscoverySamples(FakeService &fake)
{
    // The handlers below capture this raw pointer. It stays valid because the state is a child of
    // the service and is deleted along with it.
    DatingState *dating = datingState(fake);

    authed(fake, "GET", "/im/dating/profile/full/detail", [dating](const Request &request) {
        const QString code = request.query.queryItemValue(QStringLiteral("avatarCode"));
        QMutexLocker lock(&dating->mutex);
        // Starts from the complete sample, then replaces parts in rising priority: partner or
        // empty profile first, saved data last. A plaza avatar keeps the sample preference and
        // gets only its profile replaced.
        QJsonObject merged{{QStringLiteral("avatarCode"), code},
                           {QStringLiteral("profile"), sampleProfile(code)},
                           {QStringLiteral("preference"), samplePreference(code)}};
        if (code.startsWith(QLatin1String("AVP"))) {
            merged.insert(QStringLiteral("profile"), partnerProfile(code));
        } else if (startsIncomplete(code)) {
            // An incomplete avatar still gets both objects, each holding just its code, so the two
            // keys are present before the first save.
            merged.insert(QStringLiteral("profile"), QJsonObject{{QStringLiteral("avatarCode"), code}});
            merged.insert(QStringLiteral("preference"), QJsonObject{{QStringLiteral("avatarCode"), code}});
        }
        // Saved data replaces both parts whole, with no merging of sample fields. A field left out
        // of the save is therefore missing from the detail too.
        if (dating->saved.contains(code)) {
            const QJsonObject saved = dating->saved.value(code);
            merged.insert(QStringLiteral("profile"), saved.value(QStringLiteral("profile")));
            merged.insert(QStringLiteral("preference"), saved.value(QStringLiteral("preference")));
        }
        return Response::envelope(merged);
    });
    authed(fake, "POST", "/im/dating/profile/full/save", [dating](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const QString code = body.value(QStringLiteral("avatarCode")).toString();
        // The code is the key in saved, so an empty one is refused before anything is stored.
        if (code.isEmpty())
            return Response::envelope(QJsonValue::Null, 400, QStringLiteral("分身编码不能为空"));
        QJsonObject profile = body.value(QStringLiteral("profile")).toObject();
        // Stored as the detail route serves it: the birthday back as [y, m, d].
        const QStringList birthday = profile.value(QStringLiteral("birthday")).toString().split(QLatin1Char('-'));
        // "1996-05-08" becomes [1996, 5, 8]. Text that does not split into three parts stays as
        // sent, and so does a birthday that already is an array, because toString() gives an empty
        // string for it.
        if (birthday.size() == 3)
            profile.insert(QStringLiteral("birthday"),
                           QJsonArray{birthday[0].toInt(), birthday[1].toInt(), birthday[2].toInt()});
        QMutexLocker lock(&dating->mutex);
        // A later save for the same code replaces the earlier one whole. If the body has no
        // preference, the key is missing from the detail answer as well, because inserting an
        // undefined QJsonValue removes the key.
        dating->saved.insert(code, QJsonObject{{QStringLiteral("profile"), profile},
                                               {QStringLiteral("preference"), body.value(QStringLiteral("preference"))}});
        return Response::envelope(true);
    });
    authed(fake, "GET", "/im/dating/profile/avatar/status", [dating](const Request &request) {
        const QString code = request.query.queryItemValue(QStringLiteral("avatarCode"));
        QMutexLocker lock(&dating->mutex);
        // Any save counts as complete, whatever fields it held; the content is not inspected.
        // Codes other than the second avatar's are complete from the start, unknown ones included.
        // Both flags and the match count follow this one value.
        const bool complete = dating->saved.contains(code) || !startsIncomplete(code);
        return Response::envelope(QJsonObject{{QStringLiteral("userId"), 1001},
                                              {QStringLiteral("avatarCode"), code},
                                              {QStringLiteral("profileCompleted"), complete},
                                              {QStringLiteral("preferenceCompleted"), complete},
                                              {QStringLiteral("matchedCount"), complete ? 1286 : 37}});
    });
    authed(fake, "GET", "/im/dating/plaza/list", [](const Request &) {
        QJsonArray content;
        // The request is ignored and the list comes in one piece. The 24 entries run twice through
        // the twelve names; the loop bound and the total below must change together.
        for (int n = 1; n <= 24; ++n)
            content.append(plazaEntry(n));
        return Response::envelope(QJsonObject{{QStringLiteral("content"), content}, {QStringLiteral("total"), 24}});
    });
    authed(fake, "POST", "/im/dating/plaza/match/quick", [dating](const Request &) {
        QMutexLocker lock(&dating->mutex);
        // The counter is read before it is raised, so calls give plaza 3, 5, 6 and then 3 again.
        // The turn belongs to the service and not to a user, and the lock keeps two simultaneous
        // calls from taking the same one.
        const SamplePartner partner = kPartners[dating->matches++ % 3];
        return Response::envelope(QJsonObject{{QStringLiteral("userId"), 2000 + partner.plaza},
                                              {QStringLiteral("avatarCode"), QStringLiteral("AVP%1").arg(partner.plaza)},
                                              {QStringLiteral("displayName"), QString::fromUtf8(kPlazaNames[partner.plaza - 1])},
                                              {QStringLiteral("matchScore"), partner.score},
                                              {QStringLiteral("gender"), QStringLiteral("男")},
                                              {QStringLiteral("ageRange"), QStringLiteral("28-32")},
                                              {QStringLiteral("cityCode"), QStringLiteral("310000")},
                                              {QStringLiteral("datingIntent"), QStringLiteral("认真恋爱")},
                                              {QStringLiteral("relationshipGoal"), QStringLiteral("长期关系")},
                                              {QStringLiteral("pace"), QStringLiteral("慢热")},
                                              {QStringLiteral("communicationStyle"), QStringLiteral("直接")},
                                              {QStringLiteral("tags"), QJsonArray{QStringLiteral("摄影")}},
                                              {QStringLiteral("mustHaves"), QJsonArray{QStringLiteral("真诚")}},
                                              {QStringLiteral("dealBreakers"), QJsonArray{}}});
    });
    authed(fake, "POST", "/im/dating/plaza/match/group-chat/confirm", [dating](const Request &request) {
        const QJsonObject body = request.json().toObject();
        // Refusing comes before the counter is touched, so a refused confirmation leaves no gap in
        // the group numbers.
        if (refusesGroup(body.value(QStringLiteral("targetAvatarCode")).toString()))
            return Response::envelope(QJsonValue::Null, 500, QStringLiteral("对方暂时无法接受新的相亲群聊"));
        QMutexLocker lock(&dating->mutex);
        const int group = ++dating->groups;
        // Group id and conversation id come from the same counter: the first confirmation gives
        // "dating-group-1" and 9001. The group name is echoed from the request.
        return Response::envelope(QJsonObject{{QStringLiteral("groupId"), QStringLiteral("dating-group-%1").arg(group)},
                                              {QStringLiteral("groupName"), body.value(QStringLiteral("groupName"))},
                                              {QStringLiteral("userToken"), QStringLiteral("group-token-1")},
                                              {QStringLiteral("conversationId"), 9000 + group}});
    });

    authed(fake, "POST", "/zego/public-group/hot", [&fake](const Request &request) {
        const QJsonObject body = request.json().toObject();
        // A missing or non-numeric pageNo reads as 0 and is raised to 1, so the first page is
        // served. The same rule makes a missing pageSize one record per page.
        const int page = qMax(1, body.value(QStringLiteral("pageNo")).toInt());
        const int size = qMax(1, body.value(QStringLiteral("pageSize")).toInt());
        const int total = 15;
        QJsonArray records;
        // Group numbers are 1-based: page 2 at size 10 runs from 11 to 15, cut off by the total. A
        // page past the end skips the loop and returns empty records. The base URL is read on each
        // request, not at registration.
        for (int n = (page - 1) * size + 1; n <= qMin(total, page * size); ++n)
            records.append(publicGroup(n, fake.baseUrl().toString()));
        return Response::envelope(QJsonObject{{QStringLiteral("records"), records},
                                              {QStringLiteral("total"), total},
                                              {QStringLiteral("size"), size},
                                              {QStringLiteral("current"), page},
                                              {QStringLiteral("pages"), (total + size - 1) / size}});
    });

    authed(fake, "GET", "/quimb/tool/types", [](const Request &) {
        return Response::envelope(QJsonArray{QJsonObject{{QStringLiteral("type"), 1}, {QStringLiteral("typeName"), QStringLiteral("写作")}},
                                             QJsonObject{{QStringLiteral("type"), 2}, {QStringLiteral("typeName"), QStringLiteral("学习")}}});
    });
    authed(fake, "POST", "/quimb/tool/page", [](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const int page = qMax(1, body.value(QStringLiteral("pageNo")).toInt());
        // Without toolType the value is undefined and all tools pass. An explicit null is not
        // undefined; it reads as 0 and matches no tool.
        const QJsonValue type = body.value(QStringLiteral("toolType"));
        QJsonArray all;
        for (int id = 1; id <= 30; ++id) {
            // Odd ids are type 1 and even ids type 2, so a filter on either type leaves 15 of the
            // 30 tools.
            const int toolType = id % 2 ? 1 : 2;
            if (type.isUndefined() || type.toInt() == toolType)
                all.append(tool(id, toolType));
        }
        // The page size is fixed, and a pageSize in the body is not read. Unfiltered, page 1 holds
        // 20 tools and page 2 the other 10; filtered by type, the 15 matches fit on one page.
        const int size = 20;
        QJsonArray records;
        // The index into the filtered list is 0-based, so page 2 starts at 20. The cast to int
        // gives qMin two arguments of one type, which its template needs when size() returns a
        // wider integer.
        for (int i = (page - 1) * size; i < qMin(int(all.size()), page * size); ++i)
            records.append(all.at(i));
        // The total and page count come from the filtered list. Adding size - 1 before dividing
        // rounds up: 30 tools give 49 / 20 = 2 pages.
        return Response::envelope(QJsonObject{{QStringLiteral("records"), records},
                                              {QStringLiteral("total"), all.size()},
                                              {QStringLiteral("size"), size},
                                              {QStringLiteral("current"), page},
                                              {QStringLiteral("pages"), (int(all.size()) + size - 1) / size}});
    });

    authed(fake, "POST", "/soul/daily-poem/today", [&fake](const Request &) {
        // The poem is the same on each call. Its imageUrl must keep the path of the picture route
        // registered just below, or the picture will not be found.
        return Response::envelope(QJsonObject{{QStringLiteral("id"), QStringLiteral("42")},
                                              {QStringLiteral("userId"), 1001},
                                              {QStringLiteral("date"), QJsonArray{2026, 12, 14}},
                                              {QStringLiteral("dailySummary"), QStringLiteral("今天聊了旅行的计划。")},
                                              {QStringLiteral("ip"), QStringLiteral("上海")},
                                              {QStringLiteral("poem"), QStringLiteral("远方的路\n在脚下慢慢展开")},
                                              {QStringLiteral("imageUrl"), QString(fake.baseUrl().toString() + QStringLiteral("/files/poem-42.svg"))},
                                              {QStringLiteral("generationStatus"), 2},
                                              {QStringLiteral("isClicked"), false},
                                              {QStringLiteral("description"), QStringLiteral("心象诗")},
                                              {QStringLiteral("createTime"), 1765670400000LL}});
    });
    // The poem's picture: a dawn sky over hills.
    fake.route("GET", QStringLiteral("/files/poem-42.svg"), [](const Request &) {
        // Adjacent literals join into one string, so the drawing has no line breaks. Single quotes
        // around the attributes avoid escaping inside C++ strings.
        static const char svg[] =
            "<svg xmlns='http://www.w3.org/2000/svg' width='750' height='1334' viewBox='0 0 750 1334'>"
            "<defs><linearGradient id='sky' x1='0' y1='0' x2='0' y2='1'>"
            "<stop offset='0' stop-color='#3B4B8F'/><stop offset='0.55' stop-color='#E7A07A'/>"
            "<stop offset='1' stop-color='#F6D9B8'/></linearGradient></defs>"
            "<rect width='750' height='1334' fill='url(#sky)'/>"
            "<circle cx='520' cy='640' r='90' fill='#FFE9C6' opacity='0.9'/>"
            "<path d='M0 860 Q180 760 360 850 T750 820 V1334 H0Z' fill='#7C6A8E'/>"
            "<path d='M0 980 Q220 880 420 970 T750 950 V1334 H0Z' fill='#4E4868'/>"
            "<path d='M0 1110 Q260 1030 480 1100 T750 1090 V1334 H0Z' fill='#2E2B45'/></svg>";
        return Response::text(QByteArray(svg), 200, "image/svg+xml");
    });
    // Nothing is recorded here, so today's poem goes on reporting isClicked as false after this
    // call.
    authed(fake, "POST", "/soul/daily-poem/update-click-status", [](const Request &) { return Response::envelope(QJsonValue::Null); });
}

}  // namespace fakeservice::samples::discovery

FAKESERVICE_SAMPLES(discovery)
{
    // The macro body sits outside the namespace, so the call is fully qualified.
    fakeservice::samples::discovery::registerDiscoverySamples(fake);
}
