/*
 * Checks the value types behind a chat: a message, the message list, the chat state, an uploaded
 * file's kind, the identifier helpers and the plain text drawn from a message. The copy tests are
 * table driven: a row pairs a Changes value with the whole object expected, and the slot applies
 * that change to a fresh sample() or errorState() and compares the two. The differences in those
 * expected objects are assigned field by field, so copyWith is measured against plain assignment.
 * The list test runs one body over several sizes, and the remaining slots build their values in
 * place.
 */
#include "app/core/utils/md_util.h"
#include "app/data/entity/chat_message.h"

#include <QRegularExpression>
#include <QTest>

#include <iterator>

using namespace app;

// QTest passes column values through Qt's meta-type system, so the types used in addColumn and
// QFETCH are declared to it. The macro specialises a Qt template and has to stand at global scope,
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(ChatMessage)
Q_DECLARE_METATYPE(ChatMessage::Changes)
Q_DECLARE_METATYPE(ChatMessageState)
Q_DECLARE_METATYPE(ChatMessageState::Changes)

namespace {

// Sets only the type and the text; the other fields keep their defaults, so two items made from
// the same arguments compare equal.
MessageContentItem textItem(MessageContentType type, const QString &text)
{
    MessageContentItem item;
    item.type = type;
    item.text = text;
    return item;
}

// Gives the optional fields real values, so a copy that drops one no longer equals the original.
// Tests call this again and again instead of keeping one object, which works only while two calls
// return equal messages.
ChatMessage sample()
{
    ChatMessage m;
    m.id = QStringLiteral("msg_1");
    m.role = ChatMessageRole::assistant;
    m.content = QStringLiteral("hello");
    m.status = ChatMessageStatus::streaming;
    // A fixed moment, not the current time: with a clock reading, two calls to sample() could
    // differ and the comparisons would fail at random.
    m.timestamp = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    m.metadata = QVariantMap{{QStringLiteral("avatarCode"), QStringLiteral("AV1")}};
    m.serverMessageId = QStringLiteral("srv-9");
    m.uploadedFiles = QList<UploadedFileInfo>{{QStringLiteral("f1"), QStringLiteral("a.png"), QStringLiteral("png"),
                                               QStringLiteral("http://x/a.png"), QStringLiteral("1.2KB")}};
    m.senderAvatarUrl = QStringLiteral("http://x/me.png");
    m.contentItems = QList<MessageContentItem>{textItem(MessageContentType::text, QStringLiteral("hello"))};
    return m;
}

// Starts with an error already set. From a state without one, leaving the error out of a change
// and clearing it would give the same result, and the table could not tell them apart.
ChatMessageState errorState()
{
    return ChatMessageState::initial(QStringLiteral("s1")).copyWith({.errorMessage = QStringLiteral("网络错误")});
}

}  // namespace

// QTest runs each private slot as a test and takes its rows from the slot of the same name ending
// in _data, so the two names of a pair must change together.
class ChatRecordsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected message e is assigned from m again before each row that changes it; otherwise
    // the edits of one row would leak into the next. A row stores its own copy, so reusing e
    // afterwards is harmless to rows already added.
    void messageCopyWith_data()
    {
        QTest::addColumn<ChatMessage::Changes>("changes");
        QTest::addColumn<ChatMessage>("expected");
        const ChatMessage m = sample();
        ChatMessage e;

        QTest::newRow("nothing named keeps all") << ChatMessage::Changes{} << m;
        // An absent value cannot clear the service identifier or the picture.
        QTest::newRow("absent serverMessageId kept")
            << ChatMessage::Changes{.serverMessageId = std::nullopt, .senderAvatarUrl = std::nullopt} << m;
        e = m;
        e.content = QStringLiteral("hello world");
        e.status = ChatMessageStatus::completed;
        QTest::newRow("content and status")
            << ChatMessage::Changes{.content = QStringLiteral("hello world"), .status = ChatMessageStatus::completed} << e;
        e = m;
        e.audioPlaybackStatus = AudioPlaybackStatus::playing;
        e.ratingStatus = MessageRatingStatus::disliked;
        QTest::newRow("speech and rating")
            << ChatMessage::Changes{.audioPlaybackStatus = AudioPlaybackStatus::playing,
                                    .ratingStatus = MessageRatingStatus::disliked}
            << e;
        // Here the values are present but empty, unlike the absent ones above: a null QString
        // replaces the picture, and an empty list replaces the parts and leaves contentItems set,
        // not absent.
        e = m;
        e.serverMessageId = QStringLiteral("srv-10");
        e.senderAvatarUrl = QString();
        e.contentItems = QList<MessageContentItem>{};
        QTest::newRow("identifier, picture, emptied parts")
            << ChatMessage::Changes{.serverMessageId = QStringLiteral("srv-10"),
                                    .senderAvatarUrl = QString(),
                                    .contentItems = QList<MessageContentItem>{}}
            << e;
    }
    void messageCopyWith()
    {
        QFETCH(ChatMessage::Changes, changes);
        QFETCH(ChatMessage, expected);
        const ChatMessage copy = sample().copyWith(changes);
        // This relies on the message's own operator==, which would hide a field it does not look
        // at. The four comparisons below read their fields directly.
        QCOMPARE(copy, expected);
        // Never replaced by copyWith.
        QCOMPARE(copy.id, sample().id);
        QCOMPARE(copy.timestamp, sample().timestamp);
        QCOMPARE(copy.metadata, sample().metadata);
        QCOMPARE(copy.uploadedFiles, sample().uploadedFiles);
    }

    void messageEquality()
    {
        // No map differs from an empty one: a history reply naming no sender has none.
        ChatMessage noMap = sample();
        noMap.metadata = std::nullopt;
        ChatMessage emptyMap = sample();
        emptyMap.metadata = QVariantMap{};
        QVERIFY(noMap != emptyMap);
        // The two messages are built separately, so they must match by value and not by being the
        // same object.
        QCOMPARE(sample(), sample());

        // A grown tool part is a different message.
        ChatMessage tool = sample();
        MessageContentItem call;
        call.type = MessageContentType::tool;
        ToolCallEventData called;
        called.callId = QStringLiteral("c1");
        call.toolCalls = QList<ToolCallEventData>{called};
        tool.contentItems = QList<MessageContentItem>{call};
        // QList shares its data until one side is written. The non-const access on the next line
        // detaches grown's list, so tool keeps the old part and the two can differ.
        ChatMessage grown = tool;
        (*grown.contentItems)[0] = call.copyWith({.toolOutputs = QList<ToolOutputEventData>{ToolOutputEventData{}},
                                                  .callId = QStringLiteral("c1")});
        QVERIFY(tool != grown);
        // The change named only the outputs and the call identifier, so the earlier toolCalls list
        // and the type must come through as they were.
        QCOMPARE(grown.contentItems->at(0).toolCalls, call.toolCalls);  // kept
        QCOMPARE(grown.contentItems->at(0).type, MessageContentType::tool);
    }

    // The error has three outcomes, one row each: left out, it stays 网络错误; given as noError(), it
    // becomes absent; given as a text, it is replaced.
    void stateCopyWith_data()
    {
        QTest::addColumn<ChatMessageState::Changes>("changes");
        QTest::addColumn<ChatMessageState>("expected");
        const ChatMessageState s = errorState();
        ChatMessageState e;

        // The lambda runs on the spot and edits its own copy of s, which leaves s unchanged for
        // the rows after it.
        QTest::newRow("omitted error kept") << ChatMessageState::Changes{.canStop = true}
                                            << [&] { auto x = s; x.canStop = true; return x; }();
        e = s;
        e.errorMessage = std::nullopt;
        QTest::newRow("absent error clears")
            << ChatMessageState::Changes{.errorMessage = ChatMessageState::noError()} << e;
        e = s;
        e.errorMessage = QStringLiteral("超时");
        QTest::newRow("new error") << ChatMessageState::Changes{.errorMessage = QStringLiteral("超时")} << e;
        // bumpScroll is a request, not a stored value: it raises scrollTick by one, here from 0 to
        // 1.
        e = s;
        e.scrollTick = 1;
        QTest::newRow("bump only") << ChatMessageState::Changes{.bumpScroll = true} << e;
        // The change names neither errorMessage nor canStop, so e keeps both from s.
        e = s;
        e.messages = {sample()};
        e.messagesStatus = ChatMessageStatus::thinking;
        e.sessionId = QStringLiteral("s2");
        e.presetQuestions = {QStringLiteral("q")};
        e.hasSentMessage = true;
        e.scrollTick = 1;
        QTest::newRow("everything")
            << ChatMessageState::Changes{.messages = QList<ChatMessage>{sample()},
                                         .messagesStatus = ChatMessageStatus::thinking,
                                         .sessionId = QStringLiteral("s2"),
                                         .presetQuestions = QList<QString>{QStringLiteral("q")},
                                         .hasSentMessage = true,
                                         .bumpScroll = true}
            << e;
    }
    void stateCopyWith()
    {
        QFETCH(ChatMessageState::Changes, changes);
        QFETCH(ChatMessageState, expected);
        QCOMPARE(errorState().copyWith(changes), expected);
    }

    void stateInitialAndScrollTick()
    {
        const ChatMessageState initial = ChatMessageState::initial();
        QCOMPARE(initial.sessionId, std::nullopt);
        QCOMPARE(initial.messagesStatus, ChatMessageStatus::idle);
        QCOMPARE(initial.scrollTick, 0);
        QCOMPARE(ChatMessageState::initial(QStringLiteral("s")).sessionId, std::optional<QString>(QStringLiteral("s")));

        // A scroll request alone is a new state, every time.
        const ChatMessageState once = initial.copyWith({.bumpScroll = true});
        // The tick counts up, 0 to 1 to 2, so a second request in a row still gives an unequal
        // state. A plain flag would already be set after the first, and the second would look like
        // no change.
        const ChatMessageState twice = once.copyWith({.bumpScroll = true});
        QVERIFY(once != initial);
        QVERIFY(twice != once);
        QCOMPARE(twice.scrollTick, 2);
        QCOMPARE(initial.copyWith({}), initial);
    }

    // A list copied from another shares its blocks: a change to one message must show in
    // equality and in the differences, must not reach the original, and lists built apart
    // still compare by value.
    void messageListBlocks_data()
    {
        // Each row gives a list length and the index to edit. With blocks of 64, as the row names
        // imply, index 63 ends the first block and 64 opens the second; index 100 is position 36
        // of the second, and 199 is position 7 of a fourth block that is only partly filled.
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("changed");
        QTest::newRow("only message") << 1 << 0;
        QTest::newRow("end of a full block") << 64 << 63;
        QTest::newRow("start of the second block") << 65 << 64;
        QTest::newRow("middle block") << 200 << 100;
        QTest::newRow("last of many") << 200 << 199;
    }
    void messageListBlocks()
    {
        QFETCH(int, size);
        QFETCH(int, changed);
        QList<ChatMessage> plain;
        for (int i = 0; i < size; ++i) {
            ChatMessage m = sample();
            // Unique identifiers give each lookup a single answer, so searching from the front and
            // from the back must both return the index asked for.
            m.id = QStringLiteral("m%1").arg(i);
            plain.append(m);
        }
        const ChatMessageList list(plain);
        QCOMPARE(list.size(), size);
        QCOMPARE(list.toList(), plain);
        QCOMPARE(list.crbegin()->id, plain.last().id);
        QCOMPARE(std::distance(list.begin(), list.end()), size);
        QCOMPARE(list.indexOfId(QStringLiteral("m%1").arg(changed)), changed);
        QCOMPARE(list.lastIndexOfId(QStringLiteral("m%1").arg(changed)), changed);
        QCOMPARE(list.lastIndexOfId(QStringLiteral("none")), -1);

        ChatMessageList edited = list;
        edited.replace(changed, list[changed].copyWith({.content = QStringLiteral("edited")}));
        QVERIFY(edited != list);
        QCOMPARE(list[changed].content, QStringLiteral("hello"));
        QCOMPARE(edited[changed].content, QStringLiteral("edited"));
        // Only the replaced position may be reported, for instance {100} in the row with 200
        // messages, even though its neighbours sit in the same block.
        QCOMPARE(edited.differingIndices(list), QList<qsizetype>{changed});
        ChatMessageState before;
        before.messages = list;
        // The two states differ in nothing but the list, so this shows that state equality looks
        // into the messages.
        QVERIFY(before.copyWith({.messages = edited}) != before);

        // Built apart: nothing shared, equal by value.
        ChatMessageList apart(plain);
        QCOMPARE(apart, list);
        QVERIFY(apart.differingIndices(list).isEmpty());
        apart.replace(changed, plain[changed].copyWith({.content = QStringLiteral("edited")}));
        QCOMPARE(apart, edited);

        ChatMessageList grown = list;
        ChatMessage extra = sample();
        extra.id = QStringLiteral("extra");
        grown.append(extra);
        QCOMPARE(list.size(), size);
        QCOMPARE(grown.size(), size + 1);
        QCOMPARE(grown.last(), extra);
        QVERIFY(grown != list);
        // An appended message has no counterpart in the shorter list and is not reported. An empty
        // result therefore does not mean the lists are equal; the sizes have to be compared as
        // well.
        QVERIFY(grown.differingIndices(list).isEmpty());
        QCOMPARE(grown, ChatMessageList(plain + QList<ChatMessage>{extra}));
    }

    void identifiers()
    {
        static const QRegularExpression dialogue(QStringLiteral("^msg_(\\d{16,})_(\\d+)$"));
        const auto a = dialogue.match(ChatMessage::dialogueId());
        const auto b = dialogue.match(ChatMessage::dialogueId());
        QVERIFY(a.hasMatch() && b.hasMatch());
        // The last number rises by one per call. It is compared with the previous one and not with
        // a fixed value, since the count may have moved before this test. The longer number may
        // repeat between two quick calls, so it only must not fall.
        QCOMPARE(b.captured(2).toLongLong(), a.captured(2).toLongLong() + 1);
        QVERIFY(b.captured(1).toLongLong() >= a.captured(1).toLongLong());

        // groupId() advances the caller's counter and builds the name from the new value: 0
        // becomes 1 and gives msg_1, while 99999 wraps to 0 and gives msg_0.
        int counter = 0;
        QCOMPARE(ChatMessage::groupId(counter), QStringLiteral("msg_1"));
        counter = 99999;
        QCOMPARE(ChatMessage::groupId(counter), QStringLiteral("msg_0"));
        QCOMPARE(counter, 0);

        // A server identifier is used as it is and the index 3 is ignored. Without one, or with an
        // empty one, an identifier is generated that ends in the index.
        QCOMPARE(ChatMessage::historyId(QStringLiteral("srv-1"), 3), QStringLiteral("srv-1"));
        static const QRegularExpression history(QStringLiteral("^hist_\\d{16,}_3$"));
        QVERIFY(history.match(ChatMessage::historyId(std::nullopt, 3)).hasMatch());
        QVERIFY(history.match(ChatMessage::historyId(QString(), 3)).hasMatch());

        const ChatMessage none = ChatMessage::placeholder();
        QVERIFY(none.id.isEmpty());
        QCOMPARE(none.role, ChatMessageRole::user);
        QCOMPARE(none.status, ChatMessageStatus::completed);
        QVERIFY(qAbs(none.timestamp.secsTo(QDateTime::currentDateTime())) < 5);
        QCOMPARE(none.audioPlaybackStatus, AudioPlaybackStatus::idle);
        QCOMPARE(none.ratingStatus, MessageRatingStatus::none);
    }

    // Letter case does not matter, but the type must be the bare extension: ".png" with its dot is
    // no image, and neither is svg. The empty type gets a row name of its own, because its text
    // cannot serve as one.
    void fileKinds_data()
    {
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<bool>("image");
        for (const char *t : {"jpg", "JPEG", "png", "Gif", "bmp", "webp"})
            QTest::newRow(t) << QString::fromLatin1(t) << true;
        for (const char *t : {"pdf", "svg", ".png", ""})
            QTest::newRow(t[0] ? t : "empty") << QString::fromLatin1(t) << false;
    }
    void fileKinds()
    {
        QFETCH(QString, fileType);
        QFETCH(bool, image);
        UploadedFileInfo file;
        file.fileType = fileType;
        QCOMPARE(file.isImage(), image);
    }

    void plainTextOfMessage()
    {
        // With no parts, or with an empty list of them, the text comes from content, and its
        // Markdown marks are removed.
        ChatMessage m;
        m.content = QStringLiteral("**whole** answer");
        QCOMPARE(MdUtil::toPlainTextFromMessage(m), QStringLiteral("whole answer"));
        m.contentItems = QList<MessageContentItem>{};
        QCOMPARE(MdUtil::toPlainTextFromMessage(m), QStringLiteral("whole answer"));
        MessageContentItem noText;
        noText.type = MessageContentType::text;
        // Once there are text parts, content is ignored. The thinking part and the part without
        // text add nothing; "*one*" gives "one", "a &lt; b" gives "a < b", and a blank line joins
        // them.
        m.contentItems = QList<MessageContentItem>{textItem(MessageContentType::thinking, QStringLiteral("hmm")),
                                                   textItem(MessageContentType::text, QStringLiteral("*one*")), noText,
                                                   textItem(MessageContentType::text, QStringLiteral("a &lt; b"))};
        QCOMPARE(MdUtil::toPlainTextFromMessage(m), QStringLiteral("one\n\na < b"));
    }
};

// Runs with a QCoreApplication, so nothing here may create a widget. The .moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ChatRecordsTest)
#include "chat_records_test.moc"
