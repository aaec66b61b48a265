// The avatar completion chat against the loopback service's scripted turns: the first
// turn, the step number given back by a stop or a failure, the closing texts, pictures and
// ignored events, a late answer after a stop, and the screen's send, Enter and following.
#include "app/core/auth/auth_cubit.h"
#include "app/core/network/http_client.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/core/utils/text_controller.h"
#include "app/di/service_locator.h"
#include "app/routes/app_routes.h"
#include "app/presentation/avatar_completion/avatar_completion_cubit.h"
#include "app/presentation/avatar_completion/avatar_completion_screen.h"
#include "app/presentation/chat/input/chat_input.h"
#include "app/presentation/chat/input/chat_input_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"
#include "tests/network/signed_in_client.h"
#include "tests/support/focus_walk.h"
#include "tests/support/storage_support.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace app;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// Used both to find the requests in the service's log and to replace the route in one test, so it
// has to match the path the repository posts to.
const QString kChat = QStringLiteral("/api/v2/personality/soul-forge/chat/stream");

// The scripted answer to the opening turn; it must equal the service's sample text character for
// character.
QString firstAnswer() { return QStringLiteral("你好！我们先来聊聊你的分身吧。你希望 Ta 平时怎么称呼你？"); }

}  // namespace

class AvatarCompletionTest : public QObject {
    Q_OBJECT
    fakeservice::FakeService m_fake;
    // Made once for all tests. It is declared after the service and so destroyed before it.
    std::shared_ptr<HttpClient> m_client;
    // Backs the storage of one test; replacing it in init() deletes the previous directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<AuthCubit> m_auth;

    // A new cubit with its own repository over the common client, so no conversation carries over
    // from one test to another. The caller owns it.
    std::unique_ptr<AvatarCompletionCubit> holder()
    {
        return std::make_unique<AvatarCompletionCubit>(std::make_shared<PersonalityUserAvatarRepositoryImpl>(m_client));
    }
    // The bodies of the chat requests logged since init() cleared the log. constFirst() and
    // constLast() need a non-empty list, so a test has to wait for a request or a finished turn
    // before using them.
    QList<QJsonObject> bodies() const
    {
        QList<QJsonObject> out;
        for (const Request &r : m_fake.requests("POST", kChat))
            out.append(r.json().toObject());
        return out;
    }
    // Needs at least one message. After a turn has started this is the answer's bubble, not the
    // user's reply, which stands before it.
    static const AvatarCompletionMessage &last(const AvatarCompletionCubit &c) { return c.state().messages.constLast(); }
    // Says only that no turn is running; a stopped or failed turn counts as settled too, so the
    // status has to be checked separately.
    static bool settled(const AvatarCompletionCubit &c) { return !c.state().isStreaming; }

    // Builds the screen as a child of the caller's window, which deletes it; the pointer is good
    // only while that window lives. The fixed size matters to the scrolling test, whose distances
    // depend on how the text wraps.
    AvatarCompletionScreen *screen(QWidget &window, const QString &avatarCode)
    {
        AvatarCompletionHolders holders;
        holders.completion = holder();
        holders.upload = std::make_unique<ChatUploadCubit>(avatarCode, std::make_shared<AiChatRepositoryImpl>(m_client));
        holders.auth = m_auth;
        auto *s = new AvatarCompletionScreen(avatarCode, QString(), std::move(holders), &window);
        window.resize(390, 760);
        s->resize(390, 760);
        window.show();
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_fake.start());
        // The client needs a running service to sign in to, so the start is checked first.
        m_client = nettest::signedInClient(m_fake);
        QVERIFY(m_client);
    }

    // Runs before each test and each data row: an empty request log, empty storage and a signed-in
    // user.
    void init()
    {
        m_fake.clearLog();
        m_dir = std::make_unique<QTemporaryDir>();
        // Storage comes before the AuthCubit, so the cubit can't meet anything a previous test has
        // stored.
        testing_support::useFreshStorage(m_dir->path());
        m_auth = std::make_shared<AuthCubit>();
        UserInfo user;
        user.userId = QStringLiteral("u1");
        m_auth->emit(AuthState::authenticated(QStringLiteral("t"), user));
    }

    void cleanup()
    {
        m_auth.reset();
        // Drops routes that a test has replaced and puts the scripted ones back, even if that test
        // failed half-way.
        m_fake.clearRoutes();
        fakeservice::samples::registerAll(m_fake);
    }

    // Turn 1 carries step 1, an empty message and the intent even when empty; a reply is sent
    // as given with the next step, and the answer streams into its bubble.
    void firstTurnAndReply()
    {
        auto c = holder();
        // Collects the statuses the answer's bubble goes through. A state change that leaves the
        // status alone, such as more text arriving, is skipped, so the list holds transitions
        // only.
        QList<ChatMessageStatus> seen;
        connect(c.get(), &StateHolder::changed, this, [&] {
            if (!c->state().messages.isEmpty() && !c->state().messages.constLast().isUser
                && (seen.isEmpty() || seen.constLast() != c->state().messages.constLast().status))
                seen.append(c->state().messages.constLast().status);
        });
        c->initialize(QStringLiteral("AV1002"), QString());
        // Checked before the event loop runs again: the step, the empty bubble and its thinking
        // status have to be there as soon as initialize() returns, before any answer.
        QVERIFY(c->state().isStreaming);
        QCOMPARE(c->state().currentStep, 1);
        QCOMPARE(c->state().messages.size(), 1);
        QCOMPARE(last(*c).status, ChatMessageStatus::thinking);
        QVERIFY(QRegularExpression(QStringLiteral("^msg_\\d{16}_1$")).match(last(*c).id).hasMatch());
        QTRY_VERIFY(settled(*c));
        QCOMPARE(last(*c).content, firstAnswer());
        QCOMPARE(last(*c).status, ChatMessageStatus::completed);
        QCOMPARE(seen, (QList<ChatMessageStatus>{ChatMessageStatus::thinking, ChatMessageStatus::streaming,
                                                 ChatMessageStatus::completed}));
        // Compares the whole object, so a missing or additional key fails as well.
        QCOMPARE(bodies().constFirst(), (QJsonObject{{"avatarCode", "AV1002"}, {"message", ""}, {"currentStep", 1},
                                                     {"userIntent", ""}}));

        // An unchanged revision shows that a blank reply produced no new state at all, not merely
        // no message.
        const int revision = c->state().revision;
        c->sendReply(QStringLiteral("   "));
        QCOMPARE(c->state().revision, revision);
        // The cubit keeps the spaces around the text; trimming is the screen's work. They are
        // checked in the bubble, in the request and in the echoed answer.
        c->sendReply(QStringLiteral(" 叫我小明 "));
        QCOMPARE(c->state().messages.at(2 - 1).content, QStringLiteral(" 叫我小明 "));
        QVERIFY(c->state().messages.at(1).isUser);
        // Three messages: the first answer, the reply and the second answer.
        QTRY_VERIFY(settled(*c) && c->state().messages.size() == 3);
        QCOMPARE(c->state().currentStep, 2);
        QCOMPARE(last(*c).content, QStringLiteral("明白了，关于“ 叫我小明 ”，我会记住这一点。"));
        QCOMPARE(bodies().constLast().value("currentStep").toInt(), 2);
        QCOMPARE(bodies().constLast().value("message").toString(), QStringLiteral(" 叫我小明 "));
    }

    // Without initialize() the userIntent key is left out, whereas an empty intent given to
    // initialize() is sent as "".
    void withoutInitializeNoIntentIsSent()
    {
        auto c = holder();
        c->startQuestionnaire();
        QTRY_VERIFY(settled(*c));
        QCOMPARE(bodies().constFirst(), (QJsonObject{{"avatarCode", ""}, {"message", ""}, {"currentStep", 1}}));
    }

    // A stopped or failed turn ends its bubble with its text after a blank line (alone when
    // nothing came) and gives its step number back for the next reply.
    void endedTurnsGiveTheirStepBack_data()
    {
        // The reply in brackets picks the service's scripted turn, and stop says whether the test
        // ends the turn itself or waits for it to fail.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("content");  // "*" stands for the failure's text
        QTest::newRow("stopped before text") << "[wait]" << true << int(ChatMessageStatus::cancelled) << "已暂停";
        QTest::newRow("stopped after text") << "[part]" << true << int(ChatMessageStatus::cancelled) << "说到一半\n\n已暂停";
        QTest::newRow("dropped after text") << "[error]" << false << int(ChatMessageStatus::error) << "说到一半\n\n*";
        QTest::newRow("refused") << "[fail]" << false << int(ChatMessageStatus::error) << "*";
    }
    // Opens a conversation, ends its second turn early in the way the row asks for, then replies
    // again to see that the conversation goes on with the same step number.
    void endedTurnsGiveTheirStepBack()
    {
        QFETCH(QString, reply);
        QFETCH(bool, stop);
        QFETCH(int, status);
        QFETCH(QString, content);
        auto c = holder();
        c->initialize(QStringLiteral("AV1002"), QStringLiteral("陪我练口语"));
        QTRY_VERIFY(settled(*c));
        c->sendReply(reply);
        // The step goes up as soon as the reply is sent, so there is something to give back when
        // the turn ends early.
        QCOMPARE(c->state().currentStep, 2);
        if (stop) {
            // Stopped once the turn shows what it will get.
            const QString expected = content.section(QStringLiteral("\n\n"), 0, -2);
            // The expected text is content without its closing part: "说到一半\n\n已暂停" gives "说到一半",
            // and "已暂停" alone gives an empty string. In the second case no text will come, so the
            // arrival of the second request is all that can be awaited.
            QTRY_VERIFY(m_fake.count("POST", kChat) == 2 && last(*c).content == expected
                        && (expected.isEmpty() ? true : last(*c).status == ChatMessageStatus::streaming));
            c->stopStreaming();
            // Compared at once: stopStreaming() writes the closing text before it returns.
            QCOMPARE(last(*c).content, content);
        } else {
            QTRY_VERIFY(settled(*c));
            const QString text = last(*c).content;
            // Splits the expectation at the star. In "说到一半\n\n*" it stands at index 6, so the text
            // must begin with those six characters and go on after them; for "*" alone, any
            // non-empty text will do.
            const qsizetype star = content.indexOf(QLatin1Char('*'));
            QVERIFY2(text.startsWith(content.left(star)) && text.size() > star, qPrintable(text));
        }
        QVERIFY(settled(*c));
        QCOMPARE(int(last(*c).status), status);
        // Back from 2 to 1, the last step that was completed.
        QCOMPARE(c->state().currentStep, 1);
        // The intent given to initialize() goes out with later turns too, not just with the first.
        QCOMPARE(bodies().constLast().value("userIntent").toString(), QStringLiteral("陪我练口语"));

        c->sendReply(QStringLiteral("再来一次"));
        QTRY_VERIFY(settled(*c) && last(*c).status == ChatMessageStatus::completed);
        // The new reply uses step 2 again, so the ended turn leaves no gap in the numbering.
        QCOMPARE(bodies().constLast().value("currentStep").toInt(), 2);
        QCOMPARE(c->state().currentStep, 2);
        // Nothing of the ended turn reached the new bubble.
        QCOMPARE(last(*c).content, QStringLiteral("明白了，关于“再来一次”，我会记住这一点。"));
    }

    void picturesAndIgnoredEvents_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("content");
        // The picture stays in the content as a marker with its address, in its place between the
        // two pieces of text.
        QTest::newRow("picture marker") << "[image]" << "看这张：[IMAGE]https://img.example/sf.png[/IMAGE]喜欢吗？";
        // The turn also carries events that aren't text; the one sentence has to be all that is
        // left, and the turn still completes.
        QTest::newRow("tool calls, heartbeat, mcp") << "[kinds]" << "只有这句";
    }
    void picturesAndIgnoredEvents()
    {
        QFETCH(QString, reply);
        QFETCH(QString, content);
        auto c = holder();
        c->initialize(QStringLiteral("AV1002"), QString());
        QTRY_VERIFY(settled(*c));
        c->sendReply(reply);
        QTRY_VERIFY(settled(*c));
        QCOMPARE(last(*c).content, content);
        QCOMPARE(last(*c).status, ChatMessageStatus::completed);
    }

    // An answer that opens after its turn was stopped, and a new turn started, is dropped:
    // the new bubble gets only its own answer.
    void aLateAnswerAfterAStopIsDropped()
    {
        // Replaces the scripted chat for this test; cleanup() restores it. Only the opening turn
        // has an empty message, which tells the two requests apart.
        m_fake.route("POST", kChat, [](const Request &request) {
            const bool first = request.json().toObject().value("message").toString().isEmpty();
            const QByteArray text = QByteArray("data: {\"event\":\"message\",\"type\":\"text\",\"content\":\"")
                                    + (first ? "迟到" : "新的") + "\"}\n\n";
            Response r = Response::eventStream({{text}, {QByteArray("data: {\"event\":\"complete\"}\n\n"), 20}});
            // Holds the opening answer back for 300 ms, so that the reply, which isn't delayed,
            // can be answered first.
            r.delayMs = first ? 300 : 0;
            return r;
        });
        auto c = holder();
        c->initialize(QStringLiteral("AV1002"), QString());
        // Stops before the event loop has run again, so no answer can have been received yet.
        c->stopStreaming();
        QCOMPARE(last(*c).content, QStringLiteral("已暂停"));
        c->sendReply(QStringLiteral("你好"));
        QTRY_VERIFY(settled(*c));
        QCOMPARE(last(*c).content, QStringLiteral("新的"));
        // Waits well past the 300 ms of the first answer; had it been let through, it would show
        // up in one of the bubbles by now.
        QTest::qWait(500);
        QCOMPARE(last(*c).content, QStringLiteral("新的"));
        QCOMPARE(c->state().messages.at(0).content, QStringLiteral("已暂停"));
        QVERIFY(settled(*c));
        // The stopped opening turn gave step 1 back and the reply took it, so the count is 1 and
        // not 2.
        QCOMPARE(c->state().currentStep, 1);
    }

    // The screen sends the trimmed text and empties the field; during a turn neither the
    // send nor Enter sends, and the typed text stays; stop works only during a turn.
    void screenSendsBetweenTurnsOnly()
    {
        QWidget window;
        // The opening message is empty and can't carry a marker, so "[wait]" goes into the avatar
        // code to keep that turn open. The reply further down is answered all the same.
        AvatarCompletionScreen *s = screen(window, QStringLiteral("[wait]AV"));
        QTRY_COMPARE(m_fake.count("POST", kChat), 1);
        QVERIFY(s->cubit()->state().isStreaming);
        QLineEdit *field = s->chatInput()->content()->field();
        QVERIFY(field && field->isVisible());
        s->input()->textController()->setText(QStringLiteral("  你好  "));
        field->setFocus();
        // Tries both ways of sending, the Enter key and the send handler, while the turn is still
        // open.
        QTest::keyClick(field, Qt::Key_Return);
        s->handleSend();
        // Gives a request sent by mistake time to reach the log; without the wait, the count would
        // be 1 either way.
        QTest::qWait(50);
        QCOMPARE(m_fake.count("POST", kChat), 1);
        QCOMPARE(s->input()->textController()->text(), QStringLiteral("  你好  "));

        s->handleStop();
        QVERIFY(!s->cubit()->state().isStreaming);
        QCOMPARE(s->cubit()->state().messages.constLast().content, QStringLiteral("已暂停"));
        // With no turn running, a second stop must not change the state, so no further closing
        // text is added.
        const int revision = s->cubit()->state().revision;
        s->handleStop();
        QCOMPARE(s->cubit()->state().revision, revision);

        // The text refused earlier is still in the field and goes out now, trimmed from "  你好  "
        // to "你好". It carries step 1, which the stopped opening turn gave back.
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(m_fake.count("POST", kChat), 2);
        QCOMPARE(bodies().constLast().value("message").toString(), QStringLiteral("你好"));
        QCOMPARE(bodies().constLast().value("currentStep").toInt(), 1);
        QCOMPARE(s->input()->textController()->text(), QString());
        QTRY_VERIFY(!s->cubit()->state().isStreaming);

        // Only spaces: nothing is left after trimming, so no third request may follow.
        s->input()->textController()->setText(QStringLiteral("   "));
        s->handleSend();
        QTest::qWait(50);
        QCOMPARE(m_fake.count("POST", kChat), 2);
        QVERIFY2(testing_support::unnamedTabStops(s).isEmpty(), qPrintable(testing_support::unnamedTabStops(s).join(u',')));
    }

    // The route opens the screen over the locator's holder, with the location's values ("" when
    // missing); the placeholder is gone.
    void routeOpensTheScreen()
    {
        // The builder captures this test, so the registration is removed again at the end of the
        // function.
        serviceLocator().registerFactory<AvatarCompletionCubit>([this] { return holder(); });
        // Looks the route up in the app's table and calls its builder with a state made by hand,
        // without a router or its guard. The scope ends with the call while the page is used
        // further. Without such a route the result is null, which the cast below reports.
        const auto build = [](const QString &query) -> QWidget * {
            RouteState state;
            state.query = QUrlQuery(query);
            RouteScope scope;
            for (const AppRouter::Route &route : appRoutes()) {
                if (route.path == QLatin1String("/avatar_completion"))
                    return route.build(state, scope);
            }
            return nullptr;
        };
        std::unique_ptr<QWidget> page(build(QStringLiteral("avatarCode=AV1002&userIntent=%E7%BB%83%E5%8F%A3%E8%AF%AD")));
        QVERIFY(qobject_cast<AvatarCompletionScreen *>(page.get()));
        QTRY_COMPARE(m_fake.count("POST", kChat), 1);
        QCOMPARE(bodies().constLast(), (QJsonObject{{"avatarCode", "AV1002"}, {"message", ""}, {"currentStep", 1},
                                                    {"userIntent", QStringLiteral("练口语")}}));
        // The new page is built before reset() deletes the old one. With no query, both values
        // arrive as "" and the userIntent key is still sent.
        page.reset(build(QString()));
        QTRY_COMPARE(m_fake.count("POST", kChat), 2);
        QCOMPARE(bodies().constLast(), (QJsonObject{{"avatarCode", ""}, {"message", ""}, {"currentStep", 1}, {"userIntent", ""}}));
        // The page goes before the locator is emptied, so it never outlives the registrations it
        // was built from.
        page.reset();
        serviceLocator().reset();
    }

    // The list follows each new state while the user is within 50 px of its end; scrolled
    // further up it stays put, and coming back resumes the following.
    void listFollowsUnlessScrolledAway()
    {
        QWidget window;
        AvatarCompletionScreen *s = screen(window, QStringLiteral("AV1002"));
        MessageListView *list = s->list();
        // Twelve repeats make each message several lines long, so that a few turns fill more than
        // the window.
        const QString longReply = QString(QStringLiteral("我希望它温和、耐心，说话简洁。")).repeated(12);
        for (int i = 0; i < 3; ++i) {
            // The screen sends nothing during a turn, so each reply has to wait for the one before
            // it to finish.
            QTRY_VERIFY(!s->cubit()->state().isStreaming);
            s->input()->textController()->setText(longReply);
            s->handleSend();
        }
        QTRY_VERIFY(!s->cubit()->state().isStreaming);
        // Makes sure there is room to scroll; in a short list, a page step up might not leave the
        // 50 px zone.
        QVERIFY(list->maxOffset() > 300);
        // Following is an animation, so the offset is compared only once it has come to rest at
        // the end.
        QTRY_VERIFY(!list->isAutoScrolling() && list->offset() == list->maxOffset());

        // Up by more than 50 px, as the user does.
        list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        QTRY_VERIFY(!list->isUserScrolling());
        QVERIFY(!list->isNearBottom());
        // The position the user chose; a whole turn must not move it by a single pixel.
        const int away = list->offset();
        s->input()->textController()->setText(QStringLiteral("还有一点"));
        s->handleSend();
        QTRY_VERIFY(!s->cubit()->state().isStreaming);
        // Leaves time for a scroll that might start after the turn has ended.
        QTest::qWait(300);
        QCOMPARE(list->offset(), away);
        // Proves that the list did grow by more than 50 px below the user's position; otherwise an
        // unchanged offset would say nothing.
        QVERIFY(list->maxOffset() > away + 50);

        // Back at the end by the user's own action, which is what switches the following on again
        // for the last turn.
        list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        QTRY_VERIFY(!list->isUserScrolling());
        QVERIFY(list->isNearBottom());
        s->input()->textController()->setText(QStringLiteral("最后一点"));
        s->handleSend();
        QTRY_VERIFY(!s->cubit()->state().isStreaming);
        QTRY_VERIFY(!list->isAutoScrolling() && list->offset() == list->maxOffset());
    }
};

QTEST_MAIN(AvatarCompletionTest)
#include "avatar_completion_test.moc"
