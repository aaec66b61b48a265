// The direct reading of answer payloads must give exactly what the general path gives:
// each stream runs once with the dialogue processor as the sole listener (direct reading)
// and once with a second listener on the event stream (general path only).
#include <QTest>

#include "app/core/services/sse/dialogue_sse_processor.h"

using namespace app;

namespace {

QStringList run(const QByteArray &body, qsizetype chunk, bool general)
{
    QStringList out;
    DialogueSSEProcessor p(SSEProcessorImpl::create());
    QObject::connect(&p, &DialogueSSEProcessor::event, [&](const DialogueSSEEvent &e) {
        out << e.toString() + QLatin1Char('|') + e.sessionId.value_or(QStringLiteral("-"))
                + QLatin1Char('|') + e.content().value_or(QStringLiteral("-"));
    });
    p.processDialogueStream();
    if (general) QObject::connect(p.sseProcessor(), &SSEProcessorImpl::event, [](const SSEEvent &) {});
    for (qsizetype at = 0; at < body.size(); at += chunk)
        p.sseProcessor()->addChunk(QByteArrayView(body).sliced(at, qMin(chunk, body.size() - at)));
    p.sseProcessor()->endOfBody();
    return out;
}

}  // namespace

class AnswerPayloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameAsGeneralPath_data()
    {
        QTest::addColumn<QByteArray>("body");
        auto row = [](const char *name, const char *body) { QTest::newRow(name) << QByteArray(body); };
        row("chinese answer", "data: {\"event\":\"message\",\"type\":\"text\",\"content\":\"你好😀\",\"messageId\":\"m1\",\"sessionId\":\"s1\"}\n\n");
        row("no event member", "data: {\"content\":\"hi\",\"messageId\":\"m1\"}\n");
        row("image", "data: {\"type\":\"image\",\"content\":\" `http://x/a.png` \",\"messageId\":\"m1\"}\n");
        row("thinking", "data: {\"event\":\"agent_thinking\",\"type\":\"image\",\"content\":\"hmm\",\"messageId\":\"m\",\"sessionId\":\"s\"}\n");
        row("named line, other event member", "event: message\ndata: {\"event\":\"status\",\"content\":\"x\"}\n");
        row("named thinking line", "event: agent_thinking\ndata: {\"content\":\"x\",\"type\":\"image\"}\n");
        row("embedded other name", "data: {\"event\":\"status\",\"groupId\":\"g\"}\n");
        row("escaped member name", "data: {\"\\u0065vent\":\"agent_thinking\",\"content\":\"x\"}\n");
        row("empty content", "data: {\"event\":\"message\",\"content\":\"\"}\n");
        row("number content", "data: {\"content\":12.50,\"messageId\":7}\n");
        row("null event", "data: {\"event\":null,\"content\":\"x\"}\n");
        row("ids in meta", "data: {\"content\":\"x\",\"meta\":{\"messageId\":\"m9\",\"sessionId\":\"s9\"}}\n");
        row("meta not an object", "data: {\"content\":\"x\",\"meta\":3}\n");
        row("repeated member", "data: {\"content\":\"a\",\"content\":\"b\"}\n");
        row("entities and escapes", "data: {\"content\":\"a &amp; b\\\\n c \\\"q\\\" \\u4f60\"}\n");
        row("nested members skipped", "data: {\"content\":\"x\",\"extra\":{\"a\":[1,2.5e3,{\"b\":null,\"c\":true}]}}\n");
        row("bad literal in a skipped member", "data: {\"content\":\"x\",\"a\":tru}\n");
        row("huge number", "data: {\"content\":\"x\",\"a\":1e400}\n");
        row("trailing text", "data: {\"content\":\"x\"} y\n");
        row("raw control character", "data: {\"content\":\"a\tb\"}\n");
        row("lone surrogate escape", "data: {\"content\":\"a\\ud800b\"}\n");
        row("bad escape", "data: {\"content\":\"a\\qb\"}\n");
        row("unterminated", "data: {\"content\":\"x\"\n");
        row("invalid UTF-8", "data: {\"content\":\"a\xff\xfe b\",\"messageId\":\"m\"}\n");
        row("no line feed at the end", "data: {\"content\":\"末尾\"}");
        row("ids change between deltas",
            "data: {\"content\":\"a\",\"messageId\":\"m1\",\"sessionId\":\"\"}\ndata: {\"content\":\"b\",\"messageId\":\"m1\"}\n"
            "data: {\"content\":\"c\",\"messageId\":\"m2\",\"sessionId\":\"s\"}\ndata: {\"content\":\"d\",\"messageId\":\"m1\"}\n");
        row("mixed stream",
            "event: start\ndata: {}\n\ndata: {\"content\":\"一\"}\n\nevent: message_chunk\ndata: {\"content\":\"c\",\"groupId\":\"g\"}\n"
            "data: {\"event\":\"complete\",\"messageId\":\"m\"}\n<END_OF_MESSAGE>\ndata: {\"content\":\"二\"}\n");
    }

    void sameAsGeneralPath()
    {
        QFETCH(QByteArray, body);
        const QStringList expected = run(body, body.size() + 1, true);
        for (qsizetype chunk : {qsizetype(1), qsizetype(3), body.size() + 1}) {
            QCOMPARE(run(body, chunk, false), expected);
            QCOMPARE(run(body, chunk, true), expected);
        }
    }

    // Input pushed by a listener while a chunk is read follows that chunk, in order.
    void listenerPushesMore()
    {
        for (bool general : {false, true}) {
            SSEProcessorImpl *sse = nullptr;
            QStringList seen;
            DialogueSSEProcessor p(SSEProcessorImpl::create());
            QObject::connect(&p, &DialogueSSEProcessor::event, [&](const DialogueSSEEvent &e) {
                seen << e.content().value_or(QStringLiteral("-"));
                if (seen.size() == 1) sse->addChunk("data: {\"content\":\"c\"}\ndata: {\"con");
            });
            p.processDialogueStream();
            sse = p.sseProcessor();
            if (general) QObject::connect(sse, &SSEProcessorImpl::event, [](const SSEEvent &) {});
            sse->addChunk("data: {\"content\":\"a\"}\ndata: {\"content\":\"b\"}\n");
            sse->addChunk("tent\":\"d\"}\n");
            sse->endOfBody();
            QCOMPARE(seen, (QStringList{"a", "b", "c", "d", "-"}));
        }
    }

    // A listener that lets go of the stream on the first answer gets nothing more.
    void deletionInsideAnAnswer()
    {
        auto p = std::make_unique<DialogueSSEProcessor>(SSEProcessorImpl::create());
        int seen = 0;
        QObject::connect(p.get(), &DialogueSSEProcessor::event, [&](const DialogueSSEEvent &) {
            ++seen;
            p.reset();
        });
        p->processDialogueStream();
        p->sseProcessor()->addChunk("data: {\"content\":\"a\"}\ndata: {\"content\":\"b\"}\n");
        QCOMPARE(seen, 1);
        QVERIFY(!p);
    }
};

QTEST_GUILESS_MAIN(AnswerPayloadTest)
#include "answer_payload_test.moc"
