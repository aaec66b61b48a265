// The chat bubble offscreen: what it shows for each kind of message, its actions and
// their tap guard, share mode, the tool card, picture addresses and streaming updates.
#include "app/core/services/device/clipboard_backend.h"
#include "app/presentation/chat/bubble/action_button.h"
#include "app/presentation/chat/bubble/animated_dots.h"
#include "app/presentation/chat/bubble/bubble_parts.h"
#include "app/presentation/chat/bubble/chat_bubble.h"
#include "app/presentation/chat/bubble/image_address.h"
#include "app/presentation/chat/bubble/math_builder.h"
#include "app/presentation/chat/bubble/three_dots_loading.h"
#include "app/presentation/chat/bubble/tool_content_widget.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/ui/kit/snack_bar.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"

#include <QLabel>
#include <QPaintEvent>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace app;

// Feeds hand-built messages to the chat bubble and its parts and checks the widgets, texts, sizes
// and callbacks that come out. Small builders in the unnamed namespace make the messages, content
// items and tool events, so a test spells out only the fields it is about. The usual path is
// message to ChatBubbleData to setData, after which the bubble is queried or tapped and its
// callbacks, the share cubit or the clipboard show the effect. Later calls of setData on the same
// bubble stand for streaming or recycling. The two metatype declarations let the enums serve as
// columns of the data tables.
Q_DECLARE_METATYPE(app::ChatMessageRole)
Q_DECLARE_METATYPE(app::ChatMessageStatus)

namespace {

// The text lands in imageUrl for a picture and in text for every other type. It is set even when
// empty, so a non-picture item made here has a text that can be dereferenced, as
// streamingUpdatesOnlyTheTail does.
MessageContentItem item(MessageContentType type, const QString &text = {})
{
    MessageContentItem i;
    i.type = type;
    if (type == MessageContentType::image)
        i.imageUrl = text;
    else
        i.text = text;
    return i;
}

// A tool item without outputs leaves toolOutputs unset instead of storing an empty list. That is
// the state of a call still waiting for its result, which toolCardFoldsOnceInTheBubble starts
// from.
MessageContentItem toolItem(QList<ToolCallEventData> calls, QList<ToolOutputEventData> outputs = {})
{
    MessageContentItem i;
    i.type = MessageContentType::tool;
    i.toolCalls = std::move(calls);
    if (!outputs.isEmpty())
        i.toolOutputs = std::move(outputs);
    return i;
}

// Each argument left out stays an absent optional, while QString() gives a value that is present
// but empty. The tool value rows depend on both forms.
ToolCallEventData call(std::optional<QString> name, std::optional<QString> status = {},
                       std::optional<QString> content = {}, std::optional<QString> arguments = {})
{
    ToolCallEventData c;
    c.name = std::move(name);
    c.status = std::move(status);
    c.content = std::move(content);
    c.arguments = std::move(arguments);
    return c;
}

ToolOutputEventData output(const QString &text)
{
    ToolOutputEventData o;
    o.output = text;
    return o;
}

// The fixed id "m1" is what the tap, rating and share checks expect back. The default content
// gives the bubble something to show; tests about content items pass {} so that only the items
// count. The fixed timestamp keeps the clock out of the results.
ChatMessage message(ChatMessageRole role, ChatMessageStatus status, const QString &content = QStringLiteral("hello"))
{
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.role = role;
    m.status = status;
    m.content = content;
    m.timestamp = QDateTime::fromMSecsSinceEpoch(1000);
    return m;
}

// Fills in the message only; share mode and the selected ids keep their defaults until a test sets
// them.
ChatBubbleData data(ChatMessage m)
{
    ChatBubbleData d;
    d.message = std::move(m);
    return d;
}

// A clipboard that can refuse reading, refuse writing, or keep the text.
struct FakeClipboard : ClipboardBackend {
    bool readable = true;
    bool writable = true;
    QString held;
    void setText(const QString &text) override
    {
        // The refusal comes before held is touched, so a failed write leaves it empty, as the
        // "write failed" row expects.
        if (!writable)
            throw std::runtime_error("clipboard busy");
        held = text;
    }
    QString text() override
    {
        // Refused reading is reported by an exception, so it cannot be mistaken for an empty
        // clipboard.
        if (!readable)
            throw std::runtime_error("no access");
        return held;
    }
};

// A click where a user would click: on the topmost child under the point.
void clickAt(QWidget *root, QPoint at)
{
    // childAt finds the innermost visible child at the point and gives null where only the root
    // lies, in which case the root itself takes the click. A widget covering others therefore
    // receives the click in their place.
    QWidget *target = root->childAt(at);
    if (!target)
        target = root;
    // The point is given in root coordinates but mouseClick wants those of the target, so it is
    // mapped down. When target is root the point stays as it is.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(root, at));
}

}  // namespace

// Qt Test runs each private slot as a test, once per row when a slot of the same name ending in
// _data exists. Tests build their own widgets and share no members; the clipboard backend is set
// globally, so copyFlow has to take its fake out again.
class ChatBubbleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows state the rule for the action buttons: an answer has all five once it is completed,
    // cancelled, failed or timed out, and none while idle, thinking or streaming. A user message
    // has two when completed or failed and none while thinking or streaming.
    void actionRowsByRoleAndStatus_data()
    {
        QTest::addColumn<ChatMessageRole>("role");
        QTest::addColumn<ChatMessageStatus>("status");
        QTest::addColumn<int>("actions");
        QTest::addColumn<bool>("thinking");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<bool>("error");
        const auto A = ChatMessageRole::assistant;
        const auto U = ChatMessageRole::user;
        QTest::newRow("answer idle") << A << ChatMessageStatus::idle << 0 << false << false << false;
        QTest::newRow("answer thinking") << A << ChatMessageStatus::thinking << 0 << true << false << false;
        QTest::newRow("answer streaming") << A << ChatMessageStatus::streaming << 0 << false << true << false;
        QTest::newRow("answer completed") << A << ChatMessageStatus::completed << 5 << false << false << false;
        QTest::newRow("answer cancelled") << A << ChatMessageStatus::cancelled << 5 << false << false << false;
        QTest::newRow("answer error") << A << ChatMessageStatus::error << 5 << false << false << true;
        // A timeout gets the same five buttons as an error but no error mark.
        QTest::newRow("answer timeout") << A << ChatMessageStatus::timeout << 5 << false << false << false;
        QTest::newRow("user thinking") << U << ChatMessageStatus::thinking << 0 << true << false << false;
        QTest::newRow("user streaming") << U << ChatMessageStatus::streaming << 0 << false << true << false;
        QTest::newRow("user completed") << U << ChatMessageStatus::completed << 2 << false << false << false;
        QTest::newRow("user error") << U << ChatMessageStatus::error << 2 << false << false << true;
    }

    void actionRowsByRoleAndStatus()
    {
        QFETCH(ChatMessageRole, role);
        QFETCH(ChatMessageStatus, status);
        QFETCH(int, actions);
        QFETCH(bool, thinking);
        QFETCH(bool, dot);
        QFETCH(bool, error);
        ChatShareCubit share;
        ChatBubble bubble(&share);
        bubble.resize(900, 200);
        // isVisible is true only when the parents are shown as well, so without this the button
        // checks below could not succeed for any visible action.
        bubble.show();
        bubble.setData(data(message(role, status)));
        // Compares the list the bubble reports with the real visibility of each button, so the two
        // cannot drift apart. For a user message the order, copy before share, is checked too.
        const QList<ChatBubble::Action> shown = bubble.visibleActions();
        QCOMPARE(shown.size(), actions);
        if (actions == 2)
            QCOMPARE(shown, (QList<ChatBubble::Action>{ChatBubble::Action::copy, ChatBubble::Action::share}));
        // Casts 0 to 4 to Action, so it counts on the enum having its five values there. Buttons
        // missing from the list must really be hidden.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(bubble.actionButton(ChatBubble::Action(i))->isVisible(), shown.contains(ChatBubble::Action(i)));
        QCOMPARE(bubble.showsThinking(), thinking);
        QCOMPARE(bubble.showsStreamingDot(), dot);
        QCOMPARE(bubble.showsError(), error);
        // The content is shown beside "发送失败" too; thinking replaces it.
        QCOMPARE(bubble.contentWidgets().isEmpty(), thinking);
        // Answers are on the left, the user's messages on the right.
        const QRect frame = bubble.bubbleRect();
        if (role == ChatMessageRole::assistant)
            QVERIFY(frame.left() < 100);
        else
            QVERIFY(frame.right() > 800);
    }

    // One bubble goes through all four states, so this also checks that setData refreshes a button
    // that already exists. The button is active while loading or playing and inactive when paused
    // or stopped.
    void speechIconFollowsPlayback()
    {
        ChatBubble bubble(nullptr);
        ChatMessage m = message(ChatMessageRole::assistant, ChatMessageStatus::completed);
        const QList<std::tuple<AudioPlaybackStatus, QString, bool>> cases{
            {AudioPlaybackStatus::loading, QStringLiteral("chat_hourglass"), true},
            {AudioPlaybackStatus::playing, QStringLiteral("chat_pause"), true},
            {AudioPlaybackStatus::paused, QStringLiteral("chat_play_arrow"), false},
            {AudioPlaybackStatus::stopped, QStringLiteral("assets/images/chat/chat_play.png"), false},
        };
        for (const auto &[status, icon, active] : cases) {
            // data() takes the message by value, so changing m has no effect on the bubble until
            // the next setData.
            m.audioPlaybackStatus = status;
            bubble.setData(data(m));
            ActionButton *speech = bubble.actionButton(ChatBubble::Action::speech);
            QCOMPARE(speech->drawnIcon(), icon);
            QCOMPARE(speech->isActive(), active);
        }
    }

    // An asset that cannot be found is drawn as a broken picture, and an icon with neither asset
    // nor name as a question mark.
    void actionButtonDrawsFallbacks()
    {
        ActionButton missing(ActionIcon::asset(QStringLiteral("assets/images/chat/none.png")), {});
        QCOMPARE(missing.drawnIcon(), QStringLiteral("chat_broken_image"));
        ActionButton other(ActionIcon{}, {});
        QCOMPARE(other.drawnIcon(), QStringLiteral("chat_question_mark"));
        for (const char *asset : {"chat_play", "chat_copy", "chat_like", "chat_unlike", "chat_share"}) {
            ActionButton button(ActionIcon::asset(QStringLiteral("assets/images/chat/%1.png").arg(QLatin1String(asset))), {});
            // drawnIcon gives the name of a fallback when one is used, so equality with the
            // requested path, for example assets/images/chat/chat_play.png, shows that the picture
            // was found.
            QCOMPARE(button.drawnIcon(), button.icon().name);
        }
    }

    // The clock is replaced, so no real time has to pass. The tap at 10000 goes through, the one
    // at 11999 is dropped after 1999 ms, and the one at 12000 goes through, so exactly 2000 ms is
    // enough. The dropped tap must not restart the wait, or the last one would come only 1 ms
    // after it and be lost.
    void tapGuardPassesOneTapInTwoSeconds()
    {
        qint64 now = 10'000;
        ChatBubble bubble(nullptr);
        // The lambda holds now by reference, so moving now forward moves the guard's time at once.
        bubble.setTapClock([&now] { return now; });
        bubble.setData(data(message(ChatMessageRole::assistant, ChatMessageStatus::completed)));
        int plays = 0;
        bubble.onAudioTap = [&plays](const ChatMessage &m) {
            // A failed QCOMPARE returns from this lambda only. The failure is recorded and plays
            // is not raised.
            QCOMPARE(m.id, QStringLiteral("m1"));
            ++plays;
        };
        // handleGesture is called on the detector directly, past the mouse events, so the counts
        // can be checked right after each call.
        ui::SafeGestureDetector *speech = bubble.actionButton(ChatBubble::Action::speech)->detector();
        speech->handleGesture(ui::SafeGestureDetector::tap);
        now += 1999;
        speech->handleGesture(ui::SafeGestureDetector::tap);
        QCOMPARE(plays, 1);
        now += 1;
        speech->handleGesture(ui::SafeGestureDetector::tap);
        QCOMPARE(plays, 2);
        // Each button keeps its own guard.
        int ratings = 0;
        bubble.onRating = [&ratings](const QString &, MessageRatingStatus) { ++ratings; };
        // Tapped at the same instant as the last accepted speech tap, so a guard shared between
        // the buttons would drop it.
        bubble.actionButton(ChatBubble::Action::like)->detector()->handleGesture(ui::SafeGestureDetector::tap);
        QCOMPARE(ratings, 1);
    }

    // Sends a real mouse click through the detector, where the tap guard test calls the gesture
    // directly. The callback may need the event loop, so QTRY_COMPARE keeps handling events until
    // plays is 1 or its time runs out.
    void clickReachesTheAction()
    {
        ChatBubble bubble(nullptr);
        bubble.resize(900, 200);
        bubble.show();
        bubble.setData(data(message(ChatMessageRole::assistant, ChatMessageStatus::completed)));
        int plays = 0;
        bubble.onAudioTap = [&plays](const ChatMessage &) { ++plays; };
        QTest::mouseClick(bubble.actionButton(ChatBubble::Action::speech)->detector(), Qt::LeftButton);
        QTRY_COMPARE(plays, 1);
    }

    // The message is already liked, so tapping like reports nothing, while tapping dislike reports
    // the message id with the new rating.
    void ratingPassesOnlyAChange()
    {
        // Time stands at 0 for both taps. The dislike tap must still pass, so a button's first tap
        // counts even at time 0.
        qint64 now = 0;
        ChatBubble bubble(nullptr);
        bubble.setTapClock([&now] { return now; });
        ChatMessage m = message(ChatMessageRole::assistant, ChatMessageStatus::completed);
        m.ratingStatus = MessageRatingStatus::liked;
        bubble.setData(data(m));
        QList<std::pair<QString, MessageRatingStatus>> calls;
        bubble.onRating = [&calls](const QString &id, MessageRatingStatus r) { calls.append({id, r}); };
        QVERIFY(bubble.actionButton(ChatBubble::Action::like)->isActive());
        QVERIFY(!bubble.actionButton(ChatBubble::Action::dislike)->isActive());
        bubble.actionButton(ChatBubble::Action::like)->detector()->handleGesture(ui::SafeGestureDetector::tap);
        QVERIFY(calls.isEmpty());
        bubble.actionButton(ChatBubble::Action::dislike)->detector()->handleGesture(ui::SafeGestureDetector::tap);
        QCOMPARE(calls, (QList<std::pair<QString, MessageRatingStatus>>{{QStringLiteral("m1"), MessageRatingStatus::disliked}}));
    }

    // Follows the full circle: the share action changes the cubit, the cubit's ids go back into
    // the bubble as data, and clicks on the row change the cubit again.
    void shareActionAndSelectionTaps()
    {
        ChatShareCubit share;
        ChatBubble bubble(&share);
        bubble.resize(900, 200);
        bubble.show();
        const ChatMessage m = message(ChatMessageRole::assistant, ChatMessageStatus::completed);
        bubble.setData(data(m));
        // One tap does two things: it turns share mode on and ticks this message as the first one
        // selected.
        bubble.actionButton(ChatBubble::Action::share)->detector()->handleGesture(ui::SafeGestureDetector::tap);
        QVERIFY(share.state().isShare);
        QCOMPARE(share.state().selectedMessageIds, QList<QString>{QStringLiteral("m1")});

        // The page hands the share state back; a click anywhere on the row toggles the tick.
        ChatBubbleData shared = data(m);
        shared.isShareMode = true;
        shared.selectedMessageIds = share.state().selectedMessageIds;
        bubble.setData(shared);
        QVERIFY(bubble.isSelected());
        // The point (895, 5) is in the top right corner, far from an answer's frame on the left,
        // so the click proves that the whole row reacts. The message was ticked, so it becomes
        // unticked.
        clickAt(&bubble, QPoint(bubble.width() - 5, 5));
        QVERIFY(share.state().selectedMessageIds.isEmpty());
        // Action buttons lie under the covering area in share mode.
        const QPoint speechAt = bubble.actionButton(ChatBubble::Action::speech)->geometry().center();
        // The bubble got no new data since the last click and was last told that m1 is selected.
        // The click still ticks m1 again, so the toggle goes by the cubit's current state. Share
        // mode also outlasts an empty selection.
        clickAt(&bubble, speechAt);
        QCOMPARE(share.state().selectedMessageIds, QList<QString>{QStringLiteral("m1")});
        QVERIFY(share.state().isShare);
    }

    // Each row pairs what the clipboard allows with the text, colour and duration of the snack bar
    // and with what the clipboard holds afterwards. The missing permission stays for 3000 ms, the
    // other two outcomes for 2000 ms.
    void copyFlow_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QRgb>("fill");
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("held");
        // The message is "**bold** answer", so the copied text has lost its Markdown marks.
        QTest::newRow("copied") << true << true << QStringLiteral("已复制到剪贴板") << ui::palette::snackBarFill << 2000
                                << QStringLiteral("bold answer");
        // Writing would work here, yet held must stay empty: a refused read has to stop the copy
        // before anything is written.
        QTest::newRow("no access") << false << true << QStringLiteral("无粘贴板权限，请检查应用权限设置")
                                   << ui::palette::snackBarOrange << 3000 << QString();
        QTest::newRow("write failed") << true << false << QStringLiteral("复制失败，请重试") << ui::palette::snackBarRed
                                      << 2000 << QString();
    }

    // The outcome is a snack bar at the bottom of the page that holds the bubble.
    void copyFlow()
    {
        QFETCH(bool, readable);
        QFETCH(bool, writable);
        QFETCH(QString, said);
        QFETCH(QRgb, fill);
        QFETCH(int, ms);
        QFETCH(QString, held);
        // The test keeps its own shared pointer, so held can be read after the backend has used
        // the fake.
        auto clipboard = std::make_shared<FakeClipboard>();
        clipboard->readable = readable;
        clipboard->writable = writable;
        ClipboardBackend::setCurrent(clipboard);
        QWidget window;
        auto *page = new QWidget(&window);
        // The bubble has to find the page through its parents; of(page) below looks for the bar on
        // this marked widget and not on the window.
        ui::markSnackBarPage(page);
        page->setGeometry(0, 0, 400, 300);
        window.resize(400, 300);
        window.show();
        // A stack object with a parent: it is declared after window, so it is destroyed first and
        // leaves the page's children before the page deletes them. Declared earlier, it would be
        // deleted twice.
        ChatBubble bubble(nullptr, page);
        bubble.setData(data(message(ChatMessageRole::assistant, ChatMessageStatus::completed, QStringLiteral("**bold** answer"))));
        bubble.actionButton(ChatBubble::Action::copy)->detector()->handleGesture(ui::SafeGestureDetector::tap);
        // The bar may appear only after events have run, so its arrival is waited for.
        QTRY_VERIFY(ui::SnackBar::of(page));
        const ui::SnackBar *bar = ui::SnackBar::of(page);
        QCOMPARE(bar->text(), said);
        QCOMPARE(bar->options().fill, fill);
        QCOMPARE(int(bar->options().duration.count()), ms);
        // The bar keeps 16 pixels from the left, right and bottom of the 400 by 300 page: x is 16,
        // the width 368, and y is 284 less its own height, which is left open.
        QCOMPARE(bar->geometry(), QRect(16, 300 - 16 - bar->height(), 400 - 32, bar->height()));
        QCOMPARE(clipboard->held, held);
        // Takes the fake out of the global slot so that later copies do not land in it.
        ClipboardBackend::setCurrent(nullptr);
    }

    // The values come from several calls and outputs of one tool item. Plain literals in the rows
    // are stored as QString from UTF-8, which is why they can fill the QString columns.
    void toolValuesFromCalls_data()
    {
        QTest::addColumn<QList<ToolCallEventData>>("calls");
        QTest::addColumn<QList<ToolOutputEventData>>("outputs");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("status");  // "-" for none
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("result");
        QTest::newRow("no calls") << QList<ToolCallEventData>{} << QList<ToolOutputEventData>{} << "Tool"
                                  << "-" << "-" << "-";
        // The second call has an empty name, content and arguments, so the values of the first
        // remain: "search", its content as the status text, and its arguments. For outputs the
        // rule is the other way round: the first one is the result, not the latest.
        QTest::newRow("last non-empty wins")
            << QList<ToolCallEventData>{call(QStringLiteral("search"), QStringLiteral("running"), QStringLiteral("查找中"), QStringLiteral("{\"q\":1}")),
                                        call(QString(), QStringLiteral("running"), QString(), QString())}
            << QList<ToolOutputEventData>{output(QStringLiteral("first")), output(QStringLiteral("second"))}
            << "search" << "查找中" << "{\"q\":1}" << "first";
        // The content "done" is not used as status text, because the only call is completed. Its
        // name is still taken.
        QTest::newRow("completed calls give no status")
            << QList<ToolCallEventData>{call(QStringLiteral("a"), QStringLiteral("completed"), QStringLiteral("done"))}
            << QList<ToolOutputEventData>{} << "a" << "-" << "-" << "-";
    }

    void toolValuesFromCalls()
    {
        QFETCH(QList<ToolCallEventData>, calls);
        QFETCH(QList<ToolOutputEventData>, outputs);
        QFETCH(QString, name);
        QFETCH(QString, status);
        QFETCH(QString, arguments);
        QFETCH(QString, result);
        // Writes an absent value as "-", so it stays distinct from a value that is present but
        // empty.
        const auto text = [](const std::optional<QString> &v) { return v ? *v : QStringLiteral("-"); };
        // An empty list in the table is passed as no list at all, the same form toolItem leaves in
        // a message.
        const ToolContentValues values = toolContentValues(
            calls, outputs.isEmpty() ? std::nullopt : std::optional<QList<ToolOutputEventData>>(outputs));
        QCOMPARE(text(values.toolName), name);
        QCOMPARE(text(values.statusText), status);
        QCOMPARE(text(values.arguments), arguments);
        QCOMPARE(text(values.result), result);
    }

    // Both a missing and an empty name fall back to "Tool". Other names, known or not, are shown
    // unchanged.
    void toolCardIsTitledWithTheToolsOwnName_data()
    {
        QTest::addColumn<QString>("name");  // "-" for none
        QTest::addColumn<QString>("label");
        QTest::newRow("known") << "web_search" << "web_search";
        QTest::newRow("fallback name") << "Tool" << "Tool";
        QTest::newRow("none") << "-" << "Tool";
        QTest::newRow("empty") << "" << "Tool";
        QTest::newRow("unknown stays") << "my_tool" << "my_tool";
    }

    void toolCardIsTitledWithTheToolsOwnName()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(toolLabel(name == u"-" ? std::nullopt : std::optional<QString>(name)), label);
    }

    // A card is open while it waits and folds by itself once, when the first result arrives. After
    // that, new data must leave it as the user set it.
    void toolCardFoldsOnceInTheBubble()
    {
        ChatBubble bubble(nullptr);
        bubble.resize(900, 300);
        bubble.show();
        ChatMessage m = message(ChatMessageRole::assistant, ChatMessageStatus::streaming, {});
        m.contentItems = QList<MessageContentItem>{toolItem({call(QStringLiteral("search"), QStringLiteral("running"), QStringLiteral("…"), QStringLiteral("{}"))})};
        bubble.setData(data(m));
        // value(0) gives null on an empty list and the cast passes null on, so a missing card
        // fails the next check instead of crashing.
        auto *card = qobject_cast<ToolContentWidget *>(bubble.contentWidgets().value(0));
        QVERIFY(card);
        QVERIFY(card->isExpanded());  // waiting for its result
        const int openHeight = bubble.heightForWidth(900);

        (*m.contentItems)[0].toolOutputs = QList<ToolOutputEventData>{output(QStringLiteral("42"))};
        bubble.setData(data(m));
        // The same widget must survive the update, since the open or folded state lives in the
        // card. A new card built with a result would be folded as well, so only the pointer tells
        // the two cases apart.
        QCOMPARE(bubble.contentWidgets().value(0), card);
        QVERIFY(!card->isExpanded());
        QVERIFY(bubble.heightForWidth(900) < openHeight);

        // After the fold only the user opens and closes it.
        const int foldedHeight = bubble.heightForWidth(900);
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(card->isExpanded());
        QVERIFY(bubble.heightForWidth(900) > foldedHeight);
        // The click changes the height the card needs, and the bubble must already have laid it
        // out again by now, without a new setData.
        QCOMPARE(card->height(), card->heightForWidth(card->width()));
        (*m.contentItems)[0].toolOutputs = QList<ToolOutputEventData>{output(QStringLiteral("43"))};
        // Both a changed result and the end of the message arrive together; neither may fold the
        // card the user has opened.
        m.status = ChatMessageStatus::completed;
        bubble.setData(data(m));
        QCOMPARE(bubble.contentWidgets().value(0), card);
        QVERIFY(card->isExpanded());

        // A card shown with its result from the start is folded and never folds by itself.
        ToolContentWidget done(ToolContentValues{QStringLiteral("x"), {}, {}, QStringLiteral("r")});
        QVERIFY(!done.isExpanded());
        QTest::mouseClick(&done, Qt::LeftButton, {}, QPoint(10, 10));
        // This card was opened by hand, and a second result does not close it, just as inside the
        // bubble.
        done.setValues(ToolContentValues{QStringLiteral("x"), {}, {}, QStringLiteral("r2")});
        QVERIFY(done.isExpanded());
    }

    // Wrapping backquotes and trailing punctuation are removed, then only http and https addresses
    // are kept; an empty result means there is nothing to show.
    void imageAddressCleaning_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("plain") << "https://a.com/x.png" << "https://a.com/x.png";
        QTest::newRow("backquoted") << "` https://a.com/x.png `" << "https://a.com/x.png";
        QTest::newRow("full stop") << "https://a.com/x.png." << "https://a.com/x.png";
        QTest::newRow("punctuation run") << "http://a.com/x.png!?;: ," << "http://a.com/x.png";
        // Behind a query on a real host the full stop may belong to the value, so nothing is cut.
        // In the next row there is no host, and everything from the question mark on goes.
        QTest::newRow("query on a host keeps it") << "https://a.com/x.png?w=1." << "https://a.com/x.png?w=1.";
        QTest::newRow("query without host") << "https://?w=1." << "https://";
        QTest::newRow("other scheme") << "ftp://a.com/x.png" << "";
        QTest::newRow("backquoted other") << "`/img/x.png`" << "";
        QTest::newRow("single backquote") << "`" << "";
        // A space outside is not trimmed, so the address does not start with its scheme and is
        // refused. Spaces inside backquotes, as in the "backquoted" row, are trimmed.
        QTest::newRow("leading space") << " https://a.com/x.png" << "";
    }

    void imageAddressCleaning()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(cleanImageAddress(raw), shown);
    }

    void answerImageItems()
    {
        ChatBubble bubble(nullptr);
        ChatMessage m = message(ChatMessageRole::assistant, ChatMessageStatus::completed, {});
        // Three items give two widgets. The first address loses its backquotes and then its full
        // stop, "data:x" has a scheme that is refused and gets no widget, and the thinking item
        // becomes a ThinkingBlock.
        m.contentItems = QList<MessageContentItem>{item(MessageContentType::image, QStringLiteral("`https://a.com/p.png.`")),
                                                   item(MessageContentType::image, QStringLiteral("data:x")),
                                                   item(MessageContentType::thinking, QStringLiteral("hm"))};
        bubble.setData(data(m));
        QCOMPARE(bubble.contentWidgets().size(), 2);
        auto *image = qobject_cast<BubbleImage *>(bubble.contentWidgets().value(0));
        QVERIFY(image);
        QCOMPARE(image->address(), QStringLiteral("https://a.com/p.png"));
        // Pictures in an answer are 200 pixels square, the user's uploads 150.
        QCOMPARE(image->size(), QSize(200, 200));
        QVERIFY(qobject_cast<ThinkingBlock *>(bubble.contentWidgets().value(1)));
        // The label stays after the answer ended; an answer without any content says so.
        QCOMPARE(bubble.emptyText(), QString());
        bubble.setData(data(message(ChatMessageRole::assistant, ChatMessageStatus::completed, {})));
        QCOMPARE(bubble.emptyText(), QStringLiteral("暂无内容"));
    }

    // Goes through the sources of a user message in order of precedence: content items first, then
    // files together with the text, and the empty label when none of them is set.
    void userMessageContent()
    {
        ChatBubble bubble(nullptr);
        const auto file = [](const QString &name, const QString &type) {
            return UploadedFileInfo{QStringLiteral("id"), name, type, QStringLiteral("http://f/") + name, {}};
        };
        ChatMessage m = message(ChatMessageRole::user, ChatMessageStatus::completed, QStringLiteral("看看这些"));
        // The first three types count as pictures, whatever their case, and docx does not. With
        // the text this makes five parts: three thumbnails, a file tile and last the label.
        m.uploadedFiles = QList<UploadedFileInfo>{file(QStringLiteral("a.PNG"), QStringLiteral("PNG")),
                                                  file(QStringLiteral("b.webp"), QStringLiteral("webp")),
                                                  file(QStringLiteral("c.bmp"), QStringLiteral("bmp")),
                                                  file(QStringLiteral("d.docx"), QStringLiteral("docx"))};
        bubble.setData(data(m));
        QList<QWidget *> parts = bubble.contentWidgets();
        QCOMPARE(parts.size(), 5);
        for (int i = 0; i < 3; ++i) {
            auto *thumb = qobject_cast<BubbleImage *>(parts[i]);
            QVERIFY(thumb);
            QCOMPARE(thumb->size(), QSize(150, 150));
        }
        auto *tile = qobject_cast<FileTile *>(parts[3]);
        QVERIFY(tile);
        QCOMPARE(fileIconFor(tile->file().fileType), QStringLiteral("chat_file_doc"));
        QVERIFY(qobject_cast<QLabel *>(parts[4]));

        // Content items win over the files: only their text and picture items, in order.
        m.contentItems = QList<MessageContentItem>{item(MessageContentType::image, QStringLiteral("http://i/1.png")),
                                                   item(MessageContentType::thinking, QStringLiteral("skip")),
                                                   item(MessageContentType::text, QStringLiteral("第一")),
                                                   item(MessageContentType::image, QString())};
        bubble.setData(data(m));
        parts = bubble.contentWidgets();
        // Four items leave two parts: the thinking item is skipped and the picture with an empty
        // address is dropped. The files and the text are still set in the message but are not
        // shown.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(qobject_cast<BubbleImage *>(parts[0])->address(), QStringLiteral("http://i/1.png"));
        // The text widget carries its source text in the dynamic property "plain", which can be
        // read without knowing the widget's type.
        QCOMPARE(parts[1]->property("plain").toString(), QStringLiteral("第一"));

        // All three sources must be cleared, because any one left would give the bubble something
        // to show.
        m.contentItems.reset();
        m.uploadedFiles.reset();
        m.content.clear();
        bubble.setData(data(m));
        QCOMPARE(bubble.emptyText(), QStringLiteral("暂无内容"));
    }

    // Matching ignores case, as "PDF" shows, and types without an icon of their own get the
    // generic one. That includes bmp, although the bubble shows an uploaded bmp as a picture.
    void fileIcons_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::newRow("pdf") << "PDF" << "chat_file_pdf";
        QTest::newRow("doc") << "doc" << "chat_file_doc";
        QTest::newRow("xlsx") << "xlsx" << "chat_file_table";
        QTest::newRow("ppt") << "ppt" << "chat_file_slides";
        QTest::newRow("rar") << "rar" << "chat_file_archive";
        QTest::newRow("image") << "image" << "chat_file_image";
        QTest::newRow("bmp") << "bmp" << "chat_file_generic";
        QTest::newRow("txt") << "txt" << "chat_file_generic";
    }

    void fileIcons()
    {
        QFETCH(QString, type);
        QFETCH(QString, icon);
        QCOMPARE(fileIconFor(type), icon);
    }

    // While an answer streams, the widgets must stay and the finished Markdown blocks must be
    // kept, so that each new piece of text costs only the work on the last block.
    void streamingUpdatesOnlyTheTail()
    {
        ChatBubble bubble(nullptr);
        bubble.resize(900, 400);
        bubble.show();
        ChatMessage m = message(ChatMessageRole::assistant, ChatMessageStatus::streaming, {});
        m.contentItems = QList<MessageContentItem>{item(MessageContentType::thinking, QStringLiteral("plan")),
                                                   item(MessageContentType::text, QStringLiteral("# Title\n\nfirst paragraph\n\nsec"))};
        bubble.setData(data(m));
        // The pointers are kept to show later that both updates reuse the same widgets in the same
        // order.
        const QList<QWidget *> before = bubble.contentWidgets();
        auto *text = qobject_cast<ui::MarkdownContentWidget *>(before.value(1));
        QVERIFY(text);
        (*m.contentItems)[1].text = *(*m.contentItems)[1].text + QStringLiteral("ond paragraph");
        bubble.setData(data(m));
        QCOMPARE(bubble.contentWidgets(), before);
        QCOMPARE(text->text(), QStringLiteral("# Title\n\nfirst paragraph\n\nsecond paragraph"));
        // The heading and the first paragraph did not change, so at least these two blocks are
        // kept; only "sec", now "second paragraph", had to be built again.
        QVERIFY(text->markdown().keptBlocks() >= 2);

        // The height asked for is the height laid out: the text view gets exactly its own.
        const int h = bubble.heightForWidth(900);
        bubble.resize(900, h);
        QCOMPARE(text->height(), int(std::ceil(text->document()->size().height())));
        QVERIFY(bubble.bubbleRect().bottom() < h);
        QVERIFY(text->geometry().bottom() < bubble.bubbleRect().bottom());

        // A recycled bubble shows another message in the same widgets where kinds agree.
        ChatMessage other = message(ChatMessageRole::assistant, ChatMessageStatus::completed, {});
        other.id = QStringLiteral("m2");
        other.contentItems = QList<MessageContentItem>{item(MessageContentType::thinking, QStringLiteral("x")),
                                                       item(MessageContentType::text, QStringLiteral("short"))};
        bubble.setData(data(other));
        QCOMPARE(bubble.contentWidgets(), before);
        QCOMPARE(text->text(), QStringLiteral("short"));
        // The text is shorter, but a completed answer also has its action row, so the height may
        // grow by less than 40 pixels and must not keep the space of the old text.
        QVERIFY(bubble.heightForWidth(900) < h + 40);
    }

    // Showing the widget starts dot 0 at once and the others later, one after another. The numbers
    // passed in are the smallest and largest dot size, the colour and the length of the cycle in
    // milliseconds.
    void typingDotsStartOneAfterAnother()
    {
        ThreeDotsLoading dots(6, 10, QColor(0xFF999999), 1200);
        QVERIFY(!dots.isDotRunning(0));
        dots.show();
        QVERIFY(dots.isDotRunning(0));
        QVERIFY(!dots.isDotRunning(1));
        QVERIFY(!dots.isDotRunning(2));
        QTRY_VERIFY(dots.isDotRunning(1));
        QTRY_VERIFY(dots.isDotRunning(2));
        for (int i = 0; i < 3; ++i)
            QVERIFY(dots.dotSize(i) >= 6 && dots.dotSize(i) <= 10);

        // A dot whose start comes while the indicator is hidden does not start.
        ThreeDotsLoading hidden(6, 10, Qt::gray, 1200);
        hidden.show();
        hidden.hide();
        // Gives the delayed start of dot 1 time to come due while the widget is hidden.
        QTest::qWait(400);
        QVERIFY(!hidden.isDotRunning(1));
    }

    // The state is checked right after show and hide with no wait between, so starting and
    // stopping must happen within those calls.
    void streamingDotRunsOnlyOnScreen()
    {
        AnimatedDots dot;
        QVERIFY(!dot.isRunning());
        dot.show();
        QVERIFY(dot.isRunning());
        dot.hide();
        QVERIFY(!dot.isRunning());
    }

    // An animation repaints only what moves: the thinking spinner, not its words; each
    // typing dot, not the row of three.
    void animationsRepaintOnlyWhatMoves()
    {
        // Records the region of every paint event of the widgets it watches. It returns false, so
        // painting goes on as usual.
        struct Painted : QObject {
            QHash<QObject *, QList<QRegion>> regions;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    regions[watched].append(static_cast<QPaintEvent *>(event)->region());
                return false;
            }
        } painted;
        // Declared after the filter, so the host and the watched widgets are gone before the
        // filter is.
        QWidget host;
        host.resize(300, 100);
        auto *thinking = new ThinkingIndicator(&host);
        thinking->resize(thinking->sizeHint());
        auto *dots = new ThreeDotsLoading(6, 10, Qt::gray, 300, &host);
        dots->setGeometry(QRect(QPoint(0, 50), dots->sizeHint()));
        thinking->installEventFilter(&painted);
        dots->installEventFilter(&painted);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The first paints cover the widgets completely. They have to pass and be dropped from the
        // record, or they would fail the checks on partial repaints.
        QTest::qWait(50);
        painted.regions.clear();
        QTest::qWait(400);

        // Also makes sure that the animation ran at all; with no paints recorded the loop below
        // would pass without checking anything.
        QVERIFY(painted.regions[thinking].size() > 2);
        for (const QRegion &r : std::as_const(painted.regions[thinking]))
            QVERIFY2(r.boundingRect().right() < 20, "the words were painted again");
        QVERIFY(painted.regions[dots].size() > 2);
        const int whole = dots->width() * dots->height();
        for (const QRegion &r : std::as_const(painted.regions[dots])) {
            // The rectangles of a region do not overlap, so their sum is the exact painted area.
            // The bounding rectangle would not do: with two dots repainted in one event it also
            // covers the gap between them.
            int area = 0;
            for (const QRect &piece : r)
                area += piece.width() * piece.height();
            QVERIFY(area < whole);
        }
    }

    // The element asks for display mode, yet the result must be inline. A formula that cannot be
    // parsed is handed back as plain text.
    void mathBuilderTypesetsInlineOrShowsTheText()
    {
        ui::MarkdownTextStyle style;
        style.color = QColor(Qt::blue);
        style.fontSize = 15;
        ui::MarkdownElement formula{QStringLiteral("math"), QStringLiteral("x^2"), {{QStringLiteral("displayMode"), QStringLiteral("true")}}};
        const ui::BuiltFormula built = MathBuilder::visitElementAfter(formula, style);
        QVERIFY(built.typeset);
        QVERIFY(!built.display);

        // The second argument of the fraction is never closed. The fallback must be the source
        // text unchanged, in the colour and pixel size of the surrounding text, so that it fits
        // into the line.
        ui::MarkdownElement broken{QStringLiteral("math"), QStringLiteral("\\frac{1}{"), {}};
        const ui::BuiltFormula fallback = MathBuilder::visitElementAfter(broken, style);
        QVERIFY(!fallback.typeset);
        QCOMPARE(fallback.fallbackText, QStringLiteral("\\frac{1}{"));
        QCOMPARE(fallback.format.foreground().color(), QColor(Qt::blue));
        QCOMPARE(fallback.format.font().pixelSize(), 15);
    }
};

QTEST_MAIN(ChatBubbleTest)
#include "chat_bubble_test.moc"
