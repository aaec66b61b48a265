// Long JSON texts read on several threads: the same values, in the same order, as one
// reading on one thread, whatever the strings in them hold.

#include "app/core/network/json_in_parts.h"
#include "app/core/network/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

using namespace app;

namespace {

// Texts that a scanner of brackets and commas could take for structure.
QJsonObject turn(int n)
{
    return {{"requestId", QStringLiteral("r%1").arg(n)},
            {"question", QStringLiteral("问 [%1], {\"a\": \"b\\\\\"}, ] } , \\ \u00e9 %2").arg(n).arg(QString(n % 7, QLatin1Char('x')))},
            {"messages", QJsonArray{QJsonObject{{"role", "assistant"}, {"text", QStringLiteral("回答 \"%1\" [[{,}]]").arg(n)}}}},
            {"order", n}};
}

QJsonArray turns(int count)
{
    QJsonArray out;
    for (int n = 0; n < count; ++n)
        out.append(turn(n));
    return out;
}

bool shares() { return QThread::idealThreadCount() >= 2; }

}  // namespace

class JsonInPartsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsAsOneReadingDoes_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QJsonArray long_ = turns(20000);
        const QJsonObject envelope{{"code", 0},
                                   {"msg", "ok"},
                                   {"data", QJsonObject{{"sessionId", "s"}, {"turns", long_}, {"streamingTask", QJsonValue()}}}};
        QTest::newRow("envelope") << QJsonDocument(envelope).toJson(QJsonDocument::Compact);
        QTest::newRow("indented") << QJsonDocument(envelope).toJson(QJsonDocument::Indented);
        QTest::newRow("a list at the root") << QJsonDocument(long_).toJson(QJsonDocument::Compact);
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
        if (!shares())
            QSKIP("one core: nothing to share out");
        QVERIFY(read);
        QCOMPARE(*read, expected);
    }

    // A short text, or one a piece of which does not read, is left to the one reading.
    void leavesWhatItCannotShare()
    {
        QCOMPARE(json::decodeInParts(QByteArray("{\"a\":[1,2,3]}")), std::nullopt);
        const QByteArray good = QJsonDocument(turns(20000)).toJson(QJsonDocument::Compact);
        QByteArray broken = good;
        broken.insert(broken.indexOf("},{", broken.size() / 2), "}");
        QCOMPARE(json::decodeInParts(broken), std::nullopt);
        QCOMPARE(json::decodeInParts(good.left(good.size() - 1)), std::nullopt);
    }

    void longListsKeepTheirOrderAndTheirErrors()
    {
        const auto order = [](const QJsonValue &value) { return json::asObject(value).value(u"order").toInt(); };
        QJsonObject object{{"turns", turns(9000)}};
        const auto read = json::optListInParts<int>(object, u"turns", order);
        QCOMPARE(read, json::optList<int>(object, u"turns", order));
        QCOMPARE(read->size(), 9000);
        QCOMPARE(json::optListInParts<int>(QJsonObject{{"turns", QJsonValue()}}, u"turns", order), std::nullopt);
        QJsonArray spoilt = object.value(u"turns").toArray();
        spoilt.replace(7000, QStringLiteral("not a turn"));
        object.insert(u"turns", spoilt);
        QVERIFY_THROWS_EXCEPTION(json::JsonTypeError, json::optListInParts<int>(object, u"turns", order));
    }
};

int runJsonInPartsTest(int argc, char **argv)
{
    JsonInPartsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "json_in_parts_test.moc"
