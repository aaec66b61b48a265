/*
 * Tests the chat's state holder against a local fake service, a fake native speech player and a
 * clock that moves only when told to. Each test builds a holder with make(), which also records
 * the states it publishes, then sends a question or loads a session and compares states, requests
 * and player calls. Network replies take real time and are waited for with the QTRY macros, while
 * time-outs and delays need clock->advance(). The sample routes are registered once for all tests,
 * so a test that replaces one registers the samples again afterwards.
 */
#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/services/audio/native_audio_player_service.h"
#include "app/core/utils/countdown.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "engine/messenger.h"
#include "tests/dialogue/dialogue_support.h"

using namespace app;
using dialoguetest::finish;
using fakeservice::Response;

namespace {

// The fake player and the service under test have to use the same channel name, or their calls
// don't meet.
const QString kSpeechChannel = QStringLiteral("com.mirelo.audio/streamplayer");

// The native side of the speech player: records the calls, refuses "stop" on request.
struct FakeSpeechSide {
    // Declared before the channel, which keeps a pointer to it: members are built in this order
    // and destroyed in the reverse one.
    engine::Messenger messenger;
    engine::MethodChannel native{&messenger, engine::Messenger::Side::Platform, kSpeechChannel};
    QStringList calls;
    QList<QVariant> arguments;
    bool failStop = false;

    FakeSpeechSide() { install(); }
    // Kept apart from the constructor so that a test which took the handler away can put it back.
    void install()
    {
        native.setMethodCallHandler([this](const engine::MethodCall &call, engine::MethodResult result) {
            // The call is recorded before it is answered, so a refused "stop" still appears in the
            // list. Calls and arguments grow together, and the same position in both belongs to
            // one call.
            calls << call.method;
            arguments << call.arguments;
            if (failStop && call.method == QLatin1String("stop"))
                result.error("busy", "device busy");
            else
                result.success();
        });
    }
    // Goes the other way, from the player to the app, as the real player does when it reports its
    // status or an error.
    void report(const char *method, const QString &value) { native.invokeMethod(QString::fromLatin1(method), value); }
};

// The pointer leads into the given state's list, so it must not be kept across a change of state.
// An unknown id gives null, and callers that dereference the result at once rely on the message
// being there.
const ChatMessage *byId(const ChatMessageState &state, const QString &id)
{
    for (const ChatMessage &m : state.messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

// One line per content item, with everything a view shows of it.
QStringList describe(const QList<MessageContentItem> &items)
{
    QStringList out;
    for (const MessageContentItem &item : items) {
        // The fields are type|text|picture|msgId|callId|calls|outputs, with "-" for a missing
        // value. A text item "ab" ends in "|ab|-|-|-||". Comparing such lines lets a failing
        // QCOMPARE print what differs, which it couldn't do for the structs.
        QString line = QString::number(int(item.type)) + u'|' + item.text.value_or("-") + u'|'
            + item.imageUrl.value_or("-") + u'|' + item.msgId.value_or("-") + u'|' + item.callId.value_or("-") + u'|';
        for (const ToolCallEventData &call : item.toolCalls.value_or(QList<ToolCallEventData>()))
            line += call.callId.value_or("-") + u',';
        line += u'|';
        for (const ToolOutputEventData &output : item.toolOutputs.value_or(QList<ToolOutputEventData>()))
            line += output.output.value_or("-") + u',';
        out << line;
    }
    return out;
}

// The answer's parts as they follow from its events, one event at a time: the reference the
// holder's batched bookkeeping must agree with.
struct ReferenceAnswer {
    // Text and thinking are gathered separately over the whole answer, because an item carries all
    // the text of its kind so far and not just its own stretch.
    QString text;
    QString thinking;
    QList<MessageContentItem> items;

    void addText(MessageContentType type, const QString &piece)
    {
        QString &all = type == MessageContentType::text ? text : thinking;
        all += piece;
        MessageContentItem item;
        item.type = type;
        item.text = all;
        // Only the last item is extended. Text "a", a picture and text "b" therefore give three
        // items, the texts being "a" and "ab"; without the picture, there is one item "ab".
        if (!items.isEmpty() && items.last().type == type)
            items.last() = item;
        else
            items.append(item);
    }
    void addImage(const QString &url)
    {
        MessageContentItem item;
        item.type = MessageContentType::image;
        item.imageUrl = url;
        // A picture is added as an item of its own even after another picture, so it also ends the
        // current run of text.
        items.append(item);
    }
    void addCall(const ToolCallEventData &call)
    {
        for (MessageContentItem &item : items) {
            // Optionals compare equal when both are empty, so calls without a msgId gather in one
            // item of their own. The search covers the whole list, so a call can join an item that
            // lies before later text.
            if (item.type == MessageContentType::tool && item.msgId == call.msgId) {
                item.toolCalls->append(call);
                // The item remembers its latest call's id, and a call without an id leaves the
                // earlier one in place. Outputs are matched against this single id.
                if (call.callId)
                    item.callId = call.callId;
                return;
            }
        }
        MessageContentItem item;
        item.type = MessageContentType::tool;
        item.msgId = call.msgId;
        item.callId = call.callId;
        // The list is set when the item is made, which is why the loop above can use toolCalls
        // without checking that it exists.
        item.toolCalls = QList<ToolCallEventData>{call};
        items.append(item);
    }
    void addOutput(const ToolOutputEventData &output)
    {
        for (MessageContentItem &item : items) {
            // Calls c1 and then c2 in one item leave its id at c2, so an output for c1 finds
            // nothing and is dropped, while one for c2 is attached. An output without an id goes
            // to the first tool item that has none either.
            if (item.type == MessageContentType::tool && item.callId == output.callId) {
                item.toolOutputs = item.toolOutputs.value_or(QList<ToolOutputEventData>()) << output;
                return;
            }
        }
    }
};

// Builds one server-sent event. The JSON is compact because a line break inside it would end the
// data line, and the blank line at the end is what closes the event.
QByteArray sseLine(const QJsonObject &o, const char *event = nullptr)
{
    QByteArray out;
    if (event)
        out += QByteArray("event: ") + event + '\n';
    return out + "data: " + QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n\n";
}

// A message without content items gives an empty list, so a failing comparison shows the
// difference instead of reading an absent value.
QList<MessageContentType> typesOf(const ChatMessage &m)
{
    QList<MessageContentType> out;
    for (const MessageContentItem &item : m.contentItems.value_or(QList<MessageContentItem>()))
        out << item.type;
    return out;
}

}  // namespace

class ChatMessageCubitTest : public QObject {
    Q_OBJECT
private:
    // One service runs for the whole class, while the player, audio service and clock below are
    // made anew for each test.
    fakeservice::FakeService service;
    std::unique_ptr<FakeSpeechSide> speech;
    std::shared_ptr<NativeAudioPlayerService> audio;
    std::shared_ptr<ManualMonotonicClock> clock;
    std::unique_ptr<ChatMessageCubit> chat;
    // Holds copies of the states in the order they were published, so a test can look at steps
    // that have passed by the time it checks.
    QList<ChatMessageState> states;

    // The code becomes part of the request path, as in /api/v2/av/…, so a test can use a code of
    // its own for a special reply without touching the sample routes of "av".
    void make(bool loggedIn, std::optional<QString> sessionId = std::nullopt, const QString &code = "av")
    {
        states.clear();
        chat = std::make_unique<ChatMessageCubit>(dialoguetest::chatRepository(service), audio, code, sessionId,
                                                  loggedIn, clock);
        // Connected after construction, so whatever the constructor itself publishes is not in the
        // list.
        connect(chat.get(), &StateHolder::changed, this, [this] { states << chat->state(); });
    }
    const ChatMessageState &state() const { return chat->state(); }
    // Needs at least one message, and refers into the current state. It is best asked for again
    // after each wait, since the next state may replace the list.
    const ChatMessage &answer() const { return state().messages.constLast(); }
    // The default path is the guest's; a signed-in question goes to the path without "/guest".
    // When no request was made the result is an empty object, so lookups in it find nothing.
    QJsonObject lastDialogueBody(const QString &path = "/api/v2/av/saa/chat/dialogue/guest") const
    {
        const auto r = service.lastRequest("POST", path);
        return r ? r->json().toObject() : QJsonObject();
    }
    void loadHistory(const QString &session)
    {
        // The load starts running when it is called and, after showing the messages, waits on the
        // manual clock. The clock may be moved only once the messages are there, and without that
        // step the task would not finish. A failed check here leaves just this helper, not the
        // calling test.
        auto load = chat->loadHistorySession(session);
        QTRY_VERIFY(!state().messages.isEmpty());
        clock->advance(ChatMessageCubit::kScrollDelayMs);
        QVERIFY(finish(std::move(load)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        fakeservice::samples::registerAll(service);
    }

    void init()
    {
        // The request log is emptied so that a test can compare request counts with fixed numbers.
        service.clearLog();
        speech = std::make_unique<FakeSpeechSide>();
        // The audio service takes the app's end of the messenger whose platform end the fake
        // player holds. The inner coroutine lambda captures nothing, which matters because the
        // lambda is gone once called, and captures would then be read from a dead object.
        audio = std::make_shared<NativeAudioPlayerService>(
            engine::MethodChannel(&speech->messenger, engine::Messenger::Side::App, kSpeechChannel),
            [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); },
            [] { return QStringLiteral("http://127.0.0.1/api/v2"); });
        // Lets the service receive the player's reports; without it, report() would have no one to
        // call on the app's side.
        audio->installHandler();
        clock = std::make_shared<ManualMonotonicClock>();
    }

    void cleanup()
    {
        // The order matters: the holder uses the audio service, and the audio service's channel
        // points at the messenger inside the speech object. Each must go before what it depends
        // on.
        chat.reset();
        clock->advance(3600 * 1000);  // waits of the gone holder end, so no frame is left behind
        audio.reset();
        speech.reset();
    }

    // Thinking, a tool call and its output, text, a picture, MCP data and completion, as a
    // signed-in user whose session is made for the question.
    void fullAnswer()
    {
        make(true);
        // The spaces around the question check that it is trimmed, both as the session's title and
        // as the question sent. The tag in brackets picks the sample answer.
        QVERIFY(finish(chat->sendMessage("  [full] 讲讲  ", false)));
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::completed);

        QCOMPARE(state().sessionId, std::optional<QString>("demo-session"));
        const auto created = service.lastRequest("POST", "/api/v2/av/ai/session/create");
        QVERIFY(created);
        QCOMPARE(created->json().toObject().value("title").toString(), QString("[full] 讲讲"));
        const QJsonObject body = lastDialogueBody("/api/v2/av/saa/chat/dialogue");
        QCOMPARE(body.value("question").toString(), QString("[full] 讲讲"));
        QCOMPARE(body.value("fileIds"), QJsonValue(QJsonArray()));  // sent, though empty
        QCOMPARE(body.value("resourceFilelds"), QJsonValue(QJsonArray()));

        QCOMPARE(state().messages.size(), 2);
        QCOMPARE(state().messages.first().content, QString("[full] 讲讲"));
        const ChatMessage &a = answer();
        QCOMPARE(a.role, ChatMessageRole::assistant);
        QCOMPARE(a.status, ChatMessageStatus::completed);
        QCOMPARE(a.content, QString("答案&第一段第二段"));
        QCOMPARE(a.serverMessageId, std::optional<QString>("full-msg"));
        QCOMPARE(typesOf(a), (QList<MessageContentType>{MessageContentType::thinking, MessageContentType::tool,
                                                        MessageContentType::text, MessageContentType::image,
                                                        MessageContentType::text}));
        const QList<MessageContentItem> items = *a.contentItems;
        QCOMPARE(items[0].text, std::optional<QString>("先想一想"));
        QCOMPARE(items[1].toolCalls->size(), 1);
        QCOMPARE(items[1].toolOutputs->first().output, std::optional<QString>("3 条"));
        QCOMPARE(items[2].text, std::optional<QString>("答案&第一段"));
        QCOMPARE(items[3].imageUrl, std::optional<QString>("https://img.example/a.png"));
        // The text after the picture repeats the text before it, because an item holds all the
        // text so far. A view must not simply join the text items.
        QCOMPARE(items[4].text, std::optional<QString>("答案&第一段第二段"));
        QVERIFY(!state().canStop);
        QVERIFY(state().hasSentMessage);

        // Every answer state names the answer row as the one that changed.
        bool sawStreaming = false;
        for (const ChatMessageState &s : states) {
            if (s.messages.size() == 2 && s.messages.last().status == ChatMessageStatus::streaming) {
                sawStreaming = true;
                // Row 0 is the question and row 1 the answer. A view that redraws only the named
                // row would miss the new text if this said anything else.
                QCOMPARE(s.changedMessage, 1);
            }
        }
        // Without this the loop above could pass by finding no streaming state to check.
        QVERIFY(sawStreaming);

        // Suggestions for the question follow; the finished answer has no timer left.
        QTRY_COMPARE(state().presetQuestions.size(), 3);
        const qsizetype published = states.size();
        // A minute is longer than the 30 s limit for the first event, so a timer still running
        // would publish a time-out here and change the count.
        clock->advance(60000);
        QCOMPARE(states.size(), published);
    }

    // The session's id read together with the answer's first events changes no message: the
    // batch still names the answer as the one that changed, however the reads fall.
    void sessionIdInTheAnswersBatch()
    {
        // Three events go out in one piece: the session id, a start and the first text. They can
        // thus be read together, and a change that is not about a message falls into the answer's
        // batch.
        const QByteArray opening = sseLine({{"sessionId", "s-1"}}, "connected") + "event: start\ndata: {}\n\n"
            + sseLine({{"event", "message"}, {"type", "text"}, {"content", "一"}, {"messageId", "m"}});
        service.route("POST", "/api/v2/av/saa/chat/dialogue/guest", Response::liveEventStream("batch"));
        make(false);
        // The send finishes once the stream is open, before any event was pushed, so the test
        // decides when the first one comes.
        QVERIFY(finish(chat->sendMessage("[one]", true)));
        service.pushLive("batch", opening);
        const auto isStreaming = [](const ChatMessageState &s) {
            return s.messages.size() == 2 && s.messages.last().status == ChatMessageStatus::streaming;
        };
        QTRY_VERIFY(isStreaming(state()));
        // The last event is held back until the streaming state was seen. Sent with the others, it
        // could complete the answer before such a state was published.
        service.pushLive("batch", sseLine({{"event", "complete"}, {"messageId", "m"}}));
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::completed);
        // Puts the sample route back before the remaining checks, since a failed check returns at
        // once and would leave the replaced route to the tests that follow.
        fakeservice::samples::registerAll(service);
        const auto streaming = std::find_if(states.cbegin(), states.cend(), isStreaming);
        QVERIFY(streaming != states.cend());
        QCOMPARE(streaming->sessionId, std::optional<QString>("s-1"));
        QCOMPARE(streaming->messages.last().content, QString("一"));
        QCOMPARE(streaming->changedMessage, 1);
    }

    // Calls of one msgId share an item; an output attaches only to its item's latest call;
    // a call without msgId gets an item of its own rather than joining the text.
    void toolCallsAreGrouped()
    {
        make(false);
        QVERIFY(finish(chat->sendMessage("[tools]", true)));
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::completed);
        QCOMPARE(typesOf(answer()), (QList<MessageContentType>{MessageContentType::text, MessageContentType::tool,
                                                               MessageContentType::tool, MessageContentType::text}));
        const QList<MessageContentItem> items = *answer().contentItems;
        QCOMPARE(items[1].toolCalls->first().callId, std::optional<QString>("c0"));
        QCOMPARE(items[2].toolCalls->size(), qsizetype(2));
        // The item has two calls but one output: only an output that names the item's latest call
        // is kept.
        QCOMPARE(items[2].toolOutputs->size(), qsizetype(1));
        QCOMPARE(items[2].toolOutputs->first().output, std::optional<QString>("读完"));
        QCOMPARE(items[3].text, std::optional<QString>("前后"));
        QCOMPARE(answer().content, QString("前后"));
    }

    // A seeded mix of every part event, in batches of every size: the answer the holder
    // publishes equals the one built event by event.
    void mixedPartsMatchTheEventByEventAnswer()
    {
        // A fixed seed gives the same events and the same cuts in each run, so a failure can be
        // repeated.
        QRandomGenerator random(36);
        ReferenceAnswer expected;
        QList<fakeservice::Chunk> chunks;
        QByteArray pending;
        const auto maybe = [&](const QString &prefix, int range) -> std::optional<QString> {
            // bounded(range + 1) gives 0 to range, and the top value stands for no id. With range
            // 6 that means m0 to m5, or none once in seven. So few ids make calls share items, and
            // let outputs both hit and miss.
            const int n = int(random.bounded(range + 1));
            return n == range ? std::nullopt : std::optional<QString>(prefix + QString::number(n));
        };
        for (int i = 0; i < 800; ++i) {
            const int kind = int(random.bounded(5));
            if (kind == 0 || kind == 1) {
                const QString piece = QStringLiteral("p%1 ").arg(i);
                const auto type = kind == 0 ? MessageContentType::text : MessageContentType::thinking;
                // Each event is put into the reference and into the stream from the same values,
                // so the two can differ only in how the holder puts them together.
                expected.addText(type, piece);
                pending += sseLine({{"event", kind == 0 ? "message" : "agent_thinking"}, {"type", "text"},
                                    {"content", piece}, {"messageId", "mix"}});
            } else if (kind == 2) {
                const QString url = QStringLiteral("https://img.example/%1.png").arg(i);
                expected.addImage(url);
                pending += sseLine({{"event", "message"}, {"type", "image"}, {"content", url}, {"messageId", "mix"}});
            } else if (kind == 3) {
                ToolCallEventData call;
                call.msgId = maybe("m", 6);
                call.callId = maybe("c", 8);
                call.name = QStringLiteral("t");
                expected.addCall(call);
                QJsonObject o{{"name", "t"}};
                // An absent id is left out of the JSON altogether, so the holder has to read a
                // missing key as no id.
                if (call.msgId)
                    o.insert("msgId", *call.msgId);
                if (call.callId)
                    o.insert("callId", *call.callId);
                pending += sseLine(o, "tool_call");
            } else {
                ToolOutputEventData output;
                output.callId = maybe("c", 8);
                output.output = QStringLiteral("o%1").arg(i);
                expected.addOutput(output);
                QJsonObject o{{"output", *output.output}};
                if (output.callId)
                    o.insert("callId", *output.callId);
                pending += sseLine(o, "tool_output");
            }
            // A cut follows about one event in eight, so a chunk may hold a single event or a long
            // run. std::exchange hands over the gathered bytes and leaves the buffer empty for the
            // next chunk.
            if (random.bounded(8) == 0) {
                chunks.append({std::exchange(pending, {}), random.bounded(3) == 0 ? 5 : 0});
            }
        }
        pending += sseLine({{"event", "complete"}, {"messageId", "mix"}});
        chunks.append({pending});
        service.route("POST", "/api/v2/av/saa/chat/dialogue/guest", Response::eventStream(chunks));

        make(false);
        QVERIFY(finish(chat->sendMessage("[mix]", true)));
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::completed);
        fakeservice::samples::registerAll(service);
        QCOMPARE(answer().content, expected.text);
        QCOMPARE(describe(answer().contentItems.value_or(QList<MessageContentItem>())), describe(expected.items));
        // Each published state along the way is one the events could have made.
        for (const ChatMessageState &s : states) {
            // Items are only added or extended while the answer grows, so no state on the way may
            // have more of them than the finished answer.
            if (s.messages.size() == 2 && s.messages.last().contentItems)
                QVERIFY(s.messages.last().contentItems->size() <= expected.items.size());
        }
    }

    // A large answer takes new parts at most every so often: one that trickles in still shows
    // each part soon after it came, and the whole at the end.
    void largeAnswerShowsTrickledParts()
    {
        service.route("POST", "/api/v2/av/saa/chat/dialogue/guest", Response::liveEventStream("big"));
        make(false);
        QVERIFY(finish(chat->sendMessage("[big]", true)));
        // Pictures are used because each becomes a part of its own; pieces of text would be merged
        // into one and the number of parts would not grow.
        const auto picture = [](int i) {
            return sseLine({{"event", "message"}, {"type", "image"},
                            {"content", QStringLiteral("https://img.example/%1.png").arg(i)}, {"messageId", "big"}});
        };
        const auto parts = [this] { return answer().contentItems.value_or(QList<MessageContentItem>()).size(); };
        QByteArray burst;
        // Twice the batch size arrives in one push, which makes the answer large before the slow
        // part of the test begins.
        for (int i = 0; i < 2 * int(ChatMessageCubit::kPartsPerBatch); ++i)
            burst += picture(i);
        service.pushLive("big", burst);
        QTRY_COMPARE(parts(), 2 * ChatMessageCubit::kPartsPerBatch);
        for (int i = 0; i < 3; ++i) {
            // Each picture must show before the next is pushed, so a part held back until another
            // one arrives would fail the wait. Numbers from 1000 keep the addresses apart from
            // those of the burst.
            service.pushLive("big", picture(1000 + i));
            QTRY_COMPARE(parts(), 2 * ChatMessageCubit::kPartsPerBatch + i + 1);
        }
        // The last picture comes together with the completion and so has no later batch to wait
        // for. The total is the burst, the three single ones and this one: the burst plus 4.
        service.pushLive("big", picture(2000) + sseLine({{"event", "complete"}, {"messageId", "big"}}));
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::completed);
        QCOMPARE(parts(), 2 * ChatMessageCubit::kPartsPerBatch + 4);
        QCOMPARE(answer().contentItems->constLast().imageUrl, std::optional<QString>("https://img.example/2000.png"));
        fakeservice::samples::registerAll(service);
    }

    // Four hundred fragments arrive in ten chunks: the holder publishes per chunk.
    void longAnswerIsPublishedPerBatch()
    {
        make(false);
        QVERIFY(finish(chat->sendMessage("[long]", true)));
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::completed);
        QCOMPARE(answer().content, QString(400, QChar(u'字')));
        // A loose limit that leaves room for the states around the answer, yet well under the 400
        // or more that publishing each fragment would make.
        QVERIFY2(states.size() < 100, qPrintable(QString::number(states.size())));
        // A suggested question sends no file lists.
        QVERIFY(!lastDialogueBody().contains("fileIds"));
        QVERIFY(!lastDialogueBody().contains("resourceFilelds"));
        // A guest's session id is as long as the current time in milliseconds plus six characters:
        // 13 digits and 6 make 19.
        QCOMPARE(state().sessionId->size(), QString::number(QDateTime::currentMSecsSinceEpoch()).size() + 6);
    }

    // No first event within 30 s: the answer ends as a time-out and the stream is dropped.
    void firstEventTimeout()
    {
        make(false);
        QVERIFY(finish(chat->sendMessage("[stall]", true)));
        // The stream is open, so the conversation counts as streaming, while the answer itself
        // stays at thinking until an event comes. Waiting for this state makes sure the request
        // got through before the clock is moved.
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::streaming);
        clock->advance(29999);
        QCOMPARE(answer().status, ChatMessageStatus::thinking);
        // The limit is met exactly: nothing happens at 29,999 ms and the time-out comes at 30,000.
        // The answer is marked as timed out, but the conversation ends as cancelled and not as an
        // error.
        clock->advance(1);
        QCOMPARE(answer().status, ChatMessageStatus::timeout);
        QCOMPARE(answer().content, QString("请求超时，请稍后重试。"));
        QCOMPARE(state().messagesStatus, ChatMessageStatus::cancelled);
        QVERIFY(!state().canStop);
    }

    // The user's stop keeps the text so far; later events change nothing.
    void stopMidAnswer()
    {
        make(false);
        QVERIFY(finish(chat->sendMessage("你好", true)));
        QTRY_VERIFY(!answer().content.isEmpty());
        chat->stopStreaming();
        // Read after the stop, so text that stopping may still bring out belongs to what has to
        // stay.
        const QString soFar = answer().content;
        QCOMPARE(answer().status, ChatMessageStatus::cancelled);
        QCOMPARE(state().messagesStatus, ChatMessageStatus::cancelled);
        QTest::qWait(900);  // the rest of the demo answer would have arrived by now
        QCOMPARE(answer().content, soFar);
        QCOMPARE(answer().status, ChatMessageStatus::cancelled);
    }

    // A dropped connection marks the answer failed without a text; a refused request
    // brings its text.
    void failedStreams()
    {
        make(false);
        QVERIFY(finish(chat->sendMessage("[error]", true)));
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::error);
        QCOMPARE(answer().status, ChatMessageStatus::error);
        // The text that came before the break is kept; the failure shows in the status alone.
        QCOMPARE(answer().content, QString("说到一半就断了"));
        QCOMPARE(state().errorMessage, std::nullopt);
        QVERIFY(!state().canStop);

        service.route("POST", "/api/v2/down/saa/chat/dialogue/guest", Response::json(QJsonObject{{"message", "维护中"}}, 503));
        make(false, std::nullopt, "down");
        QVERIFY(finish(chat->sendMessage("在吗", true)));
        // Compared without waiting, unlike the broken stream above: a refusal is already known
        // when the send has finished.
        QCOMPARE(state().messagesStatus, ChatMessageStatus::error);
        QCOMPARE(answer().status, ChatMessageStatus::error);
        QVERIFY(state().errorMessage && !state().errorMessage->isEmpty());
    }

    // A stream that opens after a time-out, a new conversation or a history load is
    // dropped and never writes into the conversation shown.
    void staleStreamsAreDropped()
    {
        for (int ending = 0; ending < 3; ++ending) {
            make(false);
            // The task is not kept, and the send goes on by itself. Waiting for it would mean
            // waiting for the stream, which must still be unopened when the conversation is ended
            // below.
            chat->sendMessage("[late]", true);
            QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::thinking);
            if (ending == 0)
                clock->advance(ChatMessageCubit::kFirstEventTimeoutMs);
            else if (ending == 1)
                chat->startNewConversation();
            else
                chat->loadHistorySession("plain-session");
            // One request for each round so far, which proves that the question really left and a
            // late answer is on its way. Otherwise the checks below would pass with nothing to
            // drop.
            QTRY_COMPARE(service.count("POST", "/api/v2/av/saa/chat/dialogue/guest"), ending + 1);
            // A time-out leaves the conversation cancelled, while a new conversation or a loaded
            // session starts again from idle. The late stream must not change either.
            const ChatMessageStatus ended = ending == 0 ? ChatMessageStatus::cancelled : ChatMessageStatus::idle;
            QCOMPARE(state().messagesStatus, ended);
            QTest::qWait(700);  // the late answer opens after 400 ms
            for (const ChatMessage &m : state().messages)
                QVERIFY2(!m.content.contains("迟到"), qPrintable(m.content));
            QCOMPARE(state().messagesStatus, ended);
            QVERIFY(!state().canStop);
        }
        QCOMPARE(state().messages.size(), 2);  // the stored session, and nothing else
    }

    // The stored session with a running task: its messages, then the resumed answer.
    void resumedTaskFromHistory()
    {
        // The session id is given at construction, and the holder loads the session without being
        // asked. Only the user's and the assistant's stored messages are there at first.
        make(true, "resume-session");
        QTRY_COMPARE(state().messages.size(), 2);
        QCOMPARE(state().sessionId, std::optional<QString>("resume-session"));
        // A reference into the current list, so it is used only before the clock moves on and the
        // third message is added.
        const ChatMessage &bot = state().messages[1];
        QCOMPARE(bot.id, QString("h-bot-1"));
        QCOMPARE(bot.content, QString("甲&乙"));
        QCOMPARE(bot.ratingStatus, MessageRatingStatus::liked);
        QCOMPARE(typesOf(bot), (QList<MessageContentType>{MessageContentType::text, MessageContentType::image,
                                                          MessageContentType::text}));
        QCOMPARE(bot.contentItems->at(1).imageUrl, std::optional<QString>("https://img.example/h.png"));
        QCOMPARE(bot.timestamp, QDateTime(QDate(2026, 3, 1), QTime(10, 0)));

        // The resumed answer waits for the initial scroll delay: 1 ms before its end there are
        // still two messages, and at its end the row for the answer appears.
        clock->advance(ChatMessageCubit::kInitialScrollDelayMs - 1);
        QCOMPARE(state().messages.size(), 2);
        clock->advance(1);
        QCOMPARE(state().messages.size(), 3);
        QCOMPARE(state().messagesStatus, ChatMessageStatus::thinking);
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::completed);
        QCOMPARE(answer().content, QString("接着写完"));
        QCOMPARE(answer().serverMessageId, std::optional<QString>("resumed-task-1"));
        const auto resumed = service.lastRequest("GET", "/api/v2/av/saa/chat/dialogue/stream/resume");
        QVERIFY(resumed);
        QCOMPARE(resumed->query.queryItemValue("taskId"), QString("task-1"));
    }

    // A long stored session shows its last screen first, then the whole: the first messages
    // are the whole list's last ones with the same ids (positional ones too), and views that
    // make no message (an empty text, a picture without an address, only thinking) are
    // skipped before and inside the first screen alike.
    void longHistoryShowsItsEndFirst()
    {
        const auto part = [](const char *type, const char *key, const QString &value) {
            return QJsonObject{{"type", type}, {key, value}};
        };
        QJsonArray turns;
        for (int t = 0; t < 30; ++t) {
            QJsonArray views;
            for (int v = 0; v < 5; ++v) {
                // n runs from 0 to 149 across the turns. Even numbers are the user's and odd ones
                // the assistant's, and those divisible by 3 have no id, so a positional one must
                // be made for them.
                const int n = t * 5 + v;
                QJsonObject view{{"role", n % 2 ? "assistant" : "user"}};
                if (n % 3)
                    view.insert("messageId", QStringLiteral("m-%1").arg(n));
                // Views 5, 9 and 13 of each 17 hold nothing that makes a message: 27 of the 150,
                // spread over the whole list. The first screen can therefore not be found by
                // counting views back from the end.
                if (n % 17 == 5)
                    view.insert("contents", QJsonArray{part("text", "text", "")});
                else if (n % 17 == 9)
                    view.insert("contents", QJsonArray{part("image", "url", "")});
                else if (n % 17 == 13)
                    view.insert("contents", QJsonArray{part("thinking", "text", "想")});
                else
                    view.insert("contents", QJsonArray{part("text", "text", QStringLiteral("第%1条&amp;").arg(n))});
                views.append(view);
            }
            turns.append(QJsonObject{{"startedAt", "2026-03-01T10:00:00"}, {"messages", views}});
        }
        service.route("GET", "/api/v2/long/saa/chat/history",
                      Response::envelope(QJsonObject{{"sessionId", "long-s"}, {"turns", turns}}));
        make(true, "long-s", "long");
        QTRY_VERIFY(!states.isEmpty() && !states.constLast().messages.isEmpty());
        QTRY_VERIFY(state().messages.size() > ChatMessageCubit::kFirstScreenMessages);
        QList<ChatMessageList> shown;
        for (const ChatMessageState &s : states)
            if (!s.messages.isEmpty())
                shown << s.messages;
        // Exactly two lists may be shown, the last screen and then the whole. A third would mean
        // another rebuild of a long conversation.
        QCOMPARE(shown.size(), 2);
        const ChatMessageList &first = shown[0];
        const ChatMessageList &whole = shown[1];
        QCOMPARE(first.size(), qsizetype(ChatMessageCubit::kFirstScreenMessages));

        SAADialogueHistoryResponse reply = SAADialogueHistoryResponse::fromJson(QJsonObject{{"turns", turns}});
        const QList<ChatMessage> expected = ChatMessageCubit::convertHistory(reply, QDateTime::currentDateTime());
        QCOMPARE(whole.size(), expected.size());
        QVERIFY(expected.size() < 150);
        for (qsizetype i = 0; i < whole.size(); ++i) {
            QCOMPARE(whole[i].content, expected[i].content);
            QCOMPARE(whole[i].id.startsWith("hist_"), expected[i].id.startsWith("hist_"));
            // An id such as hist_a_b is compared by b alone, since the part between the
            // underscores may differ between the holder's conversion and this one. Ids from the
            // service have no underscore and give an empty string on both sides.
            QCOMPARE(whole[i].id.section('_', 2), expected[i].id.section('_', 2));
        }
        // With 123 messages and a first screen of k, message i of the first screen is message 123
        // - k + i of the whole. Full equality, ids included, means a view can keep its rows when
        // the rest arrives.
        const qsizetype offset = whole.size() - first.size();
        for (qsizetype i = 0; i < first.size(); ++i)
            QVERIFY(first[i] == whole[offset + i]);
        QCOMPARE(whole.constLast().content, QString("第148条&"));  // 149 is only thinking
    }

    // Shown at once, sent for the service's id, and rolled back when refused; a guest's
    // rating stays local.
    void optimisticRating()
    {
        // The code "picky" has its own refusing route, so the sample routes stay as they are. Its
        // history is still answered by the samples.
        service.route("POST", "/api/v2/picky/ai/chat/message/rate", Response::envelope(QJsonValue(), 500, "不行"));
        make(true, std::nullopt, "picky");
        loadHistory("plain-session");
        QCOMPARE(state().messages[1].ratingStatus, MessageRatingStatus::liked);

        auto rating = chat->rateMessage("h-bot-1", MessageRatingStatus::disliked);
        // Checked before the task is finished: the new rating shows while the request is still
        // under way. After the refusal the message goes back to liked, its earlier rating, and not
        // to unrated.
        QCOMPARE(state().messages[1].ratingStatus, MessageRatingStatus::disliked);
        QVERIFY(finish(std::move(rating)));
        QCOMPARE(state().messages[1].ratingStatus, MessageRatingStatus::liked);
        QCOMPARE(state().errorMessage, std::optional<QString>("评分失败: 不行"));
        const auto sent = service.lastRequest("POST", "/api/v2/picky/ai/chat/message/rate");
        QVERIFY(sent);
        QCOMPARE(sent->json().toObject().value("messageId").toString(), QString("h-bot-1"));
        QCOMPARE(sent->json().toObject().value("action").toString(), actionText(MessageAction::dislike));

        make(false, std::nullopt, "picky");
        loadHistory("plain-session");
        // Counted first, because the signed-in part of this test already sent one rating to the
        // same address.
        const int before = service.count("POST", "/api/v2/picky/ai/chat/message/rate");
        QVERIFY(finish(chat->rateMessage("h-user-1", MessageRatingStatus::liked)));
        QCOMPARE(state().messages[0].ratingStatus, MessageRatingStatus::liked);
        QCOMPARE(service.count("POST", "/api/v2/picky/ai/chat/message/rate"), before);
    }

    // Loading, stop (player and service), 800 ms, then configure, activate and play; the
    // player's reports follow the message.
    void readAloudSequence()
    {
        make(false);
        loadHistory("plain-session");
        // Another message is marked as playing so that the new request has something to replace:
        // it must fall back to idle at the moment the new one starts loading.
        chat->updateMessageAudioStatus("h-bot-1", AudioPlaybackStatus::playing);

        auto play = chat->playAudioForMessage("h-user-1", "你好");
        QCOMPARE(byId(state(), "h-user-1")->audioPlaybackStatus, AudioPlaybackStatus::loading);
        QCOMPARE(byId(state(), "h-bot-1")->audioPlaybackStatus, AudioPlaybackStatus::idle);
        QTRY_COMPARE(service.count("POST", "/api/v2/av/ai/chat/text-to-voice/stop"), 1);
        QCOMPARE(speech->calls, QStringList{"stop"});
        // Real time passes here but the manual clock stands still, so the restart must hang on the
        // clock's 800 ms and not on the reply to the stop.
        QTest::qWait(50);
        QCOMPARE(speech->calls, QStringList{"stop"});  // the 800 ms have not passed
        clock->advance(ChatMessageCubit::kSpeechRestartDelayMs);
        QVERIFY(finish(std::move(play)));
        QCOMPARE(speech->calls, (QStringList{"stop", "configureBackgroundPlayback", "setAudioSessionActive", "initialize",
                                             "playTextToVoice"}));
        const QVariantMap args = speech->arguments.last().toMap();
        QCOMPARE(args.value("text").toString(), QString("你好"));
        QCOMPARE(args.value("sessionId").toString(), QString("plain-session"));

        // Pause and resume go to the player; the message follows its reports only.
        QVERIFY(finish(chat->pauseAudioForMessage()));
        QVERIFY(finish(chat->resumeAudioForMessage()));
        // The first five calls are the ones compared above, so mid(5) leaves only what pausing and
        // resuming added.
        QCOMPARE(speech->calls.mid(5), (QStringList{"pause", "resume"}));
        QCOMPARE(byId(state(), "h-user-1")->audioPlaybackStatus, AudioPlaybackStatus::loading);

        // The report travels through the messenger, so its effect is waited for. Until it comes
        // the message stays at loading, even though the play call has long been answered.
        speech->report("onStatusChanged", "playing");
        QTRY_COMPARE(byId(state(), "h-user-1")->audioPlaybackStatus, AudioPlaybackStatus::playing);
        speech->report("onError", "decoder failed");
        QTRY_COMPARE(byId(state(), "h-user-1")->audioPlaybackStatus, AudioPlaybackStatus::error);
    }

    // A failing speech stop, or no native side at all, never keeps the holder open.
    void closeSurvivesFailingStop()
    {
        // Two ways for the stop to fail: the player answers with an error, or nobody is there to
        // answer.
        for (bool handler : {true, false}) {
            make(false);
            loadHistory("plain-session");
            speech->failStop = true;
            if (!handler)
                speech->native.setMethodCallHandler({});
            QSignalSpy closed(chat.get(), &StateHolder::closed);
            chat->close();
            // Checked right after close(), without waiting, so closing may not depend on the
            // player's reply.
            QVERIFY(chat->isClosed());
            QCOMPARE(closed.count(), 1);
            QTest::qWait(50);
            if (handler)
                QCOMPARE(speech->calls.count("stop"), 1);
            chat.reset();
            QTest::qWait(50);  // the stop's answer arrives after the holder went
            // Gives the player its handler back and empties its list, so the next round starts
            // with a working player and counts its own "stop" only.
            speech->install();
            speech->calls.clear();
        }
    }

    // Finished attachments become messages of their own and go with the question by the
    // service's ids; the queue is emptied.
    void attachmentsGoWithTheQuestion()
    {
        ChatUploadCubit queue("av", dialoguetest::chatRepository(service));
        // The last argument decides which list the id goes into: true puts res-7 into
        // resourceFilelds, false puts file-9 into fileIds.
        queue.addUploadedResource("res-7", "手册.pdf", "1.0 MB", "pdf", "https://files.example/m.pdf", true);
        queue.addUploadedResource("file-9", "旧图.png", "2.0 KB", "png", "https://files.example/o.png", false);
        make(false);
        QVERIFY(finish(chat->sendMessage("看看这些", false, {}, &queue)));
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::completed);
        // Two attachments, the question and the answer make four, with the attachments first and
        // in the order they were added.
        QCOMPARE(state().messages.size(), 4);
        QCOMPARE(state().messages[0].uploadedFiles->first().fileId, QString("res-7"));
        QCOMPARE(state().messages[1].uploadedFiles->first().fileName, QString("旧图.png"));
        QVERIFY(queue.state().tasks.isEmpty());
        QVERIFY(queue.state().uploadedFiles.isEmpty());
        const QJsonObject body = lastDialogueBody();
        QCOMPARE(body.value("resourceFilelds"), QJsonValue(QJsonArray{"res-7"}));
        QCOMPARE(body.value("fileIds"), QJsonValue(QJsonArray{"file-9"}));

        // Blanks send nothing and leave the queue alone.
        queue.addUploadedResource("res-8", "b.pdf", "1 B", "pdf", "u", true);
        // The number of published states must stay the same, so a blank question may not even
        // cause a passing change.
        const qsizetype published = states.size();
        QVERIFY(finish(chat->sendMessage("   ", false, {}, &queue)));
        QCOMPARE(states.size(), published);
        QCOMPARE(queue.state().tasks.size(), 1);
    }

    // A question never leaves while an attachment uploads or has failed, and then takes
    // exactly the files shown with it; the next question takes none of them.
    void unfinishedAttachmentsHoldTheQuestion()
    {
        QTemporaryDir files;
        // Writes ten bytes under the given name into a directory that is removed with the test.
        // The name matters: "slow-scan.txt" is still uploading when the question is sent, and
        // "fail-report.txt" ends as failed.
        auto fileNamed = [&](const char *name) {
            const QString path = files.filePath(QString::fromLatin1(name));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("0123456789");
            return path;
        };
        ChatUploadCubit queue("av", dialoguetest::chatRepository(service));
        queue.addUploadedResource("res-7", "手册.pdf", "1.0 MB", "pdf", "https://files.example/m.pdf", true);
        // addFile finishes once the file is in the queue and not when its upload is done, which is
        // what allows the question to be tried in between.
        QVERIFY(finish(queue.addFile(fileNamed("slow-scan.txt"))));
        QCOMPARE(queue.state().tasks.size(), 2);
        make(false);
        const int dialogues = int(service.requests("POST", "/api/v2/av/saa/chat/dialogue/guest").size());
        QVERIFY(finish(chat->sendMessage("第一个问题", false, {}, &queue)));
        // A held question leaves no trace: no message is shown and both files stay in the queue,
        // so it can simply be sent again.
        QVERIFY(state().messages.isEmpty());
        QCOMPARE(queue.state().tasks.size(), 2);
        QCOMPARE(queue.state().tasks[1].status, UploadStatus::uploading);

        // Finished: both go with the question, in the order they are shown.
        QTRY_VERIFY(!queue.state().hasUnfinishedTasks);
        QVERIFY(finish(chat->sendMessage("第一个问题", false, {}, &queue)));
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::completed);
        // The question was tried twice but sent once. The count was taken before the first try, so
        // a request that slipped out then would show here as one too many.
        QCOMPARE(service.requests("POST", "/api/v2/av/saa/chat/dialogue/guest").size(), dialogues + 1);
        QJsonObject body = lastDialogueBody();
        QCOMPARE(body.value("question").toString(), QString("第一个问题"));
        QCOMPARE(body.value("resourceFilelds"), QJsonValue(QJsonArray{"res-7"}));
        QCOMPARE(body.value("fileIds").toArray().size(), 1);
        QVERIFY(body.value("fileIds").toArray()[0].toString().startsWith("file-"));
        QVERIFY(queue.state().tasks.isEmpty());

        // A failed upload holds the question until it is removed; then it goes alone.
        QVERIFY(finish(queue.addFile(fileNamed("fail-report.txt"))));
        QTRY_COMPARE(queue.state().tasks[0].status, UploadStatus::failed);
        const qsizetype shown = state().messages.size();
        QVERIFY(finish(chat->sendMessage("第二个问题", false, {}, &queue)));
        QCOMPARE(state().messages.size(), shown);
        // Removing the failed file is enough to free the question. Both lists are then sent empty,
        // so nothing from the first question or the failed upload comes along.
        QVERIFY(queue.removeTask(queue.state().tasks[0].id));
        QVERIFY(finish(chat->sendMessage("第二个问题", false, {}, &queue)));
        QTRY_COMPARE(state().messagesStatus, ChatMessageStatus::completed);
        body = lastDialogueBody();
        QCOMPARE(body.value("question").toString(), QString("第二个问题"));
        QCOMPARE(body.value("fileIds"), QJsonValue(QJsonArray{}));
        QCOMPARE(body.value("resourceFilelds"), QJsonValue(QJsonArray{}));
    }
};

// The class is defined in this .cpp alone, so a runner elsewhere gets its object through this
// function. The object has no parent, and the caller has to delete it.
QObject *makeChatMessageCubitTest() { return new ChatMessageCubitTest; }

#include "chat_message_cubit_test.moc"
