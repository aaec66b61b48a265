/*
 * Drives the SSE classes with byte chunks held in memory and compares what their signals deliver
 * with expected text. Two helpers, runProcessor and runDialogue, feed a body to a fresh processor,
 * and the describe overloads turn events into short strings that table rows can list. The order of
 * calls matters: listeners connect, the stream is started, chunks go in, then the body either ends
 * or fails. Several tests feed the same bytes cut at different places, because chunk borders must
 * not change the result. Others call the UTF-8 decoder, the error handler, the entity decoder and
 * the Soul Forge line reader directly.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include "app/core/services/sse/dialogue_sse_processor.h"
#include "app/core/services/sse/html_entities.h"
#include "app/core/services/sse/soul_forge_sse.h"
#include "app/core/services/sse/sse_processor.h"

using namespace app;

namespace {

// Output of one run. done stays false until the processor emits its done signal, so a test can
// tell a finished stream from one that merely stopped.
struct Run {
    QList<SSEEvent> events;
    QList<SSEError> errors;
    bool done = false;
};

// Feeds the chunks to a fresh processor and records its whole output.
Run runProcessor(const QList<QByteArray> &chunks, std::optional<SSEError> failure = std::nullopt)
{
    // Declared before p because the listeners hold references to it. They are functor connections
    // without a context object, so they run directly inside the emitting call and need no event
    // loop.
    Run run;
    SSEProcessorImpl p;
    QObject::connect(&p, &SSEProcessorImpl::event, [&](const SSEEvent &e) { run.events << e; });
    QObject::connect(&p, &SSEProcessorImpl::error, [&](const SSEError &e) { run.errors << e; });
    QObject::connect(&p, &SSEProcessorImpl::done, [&] { run.done = true; });
    p.begin();
    for (const QByteArray &c : chunks) p.addChunk(c);
    // A body has one ending: a failure replaces endOfBody rather than coming before it.
    if (failure) p.failBody(*failure);
    else p.endOfBody();
    return run;
}

// "type|eventName|data" per event, the end-of-stream event left out.
QStringList describe(const QList<SSEEvent> &events)
{
    QStringList out;
    for (const SSEEvent &e : events) {
        // The processor's own closing event has type complete and no name. A complete event that
        // came from the body does have a name and is kept, as with <END_OF_MESSAGE>.
        if (!e.eventName && e.type == SSEEventType::complete) continue;
        // mid(13) cuts off a prefix as long as "SSEEventType.". A missing name and null data both
        // print as "-", while an empty name prints as nothing, so "unknown||x" and "unknown|-|x"
        // are different results.
        out << typeName(e.type).mid(13) + QLatin1Char('|') + e.eventName.value_or(QStringLiteral("-")) + QLatin1Char('|')
                + (e.data.isNull() ? QStringLiteral("-") : e.data.toString());
    }
    return out;
}

// Same feeding pattern one layer up: the dialogue processor is started first, then raw bytes go in
// through its inner sseProcessor and come out as dialogue events.
QList<DialogueSSEEvent> runDialogue(const QList<QByteArray> &chunks, std::optional<SSEError> failure = std::nullopt)
{
    QList<DialogueSSEEvent> out;
    DialogueSSEProcessorFactory factory;
    auto p = factory.createProcessor();
    QObject::connect(p.get(), &DialogueSSEProcessor::event, [&](const DialogueSSEEvent &e) { out << e; });
    p->processDialogueStream();
    for (const QByteArray &c : chunks) p->sseProcessor()->addChunk(c);
    if (failure) p->sseProcessor()->failBody(*failure);
    else p->sseProcessor()->endOfBody();
    return out;
}

// Prints the type followed by the fields that are set. A field that is set but empty still
// appears, so "connected sid=" is not the same as "connected".
QStringList describe(const QList<DialogueSSEEvent> &events)
{
    QStringList out;
    for (const DialogueSSEEvent &e : events) {
        // The prefix cut here is as long as "DialogueSSEEventType.", 21 characters.
        QString s = typeName(e.type).mid(21);
        auto add = [&](const char *k, const std::optional<QString> &v) {
            if (v) s += QLatin1Char(' ') + QLatin1String(k) + QLatin1Char('=') + *v;
        };
        // Content is left out for error events, so their text shows up once, under the error key.
        add("content", e.type == DialogueSSEEventType::error ? std::nullopt : e.content());
        add("mid", e.messageId);
        add("sid", e.sessionId);
        add("error", e.error);
        add("name", e.avatarName);
        add("code", e.avatarCode);
        add("group", e.groupId);
        out << s;
    }
    return out;
}

// Nine events in one body that is awkward to cut: CR LF and plain LF endings, a comment, Chinese
// text, an emoji, an invalid 0xFF byte, and a last marker with no line feed after it.
const QByteArray kRealisticBody =
    "event: connected\r\ndata: {\"sessionId\":\"s1\"}\r\n\r\n"
    ": keep-alive\n"
    "data: {\"event\":\"agent_thinking\",\"content\":\"想一想&amp;\",\"messageId\":\"m1\"}\n\n"
    "data: {\"event\":\"message\",\"content\":\"你好，世界\\\\n第二行\",\"messageId\":\"m1\",\"sessionId\":\"s1\"}\n\n"
    "event: tool_call\ndata: {\"msgId\":\"m1\",\"callId\":\"c1\",\"name\":\"搜索\",\"arguments\":\"{}\",\"sequenceNumber\":1}\n\n"
    "event: tool_output\ndata: {\"msgId\":\"m1\",\"callId\":\"c1\",\"name\":\"搜索\",\"output\":\"结果😀\"}\n\n"
    "data: bad \xFF byte\n"
    "event: message_chunk\ndata: {\"content\":\"群聊\",\"avatarName\":\"小明\",\"avatarCode\":\"a1\",\"groupId\":\"g1\"}\n\n"
    "data: {\"event\":\"complete\",\"type\":\"text\",\"messageId\":\"m1\"}\n"
    "<END_OF_MESSAGE>";

}  // namespace

// QTest runs the private slots as tests and calls the slot with the _data suffix first to fill the
// table for its partner. The class sits in a .cpp file, so the moc include at the end is needed
// for its meta-object.
class SseParserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineGrammarAndDispatch_data();
    void lineGrammarAndDispatch();
    void splitAnywhereGivesTheSameEvents();
    void decoder_data();
    void decoder();
    void endOfStreamAndFailure();
    void processorLifecycle();
    void errorClassification();
    void dialogueMapping_data();
    void dialogueMapping();
    void dialogueFailureAndCancel();
    void htmlEntities();
    void soulForgeLines_data();
    void soulForgeLines();
    void soulForgeAcrossChunks();
};

void SseParserTest::lineGrammarAndDispatch_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    // Decodes the expected texts as UTF-8, so rows may hold non-ASCII characters.
    const auto L = [](std::initializer_list<const char *> l) {
        QStringList s;
        for (auto *x : l) s << QString::fromUtf8(x);
        return s;
    };
    // The pending name message_chunk is used up by "a". The second payload names itself through
    // its event member, and the third has neither source, so it falls back to message.
    QTest::newRow("event name applies to the first data line only")
        << QByteArray("event: message_chunk\ndata: a\ndata: {\"event\":\"status\",\"x\":1}\ndata: {\"x\":2}\n")
        << L({"messageChunk|message_chunk|a", "status|status|{\"event\":\"status\",\"x\":1}", "message|message|{\"x\":2}"});
    // In standard SSE a blank line ends the event and resets its name. Here events are dispatched
    // per data line, so the name survives until a data line uses it.
    QTest::newRow("blank line keeps the pending name")
        << QByteArray("event: heartbeat\n\ndata: {\"t\":1}\n") << L({"heartbeat|heartbeat|{\"t\":1}"});
    // The empty data line emits nothing but still uses up "status", which is why x arrives as a
    // plain message.
    QTest::newRow("empty data clears the pending name")
        << QByteArray("event: status\ndata:\ndata: x\n") << L({"message|message|x"});
    // start is emitted by the event line itself, without data. Its name stays pending, so p comes
    // out under the name start but with type unknown.
    QTest::newRow("start event at once, then its data is unknown")
        << QByteArray("event: start\ndata: p\n") << L({"start|start|-", "unknown|start|p"});
    // The comment and the line that opens with a brace give nothing. Other text outside a data
    // field becomes a message with its ends trimmed, and id and retry get no special treatment:
    // the whole line is the text.
    QTest::newRow("comment, brace line, plain words, id and retry fields")
        << QByteArray(":c\n{\"a\":1}\n  hello world \nid: 7\nretry: 100\n")
        << L({"message|message|hello world", "message|message|id: 7", "message|message|retry: 100"});
    QTest::newRow("message markers")
        << QByteArray("<START_OF_MESSAGE>\n<END_OF_MESSAGE>\n") << L({"start|start|-", "complete|complete|{\"type\":\"text\"}"});
    // The name is found in the raw text even though the payload does not parse as JSON. The data
    // then stays a string.
    QTest::newRow("embedded name in text that is no JSON")
        << QByteArray("data: {\"event\" : \"mcp\", broken\n") << L({"mcp|mcp|{\"event\" : \"mcp\", broken"});
    // A null member counts as absent, so the default name applies. The expected text lists content
    // before event because the parsed object prints its keys in sorted order.
    QTest::newRow("embedded event member that is null")
        << QByteArray("data: {\"event\":null,\"content\":\"c\"}\n") << L({"message|message|{\"content\":\"c\",\"event\":null}"});
    // Unlike null, an empty string is taken as a name, and it matches no known type. The second
    // payload shows the same for text that is not valid JSON.
    QTest::newRow("embedded event member that is empty names an unknown event")
        << QByteArray("data: {\"event\":\"\",\"content\":\"c\"}\ndata: [\"event\": \"\"]\n")
        << L({"unknown||{\"event\":\"\",\"content\":\"c\"}", "unknown||[\"event\": \"\"]"});
    // Both type and name become message, so the dialogue layer cannot recognise thinking from the
    // event line; it needs the payload's own member.
    QTest::newRow("agent_thinking dispatches as message")
        << QByteArray("event: agent_thinking\ndata: {\"content\":\"t\"}\n") << L({"message|message|{\"content\":\"t\"}"});
    // The bytes E2 80 A8 are U+2028. What follows either character on the same line is dropped:
    // "cd" and "gh" produce no event.
    QTest::newRow("payload ends at a carriage return or line separator")
        << QByteArray("data: ab\rcd\ndata: ef\xE2\x80\xA8gh\n") << L({"message|message|ab", "message|message|ef"});
    // 42 arrives as a number and "q" loses its quotes, since the payload is parsed as JSON before
    // it is stored.
    QTest::newRow("scalar JSON payloads are decoded")
        << QByteArray("event: connected\ndata: 42\nevent: complete\ndata: \"q\"\n")
        << L({"connected|connected|42", "complete|complete|q"});
    QTest::newRow("names are case sensitive; other names are unknown")
        << QByteArray("event: Status\ndata: x\nevent: agent-daily-limit-reached\ndata: {\"content\":\"l\"}\n")
        << L({"unknown|Status|x", "agentDailyLimitReached|agent-daily-limit-reached|{\"content\":\"l\"}"});
    QTest::newRow("event line without a name changes nothing")
        << QByteArray("event: mcp\nevent: !\ndata: x\n") << L({"mcp|mcp|x"});
    // Five tool payloads give one event. The text "1", the array, and the numbers 1.0 and 1e0 are
    // rejected without an error; a sequence number has to be written as a plain integer, like the
    // 2 in the last one.
    QTest::newRow("tool payloads: bad sequence number or no object give nothing")
        << QByteArray("event: tool_call\ndata: {\"sequenceNumber\":\"1\"}\nevent: tool_call\ndata: [1]\n"
                      "event: tool_call\ndata: {\"sequenceNumber\":1.0}\nevent: tool_output\ndata: {\"sequenceNumber\":1e0}\n"
                      "event: tool_output\ndata: {\"name\":\"n\",\"status\":\"ok\",\"sequenceNumber\":2}\n")
        << L({"toolOutput|tool_output|ToolOutputEventData{name: n, status: ok}"});
    // The last line has no line feed, so endOfBody has to deliver it. The trimmed characters are
    // U+3000 in front and U+00A0 behind.
    QTest::newRow("last line without a line feed, unicode spaces trimmed")
        << QByteArray("data: a\n\xE3\x80\x80tail\xC2\xA0") << L({"message|message|a", "message|message|tail"});
}

void SseParserTest::lineGrammarAndDispatch()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    const Run run = runProcessor({body});
    QCOMPARE(describe(run.events), expected);
}

void SseParserTest::splitAnywhereGivesTheSameEvents()
{
    // The uncut run is the reference for the comparisons below, so its own content is checked
    // first.
    const Run whole = runProcessor({kRealisticBody});
    QCOMPARE(whole.events.size(), 10);  // nine events and the end of the stream
    QVERIFY(describe(whole.events).contains(QStringLiteral("message|message|bad \uFFFD byte")));
    // Tries the cut positions from 1 to size - 1, so neither half is empty. Some cuts fall inside
    // a multi-byte character, between CR and LF, or inside the end marker.
    for (int cut = 1; cut < kRealisticBody.size(); ++cut) {
        const Run split = runProcessor({kRealisticBody.left(cut), kRealisticBody.mid(cut)});
        // Compares the events themselves, not their descriptions, because describe leaves out the
        // closing event.
        if (split.events != whole.events) QFAIL(qPrintable(QStringLiteral("differs when split at %1").arg(cut)));
    }
    QList<QByteArray> bytes;
    // One byte per chunk is the finest split possible: a three-byte character then spans three
    // addChunk calls.
    for (char c : kRealisticBody) bytes << QByteArray(1, c);
    QCOMPARE(runProcessor(bytes).events, whole.events);
    // The dialogue layer sees the same body the same way.
    QCOMPARE(runDialogue(bytes), runDialogue({kRealisticBody}));
}

void SseParserTest::decoder_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("expected");  // one text per addBytes call, then the flush
    const QByteArray zhong = "\xE4\xB8\xAD";    // 中
    // A lone lead byte yields an empty text and is held back until the rest of the character
    // arrives.
    QTest::newRow("character split over two chunks")
        << QList<QByteArray>{zhong.left(1), zhong.mid(1) + "a"} << QStringList{"", "中a", ""};
    QTest::newRow("split over three chunks")
        << QList<QByteArray>{zhong.left(1), zhong.mid(1, 1), zhong.mid(2)} << QStringList{"", "", "中", ""};
    // The literal is written in two pieces because a hex escape takes in as many hex digits as
    // follow; "\xFFb" would be read as one number.
    QTest::newRow("0xFF in the middle")
        << QList<QByteArray>{"a\xFF" "b" + zhong} << QStringList{"a\uFFFDb中", ""};
    // E4 opens a three-byte sequence, but 41 cannot continue it, so E4 is replaced and A is kept.
    // C0 and AF are both invalid alone and give two more replacements.
    QTest::newRow("bad continuation: one replacement per byte")
        << QList<QByteArray>{"\xE4\x41\xC0\xAF"} << QStringList{"\uFFFDA\uFFFD\uFFFD", ""};
    // ED A0 80 would be the surrogate U+D800, and E0 80 AF an overlong form of "/". Both give
    // three replacements, one for each byte.
    QTest::newRow("surrogate and overlong forms are rejected")
        << QList<QByteArray>{"\xED\xA0\x80x\xE0\x80\xAF"} << QStringList{"\uFFFD\uFFFD\uFFFDx\uFFFD\uFFFD\uFFFD", ""};
    QTest::newRow("two-byte sequences, one split")
        << QList<QByteArray>{"caf\xC3\xA9 na\xC3", "\xAFve"} << QStringList{"café na", "ïve", ""};
    QTest::newRow("four bytes split, emoji")
        << QList<QByteArray>{"\xF0\x9F", "\x98\x80"} << QStringList{"", "😀", ""};
    // The two leftover bytes E4 B8 are a valid start cut short, and flush turns them into a single
    // replacement, not one per byte as for the rejected forms above.
    QTest::newRow("truncated at the end of the body")
        << QList<QByteArray>{"ok" + zhong.left(2)} << QStringList{"ok", "\uFFFD"};
    QTest::newRow("pending lead followed by ASCII")
        << QList<QByteArray>{"\xE4", "AB"} << QStringList{"", "\uFFFDAB", ""};
    // Only the very first bytes of the body are a byte order mark; later U+FEFF are text,
    // wherever the network cuts.
    const QString mark(QChar(0xFEFF));
    QTest::newRow("mark at the start of the body")
        << QList<QByteArray>{"\xEF\xBB\xBF" "a"} << QStringList{"a", ""};
    QTest::newRow("mark at the start, split")
        << QList<QByteArray>{"\xEF\xBB", "\xBF" "a"} << QStringList{"", "a", ""};
    QTest::newRow("U+FEFF starting a later chunk")
        << QList<QByteArray>{"a", "\xEF\xBB\xBF" "b"} << QStringList{"a", mark + "b", ""};
    QTest::newRow("U+FEFF split across chunks")
        << QList<QByteArray>{"a\xEF", "\xBB\xBF" "b"} << QStringList{"a", mark + "b", ""};
    // The first mark is removed and the second is kept as text, so removal happens once per body.
    QTest::newRow("two marks at the start")
        << QList<QByteArray>{"\xEF\xBB\xBF\xEF\xBB\xBF"} << QStringList{mark, ""};
    QTest::newRow("U+FEFF cut at the end of a later chunk")
        << QList<QByteArray>{"a", "\xEF\xBB", "\xBF"} << QStringList{"a", "", mark, ""};
}

void SseParserTest::decoder()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, expected);
    StreamUtf8Decoder d;
    QStringList got;
    for (const QByteArray &c : chunks) got << d.addBytes(c);
    // flush adds one more text after the chunks, so an expected list is one longer than its chunk
    // list.
    got << d.flush();
    QCOMPARE(got, expected);
    // Bytes still pending after flush would leak into whatever is decoded next.
    QVERIFY(d.pendingBytes().isEmpty());
}

void SseParserTest::endOfStreamAndFailure()
{
    // This closing event follows both normal and failed bodies, so a listener can wait for it
    // without knowing how the body ended.
    const SSEEvent end = SSEEvent::complete(QJsonObject{{"type", "stream_complete"}}, std::nullopt);
    const Run ok = runProcessor({"data: x\n"});
    QVERIFY(ok.done);
    QCOMPARE(ok.events.last(), end);

    // A failed body drops its unfinished line, reports the error, then ends the same way.
    const Run failed = runProcessor({"data: a\ndata: unfinished"}, SSEError::networkError("Connection reset by peer"));
    // "unfinished" has no line feed and is dropped. After a normal end the same line would have
    // been delivered.
    QCOMPARE(describe(failed.events), QStringList{"message|message|a"});
    QCOMPARE(failed.errors.size(), 1);
    QCOMPARE(failed.events.last(), end);
    QVERIFY(failed.done);
}

void SseParserTest::processorLifecycle()
{
    {
        SSEProcessorImpl p;
        p.begin();
        // A processor takes one body at a time: a second begin while the first is open throws.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, p.begin());
        p.close();
    }
    {
        SSEProcessorImpl p;
        p.close();
        // Uses try and catch instead of the macro because the message text is checked too, not
        // just the exception type.
        try {
            p.begin();
            QFAIL("a closed processor took a body");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("SSE处理器已关闭"));
        }
    }
    {
        // Closing from a listener stops delivery at once and stops reading the body.
        int cancels = 0;
        QStringList seen;
        SSEProcessorImpl p;
        QObject::connect(&p, &SSEProcessorImpl::event, [&](const SSEEvent &e) {
            seen << e.data.toString();
            p.close();
        });
        // The callback tells the owner of the body to stop reading. close runs it, and the
        // endOfBody call that follows must not run it again.
        p.begin([&] { ++cancels; });
        // Both lines sit in one chunk, so close is called while the second is still waiting. That
        // line must not reach the listener.
        p.addChunk("data: 1\ndata: 2\n");
        p.endOfBody();
        QCOMPARE(seen, QStringList{"1"});
        QCOMPARE(cancels, 1);
    }
    {
        // A listener may delete the processor while it delivers.
        auto *p = new SSEProcessorImpl;
        int seen = 0;
        QObject::connect(p, &SSEProcessorImpl::event, [&] {
            ++seen;
            // The delete happens while addChunk is still on the stack with a second line to go.
            // The processor has to notice that it is gone and return without touching its members;
            // afterwards the test reads only its own counter.
            delete p;
        });
        p->begin();
        p->addChunk("data: 1\ndata: 2\n");
        QCOMPARE(seen, 1);
    }
}

void SseParserTest::errorClassification()
{
    // For a runtime_error the type follows from words in the message, as "Receive timeout" gives
    // timeoutError. An SSEError keeps its type and message, and a value that is no std::exception,
    // or a null pointer, gets the default text.
    SSEErrorHandler h;
    const struct {
        std::exception_ptr error;
        SSEErrorType type;
        QString message;
    } cases[] = {
        {std::make_exception_ptr(std::runtime_error("Receive timeout")), SSEErrorType::timeoutError, "Receive timeout"},
        {std::make_exception_ptr(std::runtime_error("Connection refused")), SSEErrorType::connectionError, "Connection refused"},
        {std::make_exception_ptr(std::runtime_error("network unreachable")), SSEErrorType::networkError, "network unreachable"},
        {std::make_exception_ptr(std::runtime_error("bad JSON")), SSEErrorType::parseError, "bad JSON"},
        {std::make_exception_ptr(std::runtime_error("odd")), SSEErrorType::unknownError, "odd"},
        // A programming error is unknown whatever its words.
        {std::make_exception_ptr(std::logic_error("timeout in code")), SSEErrorType::unknownError, "timeout in code"},
        {std::make_exception_ptr(SSEError::parseError("kept")), SSEErrorType::parseError, "kept"},
        {std::make_exception_ptr(42), SSEErrorType::unknownError, "未知错误"},
        {nullptr, SSEErrorType::unknownError, "未知错误"},
    };
    for (const auto &c : cases) {
        const SSEError e = h.handleError(c.error, QVariantMap{{"k", 1}});
        QCOMPARE(e.type(), c.type);
        QCOMPARE(e.message(), c.message);
    }
    // The text for users depends on the type alone and is separate from message(), which keeps the
    // original wording.
    QCOMPARE(userMessage(SSEErrorType::timeoutError), QStringLiteral("请求超时，请检查网络连接"));
    QCOMPARE(userMessage(SSEErrorType::unknownError), QStringLiteral("发生未知错误，请稍后重试"));
}

void SseParserTest::dialogueMapping_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");  // without the closing dialogueComplete
    const auto L = [](std::initializer_list<const char *> l) {
        QStringList s;
        for (auto *x : l) s << QString::fromUtf8(x);
        return s;
    };
    // The session id is also found inside meta. With no id the event is still sent, with an empty
    // sid rather than a missing one.
    QTest::newRow("connected with and without a session id")
        << QByteArray("event: connected\ndata: {\"meta\":{\"sessionId\":\"s9\"}}\nevent: connected\ndata: {}\n")
        << L({"connected sid=s9", "connected sid="});
    // The C++ literal "\\\\n" puts two backslashes and an n into the body. JSON decoding leaves
    // one backslash and n, and the text cleaning then makes a real line feed of them, after
    // decoding &amp;.
    QTest::newRow("message text is cleaned; empty content gives nothing")
        << QByteArray("data: {\"content\":\"a &amp; b\\\\nc\",\"messageId\":\"m\",\"sessionId\":\"s\"}\n"
                      "data: {\"content\":\"\"}\n")
        << L({"messageContent content=a & b\nc mid=m sid=s"});
    // The two lines are mirror images: the payload's member wins over the event line in the first,
    // and the event line alone is not enough in the second. The message id is taken from meta.
    QTest::newRow("thinking by the payload's member, not by the event line")
        << QByteArray("event: message\ndata: {\"event\":\"agent_thinking\",\"content\":\"t\",\"meta\":{\"messageId\":\"m\"}}\n"
                      "event: agent_thinking\ndata: {\"content\":\"u\"}\n")
        << L({"agentThinking content=t mid=m", "messageContent content=u"});
    // Blanks and backticks around the address are stripped.
    QTest::newRow("image content is a bare URL")
        << QByteArray("data: {\"type\":\"image\",\"content\":\" `http://x/a.png` \"}\n")
        << L({"imageContent content=http://x/a.png"});
    QTest::newRow("plain text arrives as message text")
        << QByteArray("hello\\tthere\n") << L({"messageContent content=hello\tthere"});
    // Five complete events give three results. {"type":"text"} without a messageId adds nothing,
    // whether it comes from a data line or from <END_OF_MESSAGE>, and a payload that is not JSON
    // closes the dialogue without an id.
    QTest::newRow("completion rules")
        << QByteArray("data: {\"event\":\"complete\",\"messageId\":\"m\",\"sessionId\":\"s\"}\n"
                      "event: complete\ndata: {\"type\":\"text\",\"messageId\":\"m2\"}\n"
                      "event: complete\ndata: {\"type\":\"text\"}\n"
                      "<END_OF_MESSAGE>\n"
                      "event: complete\ndata: not json\n")
        << L({"complete mid=m sid=s", "dialogueComplete mid=m2",
              "dialogueComplete"});
    // Defaults differ by event. A chunk fills a missing name and group with empty strings, whereas
    // message_complete leaves them unset and also treats an empty avatarCode as unset. Its id
    // comes from message_id, so the messageId value "no" does not show up.
    QTest::newRow("group events")
        << QByteArray("event: status\ndata: {\"groupId\":\"g\"}\n"
                      "event: message_start\ndata: {\"avatarName\":\"A\",\"avatarCode\":\"a\",\"groupId\":\"g\"}\n"
                      "event: message_chunk\ndata: {\"content\":\"x&lt;y\",\"avatarCode\":\"a\"}\n"
                      "event: message_complete\ndata: {\"messageId\":\"no\",\"avatarCode\":\"\",\"groupId\":\"g\"}\n"
                      "event: message_complete\ndata: {\"message_id\":\"m\",\"avatarName\":\"A\"}\n")
        << L({"status group=g", "messageStart name=A code=a group=g",
              "messageChunk content=x<y name= code=a group=", "messageComplete group=g",
              "messageComplete mid=m name=A"});
    // The timestamp must be written as an integer: "5" is text and 5E0 has an exponent, and the
    // nested timestamp 1 does not make up for it. A failure becomes an error event and the stream
    // goes on, so the later lines are still handled.
    QTest::newRow("heartbeat and its failure path")
        << QByteArray("event: heartbeat\ndata: {\"groupId\":\"g\",\"timestamp\":5}\n"
                      "event: heartbeat\ndata: {\"timestamp\":\"5\"}\n"
                      "event: heartbeat\ndata: {\"timestamp\":5E0,\"x\":{\"timestamp\":1}}\n"
                      "event: status\ndata: nope\n")
        << L({"heartbeat group=g", "error error=解析心跳事件失败: TypeError: \"timestamp\" is not an integer",
              "error error=解析心跳事件失败: TypeError: \"timestamp\" is not an integer",
              "error error=解析群聊状态事件失败: FormatException: illegal value"});
    // msgId turns into the event's message id, and the content is the printed form of the tool
    // data, with null for the missing status. The unknown name "other" is dropped silently.
    QTest::newRow("tool events carry their message id; limit; mcp; unknown gives nothing")
        << QByteArray("event: tool_call\ndata: {\"msgId\":\"m\",\"name\":\"n\",\"content\":\"c\"}\n"
                      "event: agent-daily-limit-reached\ndata: {\"content\":\"今日已达上限\"}\n"
                      "event: mcp\ndata: {\"k\":1}\n"
                      "event: other\ndata: x\n")
        << L({"toolCall content=ToolCallEventData{name: n, status: null, content: c} mid=m",
              "agentDailyLimitReached content=今日已达上限", "mcpData content={\"k\":1}"});
    // Here the user gets the general text for unknownError, without the parsing detail that the
    // heartbeat errors carry.
    QTest::newRow("a meta member that is no object is an unknown error")
        << QByteArray("event: connected\ndata: {\"meta\":\"x\"}\n") << L({"error error=发生未知错误，请稍后重试"});
}

void SseParserTest::dialogueMapping()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    QList<DialogueSSEEvent> events = runDialogue({body});
    // takeLast needs a non-empty list, so this check must come first.
    QVERIFY(!events.isEmpty());
    // Every body that ends normally ends with the stream's own completion.
    const DialogueSSEEvent last = events.takeLast();
    QCOMPARE(last, DialogueSSEEvent::dialogueComplete(QJsonObject{{"type", "stream_complete"}}));
    QCOMPARE(describe(events), expected);
}

void SseParserTest::dialogueFailureAndCancel()
{
    const QList<DialogueSSEEvent> failed =
        runDialogue({"data: {\"content\":\"部分\"}\n"}, SSEErrorHandler().handleError(QStringLiteral("Receive timeout")));
    QCOMPARE(describe(failed), (QStringList{"messageContent content=部分", "error error=请求超时，请检查网络连接",
                                            "dialogueComplete"}));

    // The listener lets go after the first event: no more events, the body is no longer read.
    DialogueSSEProcessorFactory factory;
    auto p = factory.createProcessor();
    int cancels = 0, seen = 0;
    // Cancelling is not finishing: done must stay silent after cancel, even though endOfBody is
    // called later.
    QSignalSpy done(p.get(), &DialogueSSEProcessor::done);
    QObject::connect(p.get(), &DialogueSSEProcessor::event, [&] {
        ++seen;
        p->cancel();
    });
    p->processDialogueStream([&] { ++cancels; });
    // The first event cancels the stream while the second line waits in the same chunk, so seen
    // has to stay at 1.
    p->sseProcessor()->addChunk("data: 1\ndata: 2\n");
    p->sseProcessor()->endOfBody();
    QCOMPARE(seen, 1);
    QCOMPARE(cancels, 1);
    QCOMPARE(done.count(), 0);
    // A cancelled processor cannot be started again; a new one has to come from the factory.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, p->processDialogueStream());
}

void SseParserTest::htmlEntities()
{
    // Without ";" a name is decoded before a blank, a comma or a full stop, but not before a
    // letter, a digit or "=". So "&copy 2024" changes while "&copy=2" stays, and "&timestamp" is
    // not misread as "&times". &#150; is 0x96, an en dash in windows-1252, hence U+2013.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"a &amp; b &lt;c&gt; &quot;q&quot; &#39;", "a & b <c> \"q\" '"},
        {"&#20013;&#x6587;&#X1F600;", "中文😀"},
        {"&copy 2024 &notit; &unknown; & alone &#;", "© 2024 &notit; &unknown; & alone &#;"},
        // A name without ';' stays text inside a word or a query.
        {"?a=1&copy=2&not=3&timestamp=4&amp;x", "?a=1&copy=2&not=3&timestamp=4&x"},
        {"&ampx &amp= &lt3 &copy, &not.", "&ampx &amp= &lt3 ©, ¬."},
        // C1 references read as windows-1252; its five holes stay as they are.
        {"&#150;&#x80;&#159;&#x81;&#157;", "\u2013\u20AC\u0178\u0081\u009D"},
        {"&#0;&#x110000;", "\uFFFD\uFFFD"},
        {"&NotEqualTilde;", "\u2242\u0338"},
    };
    for (const auto &c : cases) QCOMPARE(decodeHtmlEntities(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

// Rows fall into three groups: a valid event, an empty result for input that is ignored, and an
// error event for input that is malformed.
void SseParserTest::soulForgeLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");  // "type content option questionId error", or "" for nothing
    QTest::newRow("start") << R"(data: {"type":"action","content":"start"})" << "start";
    QTest::newRow("end without blank") << R"(data:{"type":"action","content":"end"})" << "end";
    // The error field is set but empty, which prints as "err=" and differs from having no error
    // field.
    QTest::newRow("error bare") << R"(data: {"type":"action","content":"error"})" << "error err=";
    QTest::newRow("error reason") << R"(data: {"type":"action","content":"error:  余额不足 "})" << "error err=余额不足";
    QTest::newRow("other action") << R"(data: {"type":"action","content":"pause"})" << "";
    QTest::newRow("title decoded") << R"(data: {"type":"title","content":"A &amp; B"})" << "title c=A & B";
    QTest::newRow("option") << R"(data: {"type":"option","content":"选项","option":"A"})" << "option c=选项 o=A";
    // A missing required field makes the line count as nothing, not as an error.
    QTest::newRow("option without key") << R"(data: {"type":"option","content":"x"})" << "";
    QTest::newRow("question") << R"(data: {"type":"question","content":"q","questionId":3})" << "question c=q q=3";
    QTest::newRow("question without id") << R"(data: {"type":"question","content":"q"})" << "";
    QTest::newRow("answer") << R"(data: {"type":"answer","content":"a","questionId":3})" << "answer c=a q=3";
    QTest::newRow("no type") << R"(data: {"content":"x"})" << "";
    // The line must begin with "data:" exactly; one blank in front and it is ignored.
    QTest::newRow("blank before data") << R"( data: {"type":"action","content":"start"})" << "";
    // A missing question id is ignored, but one of the wrong type is reported, with the whole line
    // quoted in the error.
    QTest::newRow("question id as text")
        << R"(data: {"type":"question","content":"q","questionId":"3"})"
        << R"(error err=Failed to parse Soul Forge SSE line: data: {"type":"question","content":"q","questionId":"3"}, error: type 'questionId' is not an int)";
    // 3.0 equals 3 in value but is still refused, so the way the number is written decides.
    QTest::newRow("question id written with a fraction")
        << R"(data: {"type":"question","content":"q","questionId":3.0})"
        << R"(error err=Failed to parse Soul Forge SSE line: data: {"type":"question","content":"q","questionId":3.0}, error: type 'questionId' is not an int)";
    QTest::newRow("question id among nested and escaped keys")
        << R"(data: {"a":{"questionId":1.5},"s":"\"questionId\":2.0","question\u0049d":7,"type":"answer","content":"a"})" << "answer c=a q=7";
    QTest::newRow("no object") << "data: [1]"
                               << "error err=Failed to parse Soul Forge SSE line: data: [1], error: the payload is not a JSON object";
}

void SseParserTest::soulForgeLines()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    const auto e = SoulForgeSSEProcessor::readLine(line);
    // Stays null when readLine returns nothing, and a null QString compares equal to the "" in the
    // table.
    QString got;
    if (e) {
        // The prefix cut here is 22 characters, the length of "SoulForgeSSEEventType.".
        got = typeName(e->type).mid(22);
        if (e->content) got += " c=" + *e->content;
        if (e->option) got += " o=" + *e->option;
        if (e->questionId) got += " q=" + QString::number(*e->questionId);
        if (e->error) got += " err=" + *e->error;
    }
    QCOMPARE(got, expected);
}

void SseParserTest::soulForgeAcrossChunks()
{
    // The first line ends in CR LF and the second in nothing, so one cut falls between CR and LF,
    // and the end event depends on endOfBody.
    const QByteArray body = QByteArrayLiteral("data: {\"type\":\"title\",\"content\":\"灵魂\"}\r")
        + "\ndata: {\"type\":\"action\",\"content\":\"end\"}";
    QList<SoulForgeSSEEvent> whole;
    {
        SoulForgeSSEProcessor p;
        QObject::connect(&p, &SoulForgeSSEProcessor::event, [&](const SoulForgeSSEEvent &e) { whole << e; });
        p.addChunk(body);
        p.endOfBody();
    }
    // Checks the reference itself before the cut versions are measured against it.
    QCOMPARE(whole, (QList<SoulForgeSSEEvent>{SoulForgeSSEEvent::title("灵魂"), SoulForgeSSEEvent::end()}));
    for (int cut = 1; cut < body.size(); ++cut) {
        QList<SoulForgeSSEEvent> got;
        // A new processor for each cut, so no leftover bytes carry over from the previous one.
        SoulForgeSSEProcessor p;
        QSignalSpy errors(&p, &SoulForgeSSEProcessor::streamError);
        QObject::connect(&p, &SoulForgeSSEProcessor::event, [&](const SoulForgeSSEEvent &e) { got << e; });
        p.addChunk(body.left(cut));
        p.addChunk(body.mid(cut));
        p.endOfBody();
        // Matching events are not enough: a cut must not raise a streamError either.
        if (got != whole || errors.count()) QFAIL(qPrintable(QStringLiteral("differs when split at %1").arg(cut)));
    }
}

// The caller owns the returned object; main puts it into a unique_ptr.
QObject *makeSseParserTest() { return new SseParserTest; }
#include "sse_parser_test.moc"
