// The phone group screen with the real group holder against the loopback service's
// scripted group streams: two avatars answering, the input's switch, the more menu, a
// refused send said as a toast, and share mode.
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/chat/bubble/action_button.h"
#include "app/presentation/chat/input/chat_input.h"
#include "app/presentation/group_chat/group_chat_bubble.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/group_chat/group_chat_cubit.h"
#include "app/presentation/group_chat/group_chat_screen.h"
#include "app/core/utils/text_controller.h"
#include "app/core/storage/kv_storage.h"
#include "app/ui/kit/app_colors.h"
#include "fakeservice/samples/group_chat.h"
#include "tests/network/net_support.h"
#include "tests/support/storage_support.h"
#include "tests/support/task_support.h"
#include "tests/support/toast_support.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotimer.h>

#include <cmath>

using namespace app;
using namespace nettest;
using fakeservice::Response;
namespace samples = fakeservice::samples::group_chat;

namespace {

// Most cases route this stream again after init() has registered the samples, to pick the events
// the screen will receive.
const QString kStream = QStringLiteral("/api/v2/zego/group-chat/group/stream");
const QString kSend = QStringLiteral("/api/v2/zego/group-chat/message/send");
const QString kVoiceStop = QStringLiteral("/api/v2/zego/group-chat/group/voice-stream/stop");
const QString kRate = QStringLiteral("/api/v2/1/ai/chat/message/rate");

// A speech player whose stop answers a little later, as the native one does.
class LateStopSpeech : public SilentAudioPlayService {
public:
    // The 40 ms pause makes stopping outlast the screen's deletion, so the holder has to finish
    // its shutdown with the screen already gone.
    QCoro::Task<void> stop() override { co_await QCoro::sleepFor(std::chrono::milliseconds(40)); }
};

}  // namespace

// Each case chooses what the service answers, puts a screen into a local window through screen(),
// and then drives it by clicks, typed text or states emitted straight into the cubit. The screen
// is a child of that window and goes with it at the end of the case. Checks made without QTRY
// right after an action demand that the change is immediate; whatever passes through the service
// or a later layout is polled.
class GroupChatScreenTest : public QObject {
    Q_OBJECT
    fakeservice::FakeService service;
    // Replaced in every init(), which also removes the previous case's folder, so settings stored
    // by one case cannot reach the next.
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<AuthCubit> auth;

    // Builds the screen the way a route does: the values go in as query text and come back through
    // GroupChatRouteArgs::from(), so the parsing of enableInput is under test too. The caller's
    // window owns the result and must outlive its use.
    GroupChatScreen *screen(QWidget &window, const QString &enableInput = QStringLiteral("true"),
                            std::shared_ptr<AudioPlayService> speech = std::make_shared<SilentAudioPlayService>(),
                            const QString &groupId = QStringLiteral("g1"))
    {
        RouteState state;
        state.query.addQueryItem(QStringLiteral("groupId"), groupId);
        state.query.addQueryItem(QStringLiteral("conversationId"), QStringLiteral("c1"));
        state.query.addQueryItem(QStringLiteral("enableInput"), enableInput);
        const GroupChatRouteArgs args = GroupChatRouteArgs::from(state);
        auto chat = std::make_shared<AiChatRepositoryImpl>(std::make_shared<HttpClient>(apiBase(service)));
        auto group = std::make_shared<GroupChatRepositoryImpl>(std::make_shared<HttpClient>(apiBase(service)));
        // Only the chat and auth holders are supplied. The others stay at their defaults, and the
        // tests still reach a share holder through share().
        GroupChatHolders holders;
        holders.chat = std::make_unique<GroupChatCubit>(chat, group, std::move(speech), auth,
                                                        args.conversationId, args.enableInput, args.groupId,
                                                        args.sessionId);
        holders.auth = auth;
        auto *s = new GroupChatScreen(args, std::move(holders), &window);
        // The screen is in no layout, so it does not follow the window's size; both are set to the
        // same phone size by hand.
        s->resize(390, 760);
        window.resize(390, 760);
        window.show();
        return s;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(service.start()); }

    void init()
    {
        service.clearRoutes();
        service.clearLog();
        // The samples come first so that a case can replace single routes afterwards and keep the
        // rest.
        samples::registerGroupChatSamples(service);
        dir = std::make_unique<QTemporaryDir>();
        // Storage is renewed before the AuthCubit is made, so nothing built for this case starts
        // on the previous folder.
        testing_support::useFreshStorage(dir->path());
        auth = std::make_shared<AuthCubit>();
        UserInfo user;
        user.userId = QStringLiteral("u1");
        auth->emit(AuthState::authenticated(QStringLiteral("t"), user));
    }

    void cleanup() { auth.reset(); }

    void twoAvatarsAnswerIntoBubbles()
    {
        service.route("GET", kStream, Response::eventStream(samples::interleavedReplies()));
        QWidget window;
        GroupChatScreen *s = screen(window);
        QVERIFY(s->emptyLabel()->isVisible());
        // The title ends in （0） until the group's members are loaded, so a change of that ending
        // shows the details have arrived.
        QTRY_VERIFY(!s->titleLabel()->text().endsWith(QStringLiteral("（0）")));

        // Blank text sends nothing.
        s->input()->textController()->setText(QStringLiteral("   "));
        s->send();
        // That something does not happen cannot be polled for, so the loop gets 30 ms in which a
        // wrongly sent message would reach the service.
        QTest::qWait(30);
        QCOMPARE(service.count("POST", kSend), 0);

        s->input()->textController()->setText(QStringLiteral("  大家好  "));
        s->send();
        // The input empties in the same call as the send, before the service has answered.
        QCOMPARE(s->input()->textController()->text(), QString());
        // Three messages are the user's own and one from each of the two avatars. The end of
        // streaming is awaited as well, because the rows exist before their text is complete.
        QTRY_VERIFY(s->cubit()->state().messages.size() == 3 && !s->cubit()->state().isStreaming);
        QCOMPARE(service.lastRequest("POST", kSend)->json().toObject().value("message").toString(),
                 QStringLiteral("大家好"));
        QVERIFY(!s->emptyLabel()->isVisible());
        QTRY_VERIFY(s->list()->shownRows().size() >= 3);
        // The row takes the finished reply on the list's next layout.
        const auto shown = [&] {
            // Looked up again on every poll, since the list may not have built the row yet. A
            // missing widget gives an empty string, which simply fails that round.
            auto *reply = qobject_cast<GroupChatBubble *>(s->list()->widgetForRow(2));
            return reply ? reply->data().message.content : QString();
        };
        QTRY_COMPARE(shown(), QStringLiteral("我是小红！"));
    }

    // A reply that grows in the same state that adds a row or hides the typing dots (stream
    // events batched on a busy machine) shows its new text; a row kept by its key would not.
    void aRowGrowingAsTheRowsChangeShowsItsText()
    {
        // A quiet stream keeps replies from the service out of the way, so the rows change only
        // through the states emitted below.
        service.route("GET", kStream, Response::eventStream(samples::quietStream()));
        QWidget window;
        GroupChatScreen *s = screen(window);
        const auto message = [](const QString &id, ChatMessageRole role, const QString &text) {
            ChatMessage m;
            m.id = id;
            m.role = role;
            m.content = text;
            m.status = ChatMessageStatus::streaming;
            return m;
        };
        const ChatMessage user = message(QStringLiteral("u"), ChatMessageRole::user, QStringLiteral("大家好"));
        const ChatMessage first = message(QStringLiteral("a"), ChatMessageRole::assistant, QStringLiteral("我是"));
        GroupChatCubit *chat = s->cubit();
        // copyWith() changes just the fields named here; the rest of the state stays as the
        // screen's own loading left it.
        chat->emit(chat->state().copyWith({.messages = ChatMessageList{user, first}, .isStreaming = true,
                                           .isReceiving = true}));
        QTRY_VERIFY(s->list()->shownRows().size() == 2);
        const auto shown = [&](int row) {
            auto *bubble = qobject_cast<GroupChatBubble *>(s->list()->widgetForRow(row));
            return bubble ? bubble->data().message.content : QString();
        };
        QCOMPARE(shown(1), QStringLiteral("我是"));

        // Grows while a second reply starts.
        ChatMessage grown = first;
        // The id is still "a", so the list sees the same row with longer text while "b" is added
        // in the same state.
        grown.content = QStringLiteral("我是小红！");
        const ChatMessage second = message(QStringLiteral("b"), ChatMessageRole::assistant, QStringLiteral("我"));
        chat->emit(chat->state().copyWith({.messages = ChatMessageList{user, grown, second}}));
        // Compared without waiting: the emit itself must have brought the new text into the
        // existing bubble.
        QCOMPARE(shown(1), QStringLiteral("我是小红！"));
        QCOMPARE(shown(2), QStringLiteral("我"));

        // Ends as the stream ends (the typing row's shape changes too).
        ChatMessage done = second;
        done.content = QStringLiteral("我是小明。");
        done.status = ChatMessageStatus::completed;
        // Text, status and the flags behind the typing row all change in one state, so the bubble
        // has to be refreshed although the number of messages stays at three.
        chat->emit(chat->state().copyWith({.messages = ChatMessageList{user, grown, done}, .isStreaming = false,
                                           .isPolling = true, .isReceiving = false}));
        QCOMPARE(shown(2), QStringLiteral("我是小明。"));
        QCOMPARE(qobject_cast<GroupChatBubble *>(s->list()->widgetForRow(2))->data().message.status,
                 ChatMessageStatus::completed);
    }

    // Twelve rows, six statuses for each role. A reply offers its actions once it is completed,
    // cancelled or failed, but not after a timeout; a user's message never does.
    void bubbleActionsByRoleAndStatus_data()
    {
        QTest::addColumn<bool>("user");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("actions");
        const struct {
            const char *name;
            ChatMessageStatus status;
            bool reply;
        } rows[] = {{"thinking", ChatMessageStatus::thinking, false},   {"streaming", ChatMessageStatus::streaming, false},
                    {"completed", ChatMessageStatus::completed, true},  {"cancelled", ChatMessageStatus::cancelled, true},
                    {"error", ChatMessageStatus::error, true},          {"timeout", ChatMessageStatus::timeout, false}};
        for (const auto &row : rows) {
            // The status travels as an int because that is the column's type; the test casts it
            // back to the enum.
            QTest::addRow("reply %s", row.name) << false << int(row.status) << row.reply;
            QTest::addRow("user %s", row.name) << true << int(row.status) << false;
        }
    }
    void bubbleActionsByRoleAndStatus()
    {
        QFETCH(bool, user);
        QFETCH(int, status);
        QFETCH(bool, actions);
        ChatMessage m;
        m.id = QStringLiteral("m");
        m.role = user ? ChatMessageRole::user : ChatMessageRole::assistant;
        m.status = ChatMessageStatus(status);
        m.content = QStringLiteral("**好**");
        // The bubble gets null for both constructor pointers and is fed by setData() alone, so its
        // look depends on nothing but the message.
        GroupChatBubble bubble(nullptr, nullptr);
        bubble.setData({m, false, {}, std::nullopt});
        bubble.resize(360, bubble.heightForWidth(360));
        QCOMPARE(!bubble.visibleActions().isEmpty(), actions);
        // The bubble itself is never shown, so isVisible() would be false for every child.
        // isVisibleTo() asks whether the button would show if the bubble did.
        QCOMPARE(bubble.actionButton(GroupChatBubble::Action::copy)->isVisibleTo(&bubble), actions);
        // The failure line goes with the error status, whoever sent it.
        QCOMPARE(bubble.showsError(), m.status == ChatMessageStatus::error);
    }

    // A failed message of the user's says so in a red that reads on the bubble, as painted
    // over the page: the red against the ground it stands on, at least 4.5:1.
    void failureReadsOnTheUsersBubble()
    {
        // Relative luminance as used for contrast ratios: each sRGB channel is made linear, then
        // weighted, with green counting most. Black gives 0 and white gives 1.
        const auto luminance = [](QRgb c) {
            const auto channel = [](int v) {
                const double s = v / 255.0;
                return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
        };
        ChatMessage m;
        m.id = QStringLiteral("m");
        m.role = ChatMessageRole::user;
        m.status = ChatMessageStatus::error;
        m.content = QStringLiteral("你好");
        GroupChatBubble bubble(nullptr, nullptr);
        bubble.setData({m, false, {}, std::nullopt});
        bubble.resize(360, bubble.heightForWidth(360));
        QImage shot(bubble.size(), QImage::Format_ARGB32);
        // Only the children are drawn, without the widget's own background, so the image is filled
        // with the page colour first. Otherwise see-through parts would be measured against
        // undefined pixels.
        shot.fill(QColor::fromRgba(ui::palette::pageBackgroundLight));
        bubble.render(&shot, {}, {}, QWidget::DrawChildren);
        const QRect row = bubble.errorRect();
        QVERIFY(!row.isEmpty());
        // The ground is the row's commonest colour; the red, its reddest.
        QHash<QRgb, int> counts;
        // Zero has a redness of 0, so only a pixel whose red exceeds both other channels can
        // replace it. A pixel of (200, 40, 50) scores 200 - 50 = 150.
        QRgb red = 0;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = row.left(); x <= row.right(); ++x) {
                const QRgb c = shot.pixel(x, y);
                ++counts[c];
                // Smoothed glyph edges are blends with the ground and score lower than the full
                // stroke, so the maximum picks the text's real colour.
                if (qRed(c) - std::max(qGreen(c), qBlue(c)) > qRed(red) - std::max(qGreen(red), qBlue(red)))
                    red = c;
            }
        }
        QRgb ground = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            // A colour missing from the table counts as 0, so the first entry replaces the
            // starting value even if that value never occurs in the row.
            if (it.value() > counts.value(ground))
                ground = it.key();
        }
        // Needed before the ratio: with no red text the variable could still be the initial black,
        // and black on a light ground would pass the contrast check.
        QVERIFY2(qRed(red) - std::max(qGreen(red), qBlue(red)) > 64, "no red in the failure line");
        const double lighter = std::max(luminance(red), luminance(ground));
        const double darker = std::min(luminance(red), luminance(ground));
        // The lighter colour goes on top, so the ratio is at least 1. White on black gives 1.05 /
        // 0.05 = 21, the highest value possible.
        const double contrast = (lighter + 0.05) / (darker + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(contrast, 0, 'f', 2)));
    }

    // The keyboard on a bubble's text rings it inside the bubble, the user's own included, never
    // out to the window's edge.
    void theTextsRingKeepsToItsBubble()
    {
        for (const ChatMessageRole role : {ChatMessageRole::user, ChatMessageRole::assistant}) {
            ChatMessage m;
            m.id = QStringLiteral("m");
            m.role = role;
            m.status = ChatMessageStatus::completed;
            m.content = QStringLiteral("你好");
            QWidget window;
            window.resize(390, 300);
            auto *bubble = new GroupChatBubble(nullptr, nullptr, &window);
            bubble->setData({m, false, {}, std::nullopt});
            bubble->setGeometry(0, 0, 390, bubble->heightForWidth(390));
            window.show();
            window.activateWindow();
            // A widget gets the keyboard focus only in an active window, so the test waits for
            // activation before calling setFocus().
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QWidget *text = nullptr;
            for (QWidget *w : bubble->findChildren<QWidget *>()) {
                // The text part is found by its accessible name, so renaming that label makes the
                // check after this loop fail.
                if (w->accessibleName() == QStringLiteral("消息内容"))
                    text = w;
            }
            QVERIFY(text);
            text->setFocus(Qt::TabFocusReason);
            QVERIFY(text->hasFocus());
            // Qt draws focus rings only while the window carries this attribute. The text keeps
            // its focus for both pictures and only the attribute changes, so the difference
            // between them is the ring.
            window.setAttribute(Qt::WA_KeyboardFocusChange, true);
            const QImage ring = bubble->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            window.setAttribute(Qt::WA_KeyboardFocusChange, false);
            const QImage plain = bubble->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            QRect drawn;
            for (int y = 0; y < ring.height(); ++y) {
                for (int x = 0; x < ring.width(); ++x) {
                    const QRgb a = ring.pixel(x, y), b = plain.pixel(x, y);
                    // One channel has to differ by at least 64, which leaves faint differences
                    // out. Each hit widens the rectangle, so at the end it spans the whole ring.
                    if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) >= 64)
                        drawn |= QRect(x, y, 1, 1);
                }
            }
            const QString where = role == ChatMessageRole::user ? QStringLiteral("own") : QStringLiteral("answer");
            // Checked first, because QRect::contains() is false for a null rectangle and a missing
            // ring would then be reported as one lying outside the bubble.
            QVERIFY2(!drawn.isEmpty(), qPrintable(where + QStringLiteral(": no ring")));
            QVERIFY2(bubble->bubbleRect().contains(drawn),
                     qPrintable(QStringLiteral("%1: the ring spans %2..%3, the bubble %4..%5")
                                    .arg(where)
                                    .arg(drawn.left())
                                    .arg(drawn.right())
                                    .arg(bubble->bubbleRect().left())
                                    .arg(bubble->bubbleRect().right())));
        }
    }

    // The name line and the picture's chat link: names with "&" and "=" stay whole.
    void bubbleNameAndSenderLink()
    {
        ChatMessage m;
        m.id = QStringLiteral("r");
        m.role = ChatMessageRole::assistant;
        m.status = ChatMessageStatus::completed;
        m.content = QStringLiteral("hi");
        // Without avatar metadata there is nobody to open a chat with, so the location is an empty
        // string.
        QCOMPARE(GroupChatBubble::senderChatLocation(m, std::nullopt), QString());
        GroupChatBubble bubble(nullptr, nullptr);
        bubble.setData({m, false, {}, std::nullopt});
        QCOMPARE(bubble.nameText(), QString());
        // The message has changed only in this local variable, so it is handed to setData() again
        // below before the name is read.
        m.metadata = QVariantMap{{QStringLiteral("avatarCode"), QStringLiteral("c&1")},
                                 {QStringLiteral("avatarName"), QStringLiteral("A&B=C 小红")}};
        bubble.setData({m, false, {}, QStringLiteral("http://x/a.png?x=1&y=2")});
        QCOMPARE(bubble.nameText(), QStringLiteral("A&B=C 小红"));
        const QUrl location(GroupChatBubble::senderChatLocation(m, QStringLiteral("http://x/a.png?x=1&y=2")));
        QCOMPARE(location.path(), QStringLiteral("/chat"));
        const QUrlQuery query(location);
        // Unescaped, "c&1" would split at the ampersand and leave avatarCode as "c". The address
        // tested last has its own "?x=1&y=2", which must likewise stay inside a single parameter.
        QCOMPARE(query.queryItemValue(QStringLiteral("avatarCode"), QUrl::FullyDecoded), QStringLiteral("c&1"));
        QCOMPARE(query.queryItemValue(QStringLiteral("avatarName"), QUrl::FullyDecoded), QStringLiteral("A&B=C 小红"));
        QCOMPARE(query.queryItemValue(QStringLiteral("avatarUrl"), QUrl::FullyDecoded), QStringLiteral("http://x/a.png?x=1&y=2"));
    }

    // Like on a liked reply sends nothing; dislike switches it. Share opens share mode with
    // the reply ticked; then a tap on a row ticks that row.
    void bubbleRatingAndShare()
    {
        service.route("GET", kStream, Response::eventStream(samples::quietStream()));
        QWidget window;
        GroupChatScreen *s = screen(window);
        ChatMessage user;
        user.id = QStringLiteral("u");
        user.role = ChatMessageRole::user;
        user.status = ChatMessageStatus::completed;
        user.content = QStringLiteral("你好");
        // Copied for the completed status, without which the reply would offer no action buttons;
        // id, role, text and rating are then set for the reply.
        ChatMessage reply = user;
        reply.id = QStringLiteral("r");
        reply.role = ChatMessageRole::assistant;
        reply.content = QStringLiteral("我在");
        reply.ratingStatus = MessageRatingStatus::liked;
        reply.metadata = QVariantMap{{QStringLiteral("avatarCode"), QStringLiteral("a1")}};
        s->cubit()->emit(s->cubit()->state().copyWith({.messages = ChatMessageList{user, reply}}));
        QTRY_VERIFY(qobject_cast<GroupChatBubble *>(s->list()->widgetForRow(1)));
        // The pointer is used to the end of the case, so it also relies on the row keeping its
        // widget while rating and share mode change.
        auto *bubble = qobject_cast<GroupChatBubble *>(s->list()->widgetForRow(1));
        const QString rate = QStringLiteral("/api/v2/1/ai/chat/message/rate");
        QVERIFY(bubble->actionButton(GroupChatBubble::Action::like)->isActive());
        QTest::mouseClick(bubble->actionButton(GroupChatBubble::Action::like)->detector(), Qt::LeftButton);
        // Both presses come before the count is read. One request in total, with the reply ending
        // up disliked, shows that the press on like sent nothing.
        QTest::mouseClick(bubble->actionButton(GroupChatBubble::Action::dislike)->detector(), Qt::LeftButton);
        QTRY_COMPARE(s->cubit()->state().messages.at(1).ratingStatus, MessageRatingStatus::disliked);
        QTRY_COMPARE(service.count("POST", rate), 1);
        QTRY_VERIFY(bubble->actionButton(GroupChatBubble::Action::dislike)->isActive());

        // A tap waits out the double-tap time.
        QTest::mouseClick(bubble->actionButton(GroupChatBubble::Action::share)->detector(), Qt::LeftButton);
        QTRY_VERIFY(s->share()->state().isShare);
        QCOMPARE(s->share()->state().selectedMessageIds, QList<QString>{QStringLiteral("r")});
        QTRY_VERIFY(bubble->actionButton(GroupChatBubble::Action::share)->isActive());
        auto *mine = qobject_cast<GroupChatBubble *>(s->list()->widgetForRow(0));
        QTRY_VERIFY(mine->data().isShare);
        // Whatever lies at the row's centre takes the tap: the row's layer.
        QWidget *at = window.childAt(mine->mapTo(&window, mine->rect().center()));
        QVERIFY(at && at->parentWidget() == mine);
        QTest::mouseClick(at, Qt::LeftButton, {}, at->mapFrom(mine, mine->rect().center()));
        // Ids stand in the order they were chosen: "r" came with the share button and "u" with the
        // tap, although "u" is the upper row.
        QCOMPARE(s->share()->state().selectedMessageIds, QList<QString>({QStringLiteral("r"), QStringLiteral("u")}));
    }

    void enableInputIsOffOnlyForFalse_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("input");
        // Only the exact lower-case "false" switches the input off. "False" and "no" count as on,
        // so the comparison is case-sensitive and no other word means off.
        QTest::newRow("false") << "false" << false;
        QTest::newRow("no") << "no" << true;
        QTest::newRow("False") << "False" << true;
        QTest::newRow("true") << "true" << true;
    }
    void enableInputIsOffOnlyForFalse()
    {
        QFETCH(QString, value);
        QFETCH(bool, input);
        service.route("GET", kStream, Response::eventStream(samples::quietStream()));
        QWidget window;
        GroupChatScreen *s = screen(window, value);
        // With input off the widget is not created at all, so chatInput() is null. The anchor and
        // more buttons exist but are hidden, and the notice shows in both cases.
        QCOMPARE(s->chatInput() != nullptr, input);
        QCOMPARE(s->anchorButton()->isVisible(), input);
        QCOMPARE(s->moreButton()->isVisible(), input);
        QVERIFY(s->findChild<QLabel *>(QStringLiteral("groupChatNotice"))->isVisible());
    }

    void moreMenuAndNewConversation()
    {
        service.route("GET", kStream, Response::eventStream(samples::interleavedReplies()));
        QWidget window;
        GroupChatScreen *s = screen(window);
        s->input()->textController()->setText(QStringLiteral("你好"));
        s->send();
        QTRY_VERIFY(s->cubit()->state().messages.size() == 3);

        QTest::mouseClick(s->moreButton(), Qt::LeftButton);
        QVERIFY(s->moreMenu()->isVisible());
        // A press beside the card hides it.
        QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(20, 500));
        QVERIFY(!s->moreMenu()->isVisible());
        // ⋯ itself closes it again.
        QTest::mouseClick(s->moreButton(), Qt::LeftButton);
        QTest::mouseClick(s->moreButton(), Qt::LeftButton);
        QVERIFY(!s->moreMenu()->isVisible());
        QTest::mouseClick(s->moreButton(), Qt::LeftButton);
        // Entry 0 starts a new conversation: the menu closes at once, while the emptied list is
        // polled for.
        QTest::mouseClick(s->moreEntry(0), Qt::LeftButton);
        QVERIFY(!s->moreMenu()->isVisible());
        QTRY_VERIFY(s->cubit()->state().messages.isEmpty());
        QVERIFY(s->emptyLabel()->isVisible());
    }

    // "新对话" in the middle of a reply: the list empties and the rest of that reply never lands.
    void newConversationWhileStreaming()
    {
        // The last piece is held back by a delay far longer than the case, so the reply is certain
        // to be unfinished when the new conversation starts.
        const QList<fakeservice::Chunk> stalling{{samples::heartbeat(QStringLiteral("running"))},
                                    {samples::messageStart(QStringLiteral("a1"), QStringLiteral("小明"))},
                                    {samples::messageChunk(QStringLiteral("a1"), QStringLiteral("你好"))},
                                    fakeservice::Chunk{samples::messageChunk(QStringLiteral("a1"), QStringLiteral("，再见")), 20000}};
        service.route("GET", kStream, Response::eventStream(stalling));
        QWidget window;
        GroupChatScreen *s = screen(window);
        s->input()->textController()->setText(QStringLiteral("你好"));
        s->send();
        QTRY_VERIFY(s->cubit()->state().isStreaming && s->cubit()->state().messages.size() == 2);
        // Waits for the first piece, so that the reset meets a reply which already has text on
        // screen.
        QTRY_COMPARE(s->cubit()->state().messages.at(1).content, QStringLiteral("你好"));
        QTest::mouseClick(s->moreButton(), Qt::LeftButton);
        QTest::mouseClick(s->moreEntry(0), Qt::LeftButton);
        // These checks do not wait: the messages, the streaming flag and the visible rows must all
        // be cleared within the click, while the service still holds the stream open.
        QVERIFY(s->cubit()->state().messages.isEmpty());
        QVERIFY(!s->cubit()->state().isStreaming);
        QVERIFY(s->emptyLabel()->isVisible());
        QCOMPARE(s->list()->shownRows().size(), 0);
    }

    // The anchor button: on, off, each choice stored; its picture follows.
    void anchorCycleIsStored()
    {
        service.route("GET", kStream, Response::eventStream(samples::quietStream()));
        QWidget window;
        GroupChatScreen *s = screen(window);
        // Opens the storage anew on each call, so the value is read from storage and not from the
        // cubit. No storage and no stored value both give nullopt.
        const auto stored = [] {
            std::shared_ptr<KVStorage> storage = testing_support::value(StorageFactory::create());
            return storage ? storage->getBool(QString::fromLatin1(GroupChatCubit::kAnchorStateKey)) : std::nullopt;
        };
        QTest::mouseClick(s->anchorButton(), Qt::LeftButton);
        QCOMPARE(s->cubit()->state().anchorState, AnchorPlayState::enabled);
        // Polled, because the state changes within the click while the write to storage finishes
        // later.
        QTRY_COMPARE(stored(), std::optional<bool>(true));
        QTest::mouseClick(s->anchorButton(), Qt::LeftButton);
        QCOMPARE(s->cubit()->state().anchorState, AnchorPlayState::disabled);
        // An explicit false differs from nullopt: switching off has to be written down, not merely
        // left unset.
        QTRY_COMPARE(stored(), std::optional<bool>(false));
    }

    void refusedSendIsSaidOnce()
    {
        QWidget window;
        ToastOverlayHost *host = testing_support::addToastHost(&window, {390, 760});
        service.route("POST", kSend, Response::envelope(QJsonValue::Null, 500, QStringLiteral("发送被拒绝")));
        GroupChatScreen *s = screen(window);
        s->input()->textController()->setText(QStringLiteral("你好"));
        s->send();
        QTRY_VERIFY(!testing_support::toastMessages(host).isEmpty());
        // After the first toast the loop runs for another 50 ms, so a second one for the same
        // failure would be there to be counted.
        QTest::qWait(50);
        QCOMPARE(testing_support::toastMessages(host).size(), 1);
        // The refused message stays in the list, marked as failed; it is not taken back.
        QCOMPARE(s->cubit()->state().messages.last().status, ChatMessageStatus::error);
    }

    // Closing the screen stops the group's voice stream on the service once, though the
    // speech player's own stop answers only later. A group of its own: the screens of the
    // tests before may still be stopping theirs.
    void closingStopsTheVoiceStream()
    {
        service.route("GET", kStream, Response::eventStream(samples::quietStream()));
        QWidget window;
        const QString group = QStringLiteral("g-closing");
        GroupChatScreen *s = screen(window, QStringLiteral("true"), std::make_shared<LateStopSpeech>(), group);
        // The cubit may outlive the screen while it waits for the player to stop. The QPointer
        // turns null when the cubit is destroyed, which marks the end of that shutdown.
        QPointer<GroupChatCubit> holder(s->cubit());
        delete s;
        QTRY_VERIFY(!holder);
        // Counted only after the cubit is gone, when it can send nothing more, so 1 is final. The
        // filter by group keeps out stop requests from other cases.
        QCOMPARE(groupPosts(service, kVoiceStop, group), 1);
    }

    // One failed send does not silence the next failures: a refused rating flips back and
    // is said, each time, and so is the next refused send.
    void laterFailuresAreSaid()
    {
        service.route("GET", kStream, Response::eventStream(samples::quietStream()));
        service.route("POST", kSend, Response::envelope(QJsonValue::Null, 500, QStringLiteral("发送被拒绝")));
        service.route("POST", kRate, Response::envelope(QJsonValue::Null, 500, QStringLiteral("评分被拒绝")));
        QWidget window;
        ToastOverlayHost *host = testing_support::addToastHost(&window, {390, 760});
        GroupChatScreen *s = screen(window);
        // Counts the toasts containing the part rather than equal to it, since the message may
        // carry other words around the service's text.
        const auto said = [&](const QString &part) {
            int n = 0;
            for (const QString &text : testing_support::toastMessages(host))
                n += text.contains(part) ? 1 : 0;
            return n;
        };
        s->input()->textController()->setText(QStringLiteral("你好"));
        s->send();
        QTRY_COMPARE(said(QStringLiteral("发送被拒绝")), 1);

        ChatMessage reply;
        reply.id = QStringLiteral("r");
        reply.role = ChatMessageRole::assistant;
        reply.status = ChatMessageStatus::completed;
        reply.content = QStringLiteral("我在");
        // The reply is appended to a copy that still holds the failed message, so that failure
        // remains in the state while the later ones are reported.
        ChatMessageList messages = s->cubit()->state().messages;
        messages.append(reply);
        s->cubit()->emit(s->cubit()->state().copyWith({.messages = messages}));
        // The refused rating returns to none after each round, so the second round is a real
        // change again and not a repeat of a rating already set.
        for (int round = 1; round <= 2; ++round) {
            testing_support::run(s->cubit()->setMessageRating(QStringLiteral("r"), MessageRatingStatus::liked));
            QTRY_COMPARE(said(QStringLiteral("评分被拒绝")), round);
            QCOMPARE(s->cubit()->state().messages.last().ratingStatus, MessageRatingStatus::none);
        }
        s->input()->textController()->setText(QStringLiteral("还在吗"));
        s->send();
        QTRY_COMPARE(said(QStringLiteral("发送被拒绝")), 2);
        // Leaves time for late duplicates. Two refused sends and two refused ratings must come to
        // exactly two toasts of each kind.
        QTest::qWait(50);
        QCOMPARE(said(QStringLiteral("发送被拒绝")), 2);
        QCOMPARE(said(QStringLiteral("评分被拒绝")), 2);
    }

    // A failure the holder only records (a history that does not load) still shows.
    void failedHistoryIsShown()
    {
        service.route("GET", kStream, Response::eventStream(samples::quietStream()));
        service.route("GET", "/api/v2/g1/saa/chat/history", Response::envelope(QJsonValue::Null, 500, QStringLiteral("坏了")));
        QWidget window;
        ToastOverlayHost *host = testing_support::addToastHost(&window, {390, 760});
        GroupChatScreen *s = screen(window);
        // Started directly on the cubit, with no press on the screen, so the toast can come only
        // from the screen watching the recorded error.
        testing_support::run(s->cubit()->loadHistorySession(QStringLiteral("s9")));
        QTRY_COMPARE(testing_support::toastMessages(host).size(), 1);
        QVERIFY(testing_support::toastMessages(host).first().contains(QStringLiteral("坏了")));
    }

    void shareModeSwapsTheHeader()
    {
        service.route("GET", kStream, Response::eventStream(samples::quietStream()));
        QWidget window;
        GroupChatScreen *s = screen(window);
        // Called with no message, so share mode opens with the header as the only thing under
        // test. The checks that follow expect the swap within the same call.
        s->share()->toggleShare();
        QCOMPARE(s->titleLabel()->text(), QStringLiteral("选择对话"));
        QVERIFY(s->cancelShareButton()->isVisible());
        QVERIFY(!s->anchorButton()->isVisible() && !s->moreButton()->isVisible());
        QTest::mouseClick(static_cast<QWidget *>(s->cancelShareButton()), Qt::LeftButton);
        QVERIFY(!s->share()->state().isShare);
        // Cancelling must bring the usual header back as well as end the mode.
        QVERIFY(s->moreButton()->isVisible());
        QVERIFY(!s->cancelShareButton()->isVisible());
    }

    void anchorButtonFollowsTheState()
    {
        QCOMPARE(anchorIcon(AnchorPlayState::disabled), QStringLiteral("assets/images/chat/chat_voice_mute.png"));
        // Enabled and playing share one picture, so the button does not change when speech starts;
        // only paused and disabled have their own.
        QCOMPARE(anchorIcon(AnchorPlayState::enabled), QStringLiteral("assets/images/chat/chat_voice_on.png"));
        QCOMPARE(anchorIcon(AnchorPlayState::playing), QStringLiteral("assets/images/chat/chat_voice_on.png"));
        QCOMPARE(anchorIcon(AnchorPlayState::paused), QStringLiteral("assets/images/chat/chat_voice_paused.png"));
        // With no group loaded the title is the bare count of zero, the ending that
        // twoAvatarsAnswerIntoBubbles waits to see replaced.
        QCOMPARE(groupChatTitle(std::nullopt), QStringLiteral("（0）"));
    }
};

QTEST_MAIN(GroupChatScreenTest)
#include "group_chat_screen_test.moc"
