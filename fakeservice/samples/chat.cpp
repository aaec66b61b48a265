/*
 * Plays a scripted chat turn: the sequence of events is fixed, and only the question, the session
 * id, the message id and the link's host come from the request. The handler reads the JSON body,
 * builds the whole list of chunks in the order the client is to see them, and hands it over as one
 * event stream. The routes below bind it to two dialogue paths and add fixed replies for creating
 * a session and suggesting questions. Nothing is remembered between requests.
 */
#include "samples/chat.h"
#include "samples/samples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using fakeservice::samples::dataLine;

}  // namespace

// A demo avatar that thinks, looks something up, and answers in pieces.
fakeservice::Response fakeservice::samples::chat::answer(const fakeservice::Request &req)
{
    // A body that is not a JSON object turns into an empty one, so the question is empty and the
    // default session applies; no error is returned.
    const QJsonObject body = req.json().toObject();
    const QString question = body.value(QStringLiteral("question")).toString();
    QString session = body.value(QStringLiteral("sessionId")).toString();
    if (session.isEmpty()) session = QStringLiteral("demo-session");
    // Connection 3 with a 5-character question gives demo-msg-3005. Ids of different connections
    // stay apart as long as questions are shorter than 1000 UTF-16 units.
    const QString messageId = QStringLiteral("demo-msg-%1").arg(req.connection * 1000 + int(question.size()));
    // Adds both ids to an event. The tool frames do not go through here because they carry msgId
    // instead of messageId and no sessionId.
    auto msg = [&](QJsonObject o) {
        o.insert(QStringLiteral("messageId"), messageId);
        o.insert(QStringLiteral("sessionId"), session);
        return o;
    };

    QList<fakeservice::Chunk> chunks;
    chunks.append({dataLine(QJsonObject{{QStringLiteral("sessionId"), session}}, "connected")});
    chunks.append({dataLine(msg(QJsonObject{{QStringLiteral("event"), QStringLiteral("agent_thinking")},
                                 {QStringLiteral("content"), QString(QStringLiteral("用户问的是：") + question + QStringLiteral("。先查一下资料。"))}})),
                   150});
    // The arguments value is JSON text inside a JSON string, so a client has to parse it a second
    // time: the question hi travels as {"q":"hi"}.
    chunks.append({dataLine(QJsonObject{{QStringLiteral("msgId"), messageId},
                                        {QStringLiteral("callId"), QStringLiteral("call-1")},
                                        {QStringLiteral("name"), QStringLiteral("web_search")},
                                        {QStringLiteral("arguments"), QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("q"), question}}).toJson(QJsonDocument::Compact))},
                                        {QStringLiteral("status"), QStringLiteral("running")},
                                        {QStringLiteral("sequenceNumber"), 1}},
                              "tool_call"),
                   150});
    // Repeats msgId and callId from the running frame, which is what pairs this output with its
    // call.
    chunks.append({dataLine(QJsonObject{{QStringLiteral("msgId"), messageId},
                                        {QStringLiteral("callId"), QStringLiteral("call-1")},
                                        {QStringLiteral("name"), QStringLiteral("web_search")},
                                        {QStringLiteral("output"), QStringLiteral("找到 3 条相关结果")},
                                        {QStringLiteral("status"), QStringLiteral("completed")},
                                        {QStringLiteral("sequenceNumber"), 2}},
                              "tool_output"),
                   300});
    // The fragments hold a backslash followed by n, and an HTML entity, rather than a real line
    // break or emoji, so the client receives them in that escaped form. Joined in order they make
    // up the full answer.
    const QStringList pieces = {QStringLiteral("你好！"), QString(QStringLiteral("关于“") + question + QStringLiteral("”，")),
                                QStringLiteral("我的看法是：\\n\\n"), QStringLiteral("1. 先想清楚目标；\\n"),
                                QStringLiteral("2. 再一步一步来。&#x1F60A;"),
                                // A downloadable file of this service, for the link preview.
                                QString(QStringLiteral("\\n\\n参考资料：[季度报告.pdf](http://") + QString::fromLatin1(req.header("host")) +
                                        QStringLiteral("/files/sample-report.pdf)"))};
    for (const QString &p : pieces)
        chunks.append({dataLine(msg(QJsonObject{{QStringLiteral("event"), QStringLiteral("message")},
                                     {QStringLiteral("type"), QStringLiteral("text")},
                                     {QStringLiteral("content"), p}})),
                       120});
    chunks.append({dataLine(msg(QJsonObject{{QStringLiteral("event"), QStringLiteral("complete")}})), 100});
    return fakeservice::Response::eventStream(chunks);
}

FAKESERVICE_SAMPLES(chat)
{
    fake.route("POST", QStringLiteral("/api/v2/*/saa/chat/dialogue"), fakeservice::samples::chat::answer);
    fake.route("POST", QStringLiteral("/api/v2/*/saa/chat/dialogue/guest"), fakeservice::samples::chat::answer);
    // Hands out the same id that the dialogue falls back to. A title or avatarCode absent from the
    // request is left out of the reply too, since QJsonObject does not store undefined values.
    fake.route("POST", QStringLiteral("/api/v2/*/ai/session/create"), [](const fakeservice::Request &req) {
        const QJsonObject body = req.json().toObject();
        return fakeservice::Response::envelope(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("demo-session")},
            {QStringLiteral("avatarCode"), body.value(QStringLiteral("avatarCode"))},
            {QStringLiteral("title"), body.value(QStringLiteral("title"))},
        });
    });
    fake.route("POST", QStringLiteral("/api/v2/*/ai/chat/dialogue/recommend/byQuestion"),
               fakeservice::Response::envelope(QJsonArray{QStringLiteral("你能做什么？"), QStringLiteral("给我讲个故事"),
                                                          QStringLiteral("今天适合学点什么？")}));
}
