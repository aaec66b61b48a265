// Long JSON texts read on several threads: the same values, in the same order, as one
// reading on one thread, whatever the strings in them hold.

#include "app/core/network/json_in_parts.h"
#include "app/core/network/json_read.h"
#include "app/core/utils/in_parts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QScopeGuard>
#include <QThread>

#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace app;

namespace {

// Texts that a scanner of brackets and commas could take for structure.
QJsonObject turn(int n)
{
    // The strings mix quotes, backslashes, brackets and multi-byte characters, and the n % 7
    // trailing x's (0 to 6 of them) vary the length from turn to turn. In compact form "},{"
    // occurs only between two turns, since no string holds it and messages has a single object;
    // the tests that search for "},{" to find an element boundary depend on that.
    return {{"requestId", QStringLiteral("r%1").arg(n)},
            {"question", QStringLiteral("问 [%1], {\"a\": \"b\\\\\"}, ] } , \\ \u00e9 %2").arg(n).arg(QString(n % 7, QLatin1Char('x')))},
            {"messages", QJsonArray{QJsonObject{{"role", "assistant"}, {"text", QStringLiteral("回答 \"%1\" [[{,}]]").arg(n)}}}},
            {"order", n}};
}

// Each turn's "order" equals its index, so a piece put back in the wrong place changes the array
// and fails the comparison.
QJsonArray turns(int count)
{
    QJsonArray out;
    for (int n = 0; n < count; ++n)
        out.append(turn(n));
    return out;
}

// Counts cores, not the threads a test allows. The tests insist on a split result only where this
// holds, because decodeInParts may decline to share on a single core.
bool shares() { return QThread::idealThreadCount() >= 2; }

// What the transport's one reading makes of a text: the trimmed text, an object or an array
// as QJsonDocument reads it; nullopt where it is refused.
std::optional<QJsonValue> wholeReading(const QByteArray &body)
{
    // trimmed() also strips \v and \f, which JSON does not count as white space, so a text padded
    // with them is accepted here although fromJson alone would refuse it.
    const QByteArray text = body.trimmed();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // The first-byte check is what refuses a leading UTF-8 byte order mark, as fromJson skips one
    // and reads on.
    if (error.error != QJsonParseError::NoError || !(text.startsWith('{') || text.startsWith('[')))
        return std::nullopt;
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

// `list` (a compact array) with an element nested `depth` deep in its middle, inside
// `objects` objects: the nesting of the whole is objects + 1 + depth.
QByteArray nestedThroughElements(const QByteArray &list, int objects, int depth)
{
    // The + 1 steps past the "}" so that middle is at the comma between two elements. With depth 2
    // the result runs "...},[[1]],{...": the left half ends in "}", and the right half brings its
    // own comma.
    const qsizetype middle = list.indexOf("},{", list.size() / 2) + 1;
    const QByteArray deep = QByteArray(depth, '[') + "1" + QByteArray(depth, ']');
    return QByteArray("{\"a\":").repeated(objects) + list.left(middle) + "," + deep + list.mid(middle)
        + QByteArray(objects, '}');
}

}  // namespace

// Qt Test runs the private slots, and a slot ending in _data fills the table of rows for the slot
// of the same name. Throughout, nullopt from decodeInParts means the text was not read in parts,
// which is allowed for good texts and required for bad ones.
class JsonInPartsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAsOneReadingDoes_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QJsonArray long_ = turns(20000);
        // The long list sits two objects deep with a member on either side of it, so what
        // surrounds the list has to survive the split as well.
        const QJsonObject envelope{{"code", 0},
                                   {"msg", "ok"},
                                   {"data", QJsonObject{{"sessionId", "s"}, {"turns", long_}, {"streamingTask", QJsonValue()}}}};
        QTest::newRow("envelope") << QJsonDocument(envelope).toJson(QJsonDocument::Compact);
        QTest::newRow("indented") << QJsonDocument(envelope).toJson(QJsonDocument::Indented);
        QTest::newRow("a list at the root") << QJsonDocument(long_).toJson(QJsonDocument::Compact);
        // Here the long list is itself an element, between a number and a short list, and a string
        // that looks like a list follows it.
        QTest::newRow("inside a list") << QJsonDocument(QJsonObject{{"a", QJsonArray{1, long_, QJsonArray{2}}}, {"b", "[x]"}})
                                              .toJson(QJsonDocument::Compact);
    }
    void readsAsOneReadingDoes()
    {
        QFETCH(QByteArray, body);
        QVERIFY(body.size() > 2 * 1024 * 1024);  // several pieces
        const QJsonDocument whole = QJsonDocument::fromJson(body);
        const QJsonValue expected = whole.isObject() ? QJsonValue(whole.object()) : QJsonValue(whole.array());
        const std::optional<QJsonValue> read = json::decodeInParts(body);
        // The skip comes after the call, so on one core the decoding still runs and only its
        // result goes unchecked.
        if (!shares())
            QSKIP("one core: nothing to share out");
        QVERIFY(read);
        QCOMPARE(*read, expected);
    }

    // Split or whole, a text reads to the same value or is refused by both (the transport
    // then reads it whole, for the whole text's error).
    void readsAndRefusesAsOneReadingDoes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        const QByteArray list = QJsonDocument(turns(12000)).toJson(QJsonDocument::Compact);
        // The elements without the outer brackets, so that rows can close the list wrongly or put
        // blanks beside its commas.
        const QByteArray interior = list.mid(1).chopped(1);
        const QByteArray bom = "\xEF\xBB\xBF";
        const QByteArray envelope = "{\"code\":0,\"data\":{\"turns\":" + list + ",\"more\":[1]}}";
        const QByteArray tabs(1024 * 1024, '\t');

        QTest::newRow("white space the whole reading trims") << "\f\n " + envelope + " \v\t" << true;
        // The last value given for a key wins, so this reads to {"t":1} and the long list must not
        // reappear; the next row is the reverse.
        QTest::newRow("the list's key given again") << "{\"t\":" + list + ",\"t\":1}" << true;
        QTest::newRow("the list given for a key again") << "{\"t\":1,\"t\":" + list + "}" << true;
        // 523 objects + 1 list + 500 brackets = 1024, the deepest nesting QJsonDocument accepts.
        // The inserted element is only 500 deep by itself, so its depth has to be added to what
        // encloses it; one object more gives the 1025 that is refused below.
        QTest::newRow("nested 1024 deep through an element") << nestedThroughElements(list, 523, 500) << true;

        // Every element here is well formed, so only matching the closer against its opener
        // reveals the error.
        QTest::newRow("a list closed by a brace") << "[" + interior + "}" << false;
        QTest::newRow("an inner list closed by a brace") << "{\"t\":[" + interior + "}}" << false;
        QTest::newRow("a byte order mark before an object") << bom + envelope << false;
        QTest::newRow("a byte order mark before a list") << bom + list << false;
        // A stretch of nothing but white space is a missing value, not an empty list, and must be
        // refused even when it is as long as a piece.
        QTest::newRow("white space alone between commas") << "[" + tabs + "," + tabs + "]" << false;
        QTest::newRow("white space alone before the first comma") << "[" + tabs + tabs + "," + interior + "]" << false;
        QTest::newRow("white space alone after the last comma") << "[" + interior + "," + tabs + tabs + "]" << false;
        QTest::newRow("nested 1025 deep through an element") << nestedThroughElements(list, 524, 500) << false;
        QTest::newRow("only opening brackets") << QByteArray(3 * 1024 * 1024, '[') << false;
        QTest::newRow("a stray closer after the list") << list + "]" << false;
        QTest::newRow("text after the root") << envelope + " x" << false;
        QTest::newRow("two roots") << envelope + envelope << false;
        QTest::newRow("cut short inside a string") << envelope.chopped(100) + "\"[1,2]" << false;
    }
    void readsAndRefusesAsOneReadingDoes()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QVERIFY(body.size() > 1024 * 1024);
        const std::optional<QJsonValue> whole = wholeReading(body);
        // Ties the one reading to the table first, so a row whose text is not what its name says
        // fails here and not in the comparison below.
        QCOMPARE(bool(whole), accepted);
        const std::optional<QJsonValue> split = json::decodeInParts(body);
        if (!accepted)
            QCOMPARE(split, std::nullopt);
        else if (split)
            QCOMPARE(*split, *whole);
    }

    // Parts a thread could not be made for (a process's task limit) run on the threads
    // there are, or on the caller; each part once, and what one throws still arrives.
    void partsRunWhenThreadsCannotBeMade_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void partsRunWhenThreadsCannotBeMade()
    {
        QFETCH(int, threads);
        limitInPartsThreadsForTest(threads);
        // The limit outlasts this function unless lifted, and a failed check returns early, so the
        // guard restores it on every way out.
        const auto lift = qScopeGuard([] { limitInPartsThreadsForTest(-1); });

        // Parts may run at the same time, and they share the set and the vectors.
        std::mutex lock;
        std::vector<std::pair<qsizetype, qsizetype>> ranges(8);
        std::vector<int> runs(8);
        std::set<std::thread::id> ran;
        runInParts(8, 800, [&](int part, qsizetype from, qsizetype to) {
            const std::lock_guard guard(lock);
            ++runs[size_t(part)];
            ranges[size_t(part)] = {from, to};
            ran.insert(std::this_thread::get_id());
        });
        for (int part = 0; part < 8; ++part) {
            QCOMPARE(runs[size_t(part)], 1);
            // 800 items in 8 parts give 100 each, as half-open ranges: part 3 gets 300 to 400.
            QCOMPARE(ranges[size_t(part)], std::make_pair(qsizetype(part * 100), qsizetype(part * 100 + 100)));
        }
        // The extra one is the caller's own thread; with a limit of 0 all eight parts must have
        // run on a single thread.
        QVERIFY(ran.size() <= size_t(threads) + 1);

        // Only the last of four parts throws, and the exception has to reach the caller of
        // runInParts whichever thread ran that part.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runInParts(4, 4, [](int part, qsizetype, qsizetype) {
                                     if (part == 3)
                                         throw std::runtime_error("part 3");
                                 }));
        const QByteArray long_ = QJsonDocument(turns(12000)).toJson(QJsonDocument::Compact);
        const std::optional<QJsonValue> read = json::decodeInParts(long_);
        // The thread limit is still in force, so even with no extra threads the text must be read
        // in parts and come out complete.
        if (shares()) {
            QVERIFY(read);
            QCOMPARE(*read, QJsonValue(QJsonDocument::fromJson(long_).array()));
        }
    }

    // A short text, or one a piece of which does not read, is left to the one reading.
    void leavesWhatItCannotShare()
    {
        QCOMPARE(json::decodeInParts(QByteArray("{\"a\":[1,2,3]}")), std::nullopt);
        const QByteArray good = QJsonDocument(turns(20000)).toJson(QJsonDocument::Compact);
        QByteArray broken = good;
        // Puts a second "}" before an element boundary in the middle, giving "}},{", so both ends
        // of the text stay intact and the fault lies deep inside.
        broken.insert(broken.indexOf("},{", broken.size() / 2), "}");
        QCOMPARE(json::decodeInParts(broken), std::nullopt);
        // Without its last byte the list is never closed, though every element in it is whole.
        QCOMPARE(json::decodeInParts(good.left(good.size() - 1)), std::nullopt);
    }

    void longListsKeepTheirOrderAndTheirErrors()
    {
        const auto order = [](const QJsonValue &value) { return json::asObject(value).value(u"order").toInt(); };
        QJsonObject object{{"turns", turns(9000)}};
        const auto read = json::optListInParts<int>(object, u"turns", order);
        QCOMPARE(read, json::optList<int>(object, u"turns", order));
        // Equality with optList alone would also hold if both had lost elements, so the count is
        // checked by itself.
        QCOMPARE(read->size(), 9000);
        QCOMPARE(json::optListInParts<int>(QJsonObject{{"turns", QJsonValue()}}, u"turns", order), std::nullopt);
        QJsonArray spoilt = object.value(u"turns").toArray();
        // Element 7000 of 9000 lies well past the start, so the error has to come from deep in the
        // list.
        spoilt.replace(7000, QStringLiteral("not a turn"));
        // toArray() gave a copy, so the changed array must be put back into the object to be seen.
        object.insert(u"turns", spoilt);
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, json::optListInParts<int>(object, u"turns", order));
    }
};

// Returns what qExec returns: 0 when all passed, otherwise the number of failures.
int runJsonInPartsTest(int argc, char **argv)
{
    JsonInPartsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "json_in_parts_test.moc"
