// The direct reading of answer payloads must give exactly what the general path gives:
// each stream runs once with the dialogue processor as the sole listener (direct reading)
// and once with a second listener on the event stream (general path only).
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>

#include "app/core/services/sse/dialogue_sse_processor.h"
#include "app/core/services/sse/utf8_text.h"

using namespace app;

namespace {

// QString::fromUtf8 without dropping a leading U+FEFF.
QString fromUtf8KeepingMark(const QByteArray &utf8)
{
    // By default the decoder drops a leading U+FEFF, and ConvertInitialBom keeps it. Stateless
    // makes it replace a sequence cut off at the end at once, as QString::fromUtf8 does, where it
    // would otherwise hold the bytes back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(utf8);
}

// The same body cut at the given offsets.
QStringList runSplit(const QByteArray &body, const QList<qsizetype> &cuts, bool general)
{
    QStringList out;
    DialogueSSEProcessor p(SSEProcessorImpl::create());
    // An event becomes one string of its own text, session id and content, so two runs can be
    // compared as lists. A missing value is written as "-", which keeps it apart from an empty
    // one.
    QObject::connect(&p, &DialogueSSEProcessor::event, [&](const DialogueSSEEvent &e) {
        out << e.toString() + QLatin1Char('|') + e.sessionId.value_or(QStringLiteral("-"))
                + QLatin1Char('|') + e.content().value_or(QStringLiteral("-"));
    });
    p.processDialogueStream();
    // The listener does nothing; its being connected is what forces the general path. It has to be
    // in place before the first chunk is read.
    if (general) QObject::connect(p.sseProcessor(), &SSEProcessorImpl::event, [](const SSEEvent &) {});
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        // The cuts must ascend and lie inside the body, since sliced() does not accept a range
        // outside it. A body of 10 bytes with cuts 3 and 6 arrives as bytes 0–2, 3–5 and 6–9.
        p.sseProcessor()->addChunk(QByteArrayView(body).sliced(from, cut - from));
        from = cut;
    }
    p.sseProcessor()->addChunk(QByteArrayView(body).sliced(from));
    // Completes a last line that came without a line feed, so leaving this out would lose that
    // answer.
    p.sseProcessor()->endOfBody();
    return out;
}

QStringList run(const QByteArray &body, qsizetype chunk, bool general)
{
    QList<qsizetype> cuts;
    // For 10 bytes and a chunk of 3 the cuts are 3, 6 and 9. A chunk larger than the body gives no
    // cut and sends it whole. The chunk must be positive or the loop would not end.
    for (qsizetype at = chunk; at < body.size(); at += chunk) cuts << at;
    return runSplit(body, cuts, general);
}

// A random answer body: payload lines made of the members the direct reading knows, with
// texts drawn from a palette of the awkward (marks, escapes, entities, broken UTF-8), and
// now and then a line of other kinds or raw noise.
QByteArray randomBody(QRandomGenerator &random)
{
    // The bounds of the draws below are written as plain numbers, 26 for this table, 9 for the
    // keys and 5 for the names, so they must change along with the tables. The lone backslash at
    // the end can escape the closing quote and so break the payload.
    static const char *const texts[] = {
        "a", "你好", "\xef\xbb\xbf", "\xef\xbb\xbf" "x", "\\ufeff", "\\ufeffx", "x\xef\xbb\xbf", "\\n", "&amp;", "&lt;b",
        "\\\"", "\\u00e9", "\\ud83d\\ude00", "\\ud800", "\xff", "\xe4\xbd", "`u` ", " ", "", "\t", "image",
        "agent_thinking", "message", "\xef\xbb\xbfimage", "\xe2\x80\xa8", "\\"};
    // The escaped key spells "content" once JSON is decoded, whereas the key with the mark is a
    // different name. That literal is split in two because the c after \xbf would otherwise be
    // read as another hex digit.
    static const char *const keys[] = {"content", "messageId", "sessionId", "event", "type", "meta", "other",
                                       "\\u0063ontent", "\xef\xbb\xbf" "content"};
    static const char *const names[] = {"", "event: message\n", "event: agent_thinking\n", "event: status\n",
                                        "event: \xef\xbb\xbfmessage\n"};
    QByteArray body;
    // The calls draw from one sequence, so adding, removing or moving a draw here changes the
    // bodies that follow it in the corpus.
    if (random.bounded(4) == 0) body += "\xef\xbb\xbf";
    const int lines = 1 + random.bounded(6);
    for (int l = 0; l < lines; ++l) {
        // Out of ten shapes, 0 is raw noise, 1 puts a byte order mark before the payload and 2
        // puts text after it; the rest are plain payload lines.
        const int shape = random.bounded(10);
        if (shape == 0) {
            // Up to eleven bytes of any value, line breaks and zero bytes included, so noise may
            // split into several lines.
            for (int i = random.bounded(12); i > 0; --i) body += char(random.bounded(256));
            body += '\n';
            continue;
        }
        body += names[random.bounded(5)];
        body += "data: ";
        if (shape == 1) body += "\xef\xbb\xbf";
        body += '{';
        const int members = random.bounded(5);
        // Keys are drawn independently, so a payload can repeat a member; with no members it is
        // "{}".
        for (int m = 0; m < members; ++m) {
            if (m) body += ',';
            const char *key = keys[random.bounded(9)];
            body += QByteArray("\"") + key + "\":";
            const int value = random.bounded(12);
            // Half of the "meta" members become an object with an id inside; the others fall
            // through to null, a number or a string, as other keys do.
            if (qstrcmp(key, "meta") == 0 && value < 6)
                body += QByteArray("{\"messageId\":\"") + texts[random.bounded(26)] + "\"}";
            else if (value == 0)
                body += "null";
            else if (value == 1)
                body += "12";
            else {
                body += '"';
                // One to three texts are joined without regard to each other, so neighbours can
                // form new escapes, entities or characters that neither has alone.
                for (int t = 1 + random.bounded(3); t > 0; --t) body += texts[random.bounded(26)];
                body += '"';
            }
        }
        body += '}';
        if (shape == 2) body += " x";
        body += random.bounded(3) == 0 ? "\r\n" : "\n";
        if (random.bounded(2)) body += '\n';
    }
    return body;
}

}  // namespace

// Three groups of tests share this class. The first compares the two ways of reading an answer,
// over fixed rows and random bodies. The second compares utf8ToQString on its own with Qt's
// decoder. The others check what listeners may do: keep events, push more input, or delete the
// processor during an event. Signals arrive during addChunk and endOfBody, so results are ready
// when those return and no event loop is needed.
class AnswerPayloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameAsGeneralPath_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The body is taken as a C string, so a row here cannot contain a zero byte. A doubled
        // backslash in the source is one backslash in the payload, which leaves that escape to the
        // JSON reader.
        auto row = [](const char *name, const char *body) { QTest::newRow(name) << QByteArray(body); };
        row("chinese answer", "data: {\"event\":\"message\",\"type\":\"text\",\"content\":\"你好😀\",\"messageId\":\"m1\",\"sessionId\":\"s1\"}\n\n");
        row("no event member", "data: {\"content\":\"hi\",\"messageId\":\"m1\"}\n");
        row("image", "data: {\"type\":\"image\",\"content\":\" `http://x/a.png` \",\"messageId\":\"m1\"}\n");
        row("thinking", "data: {\"event\":\"agent_thinking\",\"type\":\"image\",\"content\":\"hmm\",\"messageId\":\"m\",\"sessionId\":\"s\"}\n");
        // The event line and the payload's own member disagree, so both paths must settle on the
        // same one.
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
        // The broken literal sits in a member that no event uses, yet it makes the whole payload
        // invalid JSON, so skipping a member still means checking it.
        row("bad literal in a skipped member", "data: {\"content\":\"x\",\"a\":tru}\n");
        // 1e400 is well-formed JSON but too large for a double.
        row("huge number", "data: {\"content\":\"x\",\"a\":1e400}\n");
        row("trailing text", "data: {\"content\":\"x\"} y\n");
        // Here \t is a real tab byte, which JSON does not allow unescaped inside a string.
        row("raw control character", "data: {\"content\":\"a\tb\"}\n");
        row("lone surrogate escape", "data: {\"content\":\"a\\ud800b\"}\n");
        row("bad escape", "data: {\"content\":\"a\\qb\"}\n");
        row("unterminated", "data: {\"content\":\"x\"\n");
        row("invalid UTF-8", "data: {\"content\":\"a\xff\xfe b\",\"messageId\":\"m\"}\n");
        row("no line feed at the end", "data: {\"content\":\"末尾\"}");
        // Ids repeat, vanish, turn empty and come back from one line to the next, so an id left
        // over from an earlier event would show.
        row("ids change between deltas",
            "data: {\"content\":\"a\",\"messageId\":\"m1\",\"sessionId\":\"\"}\ndata: {\"content\":\"b\",\"messageId\":\"m1\"}\n"
            "data: {\"content\":\"c\",\"messageId\":\"m2\",\"sessionId\":\"s\"}\ndata: {\"content\":\"d\",\"messageId\":\"m1\"}\n");
        // Other event names and an end marker stand between the answers, so the reading has to
        // leave the answer case and return to it within one stream.
        row("mixed stream",
            "event: start\ndata: {}\n\ndata: {\"content\":\"一\"}\n\nevent: message_chunk\ndata: {\"content\":\"c\",\"groupId\":\"g\"}\n"
            "data: {\"event\":\"complete\",\"messageId\":\"m\"}\n<END_OF_MESSAGE>\ndata: {\"content\":\"二\"}\n");
        // Braces of the payload before lie past the end of the unbalanced ones.
        row("unbalanced after a longer payload",
            "data: {\"content\":\"}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}\"}\ndata: {\"content\":\"y\",\"a\":{\"b\":1}\n"
            "data: {\"content\":\"z\",\"a\":[1}\n");
        row("escaped ids and type",
            "data: {\"type\":\"im\\u0061ge\",\"content\":\"`u`\",\"messageId\":\"m\\u00e9\",\"sessionId\":\"s\\\"q\"}\n"
            "data: {\"content\":\"\\u0026amp; \\\\n\",\"messageId\":\"m\\u00e9\",\"sessionId\":\"s\\\"q\"}\n");
        // E2 80 A8 and E2 80 A9 are the separators U+2028 and U+2029. The curly quotes, dashes and
        // ellipsis before them also begin with E2 80, so a search that looked at two bytes only
        // would stop too early.
        row("breaks past the first sixteen bytes",
            "data: {\"content\":\"引号“如此”——省略…然后\xe2\x80\xa8断开\"}\n"
            "data: {\"content\":\"a longer text before the return\r, then more\"}\n"
            "data: {\"content\":\"一二三四五六七八九十\xe2\x80\xa9\"}\n");
        row("byte order marks", "data: {\"content\":\"\xef\xbb\xbf" "a\",\"messageId\":\"\xef\xbb\xbf" "m\"}\n");
        // U+FEFF: dropped at the start of a text written without escapes, kept otherwise.
        row("escaped U+FEFF", "data: {\"content\":\"\\ufeffabc\",\"messageId\":\"\\ufeffm1\"}\n");
        // Once the mark is dropped nothing remains, which tests the border between empty and
        // missing content.
        row("content only a mark", "data: {\"content\":\"\xef\xbb\xbf\",\"messageId\":\"m\"}\n");
        row("mark then an escape", "data: {\"content\":\"\xef\xbb\xbf\\n\",\"sessionId\":\"\xef\xbb\xbf\"}\n");
        row("U+FEFF inside and twice", "data: {\"content\":\"a\xef\xbb\xbf" "b\"}\ndata: {\"content\":\"\xef\xbb\xbf\xef\xbb\xbf\"}\n");
        row("mark before the type and event",
            "event: message\ndata: {\"type\":\"\xef\xbb\xbfimage\",\"content\":\"u\"}\n"
            "event: message\ndata: {\"event\":\"\xef\xbb\xbf" "agent_thinking\",\"content\":\"t\"}\n");
        // The characters that need work stand close to the end of texts of different lengths,
        // while "sixteen long abc" is exactly 16 bytes and leaves no remainder after a block of
        // that size.
        row("marks in the last block",
            "data: {\"content\":\"forty ASCII characters and then one &amp;\"}\n"
            "data: {\"content\":\"seventeen bytes \\\\t\"}\ndata: {\"content\":\"sixteen long abc\"}\n"
            "data: {\"content\":\"你好 a text of ASCII after CJK &lt;\"}\n");
    }

    void sameAsGeneralPath()
    {
        QFETCH(QByteArray, body);
        // The reference is the general path fed with the whole body at once.
        const QStringList expected = run(body, body.size() + 1, true);
        // One byte at a time cuts through every multi-byte character, escape and line ending;
        // three bytes cuts at shifting places; size plus one leaves the body whole.
        for (qsizetype chunk : {qsizetype(1), qsizetype(3), body.size() + 1}) {
            QCOMPARE(run(body, chunk, false), expected);
            // Running the general path on the pieces too shows whether a difference comes from the
            // splitting or from the direct reading.
            QCOMPARE(run(body, chunk, true), expected);
        }
    }

    // The direct reading against the general path over a seeded random corpus, each body cut
    // at random places: the same events for any bytes and any split.
    void sameAsGeneralPathOnRandomBodies()
    {
        // The fixed seed gives the same bodies in every run, so a failure can be repeated.
        QRandomGenerator random(13);
        for (int round = 0; round < 3000; ++round) {
            const QByteArray body = randomBody(random);
            const QStringList expected = runSplit(body, {}, true);
            QList<qsizetype> cuts;
            // The steps are 1 to 12 bytes. The first cut is 0 and would only produce an empty
            // piece, so it is removed below; an empty body has no cut to remove.
            for (qsizetype at = 0; at < body.size(); at += 1 + random.bounded(12)) cuts << at;
            if (!cuts.isEmpty()) cuts.removeFirst();
            const QStringList direct = runSplit(body, cuts, false);
            const QStringList generalSplit = runSplit(body, cuts, true);
            if (direct != expected || generalSplit != expected) {
                qWarning().noquote() << "expected" << expected << "\ndirect" << direct << "\ngeneral, split" << generalSplit;
                // The body is printed in hex because it may hold broken UTF-8 or control
                // characters that would not survive as text.
                QFAIL(qPrintable(QStringLiteral("differs on ") + QString::fromLatin1(body.toHex())));
            }
        }
    }

    // Ids are lent to each event and taken back: what a listener keeps must stay intact.
    void keptEventsKeepTheirIds()
    {
        QList<DialogueSSEEvent> kept;
        DialogueSSEProcessor p(SSEProcessorImpl::create());
        QObject::connect(&p, &DialogueSSEProcessor::event, [&](const DialogueSSEEvent &e) { kept << e; });
        p.processDialogueStream();
        p.sseProcessor()->addChunk("data: {\"content\":\"a\",\"messageId\":\"m1\",\"sessionId\":\"s\"}\n"
                                   "data: {\"content\":\"b\",\"messageId\":\"m1\"}\n"
                                   "data: {\"content\":\"c\",\"messageId\":\"m2\",\"sessionId\":\"s\"}\n"
                                   "data: {\"content\":\"d\",\"messageId\":\"m1\",\"sessionId\":\"s\"}\n");
        // Must hold before the entries are indexed. The stream is not ended here, so only the four
        // answers are counted.
        QCOMPARE(kept.size(), 4);
        const std::optional<QString> m1 = QStringLiteral("m1"), m2 = QStringLiteral("m2"), sid = QStringLiteral("s");
        // The second line has no session id, so its event must carry none, even though the events
        // around it do.
        const std::optional<QString> none;
        QCOMPARE(kept[0].messageId, m1);
        QCOMPARE(kept[0].sessionId, sid);
        QCOMPARE(kept[1].messageId, m1);
        QCOMPARE(kept[1].sessionId, none);
        QCOMPARE(kept[2].messageId, m2);
        QCOMPARE(kept[3].messageId, m1);
        QCOMPARE(kept[3].sessionId, sid);
    }

    // The decoder gives what QString::fromUtf8 gives, valid or not (but keeps a leading
    // U+FEFF), and spots '&' and '\\'.
    void decoderSameAsQt_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        auto row = [](const char *name, const QByteArray &b) { QTest::newRow(name) << b; };
        row("empty", QByteArray(""));
        // These 44 bytes are two blocks of sixteen and a remainder of 12; the next row has its '&'
        // and backslash in the remainder after a single block.
        row("ascii tail", "Sure, here is what I found about that topic:");
        row("ascii tail with marks", "0123456789abcdef0123&\\");
        row("cjk", "你好，我是你的分身。今天想聊点什么呢？");
        row("mixed", "The weather is fine 😀 好的 and then we 我们可以从这里开始讨论。");
        // The lowest and highest characters of each encoded length, and both sides of the
        // surrogate gap: U+D7FF is ED 9F BF and U+E000 is EE 80 80.
        row("edges", "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf");
        row("byte order mark", "\xef\xbb\xbf" "abc");
        row("byte order mark, then broken", "\xef\xbb\xbf" "a\xff");
        // Both broken sequences spell "/" with more bytes than it needs, which UTF-8 forbids.
        row("overlong", "abc\xc0\xaf" "def\xe0\x80\xaf");
        row("surrogate", "0123456789abcdef\xed\xa0\x80x");
        // F4 90 80 80 would be U+110000, one past the last code point.
        row("past U+10FFFF", "\xf4\x90\x80\x80 and \xf5\x80\x80\x80");
        row("cut at the end", "你好\xe4\xbd");
        row("stray continuation", "0123456789abcdef0123456789\x80" "abc");
        // The length is passed because a C string would end at the zero byte.
        row("nul", QByteArray("a\0b", 3));
    }

    void decoderSameAsQt()
    {
        QFETCH(QByteArray, utf8);
        // The flag starts out wrong on purpose: false when the text has an '&', true when it has
        // neither mark. The check below therefore passes only if the decoder writes the flag in
        // both directions.
        bool marks = !utf8.contains('&');
        QCOMPARE(utf8ToQString(utf8, &marks), fromUtf8KeepingMark(utf8));
        QCOMPARE(marks, utf8.contains('&') || utf8.contains('\\'));
    }

    // Random pieces of valid and broken UTF-8 at every length around the block size.
    void decoderSameAsQtOnRandomText()
    {
        static const char *const pieces[] = {"\xef\xbb\xbf", "a", "&", "\\", " ", "é", "你", "😀", "\x80", "\xe4\xbd", "\xed\xa0\x80", "\xc0\xaf", "\xff"};
        QRandomGenerator random(27);
        for (int round = 0; round < 4000; ++round) {
            QByteArray b;
            const int count = random.bounded(40);
            // The first 8 pieces are valid UTF-8 and the other 5 are broken. Broken ones may still
            // join up: E4 BD followed by 80 is a whole character.
            const int kinds = round % 2 ? 13 : 8;  // every other text valid
            for (int i = 0; i < count; ++i) b += pieces[random.bounded(kinds)];
            bool marks = false;
            const QString got = utf8ToQString(b, &marks);
            if (got != fromUtf8KeepingMark(b) || marks != (b.contains('&') || b.contains('\\')))
                QFAIL(qPrintable(QStringLiteral("differs on ") + QString::fromLatin1(b.toHex())));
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
                // Pushes only on the first event, otherwise each answer would add another without
                // end. The pushed text stops inside a member name, and the next chunk from outside
                // completes it.
                if (seen.size() == 1) sse->addChunk("data: {\"content\":\"c\"}\ndata: {\"con");
            });
            p.processDialogueStream();
            // Set before the first chunk, since the listener uses the pointer as soon as an event
            // arrives.
            sse = p.sseProcessor();
            if (general) QObject::connect(sse, &SSEProcessorImpl::event, [](const SSEEvent &) {});
            sse->addChunk("data: {\"content\":\"a\"}\ndata: {\"content\":\"b\"}\n");
            sse->addChunk("tent\":\"d\"}\n");
            sse->endOfBody();
            // "b" comes before "c" because the pushed text waits until the current chunk is read.
            // The last "-" is the event without content that ending the stream produces.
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
            // Destroys the processor while it is still emitting, so the code returning from this
            // signal must not touch its members again.
            p.reset();
        });
        p->processDialogueStream();
        // The second answer is already in the same chunk, so it would arrive if reading went on
        // after the deletion.
        p->sseProcessor()->addChunk("data: {\"content\":\"a\"}\ndata: {\"content\":\"b\"}\n");
        QCOMPARE(seen, 1);
        QVERIFY(!p);
    }
};

// The guiless form creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(AnswerPayloadTest)
#include "answer_payload_test.moc"
