// Scripted one-to-one answers, chosen by the question's first word: "[full]" (every event
// kind, pictures included), "[tools]" (tool calls grouped by item), "[error]" (the
// connection drops mid-answer), "[long]" (many fragments, several to a chunk), "[stall]"
// (headers, then nothing), "[late]" (the answer opens only after a while), "[limit]" (the
// daily limit). Any other question gets the demo answer. History, resumption by task id,
// uploads and the speech stop live here too.
#include "samples/chat.h"
#include "samples/samples.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace {

using fakeservice::Chunk;
using fakeservice::Request;
using fakeservice::Response;

// Frames one server-sent event: an optional "event:" line, one "data:" line holding the object,
// then the blank line that ends the event. Called with only an object it writes no event name, so
// the kind has to sit inside the JSON, as text() and complete() do with their "event" key.
QByteArray line(const QJsonObject &o, const char *event = nullptr)
{
    QByteArray out;
    if (event) out += QByteArray("event: ") + event + '\n';
    // Compact JSON has no raw line breaks, because breaks inside strings are escaped. The object
    // therefore stays on a single data line and cannot end the event early.
    return out + "data: " + QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n\n";
}

// One fragment of an answer. Fragments of the same answer repeat one messageId, and complete()
// closes the answer under that same id.
QByteArray text(const QString &content, const QString &messageId)
{
    return line(QJsonObject{{"event", "message"}, {"type", "text"}, {"content", content}, {"messageId", messageId}});
}

QByteArray complete(const QString &messageId) { return line(QJsonObject{{"event", "complete"}, {"messageId", messageId}}); }

// Every kind of event the one-to-one dialogue knows, in the order an answer sends them.
QList<Chunk> fullAnswer(const QString &session)
{
    const QString id = QStringLiteral("full-msg");
    // Some chunks are awkward on purpose: "答案&amp;" carries an HTML entity, the image address is
    // wrapped in spaces and backticks, one chunk holds two text events, and another puts an "mcp"
    // event in front of a text. The tool output repeats t1 and c1 from its call, which is how the
    // two are paired.
    return {
        {line(QJsonObject{{"sessionId", session}}, "connected")},
        {QByteArray("event: start\ndata: {}\n\n"), 20},
        {line(QJsonObject{{"event", "agent_thinking"}, {"content", "先想"}, {"messageId", id}}), 20},
        {line(QJsonObject{{"event", "agent_thinking"}, {"content", "一想"}, {"messageId", id}}), 20},
        {line(QJsonObject{{"msgId", "t1"}, {"callId", "c1"}, {"name", "web_search"}, {"status", "running"}}, "tool_call"), 20},
        {line(QJsonObject{{"msgId", "t1"}, {"callId", "c1"}, {"name", "web_search"}, {"output", "3 条"}}, "tool_output"), 20},
        {text("答案&amp;", id) + text("第一段", id), 20},
        {line(QJsonObject{{"event", "message"}, {"type", "image"}, {"content", " `https://img.example/a.png` "}, {"messageId", id}}), 20},
        {QByteArray("event: mcp\ndata: {\"tool\":\"x\"}\n\n") + text("第二段", id), 20},
        {complete(id), 20},
    };
}

// Matches the case-sensitive prefix of the question. No prefix here begins another, so the order
// of the tests does not matter. A body that is not a JSON object yields an empty question, which
// falls through to chat::answer().
Response scripted(const Request &req)
{
    const QJsonObject body = req.json().toObject();
    const QString question = body.value("question").toString();
    const QString session = body.value("sessionId").toString();
    if (question.startsWith("[full]"))
        return Response::eventStream(fullAnswer(session));
    if (question.startsWith("[error]")) {
        // Two fragments go out and no complete event follows, so the answer is cut while "err-msg"
        // is still open.
        Response r = Response::eventStream({{text("说到一半", "err-msg")}, {text("就断了", "err-msg"), 50}});
        r.abortAfterBody = true;
        return r;
    }
    if (question.startsWith("[long]")) {
        // Forty fragments to a chunk: the holder publishes per chunk, not per fragment.
        QList<Chunk> chunks;
        // Ten chunks of forty events make 400 one-character fragments under a single id. The
        // complete event travels in an eleventh chunk of its own.
        for (int c = 0; c < 10; ++c) {
            QByteArray data;
            for (int p = 0; p < 40; ++p) data += text(QStringLiteral("字"), "long-msg");
            chunks.append({data, 10});
        }
        chunks.append({complete("long-msg"), 10});
        return Response::eventStream(chunks);
    }
    if (question.startsWith("[stall]")) {
        // The body is one line starting with a colon, which the event-stream format treats as a
        // comment, so a parser sees bytes but no event.
        Response r = Response::eventStream({{QByteArray(": waiting\n\n")}});
        r.stall = true;
        return r;
    }
    if (question.startsWith("[late]")) {
        Response r = Response::eventStream({{text("迟到的回答", "late-msg")}, {complete("late-msg")}});
        r.delayMs = 400;
        return r;
    }
    // Call c2 is sent before the output of c1, so outputs have to be matched by callId and not by
    // arrival; t1 alone cannot tell the two apart. Call c0 gets no output in this script.
    if (question.startsWith("[tools]")) {
        // A call without msgId, then two calls of one item; the first call's output comes late.
        return Response::eventStream({
            {text("前", "tools-msg")},
            {line(QJsonObject{{"callId", "c0"}, {"name", "clock"}}, "tool_call")},
            {line(QJsonObject{{"msgId", "t1"}, {"callId", "c1"}, {"name", "search"}}, "tool_call"), 10},
            {line(QJsonObject{{"msgId", "t1"}, {"callId", "c2"}, {"name", "read"}}, "tool_call"), 10},
            {line(QJsonObject{{"msgId", "t1"}, {"callId", "c1"}, {"output", "迟了"}}, "tool_output"), 10},
            {line(QJsonObject{{"msgId", "t1"}, {"callId", "c2"}, {"output", "读完"}}, "tool_output"), 10},
            {text("后", "tools-msg") + complete("tools-msg"), 10},
        });
    }
    // The notice is a named event without a messageId, and no complete event comes after it.
    if (question.startsWith("[limit]"))
        return Response::eventStream({{line(QJsonObject{{"content", "今日次数已用完"}}, "agent-daily-limit-reached")}});
    return fakeservice::samples::chat::answer(req);
}

QJsonObject content(const char *type, const QString &value)
{
    // Images carry their value under "url"; other types, "thinking" included, use "text". Turning
    // type into a QString makes the test compare characters, where comparing two char pointers
    // would compare addresses.
    return QJsonObject{{"type", type}, {QString::fromLatin1(type) == "image" ? "url" : "text", value}};
}

// A listed earlier session has its own conversation; session "resume-session" has an
// answer still being written (task "task-1").
Response history(const Request &req)
{
    const QString session = req.query.queryItemValue("sessionId");
    // Turns from historySessionTurns() win and return at once, so the streamingTask step below is
    // skipped for such a session. An id without turns of its own gets the fixed conversation, with
    // the requested id echoed back.
    if (const QJsonArray own = fakeservice::samples::historySessionTurns(session); !own.isEmpty())
        return Response::envelope(QJsonObject{{"sessionId", session}, {"turns", own}});
    // The single turn covers a plain question, a rated answer whose picture sits between two
    // texts, and an assistant message that holds nothing but thinking.
    const QJsonArray turns{QJsonObject{
        {"startedAt", "2026-03-01T10:00:00"},
        {"messages",
         QJsonArray{QJsonObject{{"messageId", "h-user-1"}, {"role", "user"}, {"contents", QJsonArray{content("text", "你好")}}},
                    QJsonObject{{"messageId", "h-bot-1"},
                                {"role", "assistant"},
                                {"ratingType", 1},
                                {"contents", QJsonArray{content("text", "甲&amp;"), content("image", " `https://img.example/h.png` "),
                                                        content("text", "乙")}}},
                    QJsonObject{{"messageId", "h-bot-thinking"},
                                {"role", "assistant"},
                                {"contents", QJsonArray{content("thinking", "想")}}}}}}};
    QJsonObject data{{"sessionId", session}, {"turns", turns}};
    if (session == "resume-session") data.insert("streamingTask", QJsonObject{{"taskId", "task-1"}});
    return Response::envelope(data);
}

Response resume(const Request &req)
{
    // The task id is not checked; it becomes part of the message id, so "task-1" streams under
    // "resumed-task-1" in all three events.
    const QString task = req.query.queryItemValue("taskId");
    return Response::eventStream({{text("接着", "resumed-" + task)}, {text("写完", "resumed-" + task), 20}, {complete("resumed-" + task), 20}});
}

// A file named "slow..." takes a while; "fail..." is refused; "flaky..." is refused the first time.
Response upload(const Request &req)
{
    // These statics last as long as the process and are shared by all callers of upload(). The
    // mutex guards both the attempt counts and the id counter.
    static QMutex mutex;
    static QHash<QString, int> attempts;
    static int next = 0;
    const fakeservice::Part *file = nullptr;
    // The loop does not stop at a match, so with several parts named "file" the last one is used.
    // The pointer refers into req.parts and is valid while the request lives.
    for (const auto &p : req.parts)
        if (p.name == "file") file = &p;
    if (!file) return Response::envelope(QJsonValue(), 400, "no file");
    const QString name = QString::fromUtf8(file->fileName);
    int attempt = 0;
    int id = 0;
    {
        // Both numbers are copied out under the lock so the answer can be built without it.
        // Attempts count per full name, so two different "flaky" files are each refused once. A
        // refusal still uses up an id: if a flaky file takes 1, an immediate retry gets "file-2".
        QMutexLocker lock(&mutex);
        attempt = ++attempts[name];
        id = ++next;
    }
    if (name.startsWith("fail") || (name.startsWith("flaky") && attempt == 1))
        return Response::envelope(QJsonValue(), 500, "存储已满");
    // section('.', -1) takes what follows the last dot: "a.tar.gz" gives "gz", and a name without
    // a dot gives the whole name. The size is the byte count of the part, sent as a string.
    Response r = Response::envelope(QJsonObject{
        {"id", QStringLiteral("file-%1").arg(id)},
        {"fileName", name},
        {"fileSuffix", name.section('.', -1)},
        {"fileUrl", QString("https://files.example/" + name)},
        {"fileSize", QString::number(file->data.size())},
    });
    if (name.startsWith("slow")) r.delayMs = 500;
    return r;
}

}  // namespace

FAKESERVICE_SAMPLES(dialogue)
{
    // Signed-in and guest dialogue share one handler, so the scripted prefixes work the same on
    // both paths.
    fake.route("POST", QStringLiteral("/api/v2/*/saa/chat/dialogue"), scripted);
    fake.route("POST", QStringLiteral("/api/v2/*/saa/chat/dialogue/guest"), scripted);
    fake.route("GET", QStringLiteral("/api/v2/*/saa/chat/history"), history);
    fake.route("GET", QStringLiteral("/api/v2/*/saa/chat/dialogue/stream/resume"), resume);
    fake.route("POST", QStringLiteral("/api/v2/*/ai/chat/dialogue/uploadFile"), upload);
    // Rating and the speech stop take a ready Response instead of a handler, so their answer does
    // not depend on the request.
    fake.route("POST", QStringLiteral("/api/v2/*/ai/chat/message/rate"), Response::envelope(true));
    fake.route("POST", QStringLiteral("/api/v2/*/ai/chat/text-to-voice/stop"), Response::envelope(QJsonValue()));
}
