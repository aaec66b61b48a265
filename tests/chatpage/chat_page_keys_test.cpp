// The chat page from the keyboard: Tab follows the screen and each step shows where focus
// went; suggested questions and pictures answer Enter and Space; every stop has a name;
// the back action ends share mode.
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/platform_utils.h"
#include "app/presentation/chat/bubble/action_button.h"
#include "app/presentation/chat/bubble/bubble_parts.h"
#include "app/presentation/chat/bubble/tool_content_widget.h"
#include "app/presentation/chat/chat_page.h"
#include "app/presentation/chat/chat_page_cubit.h"
#include "app/presentation/chat/chat_page_parts.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/chat/message_list_view.h"
#include "app/presentation/chat/share/chat_share_cubit.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/presentation/frame/frame_neighbours.h"
#include "app/presentation/frame/main_page.h"
#include "app/presentation/history/history_views.h"
#include "app/ui/kit/desktop_actions_bar.h"
#include "app/ui/kit/desktop_bars.h"
#include "app/ui/kit/desktop_input_bar.h"
#include "app/ui/kit/image_preview.h"
#include "fakeservice/fake_service.h"
#include "tests/chatpage/signed_in_app.h"
#include "tests/support/focus_walk.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace app;
using testing_support::isTabStop;

namespace {

ChatPageArgs soloArgs()
{
    ChatPageArgs a;
    a.avatarCode = QStringLiteral("AV1001");
    a.conversationType = 1;
    a.conversationId = 7;
    a.enableInput = true;
    return a;
}

// A question with a picture and its finished answer.
ChatMessageList pictureAndAnswer()
{
    ChatMessage question;
    question.id = QStringLiteral("q1");
    question.role = ChatMessageRole::user;
    question.content = QStringLiteral("看看这张图");
    question.status = ChatMessageStatus::completed;
    question.uploadedFiles = QList<UploadedFileInfo>{
        {QStringLiteral("f1"), QStringLiteral("cat.png"), QStringLiteral("png"), QStringLiteral("http://127.0.0.1:9/cat.png"),
         QStringLiteral("1KB")}};
    ChatMessage answer;
    answer.id = QStringLiteral("a1");
    answer.role = ChatMessageRole::assistant;
    answer.content = QStringLiteral("是一只猫。");
    answer.status = ChatMessageStatus::completed;
    ChatMessageList list;
    list.append(question);
    list.append(answer);
    return list;
}

// A finished answer that called two tools: one with arguments and a result to open, and
// one with nothing under its header.
ChatMessageList toolAnswer()
{
    const auto tool = [](const QString &name, const QString &arguments, const QString &result) {
        MessageContentItem item;
        item.type = MessageContentType::tool;
        ToolCallEventData call;
        call.name = name;
        call.status = QStringLiteral("completed");
        if (!arguments.isEmpty())
            call.arguments = arguments;
        item.toolCalls = QList<ToolCallEventData>{call};
        if (!result.isEmpty()) {
            ToolOutputEventData output;
            output.output = result;
            item.toolOutputs = QList<ToolOutputEventData>{output};
        }
        return item;
    };
    ChatMessage answer;
    answer.id = QStringLiteral("a1");
    answer.role = ChatMessageRole::assistant;
    answer.status = ChatMessageStatus::completed;
    answer.contentItems = QList<MessageContentItem>{tool(QStringLiteral("read"), QStringLiteral("{\"path\":\"a\"}"), QStringLiteral("42")),
                                                    tool(QStringLiteral("clock"), {}, {})};
    return ChatMessageList{answer};
}

QImage picture(QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

QRect around(QWidget *w, QWidget *root)
{
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size()).adjusted(-2, -2, 2, 2).intersected(root->rect());
}

}  // namespace

class ChatPageKeysTest : public QObject {
    Q_OBJECT
private:
    fakeservice::FakeService service;
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;

    std::unique_ptr<ChatPage> page()
    {
        auto p = std::make_unique<ChatPage>(soloArgs(), ChatPageHolders{}, window.get());
        p->resize(900, 700);
        p->show();
        return p;
    }
    // The desktop frame filling the window: a side bar of conversations beside the chat pane.
    MainPage *frameInWindow()
    {
        auto *main = qobject_cast<MainPage *>(buildRoutePage(QStringLiteral("/mainPage")));
        if (!main)
            return nullptr;
        main->setParent(window.get());
        main->resize(window->size());
        main->show();
        return main;
    }
    static void showMessages(ChatPage *p)
    {
        ChatMessageState state = p->chatCubit()->state();
        state.messages = pictureAndAnswer();
        p->chatCubit()->emit(state);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(chatpagetest::startSamplesSignedIn(service, dir.path())); }

    void init()
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        PlatformUtils::setRootWidget(window.get());
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void cleanup()
    {
        QTest::qWait(20);
        PlatformUtils::setRootWidget(nullptr);
        window.reset();
    }

    // From the header's first action, Tab visits every control of the page once: the
    // header, then the list and its rows, then the input with send last. Each step draws
    // something new where focus lands.
    void tabFollowsTheScreenWithAVisibleRing()
    {
        auto p = page();
        showMessages(p.get());
        auto *bar = qobject_cast<ui::DesktopActionsBar *>(p->header());
        QVERIFY(bar);
        QTRY_VERIFY(p->findChild<BubbleImage *>() && p->findChild<BubbleImage *>()->isVisible());
        QTRY_VERIFY(!p->findChildren<ActionButton *>().isEmpty());
        // Rows are built as they come into view: wait until the page's controls hold
        // still for a while, so the walk does not race a row being made.
        int lastStops = -1;
        QElapsedTimer still;
        const auto settled = [&] {
            int stops = 0;
            for (QWidget *w : p->findChildren<QWidget *>())
                stops += isTabStop(w) ? 1 : 0;
            if (stops != lastStops) {
                lastStops = stops;
                still.start();
            }
            return still.elapsed() >= 300;
        };
        QTRY_VERIFY(settled());

        // The header is made again when the avatar's detail arrives.
        QTRY_VERIFY((bar = qobject_cast<ui::DesktopActionsBar *>(p->header())) && bar->action(QStringLiteral("like")));
        QWidget *first = bar->action(QStringLiteral("like"));
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus());
        QList<QWidget *> visited{first};
        const auto section = [&](QWidget *w) {
            if (p->header()->isAncestorOf(w))
                return 0;
            if (w == p->listView() || p->listView()->isAncestorOf(w))
                return 1;
            if (p->inputBar()->isAncestorOf(w))
                return 2;
            return -1;
        };
        for (int step = 0; step < 60; ++step) {
            QWidget *from = QApplication::focusWidget();
            const QImage before = picture(p.get());
            QTest::keyClick(from, Qt::Key_Tab);
            QWidget *to = QApplication::focusWidget();
            QVERIFY(to && to != from);
            if (!p->isAncestorOf(to) || to == first)
                break;
            const QRect box = around(to, p.get());
            QVERIFY2(picture(p.get()).copy(box) != before.copy(box),
                     qPrintable(QStringLiteral("no ring on %1 \"%2\"")
                                    .arg(QString::fromLatin1(to->metaObject()->className()), to->accessibleName())));
            QVERIFY2(!visited.contains(to), "a control was reached twice");
            QVERIFY2(section(to) >= section(visited.last()), qPrintable(to->accessibleName()));
            visited.append(to);
        }

        // Every control was reached; the header's actions, the picture and the answer's
        // actions among them, the field before the send control, which comes last.
        // Controls just scrolled out of the list's view are reached as well (the list
        // brings each into view), so the walk may hold more than what is on screen.
        for (QWidget *w : p->findChildren<QWidget *>()) {
            if (isTabStop(w))
                QVERIFY2(visited.contains(w), qPrintable(testing_support::describeWidget(w)));
        }
        for (QWidget *w : visited) {
            if (!isTabStop(w))
                QVERIFY2(p->listView()->isAncestorOf(w), qPrintable(testing_support::describeWidget(w)));
        }
        QVERIFY(visited.contains(p->findChild<BubbleImage *>()));
        QVERIFY(visited.contains(p->listView()));
        QWidget *field = p->inputBar()->findChild<QWidget *>(QStringLiteral("inputField"));
        QWidget *send = p->inputBar()->findChild<QWidget *>(QStringLiteral("sendButton"));
        QVERIFY(visited.indexOf(field) >= 0 && visited.indexOf(field) < visited.indexOf(send));
        QCOMPARE(visited.last(), send);
        QCOMPARE(section(visited.at(1)), 0);
    }

    // A suggested question goes out with Enter; a picture opens with Space.
    void pillsAndPicturesTakeKeys()
    {
        {
            auto p = page();
            ChatPresetPill *pill = nullptr;
            const auto shownPill = [&] {
                for (QWidget *w : p->listView()->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                    if (auto *candidate = dynamic_cast<ChatPresetPill *>(w); candidate && candidate->isVisible())
                        return candidate;
                }
                return static_cast<ChatPresetPill *>(nullptr);
            };
            QTRY_VERIFY((pill = shownPill()));
            QVERIFY(isTabStop(pill));
            QCOMPARE(testing_support::accessibleNameOf(pill), pill->text());
            pill->setFocus(Qt::TabFocusReason);
            const QString question = pill->text();
            QTest::keyClick(pill, Qt::Key_Return);
            QTRY_VERIFY(!p->chatCubit()->state().messages.isEmpty());
            QCOMPARE(p->chatCubit()->state().messages.first().content, question);
        }
        auto p = page();
        showMessages(p.get());
        BubbleImage *image = nullptr;
        QTRY_VERIFY((image = p->findChild<BubbleImage *>()) && image->isVisible());
        QVERIFY(isTabStop(image));
        image->setFocus(Qt::TabFocusReason);
        QTest::keyClick(image, Qt::Key_Space);
        QTRY_VERIFY(window->findChild<ui::ImagePreviewRoute *>());
        delete window->findChild<ui::ImagePreviewRoute *>();
    }

    // A tool card that opens is a Tab stop with the ring, and Space and Return open and fold
    // it as a click on its header does; a card with nothing to open is no stop.
    void toolCardsOpenByKeys()
    {
        auto p = page();
        ChatMessageState state = p->chatCubit()->state();
        state.messages = toolAnswer();
        p->chatCubit()->emit(state);
        ToolContentWidget *read = nullptr;
        ToolContentWidget *clock = nullptr;
        QTRY_VERIFY([&] {
            for (ToolContentWidget *card : p->findChildren<ToolContentWidget *>()) {
                if (card->isVisible())
                    (card->isOpenable() ? read : clock) = card;
            }
            return read && clock;
        }());
        QVERIFY(!read->isExpanded());
        p->inputBar()->findChild<QWidget *>(QStringLiteral("inputField"))->setFocus(Qt::TabFocusReason);
        QList<QWidget *> reached;
        for (int i = 0; i < 30 && !reached.contains(QApplication::focusWidget()); ++i) {
            reached << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY2(reached.contains(read), "Tab never reached the card");
        QVERIFY(!reached.contains(clock));
        QVERIFY(testing_support::accessibleNameOf(read) == QStringLiteral("read"));
        read->setFocus(Qt::TabFocusReason);
        QVERIFY(testing_support::showsFocusRing(read));
        QTest::keyClick(read, Qt::Key_Space);
        QVERIFY(read->isExpanded());
        QTest::keyClick(read, Qt::Key_Return);
        QVERIFY(!read->isExpanded());
    }

    // No stop without a name; every icon-only control also tells its name on hover.
    void everyStopHasAName()
    {
        auto p = page();
        showMessages(p.get());
        QTRY_VERIFY(!p->findChildren<ActionButton *>().isEmpty());
        QTRY_VERIFY(!p->header()->accessibleName().isEmpty());
        const QStringList unnamed = testing_support::unnamedTabStops(p.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));

        QList<QWidget *> iconOnly;
        for (const char *name : {"attachButton", "voiceButton", "sendButton"})
            iconOnly << p->inputBar()->findChild<QWidget *>(QString::fromLatin1(name));
        for (ActionButton *action : p->findChildren<ActionButton *>())
            iconOnly << action->detector();
        auto *bar = qobject_cast<ui::DesktopActionsBar *>(p->header());
        for (const QString &name : bar->actionNames()) {
            if (!name.isEmpty())
                iconOnly << bar->action(name);
        }
        for (QWidget *w : iconOnly) {
            QVERIFY(w);
            QVERIFY2(!w->toolTip().isEmpty() && !testing_support::accessibleNameOf(w).isEmpty(),
                     qPrintable(w->objectName()));
        }
    }

    // Share mode lies over the page as a layer: the back action (Esc where the focus is,
    // the phone's system back as Qt::Key_Back to the page) ends it first; the page stays.
    void theBackActionEndsShareMode()
    {
        auto p = page();
        showMessages(p.get());
        QTRY_VERIFY(p->findChild<BubbleImage *>());
        const QPointer<ChatPage> guard(p.get());
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Back}) {
            p->shareCubit()->toggleShare();
            QVERIFY(p->shareCubit()->state().isShare);
            QWidget *focus = QApplication::focusWidget();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(key == Qt::Key_Escape && p->isAncestorOf(focus) ? focus : p.get(), &press);
            QVERIFY2(!p->shareCubit()->state().isShare, qPrintable(QString::number(key, 16)));
            QVERIFY(press.isAccepted());
            QVERIFY(guard && p->isVisible());
        }
    }

    // The page's controls change after their order was set: the field is off while voice input
    // runs, and a like makes the header anew meanwhile. Back on, a Tab round from the field,
    // through the side bar and in again, still reaches every control of the page.
    void tabComesBackIntoThePageFromItsTop()
    {
        MainPage *main = frameInWindow();
        QVERIFY(main);
        QWidget *frame = main;
        ui::ConversationListView *list = main->conversationBar()->listView();
        QTRY_VERIFY(list->model()->rowCount() >= 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        ChatPage *chat = nullptr;
        QTRY_VERIFY((chat = frame->findChild<ChatPage *>()) && chat->isVisible());
        const auto like = [&] {
            auto *bar = qobject_cast<ui::DesktopActionsBar *>(chat->header());
            return bar ? bar->action(QStringLiteral("like")) : nullptr;
        };
        QTRY_VERIFY(like());
        QTRY_VERIFY(chat->pageCubit()->state().avatarDetail);
        QWidget *field = chat->inputBar()->findChild<QWidget *>(QStringLiteral("inputField"));
        QWidget *voice = chat->inputBar()->findChild<QWidget *>(QStringLiteral("voiceButton"));
        QVERIFY(field && voice && voice->isVisible());

        QTest::mouseClick(voice, Qt::LeftButton);
        QTRY_VERIFY(!field->isEnabled());
        const QString liked = like()->accessibleName();
        QTest::mouseClick(like(), Qt::LeftButton);
        QTRY_VERIFY(like() && like()->accessibleName() != liked);
        QTest::qWait(50);  // the page has ordered its new header
        QTest::mouseClick(voice, Qt::LeftButton);
        QTRY_VERIFY(field->isEnabled());

        field->setFocus(Qt::MouseFocusReason);
        const QList<QWidget *> reached = testing_support::walkTabChain();
        QVERIFY(reached.contains(main->searchBar()->field()));
        for (QWidget *w : chat->findChildren<QWidget *>()) {
            if (isTabStop(w))
                QVERIFY2(reached.contains(w), qPrintable(testing_support::accessibleNameOf(w)));
        }
        delete frame;
    }

    // A conversation opened from a row of the frame's side bar takes typed keys at once,
    // each time; one opened after the user has put the keyboard elsewhere leaves it there.
    void chatOpenedFromARowTakesTypedKeys()
    {
        MainPage *main = frameInWindow();
        QVERIFY(main);
        QWidget *frame = main;
        ui::ConversationListView *list = main->conversationBar()->listView();
        QTRY_VERIFY(list->model()->rowCount() >= 3);
        const auto open = [&](int row) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        };
        const auto shownChat = [&] {
            ChatPage *chat = frame->findChild<ChatPage *>();
            return chat && chat->isVisible() ? chat : nullptr;
        };
        ChatPage *first = nullptr;
        for (int row : {0, 1}) {
            open(row);
            ChatPage *chat = nullptr;
            QTRY_VERIFY((chat = shownChat()) && chat != first);
            QTRY_VERIFY(QApplication::focusWidget() && chat->inputBar()->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hello"));
            QCOMPARE(chat->inputCubit()->state().currentInput, QStringLiteral("hello"));
            first = chat;
        }

        open(2);
        QLineEdit *search = main->searchBar()->field();
        search->setFocus(Qt::MouseFocusReason);  // before the page has been shown
        ChatPage *third = nullptr;
        QTRY_VERIFY((third = shownChat()) && third != first);
        bool settled = false;  // after the page's own turn at the focus
        QTimer::singleShot(0, this, [&settled] { settled = true; });
        QTRY_VERIFY(settled);
        QCOMPARE(QApplication::focusWidget(), search);
        QTest::keyClicks(search, QStringLiteral("hi"));
        QCOMPARE(search->text(), QStringLiteral("hi"));
        QCOMPARE(third->inputCubit()->state().currentInput, QString());
        delete frame;
    }

    // A history hit opens an older session of pinned 林老师 in the pane, apart from its row: the
    // header shows the row's pin, and a click on it unpins the row, the header following, and
    // pins it again.
    void theHeaderOfAHistoryHitShowsAndTogglesItsRowsPin()
    {
        MainPage *main = frameInWindow();
        QVERIFY(main);
        QWidget *frame = main;
        ConversationCubit *rows = main->conversationCubit();
        const auto pinned = [&]() -> std::optional<bool> {
            for (const UserAvatarConversationResponse &row : rows->state().conversations) {
                if (row.avatarCode == QStringLiteral("AV2001"))
                    return row.isPinned.value_or(false);
            }
            return std::nullopt;
        };
        QTRY_COMPARE(pinned(), std::optional<bool>(true));
        AiChatSession session;
        session.id = QStringLiteral("older-session");
        session.avatarCode = QStringLiteral("AV2001");
        session.businessType = 1;
        openHistorySession(session, QStringLiteral("AV2001"));
        ChatPage *chat = nullptr;
        const auto pin = [&]() -> QWidget * {
            auto *bar = chat ? qobject_cast<ui::DesktopActionsBar *>(chat->header()) : nullptr;
            return bar ? bar->action(QStringLiteral("pin")) : nullptr;
        };
        QTRY_VERIFY((chat = frame->findChild<ChatPage *>()) && chat->isVisible() && pin());
        QCOMPARE(main->paneKey(), QStringLiteral("chat_older-session"));
        QTRY_COMPARE(pin()->accessibleName(), QStringLiteral("取消置顶"));
        for (const bool after : {false, true}) {
            QTest::mouseClick(pin(), Qt::LeftButton);
            QTRY_COMPARE(pinned(), std::optional<bool>(after));
            QTRY_COMPARE(pin()->accessibleName(), after ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
        }
        delete frame;
    }
};

QTEST_MAIN(ChatPageKeysTest)
#include "chat_page_keys_test.moc"
