/*
 * Checks how DateTimeUtil reads time stamps and subtitle times and formats dates and lengths, and
 * how MdUtil turns Markdown and chat messages into plain text. Clock is pinned to kNow around each
 * test, so results that fall back to the current time or measure an age have fixed answers. Slots
 * ending in _data fill a table, and the slot of the same name runs once per row. The expected
 * texts for time stamps assume a local zone of UTC+8.
 */
#include "app/core/utils/clock.h"
#include "app/core/utils/date_time_util.h"
#include "app/core/utils/md_util.h"

#include <QJsonObject>
#include <QTest>

using namespace app;
using namespace std::chrono_literals;

namespace {

// 2023-11-15 06:13:20 in Shanghai.
constexpr qint64 kNow = 1700000000000;

enum class MessageContentType { text, thinking, tool, image };
// toPlainTextFromMessage is called with these local types, so it has to be a template that finds
// the fields by name; keep content, contentItems, type and text spelled as they are.
struct MessageContentItem {
    MessageContentType type;
    std::optional<QString> text;
};
struct ChatMessage {
    QString content;
    std::optional<QList<MessageContentItem>> contentItems;
};

struct SubtitleEntity {
    std::optional<QString> endTime;
};

QDateTime at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

}  // namespace

class TextUtilTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row too, so a row cannot inherit a clock
    // source from the one before.
    void init() { Clock::setSource([] { return kNow; }); }
    void cleanup() { Clock::setSource({}); }

    void timestamps_data()
    {
        // The table holds plain strings, so this flag selects std::nullopt in place of the text.
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString now = QStringLiteral("2023-11-15 06:13:20");
        QTest::newRow("absent") << false << QString() << now;
        QTest::newRow("empty") << true << "" << now;
        // The whole text has to be a number: the leading digits 17000 are not taken as a stamp.
        QTest::newRow("letters") << true << "17000abc" << now;
        // Zero is a real stamp, not a missing one; midnight UTC reads 08:00 in UTC+8.
        QTest::newRow("zero is 1970 in local time") << true << "0" << "1970-01-01 08:00:00";
        QTest::newRow("a service stamp") << true << "1704067200000" << "2024-01-01 08:00:00";
        QTest::newRow("negative") << true << "-86400000" << "1969-12-31 08:00:00";
        // One millisecond above the stamp accepted in theLargestStampsStillGiveADate. It fits in
        // 64 bits, so a successful number conversion is not enough and the range matters as well.
        QTest::newRow("beyond any calendar date") << true << "8640000000000001" << now;
        QTest::newRow("beyond 64 bits") << true << "99999999999999999999" << now;
    }

    void timestamps()
    {
        QFETCH(bool, present);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<QString> stamp = present ? std::optional<QString>(text) : std::nullopt;
        const QDateTime dateTime = DateTimeUtil::timestampToDateTime(stamp);
        QVERIFY(dateTime.isValid());
        QCOMPARE(DateTimeUtil::formatFullDateTime(dateTime), expected);
        // For unreadable text both calls fall back to the current time; they compare equal because
        // the clock is pinned.
        if (present)
            QCOMPARE(DateTimeUtil::timestampToDateTimeWithDefault(text), dateTime);
    }

    void theLargestStampsStillGiveADate()
    {
        const QDateTime last = DateTimeUtil::timestampToDateTime(QStringLiteral("8640000000000000"));
        QVERIFY(last.isValid());
        // 8640000000000000 ms is 100000000 days, about 273790 years after 1970. The year needs six
        // digits, so the prefix compared below is seven characters long with its dash.
        QCOMPARE(last.date().year(), 275760);
        QCOMPARE(DateTimeUtil::formatDateOnly(last).left(7), QStringLiteral("275760-"));
    }

    void formats_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("amPm");
        // Hour 0 is written as 12 in the AM/PM form, while the 24-hour form keeps 00.
        QTest::newRow("just after midnight") << at(2024, 3, 9, 0, 5) << "2024-03-09 00:05:00" << "00:05" << "12:05AM";
        QTest::newRow("morning") << at(2024, 12, 31, 9, 30, 7) << "2024-12-31 09:30:07" << "09:30" << "9:30AM";
        QTest::newRow("noon") << at(2024, 1, 1, 12, 0) << "2024-01-01 12:00:00" << "12:00" << "12:00PM";
        QTest::newRow("last minute") << at(2024, 1, 1, 23, 59) << "2024-01-01 23:59:00" << "23:59" << "11:59PM";
        QTest::newRow("year 800 unpadded") << at(800, 2, 3, 4, 5, 6) << "800-02-03 04:05:06" << "04:05" << "4:05AM";
    }

    void formats()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(QString, full);
        QFETCH(QString, time);
        QFETCH(QString, amPm);
        QCOMPARE(DateTimeUtil::formatFullDateTime(dateTime), full);
        // The date-only form must equal the part of the full form before the space, so the table
        // needs no column for it.
        QCOMPARE(DateTimeUtil::formatDateOnly(dateTime), full.section(u' ', 0, 0));
        QCOMPARE(DateTimeUtil::formatTimeOnly(dateTime), time);
        QCOMPARE(DateTimeUtil::formatTimeWithAmPm(dateTime), amPm);
    }

    void formatDateTimeGivesBothParts()
    {
        const QMap<QString, QString> parts = DateTimeUtil::formatDateTime(QStringLiteral("0"));
        QCOMPARE(parts.value(QStringLiteral("formattedDate")), QStringLiteral("1970-01-01"));
        QCOMPARE(parts.value(QStringLiteral("formattedTime")), QStringLiteral("08:00"));
        QCOMPARE(DateTimeUtil::formatDateTime(std::nullopt).value(QStringLiteral("formattedTime")),
                 QStringLiteral("06:13"));
    }

    void relativeAge_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("expected");
        const qint64 s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
        QTest::newRow("59 s") << 59 * s << "刚刚";
        QTest::newRow("in the future") << -5 * m << "刚刚";
        QTest::newRow("60 s") << 60 * s << "1分钟前";
        // Units are cut off, not rounded: 59 min 59 s still counts as 59 minutes.
        QTest::newRow("59 min 59 s") << 59 * m + 59 * s << "59分钟前";
        QTest::newRow("1 h") << h << "1小时前";
        QTest::newRow("23 h 59 min") << 23 * h + 59 * m << "23小时前";
        QTest::newRow("6 days 23 h") << 6 * d + 23 * h << "6天前";
        // At seven full days a calendar date replaces the count: 2023-11-15 minus 7 days is
        // 2023-11-08.
        QTest::newRow("7 days") << 7 * d << "2023-11-08";
    }

    void relativeAge()
    {
        QFETCH(qint64, ageMs);
        QFETCH(QString, expected);
        QCOMPARE(DateTimeUtil::formatRelativeTime(QDateTime::fromMSecsSinceEpoch(kNow - ageMs)), expected);
    }

    void subtitleTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("audio");
        // 60000 + 5000 + 500 = 65500 ms. The length then uses the 65 whole seconds, written as 1
        // minute and 5 seconds.
        QTest::newRow("full") << "00:01:05,500" << qint64(65500) << "1'5\"";
        QTest::newRow("no milliseconds") << "00:01:05" << qint64(65000) << "1'5\"";
        QTest::newRow("an hour stays minutes") << "01:00:00,000" << qint64(3600000) << "60'0\"";
        // The digits after the comma are a count of milliseconds, not a decimal fraction: 4 means
        // 4 ms, so 3600000 + 120000 + 3000 + 4 = 3723004.
        QTest::newRow("unpadded") << "1:2:3,4" << qint64(3723004) << "62'3\"";
        QTest::newRow("two parts") << "01:05,500" << qint64(0) << "0'0\"";
        QTest::newRow("letters") << "aa:01:05,500" << qint64(0) << "0'0\"";
        QTest::newRow("bad milliseconds") << "00:01:05,x" << qint64(0) << "0'0\"";
        QTest::newRow("empty") << "" << qint64(0) << "0'0\"";
        // Hostile times: beyond 64 bits the line is invalid, never a wrapped negative length.
        QTest::newRow("hours overflow") << "9999999999999:00:00,000" << qint64(0) << "0'0\"";
        // The hours make 9223372036800000 ms, well inside 64 bits. In microseconds they are
        // 9223372036800000000, which leaves room for 54775807 more, under 55 seconds, so the added
        // minute passes the limit.
        QTest::newRow("sum overflows") << "2562047788:01:00,000" << qint64(0) << "0'0\"";
        QTest::newRow("minutes overflow") << "0:999999999999999:00,000" << qint64(0) << "0'0\"";
        // This is the largest signed 64-bit value itself, so it can still be read as a number; it
        // overflows once it is scaled to a finer unit.
        QTest::newRow("millis overflow") << "0:00:00,9223372036854775807" << qint64(0) << "0'0\"";
        QTest::newRow("negative overflow") << "-9999999999999:00:00,000" << qint64(0) << "0'0\"";
    }

    void subtitleTimes()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        QFETCH(QString, audio);
        QCOMPARE(DateTimeUtil::parseSrtTime(text).count(), ms);
        QCOMPARE(DateTimeUtil::formatAudioDuration(DateTimeUtil::parseSrtTime(text)), audio);
    }

    void audioLengthDropsFractions()
    {
        QCOMPARE(DateTimeUtil::formatAudioDuration(65900ms), QStringLiteral("1'5\""));
        QCOMPARE(DateTimeUtil::formatAudioDuration(3600s), QStringLiteral("60'0\""));
    }

    void audioLengthOfSubtitles()
    {
        const auto entry = [](const QVariant &end) {
            QVariantMap map;
            if (end.isValid())
                map.insert(QStringLiteral("endTime"), end);
            return QVariant(map);
        };
        const QString zero = QStringLiteral("0'0\"");
        QCOMPARE(DateTimeUtil::calculateAudioDurationFromEntities(std::optional<QVariantList>()), zero);
        QCOMPARE(DateTimeUtil::calculateAudioDurationFromEntities(QVariantList()), zero);
        QCOMPARE(DateTimeUtil::calculateAudioDurationFromEntities(
                     QVariantList{entry(QStringLiteral("00:00:01,000")), entry(QStringLiteral("00:03:05,200"))}),
                 QStringLiteral("3'5\""));
        // The last entry decides alone: when it has no end time the result is zero, although the
        // entry before it has a usable one.
        QCOMPARE(DateTimeUtil::calculateAudioDurationFromEntities(
                     QVariantList{entry(QStringLiteral("00:03:05,200")), entry(QVariant())}),
                 zero);
        QCOMPARE(DateTimeUtil::calculateAudioDurationFromEntities(QVariantList{entry(42)}), zero);
        // Entries may also arrive as a QVariantHash or a QJsonObject. Neither is stored as a
        // QVariantMap, so testing for that one type would miss them.
        QVariantHash hash{{QStringLiteral("endTime"), QStringLiteral("00:00:10,000")}};
        QCOMPARE(DateTimeUtil::calculateAudioDurationFromEntities(QVariantList{QVariant(hash)}),
                 QStringLiteral("0'10\""));
        QJsonObject json{{QStringLiteral("endTime"), QStringLiteral("00:02:00,000")}};
        QCOMPARE(DateTimeUtil::calculateAudioDurationFromEntities(QVariantList{QVariant(json)}),
                 QStringLiteral("2'0\""));

        using Entities = std::optional<QList<SubtitleEntity>>;
        QCOMPARE(DateTimeUtil::calculateAudioDurationFromEntities(
                     Entities(QList<SubtitleEntity>{{QStringLiteral("00:00:59,999")}})),
                 QStringLiteral("0'59\""));
        QCOMPARE(DateTimeUtil::calculateAudioDurationFromEntities(Entities(QList<SubtitleEntity>{{}})), zero);
        QCOMPARE(DateTimeUtil::calculateAudioDurationFromEntities(Entities()), zero);
    }

    void markdownToPlainText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        QTest::newRow("emphasis and an ampersand") << "**Hi** & *you*" << "Hi & you";
        QTest::newRow("less-than stays readable") << "a < b > c" << "a < b > c";
        QTest::newRow("fenced code keeps its lines") << "```cpp\nint a;\nint b;\n```" << "int a;\nint b;";
        // Inside a code span the tag is text and must survive, unlike the raw HTML row further
        // down, where tags are stripped.
        QTest::newRow("code span with a tag") << "Use `<div>` here" << "Use <div> here";
        QTest::newRow("bullet list") << "- one\n- two" << "one\ntwo";
        QTest::newRow("ordered list") << "1. first\n2. second" << "first\nsecond";
        // Unlike the flat lists above, the nested list leaves an empty line between the outer and
        // the inner item.
        QTest::newRow("nested list") << "- a\n  - b" << "a\n\nb";
        QTest::newRow("link keeps its text") << "[官网](https://example.com)" << "官网";
        QTest::newRow("autolink keeps the address") << "见 <https://example.com/a?b=1&c=2>"
                                                    << "见 https://example.com/a?b=1&c=2";
        QTest::newRow("image disappears") << "![alt text](x.png) after" << "after";
        QTest::newRow("heading and paragraph") << "# 标题\n\n正文" << "标题\n正文";
        QTest::newRow("quote") << "> quoted" << "quoted";
        QTest::newRow("hard break") << "one  \ntwo" << "one\ntwo";
        QTest::newRow("raw html is removed") << "<b>raw</b> html" << "raw html";
        QTest::newRow("named reference") << "&copy; 2024" << "© 2024";
        // The first reference becomes an ampersand, and the result must not be decoded a second
        // time into a less-than sign.
        QTest::newRow("escaped reference stays one level") << "&amp;lt;" << "&lt;";
        QTest::newRow("numeric reference") << "&#20320;好" << "你好";
        QTest::newRow("unknown reference") << "&nosuch; x" << "&nosuch; x";
        QTest::newRow("quotes") << "say \"hi\"" << "say \"hi\"";
        QTest::newRow("only spaces") << "   \n  " << "";
        QTest::newRow("Chinese with bold") << "中文**加粗**结束" << "中文加粗结束";
    }

    void markdownToPlainText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        QCOMPARE(MdUtil::toPlainText(markdown), plain);
    }

    void messagesToPlainText()
    {
        using T = MessageContentType;
        // Of the six items two contribute: the image, thinking and tool items are skipped, as is
        // the text item without a value. The two texts end up separated by an empty line, and
        // content is not used.
        ChatMessage answer{QStringLiteral("ignored"),
                           QList<MessageContentItem>{{T::image, std::nullopt},
                                                     {T::text, QStringLiteral("**第一段**")},
                                                     {T::thinking, QStringLiteral("想一想")},
                                                     {T::text, std::nullopt},
                                                     {T::tool, QStringLiteral("search")},
                                                     {T::text, QStringLiteral("B &amp; C")}}};
        QCOMPARE(MdUtil::toPlainTextFromMessage(answer), QStringLiteral("第一段\n\nB & C"));

        const ChatMessage plain{QStringLiteral("*hello*"), std::nullopt};
        QCOMPARE(MdUtil::toPlainTextFromMessage(plain), QStringLiteral("hello"));
        // An empty item list counts like a missing one, so the text comes from content.
        const ChatMessage empty{QStringLiteral("*hello*"), QList<MessageContentItem>{}};
        QCOMPARE(MdUtil::toPlainTextFromMessage(empty), QStringLiteral("hello"));
        // A list that has items but no text gives an empty string; falling back to content here
        // would return x.
        const ChatMessage onlyThinking{QStringLiteral("x"), QList<MessageContentItem>{{T::thinking, QStringLiteral("t")}}};
        QCOMPARE(MdUtil::toPlainTextFromMessage(onlyThinking), QString());
    }
};

// The object has no parent, so deleting it is up to the caller.
QObject *makeTextUtilTest() { return new TextUtilTest; }

#include "text_util_test.moc"
