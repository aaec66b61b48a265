// Earlier sessions with an avatar and a group: the chat history panel's pages of ten, the
// avatar history's pages (with the search's "query"), the content search with matched
// messages, deleting, and a group's whole history.
#include "samples/samples.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace {

using fakeservice::Request;
using fakeservice::Response;
using fakeservice::samples::authed;

// At ten a page: two full pages and one of five.
constexpr int kPanelSessions = 25;    // the chat history panel's sessions
// At the default of twenty a page: 20, 20 and 5.
constexpr int kHistorySessions = 45;  // the avatar history's sessions

const char *const kHistoryTopics[] = {"周末去哪里爬山", "Weekly planning for the product launch", "学习日语的计划",
                               "给妈妈挑一份生日礼物", "How to cook a perfect risotto", "读书会的下一本书"};

// The divisor must match the length of the array, and n must not be negative. Topics repeat after
// six: session 6 has the topic of session 0.
QString historyTopic(int n) { return QString::fromUtf8(kHistoryTopics[n % 6]); }

// Replies of every kind: text, only white space, none.
QJsonValue historyReply(int n)
{
    // Tested first, so white space wins where both rules match: n = 19 gives 19 % 4 = 3 and 19 % 5
    // = 4, and the reply is blank.
    if (n % 4 == 3)
        return QStringLiteral(" \n\t ");
    if (n % 5 == 4)
        return QJsonValue::Null;
    return QString(QStringLiteral("好的，关于") + historyTopic(n) + QStringLiteral("就先这样。"));
}

// Depends on its arguments alone, so the lists, the search and a delete by id agree between
// requests though no session is stored.
QJsonObject historySession(const QString &avatarCode, int n, bool isoTime)
{
    // Each step is five hours older: n = 0 is at 09:05, n = 1 at 04:05 the same day, n = 2 at
    // 23:05 the day before. Widening before multiplying matters, as 32 bits would hold the product
    // only up to n = 119.
    const qint64 created = QDateTime(QDate(2026, 12, 14), QTime(9, 5)).toMSecsSinceEpoch() - qint64(n) * 5 * 3600 * 1000;
    // Either local date text or the milliseconds written as a string, not as a JSON number.
    const QString time = isoTime ? QDateTime::fromMSecsSinceEpoch(created).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                 : QString::number(created);
    return QJsonObject{{"id", QStringLiteral("s-%1-%2").arg(avatarCode).arg(n)},
                       {"avatarCode", avatarCode},
                       {"title", QStringLiteral("%1 #%2").arg(historyTopic(n)).arg(n + 1)},
                       {"createTime", time},
                       {"summaryTitle", n % 3 == 0 ? QJsonValue(QString(QStringLiteral("总结：") + historyTopic(n))) : QJsonValue()},
                       {"summaryContent", QJsonObject{{"content", QString(QStringLiteral("我们聊了") + historyTopic(n)
                                                                          + QStringLiteral("，定下了下一步要做的事。"))}}},
                       {"lastAssistantMessage", historyReply(n)},
                       {"dialogueType", n % 3 == 1 ? 2 : 1},
                       {"businessType", 1}};
}

struct HistorySampleStore {
    // The ids carry the avatar or group code but not the list they came from, so one delete hides
    // the session in the panel, the history and the search alike.
    QSet<QString> deleted;
    QSet<QString> lookedAt;  // matchmaker groups asked for once: their session exists from then on
};

// Deleted sessions go before paging, so the total shrinks and later sessions move up.
QJsonArray historyLiveSessions(const HistorySampleStore &store, const QString &code, int count, bool isoTime)
{
    QJsonArray out;
    for (int n = 0; n < count; ++n) {
        const QJsonObject s = historySession(code, n, isoTime);
        if (!store.deleted.contains(s.value("id").toString()))
            out.append(s);
    }
    return out;
}

// Pages count from 1. With 45 records and size 20, page 3 covers indexes 40 to 44, and pages is
// (45 + 19) / 20 = 3. A page past the end is empty but keeps the real total. The size must not be
// 0, as it divides, and current must be at least 1, or the index turns negative.
Response historyPage(const QJsonArray &all, qint64 current, qint64 size)
{
    QJsonArray records;
    for (qint64 i = (current - 1) * size; i < std::min<qint64>(all.size(), current * size); ++i)
        records.append(all.at(i));
    return Response::envelope(QJsonObject{{"size", size}, {"current", current}, {"total", all.size()},
                                          {"pages", (all.size() + size - 1) / size}, {"records", records}});
}

// The leading slash makes field 0 empty, so in a path like /api/v2/AV1001/ai/session/page-list
// field 3 is AV1001.
QString historyCodeOf(const Request &request) { return request.path.section(QLatin1Char('/'), 3, 3); }

}  // namespace

// Rebuilds a session's dialogue from its id alone, through the same topic and reply rules as the
// lists. An id of another form gives an empty array.
QJsonArray fakeservice::samples::historySessionTurns(const QString &sessionId)
{
    // The greedy middle lets the code hold hyphens itself: s-dating-group-7-3 still yields 3.
    static const QRegularExpression sample(QStringLiteral("^s-.+-(\\d+)$"));
    const QRegularExpressionMatch match = sample.match(sessionId);
    if (!match.hasMatch())
        return {};
    const int n = match.captured(1).toInt();
    // Message ids start with the session id, so they differ between sessions.
    auto message = [&sessionId](const char *id, const char *role, const QString &text) {
        return QJsonObject{{"messageId", QStringLiteral("%1-%2").arg(sessionId, QLatin1String(id))},
                           {"role", role},
                           {"contents", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}};
    };
    // May be null or blank, as in the session lists; the dialogue below then puts a written
    // sentence in its place.
    const QJsonValue reply = historyReply(n);
    const QString topic = historyTopic(n);
    // Repeats the start and the five-hour step of historySession, so change both together.
    return QJsonArray{QJsonObject{
        {"startedAt", QDateTime(QDate(2026, 12, 14), QTime(9, 5)).addSecs(-qint64(n) * 5 * 3600).toString(Qt::ISODate)},
        {"messages", QJsonArray{message("q", "user", QStringLiteral("我们聊聊") + topic + QStringLiteral("吧")),
                                message("a", "assistant",
                                        reply.isString() && !reply.toString().trimmed().isEmpty()
                                            ? reply.toString()
                                            : QString(QStringLiteral("好呀，") + topic + QStringLiteral("，你先说说想法。")))}}}};
}

FAKESERVICE_SAMPLES(history)
{
    const auto store = std::make_shared<HistorySampleStore>();
    authed(fake, "POST", "/*/ai/session/find-page-by-param", [store](const Request &request) {
        const QJsonObject body = request.json().toObject();
        // The arguments 1 and 10 apply when the body leaves the value out.
        return historyPage(historyLiveSessions(*store, historyCodeOf(request), kPanelSessions, true), body.value("currentPage").toInteger(1),
                    body.value("pageSize").toInteger(10));
    });
    authed(fake, "POST", "/*/ai/session/page-list", [store](const Request &request) {
        const QJsonObject body = request.json().toObject();
        const QString query = body.value("query").toString();
        QJsonArray all;
        for (const QJsonValue &v : historyLiveSessions(*store, historyCodeOf(request), kHistorySessions, false)) {
            const QJsonObject s = v.toObject();
            // Filters before paging, so the total counts the matches. A null summaryTitle reads as
            // empty and cannot match a query.
            if (query.isEmpty() || s.value("title").toString().contains(query, Qt::CaseInsensitive)
                || s.value("summaryTitle").toString().contains(query, Qt::CaseInsensitive))
                all.append(s);
        }
        return historyPage(all, body.value("currentPage").toInteger(1), body.value("pageSize").toInteger(20));
    });
    authed(fake, "POST", "/*/ai/session/search-content", [store](const Request &request) {
        const QString keyword = request.json().toObject().value("keyword").toString();
        QJsonArray hits;
        for (const QJsonValue &v : historyLiveSessions(*store, historyCodeOf(request), kPanelSessions, true)) {
            const QJsonObject s = v.toObject();
            // An empty keyword finds nothing here, while an empty query in page-list matches
            // everything.
            if (keyword.isEmpty() || !s.value("title").toString().contains(keyword, Qt::CaseInsensitive))
                continue;
            hits.append(QJsonObject{
                {"session", s},
                {"messages", QJsonArray{QJsonObject{{"id", "m1"}, {"content", QString(QStringLiteral("我想聊聊") + s.value("title").toString())}},
                                        QJsonObject{{"id", "m2"}, {"content", QString(QStringLiteral("关于") + keyword
                                                                                       + QStringLiteral("，你有什么建议？"))}}}}});
        }
        return Response::envelope(hits);
    });
    authed(fake, "POST", "/*/ai/session/delete-by-id", [store](const Request &request) {
        const QString id = request.json().toObject().value("id").toString();
        // The newest session of each list is kept by the service: its delete is refused.
        if (id.endsWith(QLatin1String("-0")))
            return Response::envelope(QJsonValue::Null, 500, QStringLiteral("会话正在使用中"));
        // Any other id is noted and confirmed, even if no list has it.
        store->deleted.insert(id);
        return Response::envelope(true);
    });
    authed(fake, "POST", "/1/ai/session/group-session-history", [store](const Request &request) {
        const QString group = request.json().toObject().value("groupId").toString();
        QJsonArray out;
        // A matchmaker group's session is made a moment after the group: the first look finds none.
        if (group.startsWith(QLatin1String("dating-group-")) && !store->lookedAt.contains(group)) {
            // Marked before answering, so the second look goes on to the sessions.
            store->lookedAt.insert(group);
            return Response::envelope(out);
        }
        // The group id takes the place of the avatar code in the session ids. Sessions with an odd
        // n carry an updateTime, the others lack the key.
        for (int n = 0; n < 6; ++n) {
            QJsonObject s = historySession(group, n, true);
            if (n % 2)
                s.insert("updateTime", s.value("createTime"));
            if (!store->deleted.contains(s.value("id").toString()))
                out.append(s);
        }
        return Response::envelope(out);
    });
}
