// A conversation of any length and answers streamed at a chosen pace, for the chat
// page's tests and measurements.
//
// History of session "long-session": 10,000 messages (5,000 turns) of mixed lengths,
// with markdown, formulas and pictures served here ("/samples/pictures/<n>.svg").
// "long-session-<n>" gives n messages instead (20, 100, 200, 1000, 10000, 100000).
//
// Avatar "long-chat": questions starting "[stream <bytes> <chars> <ms>]" are answered with <bytes> of text in
// deltas of <chars> characters, one every <ms> ms. "[live]" opens the live stream
// "chat-page-answer", which the caller feeds with deltaEvent() lines and ends with
// completeEvent(). Its other questions get the demo answer.
#include "samples/chat.h"
#include "samples/long_chat.h"
#include "samples/samples.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

namespace fakeservice::samples::longchat {
namespace {

// Compact JSON keeps the event on one line, and the blank line after it is what ends an event in
// the stream. Line breaks inside a text stay escaped within the JSON.
QByteArray eventLine(const QJsonObject &o)
{
    return "data: " + QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n\n";
}

QJsonObject textContent(const QString &text) { return QJsonObject{{"type", "text"}, {"text", text}}; }

// Cycles through five questions and appends the turn number, so no two turns read alike: turn 7
// takes questions[2] and ends in " #7".
QString questionText(int i)
{
    static const char *const questions[] = {"你好", "能讲讲这个公式吗？", "给我列一个清单", "再详细一点", "这张图是什么意思？"};
    return QString::fromUtf8(questions[i % 5]) + QStringLiteral(" #") + QString::number(i);
}

// The turn number alone picks the answer, so a history of a given length has the same text on
// every run. Six shapes take turns: very short, formulas, list, long paragraph, headed markdown
// and plain English.
QString answerText(int i)
{
    switch (i % 6) {
    case 0:
        return QStringLiteral("好的。");
    case 1:
        return QStringLiteral("质能方程 $E = mc^2$ 说明质量与能量等价；积分形式 $$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$ 也常见。");
    case 2:
        return QStringLiteral("要点如下：\n\n- **第一**：先理解问题\n- *第二*：拆成小步\n- 第三：逐步验证\n\n> 慢慢来，比较快。");
    case 3:
        // Since 6 and 7 share no factor, the long answers run through all lengths from one to
        // seven copies: turn 3 gets four, turn 9 gets three.
        return QString(QStringLiteral("这是一段较长的回答，用来占据多行的位置。")).repeated(1 + i % 7);
    case 4:
        return QStringLiteral("## 小结\n\n1. 观察\n2. 假设\n3. 实验\n\n`code` 与 [链接](https://example.com)。");
    default:
        return QStringLiteral("A short answer in English, number ") + QString::number(i) + QLatin1Char('.');
    }
}

// Two messages make one turn, so messages should be even; 20 gives turns 0 to 9.
Response buildHistory(const Request &req, int messages)
{
    // Picture addresses are built on the host the client itself used, so they lead back to this
    // service under whatever name or port it was reached.
    const QString host = QString::fromUtf8(req.header("host"));
    QJsonArray turns;
    for (int t = 0; t < messages / 2; ++t) {
        QJsonArray answer{textContent(answerText(t))};
        // One turn in ten carries a picture after its text: turns 4, 14, 24 and 34 show pictures
        // 4, 6, 0 and 2, and then the same four repeat.
        if (t % 10 == 4) {
            const QString url = QStringLiteral("http://") + host + QStringLiteral("/samples/pictures/") + QString::number(t % 8)
                                + QStringLiteral(".svg");
            answer.append(QJsonObject{{"type", "image"}, {"url", url}});
        }
        // The ids are numbered by turn, which keeps them unique within a history and the same from
        // one request to the next.
        turns.append(QJsonObject{
            {"startedAt", "2026-03-01T10:00:00"},
            {"messages", QJsonArray{QJsonObject{{"messageId", QStringLiteral("lq-%1").arg(t)},
                                                {"role", "user"},
                                                {"contents", QJsonArray{textContent(questionText(t))}}},
                                    QJsonObject{{"messageId", QStringLiteral("la-%1").arg(t)},
                                                {"role", "assistant"},
                                                {"contents", answer}}}}});
    }
    return Response::envelope(QJsonObject{{"sessionId", req.query.queryItemValue("sessionId")}, {"turns", turns}});
}

// Built once per length and host: a 100,000-message body takes the service longer to write than
// the client to read, and the benchmark measures the client.
Response history(const Request &req, int messages)
{
    static QMutex lock;
    static QHash<QString, Response> built;
    // The key must hold everything buildHistory() takes from the request: the host goes into the
    // picture addresses and the session id is echoed in the body. Leave one out and a client could
    // get another's history.
    const QString key = QString::number(messages) + QLatin1Char('@') + QString::fromUtf8(req.header("host"))
                        + QLatin1Char('?') + req.query.queryItemValue("sessionId");
    // Held while building too, so simultaneous first requests build a history once and the later
    // ones wait. The result is copied out before the lock is released, as a later insert may move
    // the entries.
    const QMutexLocker locked(&lock);
    auto it = built.constFind(key);
    if (it == built.constEnd())
        it = built.insert(key, buildHistory(req, messages));
    return *it;
}

Response picture(const Request &req)
{
    static const char *const colours[] = {"#7CEEFF", "#295EFF", "#13C2C2", "#FF951C", "#0068FD", "#F5222D", "#4CAF50", "#999999"};
    // "/samples/pictures/12.svg" gives 12, and 12 & 7 picks colour 4. A name that isn't a number
    // counts as 0, and the mask keeps any number within the eight colours.
    const int n = req.path.section('/', -1).section('.', 0, 0).toInt();
    const QByteArray svg = QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                                      "<rect width=\"320\" height=\"200\" rx=\"12\" fill=\"")
                           + colours[n & 7] + "\"/><circle cx=\"160\" cy=\"100\" r=\"60\" fill=\"#FFFFFF\" opacity=\"0.6\"/></svg>";
    return Response::text(svg, 200, "image/svg+xml");
}

}  // namespace

QString avatarCode() { return QStringLiteral("long-chat"); }

QString liveStreamName() { return QStringLiteral("chat-page-answer"); }

QByteArray deltaEvent(const QString &text, const QString &messageId)
{
    return eventLine(QJsonObject{{"event", "message"}, {"type", "text"}, {"content", text}, {"messageId", messageId}});
}

QByteArray completeEvent(const QString &messageId)
{
    return eventLine(QJsonObject{{"event", "complete"}, {"messageId", messageId}});
}

// Repeats the unit until it is long enough, then drops characters from the end until it fits. A
// three-byte character goes as a whole, so the result can fall short: 41 bytes would end inside
// the first Chinese character and gives 39.
QString streamedText(int bytes)
{
    static const QString unit = QStringLiteral("Streaming text for the chat page, with 中文 too. ");
    QString text;
    while (text.toUtf8().size() < bytes)
        text += unit;
    while (text.toUtf8().size() > bytes)
        text.chop(1);
    return text;
}

Response answer(const Request &req)
{
    const QString question = req.json().toObject().value("question").toString();
    // Tested before the pace pattern; a question with neither tag, or a body without a question,
    // falls through to the demo answer.
    if (question.startsWith(QStringLiteral("[live]")))
        return Response::liveEventStream(liveStreamName());
    static const QRegularExpression pace(QStringLiteral("^\\[stream (\\d+) (\\d+) (\\d+)\\]"));
    const QRegularExpressionMatch m = pace.match(question);
    if (!m.hasMatch())
        return chat::answer(req);
    // A number too large for an int reads as 0 and is then raised to the lower limit, so an
    // oversized byte count gives one byte, not the maximum of 1,048,576.
    const QString text = streamedText(std::clamp(m.captured(1).toInt(), 1, 1 << 20));
    // At least 1, or the loop below would never advance.
    const int step = std::clamp(m.captured(2).toInt(), 1, 4096);
    const int delay = std::clamp(m.captured(3).toInt(), 0, 10000);
    const QString id = QStringLiteral("paced-msg");
    QList<Chunk> chunks;
    // Steps count characters, not bytes: "[stream 51 20 50]" makes 47 characters, sent as deltas
    // of 20, 20 and 7. The closing event follows as a fourth chunk with the same delay.
    for (qsizetype at = 0; at < text.size(); at += step)
        chunks.append({deltaEvent(text.mid(at, step), id), delay});
    chunks.append({completeEvent(id), delay});
    return Response::eventStream(chunks);
}

}  // namespace fakeservice::samples::longchat

FAKESERVICE_SAMPLES(long_chat)
{
    using namespace fakeservice::samples::longchat;
    fake.route("GET", QStringLiteral("/api/v2/*/saa/chat/history?sessionId=long-session"),
               [](const fakeservice::Request &req) { return history(req, 10000); });
    for (int n : {20, 100, 200, 1000, 10000, 100000})
        fake.route("GET", QStringLiteral("/api/v2/*/saa/chat/history?sessionId=long-session-%1").arg(n),
                   [n](const fakeservice::Request &req) { return history(req, n); });
    fake.route("GET", QStringLiteral("/samples/pictures/*"), picture);
    // Signed-in and guest dialogues share one handler, and these routes add no sign-in check of
    // their own.
    fake.route("POST", QStringLiteral("/api/v2/") + avatarCode() + QStringLiteral("/saa/chat/dialogue"), answer);
    fake.route("POST", QStringLiteral("/api/v2/") + avatarCode() + QStringLiteral("/saa/chat/dialogue/guest"), answer);
}
