// The desktop chat page offscreen, with its real holders over the loopback service, and
// its message list on its own.
#include "app/core/auth/auth_cubit.h"
#include "app/presentation/mine/mine_cubit.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "tests/support/toast_support.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/di/service_locator.h"
#include "app/presentation/chat/bubble/animated_dots.h"
#include "app/presentation/chat/bubble/action_button.h"
#include "app/presentation/chat/bubble/chat_bubble.h"
#include "app/presentation/chat/bubble/tool_content_widget.h"
#include "app/ui/kit/markdown/markdown_content_widget.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/chat/chat_page_cubit.h"
#include "app/presentation/chat/chat_page_parts.h"
#include "app/presentation/chat/frame_pacer.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/message_list_view.h"
#include "app/presentation/chat/reward/reward_cubit.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/presentation/group/group_setting_cubit.h"
#include "app/presentation/group/group_setting_screen.h"
#include "app/presentation/group_chat/group_chat_message_cubit.h"
#include "app/ui/kit/desktop_actions_bar.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/network/net_support.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QBackingStore>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <memory>

using namespace app;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(app::ChatPageArgs)

namespace {

// Rows of fixed heights that the test changes at will.
class FixedRows : public MessageListDelegate {
public:
    QList<int> heights;
    int binds = 0;

    int rowCount() const override { return int(heights.size()); }
    QString rowKey(int row) const override { return QString::number(row); }
    int rowKind(int) const override { return 0; }
    QWidget *createWidget(int, QWidget *parent) override { return new Row(this, parent); }
    void bindWidget(QWidget *widget, int row) override
    {
        ++binds;
        static_cast<Row *>(widget)->row = row;
    }
    int estimateHeight(int, int) const override { return 50; }

private:
    struct Row : QWidget {
        Row(FixedRows *rows, QWidget *parent) : QWidget(parent), rows(rows) {}
        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int) const override { return rows->heights.value(row); }
        FixedRows *rows;
        int row = 0;
    };
};

// Forty rows of 60 px in a 400 x 500 list, shown at its end.
struct FortyRows {
    FixedRows rows;
    MessageListView view;
    explicit FortyRows(QWidget *parent) : view(&rows, parent)
    {
        rows.heights = QList<int>(40, 60);
        view.resize(400, 500);
        view.show();
        view.resetRows();
    }
};

}  // namespace

class ChatPageTest : public QObject {
    Q_OBJECT
private:
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    ToastOverlayHost *host = nullptr;

    std::unique_ptr<ChatPage> page(ChatPageArgs args, ChatPageHolders holders = {})
    {
        auto p = std::make_unique<ChatPage>(std::move(args), std::move(holders), window.get());
        p->resize(800, 700);
        p->show();
        return p;
    }
    static ChatPageArgs solo(bool isSolo = false, bool enableInput = true)
    {
        ChatPageArgs a;
        a.avatarCode = QStringLiteral("AV1001");
        a.conversationType = 1;
        a.conversationId = 7;
        a.isSolo = isSolo;
        a.enableInput = enableInput;
        return a;
    }
    static ChatPageArgs group(bool enableInput = true)
    {
        ChatPageArgs a;
        a.avatarCode = QStringLiteral("AV1001");
        a.conversationType = 2;
        a.conversationId = 9;
        a.groupId = QStringLiteral("g1");
        a.enableInput = enableInput;
        return a;
    }
    static ChatPageHolders withInput(const QString &text)
    {
        ChatPageHolders h;
        h.input = std::make_unique<ChatInputCubit>(ChatInputState{.currentInput = text, .canSend = !text.isEmpty()});
        return h;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Signed in: the avatar records the header shows are for signed-in users.
        QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path()));
        QCOMPARE(serviceLocator().get<AuthCubit>()->state().status, AuthStatus::authenticated);
        // The Mine tab's holder is made with the registrations, before any sign-in: its
        // clients send the login all the same.
        QTRY_COMPARE(serviceLocator().get<MineCubit>()->state().pointsBalance, qint64(300));
    }

    void init()
    {
        window = std::make_unique<QWidget>();
        host = testing_support::addToastHost(window.get(), {900, 800});
        PlatformUtils::setRootWidget(window.get());
        window->show();
    }

    void cleanup()
    {
        QTest::qWait(20);
        PlatformUtils::setRootWidget(nullptr);
        window.reset();
    }

    // Which controls each kind of page shows.
    void controlsOfEachPageKind_data()
    {
        QTest::addColumn<ChatPageArgs>("args");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("backArrow");
        QTest::addColumn<bool>("inputBar");
        QTest::addColumn<bool>("acceptsDrops");
        const QStringList all{"like", "pin", "delete", "gift", "history", "newChat"};
        QTest::newRow("one avatar") << solo() << all << false << true << true;
        QTest::newRow("standing alone") << solo(true) << QStringList{"gift"} << true << true << true;
        QTest::newRow("input disabled") << solo(false, false) << all << false << false << true;
        QTest::newRow("group")
            << group() << QStringList{"", "pin", "delete", "gift", "history", "newChat", "edit"} << false << true << false;
        QTest::newRow("public group") << group(false) << QStringList{"", "pin", "delete", "gift", "history", "newChat"}
                                      << false << false << false;
    }
    void controlsOfEachPageKind()
    {
        QFETCH(ChatPageArgs, args);
        QFETCH(QStringList, actions);
        QFETCH(bool, backArrow);
        QFETCH(bool, inputBar);
        QFETCH(bool, acceptsDrops);
        const bool isGroup = args.conversationType == 2;
        auto p = page(args);
        // The title arrives with the public record (one avatar) or the group detail.
        QTRY_VERIFY(static_cast<ui::DesktopActionsBar *>(p->header())->accessibleName() != QString());
        auto *bar = qobject_cast<ui::DesktopActionsBar *>(p->header());
        QVERIFY(bar);
        QCOMPARE(bar->actionNames(), actions);
        QCOMPARE(bar->backArrow() != nullptr, backArrow);
        QCOMPARE(p->inputBar() && p->inputBar()->isVisible(), inputBar);
        QCOMPARE(p->acceptDrops(), acceptsDrops);
        QCOMPARE(p->isGroupChat(), isGroup);

        // Share mode: the share bar counts the selection, and the input bar gives way.
        p->shareCubit()->toggleShare();
        auto *shareBar = dynamic_cast<ChatShareBar *>(p->header());
        QVERIFY(shareBar);
        QCOMPARE(shareBar->countText(), QStringLiteral("已选择 0 项"));
        QVERIFY(!p->inputBar() || !p->inputBar()->isVisible());
        p->shareCubit()->closeShare();
        QVERIFY(qobject_cast<ui::DesktopActionsBar *>(p->header()));
        QCOMPARE(p->inputBar() && p->inputBar()->isVisible(), inputBar);
    }

    // The group settings change the group on the service; the title follows when they close.
    void groupSettingsRenameReachesTheTitle()
    {
        ChatPageArgs args = group();
        args.groupId = QStringLiteral("g-renamed");
        auto p = page(args);
        QTRY_COMPARE(p->header()->accessibleName(), QStringLiteral("读书会"));
        QTest::mouseClick(qobject_cast<ui::DesktopActionsBar *>(p->header())->action(QStringLiteral("edit")), Qt::LeftButton);
        GroupSettingScreen *settings = nullptr;
        QTRY_VERIFY((settings = window->findChild<GroupSettingScreen *>()));
        QTRY_COMPARE(settings->cubit()->state().groupName, QStringLiteral("读书会"));
        settings->cubit()->updateGroupName(QStringLiteral("周末读书会"));
        QTRY_COMPARE(settings->cubit()->state().groupName, QStringLiteral("周末读书会"));
        QCOMPARE(p->header()->accessibleName(), QStringLiteral("读书会"));
        QVERIFY(PageDialog::pop(settings));
        QTRY_COMPARE(p->header()->accessibleName(), QStringLiteral("周末读书会"));
    }

    // A page that is a window of its own goes cleanly, popups open or not.
    void standAlonePageGoes()
    {
        for (bool popups : {false, true}) {
            auto p = std::make_unique<ChatPage>(solo());
            p->resize(800, 700);
            p->show();
            if (popups) {
                p->rewardCubit()->setReward(true);
                p->shareCubit()->toggleShare();
            }
            QTest::qWait(50);
            p.reset();
        }
    }

    void emptyTextsAndIntro()
    {
        {
            auto p = page(group(false));
            QVERIFY(p->emptyLabel()->isVisible());
            QCOMPARE(p->emptyLabel()->text(), QStringLiteral("开始群聊吧~"));
        }
        ChatPageArgs nobody = solo();
        nobody.avatarCode = QStringLiteral("no-such-avatar");
        auto p = page(nobody);
        QCOMPARE(p->emptyLabel()->text(), QStringLiteral("开始与 AI 对话吧~"));
        // A known avatar: the intro card takes the empty text's place.
        auto known = page(solo());
        QTRY_VERIFY(!known->emptyLabel()->isVisible());
        QVERIFY(known->listView()->isVisible());
    }

    // A conversation whose stored history does not come says so in the pane, under the intro
    // card; a new conversation takes the notice away.
    void historyFailureIsShown()
    {
        const QString path = QStringLiteral("/api/v2/*/saa/chat/history");
        const fakeservice::Handler former = service.handler("GET", path);
        service.route("GET", path, fakeservice::Response::envelope(QJsonValue(), 500, QStringLiteral("历史服务繁忙")));
        ChatPageArgs args = solo();
        args.sessionId = QStringLiteral("s-gone");
        auto p = page(args);
        QTRY_VERIFY(p->historyNotice()->isVisible());
        service.route("GET", path, former);
        QCOMPARE(p->historyNotice()->text(), QStringLiteral("加载历史对话失败: 历史服务繁忙"));
        QTRY_VERIFY(p->listView()->isVisible());  // the intro card stays
        QVERIFY(!p->emptyLabel()->isVisible());

        p->chatCubit()->startNewConversation();
        QTRY_VERIFY(!p->historyNotice()->isVisible());
    }

    // Empty text and a running answer send nothing and keep the input; a send clears it.
    void sendRules()
    {
        auto p = page(solo(), withInput(QStringLiteral("   ")));
        p->handleSend();
        QCOMPARE(p->chatCubit()->state().messages.size(), 0);
        QCOMPARE(p->inputCubit()->state().currentInput, QStringLiteral("   "));

        p->inputCubit()->emit(ChatInputState{.currentInput = QStringLiteral(" [stall] 你好 "), .canSend = true});
        p->handleSend();
        QTRY_COMPARE(p->chatCubit()->state().messages.size(), 2);
        QCOMPARE(p->chatCubit()->state().messages.first().content, QStringLiteral("[stall] 你好"));
        QCOMPARE(p->inputCubit()->state().currentInput, QString());

        p->inputCubit()->emit(ChatInputState{.currentInput = QStringLiteral("再来"), .canSend = true});
        p->handleSend();
        QTest::qWait(50);
        QCOMPARE(p->chatCubit()->state().messages.size(), 2);
        QCOMPARE(p->inputCubit()->state().currentInput, QStringLiteral("再来"));
    }

    // A tapped preset question goes out as it is; the input keeps its text.
    void presetQuestionSends()
    {
        auto p = page(solo(), withInput(QStringLiteral("草稿")));
        ChatPresetPill *pill = nullptr;
        auto shownPill = [&] {
            for (QWidget *w : p->listView()->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (auto *candidate = dynamic_cast<ChatPresetPill *>(w); candidate && candidate->isVisible())
                    return candidate;
            }
            return static_cast<ChatPresetPill *>(nullptr);
        };
        QTRY_VERIFY((pill = shownPill()));
        const QString question = pill->text();
        // Straight to the pill: the toast host lies over the window.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(5, 5), pill->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(pill, &e);
        }
        QTRY_VERIFY(!p->chatCubit()->state().messages.isEmpty());
        QCOMPARE(p->chatCubit()->state().messages.first().content, question);
        QCOMPARE(p->inputCubit()->state().currentInput, QStringLiteral("草稿"));
    }

    // A first message whose session cannot be made is not lost: the failure shows, and the
    // text and the attached file stay in the input until a send goes through.
    void sessionFailureKeepsTheInput_data()
    {
        QTest::addColumn<bool>("isGroup");
        QTest::newRow("one avatar") << false;
        QTest::newRow("group") << true;
    }
    void sessionFailureKeepsTheInput()
    {
        QFETCH(bool, isGroup);
        const QString create = isGroup ? QStringLiteral("/api/v2/1/ai/session/create-group-session")
                                       : QStringLiteral("/api/v2/AV1001/ai/session/create");
        service.route("POST", create, fakeservice::Response::envelope(QJsonValue(), 500, QStringLiteral("会话服务繁忙")));
        auto p = page(isGroup ? group() : solo(), withInput(QStringLiteral("第一句话")));
        if (!isGroup)
            p->uploadCubit()->addUploadedResource("res-7", "手册.pdf", "1.0 MB", "pdf", "https://files.example/m.pdf", true);
        const auto shown = [&] {
            return int(isGroup ? p->groupCubit()->state().messages.size() : p->chatCubit()->state().messages.size());
        };
        p->handleSend();
        QTRY_COMPARE(testing_support::toastMessages(host).count(QStringLiteral("会话服务繁忙")), 1);
        QCOMPARE(p->inputCubit()->state().currentInput, QStringLiteral("第一句话"));
        QCOMPARE(shown(), 0);
        if (!isGroup)
            QCOMPARE(p->uploadCubit()->state().tasks.size(), 1);
        QCOMPARE(service.count("POST", QStringLiteral("/api/v2/zego/group-chat/message/send")), 0);

        // The service is back: the same text goes, with its file, and the input empties.
        fakeservice::samples::registerAll(service);
        p->handleSend();
        QTRY_VERIFY(shown() > 0);
        QTRY_COMPARE(p->inputCubit()->state().currentInput, QString());
        if (!isGroup) {
            QVERIFY(p->uploadCubit()->state().tasks.isEmpty());
            QCOMPARE(p->chatCubit()->state().messages.first().uploadedFiles->first().fileId, QStringLiteral("res-7"));
        }
        QCOMPARE(testing_support::toastMessages(host).count(QStringLiteral("会话服务繁忙")), 1);
    }

    // Every group send the service refuses is shown, and its message says it was not sent.
    void groupSendFailureIsShown()
    {
        service.route("POST", QStringLiteral("/api/v2/zego/group-chat/message/send"),
                      fakeservice::Response::envelope(QJsonValue(), 500, QStringLiteral("群消息发送失败")));
        auto p = page(group(), withInput(QStringLiteral("大家好")));
        p->handleSend();
        QTRY_COMPARE(p->inputCubit()->state().currentInput, QString());
        QTRY_COMPARE(testing_support::toastMessages(host).count(QStringLiteral("群消息发送失败")), 1);
        p->inputCubit()->emit(ChatInputState{.currentInput = QStringLiteral("还在吗"), .canSend = true});
        p->handleSend();
        QTRY_COMPARE(testing_support::toastMessages(host).count(QStringLiteral("群消息发送失败")), 2);
        const ChatMessageList &messages = p->groupCubit()->state().messages;
        QCOMPARE(messages.size(), 2);
        for (const ChatMessage &m : messages)
            QCOMPARE(m.status, ChatMessageStatus::error);
        fakeservice::samples::registerAll(service);
    }

    // A group page that goes lets its holder's close run to the end: the group's voice
    // stream is stopped on the service once. A group of its own: the pages of the tests
    // before may still be stopping theirs.
    void closedGroupPageStopsTheVoiceStream()
    {
        const QString voiceStop = QStringLiteral("/api/v2/zego/group-chat/group/voice-stream/stop");
        ChatPageArgs args = group();
        args.groupId = QStringLiteral("g-closing");
        auto p = page(args);
        QPointer<GroupChatMessageCubit> holder(p->groupCubit());
        p.reset();
        QTRY_VERIFY(!holder);
        QCOMPARE(nettest::groupPosts(service, voiceStop, *args.groupId), 1);
    }

    // Three dropped files: three upload tasks in drop order, and the veil goes.
    void dropAddsFilesInOrder()
    {
        QTemporaryDir files;
        QList<QUrl> urls;
        for (const char *name : {"b-second.txt", "a-first.txt", "c-third.txt"}) {
            QFile f(files.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("hello");
            urls.append(QUrl::fromLocalFile(f.fileName()));
        }
        auto p = page(solo());
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p.get(), &enter);
        QVERIFY(p->isDragging());
        QVERIFY(p->dropVeil()->isVisible());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p.get(), &drop);
        QVERIFY(!p->isDragging());
        QVERIFY(!p->dropVeil()->isVisible());
        QTRY_COMPARE(p->uploadCubit()->state().tasks.size(), 3);
        QStringList names;
        for (const UploadTask &t : p->uploadCubit()->state().tasks)
            names << t.fileName;
        QCOMPARE(names, (QStringList{"b-second.txt", "a-first.txt", "c-third.txt"}));

        // A group page takes no files.
        auto g = page(group());
        QDragEnterEvent groupEnter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g.get(), &groupEnter);
        QVERIFY(!g->isDragging());
    }

    // A change the holder does not name (a mark, a reply of the group) is found by comparing
    // the lists: the row of that message shows it, and its neighbours keep theirs.
    void unnamedChangeReachesItsRow()
    {
        auto p = page(solo());
        QTRY_VERIFY(p->rowOfMessage(0) < 0 && !p->emptyLabel()->isVisible());  // the intro card
        QList<ChatMessage> plain;
        for (int i = 0; i < 131; ++i) {
            ChatMessage m;
            m.id = QStringLiteral("m%1").arg(i);
            m.role = i % 2 ? ChatMessageRole::assistant : ChatMessageRole::user;
            m.content = QStringLiteral("第 %1 条").arg(i);
            m.status = ChatMessageStatus::completed;
            plain.append(m);
        }
        ChatMessageState state = p->chatCubit()->state();
        state.messages = plain;
        p->chatCubit()->emit(state);
        QTRY_VERIFY(p->listView()->widgetForRow(p->rowOfMessage(130)));

        const int target = 127;  // the end of a block in the middle, a few rows above the end
        auto bubbleOf = [&](int message) { return qobject_cast<ChatBubble *>(p->listView()->widgetForRow(p->rowOfMessage(message))); };
        QVERIFY(bubbleOf(target) && bubbleOf(target - 1) && bubbleOf(target + 1));
        const int heightBefore = bubbleOf(target)->height();
        const QString longer = QStringLiteral("改过的一条，更长：") + QString(80, QChar(u'字'));
        ChatMessageState next = p->chatCubit()->state();
        next.messages.replace(target, next.messages[target].copyWith({.content = longer}));
        next.changedMessage = -1;
        p->chatCubit()->emit(next);

        QCOMPARE(p->rowOfMessage(target), target + 1);
        QVERIFY(bubbleOf(target) && bubbleOf(target - 1) && bubbleOf(target + 1));
        QCOMPARE(bubbleOf(target)->data().message.content, longer);
        QVERIFY(bubbleOf(target)->height() > heightBefore);
        QCOMPARE(bubbleOf(target - 1)->data().message.content, QStringLiteral("第 126 条"));
        QCOMPARE(bubbleOf(target + 1)->data().message.content, QStringLiteral("第 128 条"));
    }

    // An answer streaming in is shown at once when nothing was painted within the last
    // refresh; what comes within a refresh waits for the next frame and is shown with it, at
    // once; a change of another kind is shown at once, with what waited.
    void streamedChangesArePacedToFrames()
    {
        auto p = page(solo());
        QTRY_VERIFY(p->rowOfMessage(0) < 0 && !p->emptyLabel()->isVisible());  // the intro card
        ChatMessage question;
        question.id = QStringLiteral("q");
        question.role = ChatMessageRole::user;
        question.content = QStringLiteral("问");
        question.status = ChatMessageStatus::completed;
        ChatMessage answer;
        answer.id = QStringLiteral("a");
        answer.role = ChatMessageRole::assistant;
        answer.content = QStringLiteral("答");
        answer.status = ChatMessageStatus::streaming;
        ChatMessageState state = p->chatCubit()->state();
        state.messages = QList<ChatMessage>{question, answer};
        p->chatCubit()->emit(state);
        auto shown = [&] {
            auto *bubble = qobject_cast<ChatBubble *>(p->listView()->widgetForRow(p->rowOfMessage(1)));
            return bubble ? bubble->data().message.content : QString();
        };
        QTRY_COMPARE(shown(), QStringLiteral("答"));
        // Time stands still unless the test moves it: the frames the window paints meanwhile
        // are all "now".
        qint64 clockNs = qint64(1) << 50;
        p->framePacer()->setClock([&clockNs] { return clockNs; });
        const qint64 refresh = qint64(1e9 / p->screen()->refreshRate());

        auto grown = [&](const QString &text, int changed) {
            ChatMessageState next = p->chatCubit()->state();
            next.messages.replace(1, next.messages[1].copyWith({.content = text}));
            next.changedMessage = changed;
            p->chatCubit()->emit(next);
        };
        // Nothing painted for a while: shown before the event loop runs again.
        clockNs += 10 * refresh;
        grown(QStringLiteral("答一"), 1);
        QCOMPARE(shown(), QStringLiteral("答一"));
        QVERIFY(!p->framePacer()->isPending());

        // Within the same refresh: both wait, and are shown together.
        grown(QStringLiteral("答一二"), 1);
        grown(QStringLiteral("答一二三"), 1);
        QCOMPARE(shown(), QStringLiteral("答一"));
        QVERIFY(p->framePacer()->isPending());
        QTRY_COMPARE(shown(), QStringLiteral("答一二三"));
        QVERIFY(!p->framePacer()->isPending());

        // A refresh after the last frame: at once again.
        clockNs += refresh;
        grown(QStringLiteral("答一二三四"), 1);
        QCOMPARE(shown(), QStringLiteral("答一二三四"));

        grown(QStringLiteral("答一二三四五"), 1);
        QCOMPARE(shown(), QStringLiteral("答一二三四"));
        grown(QStringLiteral("答一二三四五六"), -1);
        QCOMPARE(shown(), QStringLiteral("答一二三四五六"));
        QVERIFY(!p->framePacer()->isPending());
    }

    // While an answer streams in at the end of the list, each frame repaints only what moved
    // or changed: what the window shows is, each time, what a full paint shows.
    void streamedAnswerOnScreenMatchesAFullPaint()
    {
        auto p = page(solo());
        QTRY_VERIFY(p->rowOfMessage(0) < 0 && !p->emptyLabel()->isVisible());
        QList<ChatMessage> messages;
        for (int i = 0; i < 6; ++i) {
            ChatMessage m;
            m.id = QString::number(i);
            m.role = i % 2 ? ChatMessageRole::assistant : ChatMessageRole::user;
            m.content = QStringLiteral("第 %1 条：一段较早的消息，占一两行。").arg(i).repeated(i % 2 ? 3 : 1);
            m.status = ChatMessageStatus::completed;
            messages << m;
        }
        ChatMessage answer;
        answer.id = QStringLiteral("live");
        answer.role = ChatMessageRole::assistant;
        answer.status = ChatMessageStatus::streaming;
        messages << answer;
        ChatMessageState state = p->chatCubit()->state();
        state.messages = messages;
        p->chatCubit()->emit(state);
        QTRY_VERIFY(p->rowOfMessage(6) >= 0);

        const QString text = QStringLiteral("开头一段，**加粗**与 `code`。\n\n")
            + QString(QStringLiteral("长段落里的句子 with English words 一个接一个，")).repeated(40) + QStringLiteral("\n\n- 一项\n- 两项");
        QWidget *viewport = p->listView()->viewport();
        // What the window shows of the list, then the same after a full repaint of the list.
        const auto shownThenFull = [&] {
            const QString latest = p->chatCubit()->state().messages[6].content;
            const bool bound = QTest::qWaitFor([&] {
                auto *bubble = qobject_cast<ChatBubble *>(p->listView()->widgetForRow(p->rowOfMessage(6)));
                return bubble && bubble->data().message.content == latest;
            });
            QTest::qWait(40);  // its frame
            const QRect area(viewport->mapTo(window.get(), QPoint()), viewport->size());
            const auto shown = [&] {
                QImage image = static_cast<QImage *>(window->backingStore()->paintDevice())->copy(area);
                // The streaming dots move on their own clock.
                for (const AnimatedDots *dots : viewport->findChildren<AnimatedDots *>()) {
                    if (dots->isVisible())
                        QPainter(&image).fillRect(QRect(dots->mapTo(viewport, QPoint()), dots->size()), Qt::magenta);
                }
                return image;
            };
            const QImage before = shown();
            viewport->repaint();
            return std::tuple{bound, before, shown()};
        };
        for (qsizetype at = 0; at < text.size(); at += 9) {
            ChatMessageState next = p->chatCubit()->state();
            next.messages.replace(6, next.messages[6].copyWith({.content = text.left(at + 9)}));
            next.changedMessage = 6;
            p->chatCubit()->emit(next);
            QTest::qWait(17);
            if (at % 90 == 0) {
                const auto [bound, screen, full] = shownThenFull();
                QVERIFY(bound);
                QVERIFY2(screen == full, qPrintable(QStringLiteral("after %1 characters").arg(at + 9)));
            }
        }
        QVERIFY(p->listView()->offset() == p->listView()->maxOffset());
        auto *bubble = qobject_cast<ChatBubble *>(p->listView()->widgetForRow(p->rowOfMessage(6)));
        auto *view = qobject_cast<ui::MarkdownContentWidget *>(bubble->contentWidgets().value(0));
        QVERIFY(view);
        QCOMPARE(view->height(), view->sizeHint().height());  // the whole answer is in view
        ChatMessageState done = p->chatCubit()->state();
        done.messages.replace(6, done.messages[6].copyWith({.status = ChatMessageStatus::completed}));
        done.changedMessage = 6;
        p->chatCubit()->emit(done);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const auto [bound, screen, full] = shownThenFull();
        QVERIFY(bound);
        QCOMPARE(screen, full);
    }

    // The list follows new content near its end, stays where the user left it further up,
    // and follows again once the user comes back within 100 px.
    void autoScrollFollowsOnlyNearTheEnd()
    {
        FortyRows list(window.get());
        FixedRows &rows = list.rows;
        MessageListView &view = list.view;
        QCOMPARE(view.offset(), view.maxOffset());

        // At the end: a growing last row is followed frame by frame.
        rows.heights.last() = 300;
        view.rowChanged(39);
        QCOMPARE(view.offset(), view.maxOffset());

        // 80 px up: new content is followed.
        QScrollBar *bar = view.verticalScrollBar();
        bar->setSliderPosition(view.maxOffset() - 80);
        QTRY_VERIFY(!view.isUserScrolling());
        QVERIFY(view.isNearBottom());
        rows.heights.append(200);
        view.resetRows();
        view.scrollToBottom();
        QTRY_COMPARE(view.offset(), view.maxOffset());
        QTRY_VERIFY(!view.isAutoScrolling());

        // 150 px up: the list stays put, also while the last row grows.
        bar->setSliderPosition(view.maxOffset() - 150);
        QTRY_VERIFY(!view.isUserScrolling());
        QVERIFY(!view.isNearBottom());
        const int kept = view.offset();
        rows.heights.append(200);
        view.resetRows();
        view.scrollToBottom();
        // The row's end is out of view: it is neither bound nor measured until the list
        // lays it out again, and the rows in view stay where they are when it is.
        const int binds = rows.binds;
        const int shownY = view.widgetForRow(view.shownRows().first())->y();
        rows.heights.last() = 400;
        view.rowChanged(int(rows.heights.size()) - 1);
        QTest::qWait(300);
        QCOMPARE(view.offset(), kept);
        QCOMPARE(rows.binds, binds);
        const int firstShown = view.shownRows().first();
        bar->setSliderPosition(kept - 10);
        QCOMPARE(rows.binds, binds + 1);
        QCOMPARE(view.offset(), kept - 10);
        QCOMPARE(view.widgetForRow(firstShown)->y(), shownY + 10);
        QTRY_VERIFY(!view.isUserScrolling());

        // Back within 100 px: following again.
        bar->setSliderPosition(view.maxOffset() - 90);
        QTRY_VERIFY(!view.isUserScrolling());
        rows.heights.append(100);
        view.resetRows();
        view.scrollToBottom();
        QTRY_COMPARE(view.offset(), view.maxOffset());
    }

    // A row that grew out of view is laid out when the user comes to the end, and the list
    // then sits at the real end and follows again.
    void comingBackToTheEndFollowsAgain()
    {
        FortyRows list(window.get());
        FixedRows &rows = list.rows;
        MessageListView &view = list.view;
        QScrollBar *bar = view.verticalScrollBar();
        bar->setSliderPosition(view.maxOffset() - 600);
        QTRY_VERIFY(!view.isUserScrolling());
        QVERIFY(!view.isNearBottom());
        rows.heights.last() = 900;
        view.rowChanged(39);
        const int staleEnd = view.maxOffset();
        bar->setSliderPosition(staleEnd);
        QVERIFY(view.maxOffset() > staleEnd);
        QCOMPARE(view.offset(), view.maxOffset());
        QTRY_VERIFY(!view.isUserScrolling());
        QVERIFY(view.isNearBottom());
        rows.heights.last() = 1000;
        view.rowChanged(39);
        QCOMPARE(view.offset(), view.maxOffset());
    }

    // A long list's last row growing a line at a time leaves the scroll bar's picture as it
    // is; a move of the thumb repaints it, and the bar on screen is the bar as it is.
    void scrollBarRepaintsOnlyWhenItsPictureChanges()
    {
        FixedRows rows;
        rows.heights = QList<int>(2000, 40);
        MessageListView view(&rows, window.get());
        view.resize(400, 500);
        view.show();
        view.resetRows();
        QScrollBar *bar = view.verticalScrollBar();
        QTRY_COMPARE(view.offset(), view.maxOffset());
        QTest::qWait(40);
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } count;
        bar->installEventFilter(&count);
        for (int i = 0; i < 20; ++i) {
            rows.heights.last() += 2;
            view.rowChanged(1999);
            QTest::qWait(17);
        }
        QCOMPARE(view.offset(), view.maxOffset());
        QVERIFY2(count.paints <= 2, qPrintable(QString::number(count.paints)));
        const int paints = count.paints;
        bar->setValue(0);
        QTRY_VERIFY(count.paints > paints);
        QTest::qWait(40);
        const QRect area(bar->mapTo(window.get(), QPoint()), bar->size());
        const auto shown = [&] { return static_cast<QImage *>(window->backingStore()->paintDevice())->copy(area); };
        const QImage before = shown();
        bar->repaint();
        QCOMPARE(before, shown());
    }

    // A tool card opened in a finished answer makes its row grow: the card and the answer's
    // action row stay inside it. A call with nothing under its header offers nothing to open.
    void openedToolCardGrowsItsRow()
    {
        auto p = page(solo(), withInput(QStringLiteral("[tools]")));
        p->handleSend();
        QTRY_VERIFY(p->chatCubit()->state().messages.size() == 2
                    && p->chatCubit()->state().messages.last().status == ChatMessageStatus::completed);
        ChatBubble *bubble = nullptr;
        QTRY_VERIFY((bubble = qobject_cast<ChatBubble *>(p->listView()->widgetForRow(p->rowOfMessage(1))))
                    && bubble->isVisible() && !bubble->visibleActions().isEmpty());
        ToolContentWidget *read = nullptr;
        ToolContentWidget *clock = nullptr;
        for (ToolContentWidget *card : bubble->findChildren<ToolContentWidget *>()) {
            const QString label = toolLabel(card->values().toolName);
            if (label == QStringLiteral("read"))
                read = card;
            else if (label == QStringLiteral("clock"))
                clock = card;
        }
        QVERIFY(read && clock);
        QVERIFY(!read->isExpanded());  // folded when its result came
        QVERIFY(read->isOpenable());
        QVERIFY(!clock->isOpenable());  // no arguments, no result
        QCOMPARE(clock->height(), ToolContentWidget::kHeaderHeight);

        const auto inside = [&](QWidget *part) {
            return QRect(part->mapTo(bubble, QPoint(0, 0)), part->size());
        };
        const int folded = bubble->height();
        QTest::mouseClick(read, Qt::LeftButton, {}, QPoint(read->width() / 2, ToolContentWidget::kHeaderHeight / 2));
        QVERIFY(read->isExpanded());
        QTRY_VERIFY(bubble->height() > folded);
        QCOMPARE(read->height(), read->heightForWidth(read->width()));
        QVERIFY(bubble->bubbleRect().contains(inside(read)));
        QVERIFY(bubble->rect().contains(inside(bubble->actionButton(ChatBubble::Action::copy))));
        QCOMPARE(bubble->height(), bubble->heightForWidth(bubble->width()));
        if (const QString shot = qEnvironmentVariable("MIRELO_TOOL_CARD_GRAB"); !shot.isEmpty())
            p->grab().save(shot);

        // Folded again, the row gives the room back; the card without content stays as it is.
        QTest::mouseClick(read, Qt::LeftButton, {}, QPoint(read->width() / 2, ToolContentWidget::kHeaderHeight / 2));
        QTRY_COMPARE(bubble->height(), folded);
        const bool clockOpen = clock->isExpanded();
        QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(clock->width() / 2, ToolContentWidget::kHeaderHeight / 2));
        QCOMPARE(clock->isExpanded(), clockOpen);
        QCOMPARE(bubble->height(), folded);
    }

    // Only the rows in view have widgets; a row above the view that changes height
    // leaves the rows in view where they are.
    void recyclesAndKeepsItsAnchor()
    {
        FixedRows rows;
        rows.heights = QList<int>(10000, 40);
        MessageListView view(&rows, window.get());
        view.resize(400, 600);
        view.show();
        view.resetRows();
        QVERIFY(view.widgetCount() < 40);

        view.verticalScrollBar()->setValue(200000);
        const int firstShown = view.shownRows().first();
        const int screenY = view.widgetForRow(firstShown)->y();
        QVERIFY(view.widgetCount() < 60);

        rows.heights[firstShown - 30] = 400;  // above the view, outside the margin
        view.invalidate(QString::number(firstShown - 30));
        view.resetRows();
        QCOMPARE(view.shownRows().first(), firstShown);
        QCOMPARE(view.widgetForRow(firstShown)->y(), screenY);

        // Streaming into a row in view binds only that row again.
        const int before = rows.binds;
        rows.heights[firstShown] = 120;
        view.rowChanged(firstShown);
        QCOMPARE(rows.binds, before + 1);
        QCOMPARE(view.widgetForRow(firstShown)->height(), 120);
    }
};

QTEST_MAIN(ChatPageTest)
#include "chat_page_test.moc"
