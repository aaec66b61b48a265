// The soul forge against the loopback service: the step events, the requests of the
// wizard and the questionnaire, going back during a stream, the creation polling, and
// the two screens with their real holders.
#include "app/core/network/http_client.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/payment_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/presentation/create_avatar/avatar_questionnaire_view.h"
#include "app/presentation/create_avatar/create_avatar_screen.h"
#include "app/presentation/login/login_widgets.h"
#include "app/presentation/paying/pay_view.h"
#include "app/ui/kit/kit_parts.h"
#include "app/ui/kit/navigation.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/account.h"
#include "fakeservice/samples/samples.h"
#include "tests/network/net_support.h"
#include "tests/support/toast_support.h"
#include "tests/support/focus_walk.h"
#include "tests/support/run_tests.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

using namespace app;
using namespace std::chrono_literals;
using fakeservice::Request;
using fakeservice::Response;
using Event = SoulForgeSSEEvent;

namespace {

// Prefixes a service path with the version root, so routes and log lookups use one spelling.
// stepPath(3) therefore gives "/api/v2/personality/soul-forge/step3/generate/stream", the key
// under which a step's requests are both answered and counted.
QString forgeApi(const QString &path) { return QStringLiteral("/api/v2") + path; }
QString stepPath(int step) { return forgeApi(QStringLiteral("/personality/soul-forge/step%1/generate/stream").arg(step)); }

// Blocks the test until a task has produced its value. A missing value ends the whole run through
// qFatal, since QVERIFY expands to a plain return and cannot be used in a function that returns T.
template <typename T>
T await(QCoro::Task<T> task)
{
    auto out = nettest::run(std::move(task), 15000);
    if (!out.value)
        qFatal("task did not end");
    return *out.value;
}

// The overload for tasks without a result. There is no value to inspect, so a wrapper coroutine
// raises a flag once the task has ended, and qWaitFor spins the event loop until then, for five
// seconds at most by default.
void await(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing on purpose: parameters are kept in the coroutine's frame,
    // whereas captures would live in the closure, which is gone at the end of this statement while
    // the coroutine may still be suspended.
    [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), done);
    if (!QTest::qWaitFor([&] { return *done; }))
        qFatal("task did not end");
}

// Callers drop the returned task and watch `out` instead. The outer optional is filled when the
// page has closed, and the inner one is whatever result the page closed with, so has_value() on
// the outer means "closed", even without a result. The shared pointer is a parameter by value, so
// the frame holds its own share.
QCoro::Task<> showAndKeep(QWidget *page, std::shared_ptr<std::optional<std::optional<QVariant>>> out)
{
    out->emplace(co_await PlatformUtils::showPage(page, 420, 700));
}

// The state as it is while the given step's stream is running. Loading starts as true so that a
// test can see which events turn it off.
SoulForgeProgress progressAt(int step)
{
    SoulForgeProgress p;
    p.currentStep = step;
    p.isStreamLoading = true;
    return p;
}

}  // namespace

// Runs the two holders, the wizard's and the questionnaire's, through real repositories and a real
// client against one loopback service. The service and the signed-in client last for the whole
// run; routes, request log and window are renewed for each test, so a test may replace a route or
// count requests without touching the next one.
class SoulForgeTest : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last, after the client and the window that may still refer
    // to it.
    fakeservice::FakeService m_fake;
    // Carries the bearer token from initTestCase() and is shared by the repositories that wizard()
    // and questionnaire() build.
    std::shared_ptr<HttpClient> m_client;
    std::unique_ptr<QWidget> m_window;
    // Not owned here: it is created inside m_window, and cleanup() clears the pointer right after
    // the window is gone.
    ToastOverlayHost *m_host = nullptr;

    // Reads the messages of the banners that are under the host at this moment, so a check for a
    // toast that is still to come has to poll, as the QTRY_VERIFY calls do.
    QStringList toasts() const
    {
        QStringList texts;
        for (const ToastBanner *banner : m_host->findChildren<ToastBanner *>())
            texts.append(banner->message());
        return texts;
    }
    // Returns an unowned holder. A test either wraps it in a unique_ptr and closes it itself, or
    // hands it to a CreateAvatarScreen.
    CreateAvatarCubit *wizard()
    {
        auto *cubit = new CreateAvatarCubit(std::make_shared<PlatformAvatarRepositoryImpl>(m_client),
                                            std::make_shared<PersonalityUserAvatarRepositoryImpl>(m_client),
                                            std::make_shared<PaymentRepository>(m_client));
        // Short enough that an order which is created at the third query takes only some tens of
        // milliseconds.
        cubit->setPollingInterval(10ms);
        return cubit;
    }
    // Unowned like the result of wizard(). This holder needs only the one repository, as it
    // neither checks an invite code nor takes a payment.
    AvatarQuestionnaireCubit *questionnaire()
    {
        return new AvatarQuestionnaireCubit(std::make_shared<PersonalityUserAvatarRepositoryImpl>(m_client));
    }
    // The body of the newest POST for a step. With no request it is an empty object, on which a
    // check that a key is absent would pass by itself, so such checks belong next to one for a
    // value that must be there.
    QJsonObject lastStepBody(int step) const
    {
        const QList<Request> sent = m_fake.requests("POST", stepPath(step));
        return sent.isEmpty() ? QJsonObject() : sent.last().json().toObject();
    }
    // Waits for the step's stream to end.
    template <typename Cubit>
    static bool settled(Cubit *cubit)
    {
        // Returns true at once when nothing is loading, so it only means something after a call
        // that has already started the stream. It gives false after qWaitFor's default of five
        // seconds, hence the QVERIFY around its uses.
        return QTest::qWaitFor([cubit] { return !cubit->state().isStreamLoading; });
    }

private Q_SLOTS:
    // Runs once. The sample routes have to be registered before the login, which is itself
    // answered by them.
    void initTestCase()
    {
        QVERIFY(m_fake.start());
        m_client = std::make_shared<HttpClient>(nettest::apiBase(m_fake));
        fakeservice::samples::registerAll(m_fake);
        auto login = nettest::run(AuthUserRepository(m_client).login(QString::fromLatin1(fakeservice::samples::account::kPhone),
                                                                     QString::fromLatin1(fakeservice::samples::account::kSmsCode)));
        // The order matters: `value` is empty when the login did not end in time, and must be
        // tested before it is dereferenced.
        QVERIFY(login.value && login.value->isSuccess());
        const QByteArray bearer = QByteArray("Bearer ") + login.value->data().accessToken->toUtf8();
        // Plain JSON calls and event streams keep separate header lists, so the token goes into
        // both; with only one of them, either the step streams or the other requests would go out
        // without it.
        m_client->jsonOptions().headers.append({QByteArray("Authorization"), bearer});
        m_client->streamOptions().headers.append({QByteArray("Authorization"), bearer});
    }

    // Runs before each test function and each data row. Clearing the routes first removes the
    // replacements a previous test made, and clearing the log makes request counts start from
    // zero.
    void init()
    {
        m_fake.clearRoutes();
        fakeservice::samples::registerAll(m_fake);
        m_fake.clearLog();
        m_window = std::make_unique<QWidget>();
        m_host = new ToastOverlayHost(new QWidget, m_window.get());
        m_host->setTimings({1ms, 1h});
        m_host->resize(800, 760);
        // Pages, payment sheets and toasts are shown over the root widget, which is why the tests
        // look for PayView and ToastBanner among the children of m_host.
        PlatformUtils::setRootWidget(m_host);
        m_window->resize(800, 760);
        m_window->show();
    }

    void cleanup()
    {
        // Gives work that is still queued a moment to run while the window and the root exist.
        QTest::qWait(20);
        // Unset before the window is deleted, so that PlatformUtils is not left with a pointer to
        // a destroyed host.
        PlatformUtils::setRootWidget(nullptr);
        m_window.reset();
        m_host = nullptr;
    }

    // Each row is a list of events applied in order to a fresh step, with the expected state
    // flattened into strings so that order is compared as well as content.
    void appliesEvents_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("options");  // key=text, joined by "|"
        QTest::addColumn<QString>("pairs");    // question/answer, joined by "|"
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("error");    // "-": none
        QTest::newRow("titles join") << 1 << QList<Event>{Event::title("X"), Event::title("Y")} << "XY" << "" << "" << true << "-";
        // K receives "X", A receives "Z", then K receives "Y". The text is appended to the
        // existing K, which keeps its first place, so the result is "K=XY|A=Z" and not "A=Z|K=XY".
        QTest::newRow("same key joins, new key after")
            << 2 << QList<Event>{Event::optionEvent("X", "K"), Event::optionEvent("Z", "A"), Event::optionEvent("Y", "K")} << ""
            << "K=XY|A=Z" << "" << true << "-";
        QTest::newRow("end at step 3 only stops") << 3 << QList<Event>{Event::title("S"), Event::end()} << "S" << "" << "" << false << "-";
        // Question 2 arrives before question 1, yet the pairs come out by number. The question
        // with empty text adds no pair, and the empty answer for 2 leaves that side blank, which
        // gives "Q1/A1|Q2/".
        QTest::newRow("step 5 pairs sorted, empty id dropped")
            << 5
            << QList<Event>{Event::question("Q2", 2), Event::question("Q1", 1), Event::question("", 3), Event::answer("A1", 1),
                            Event::answer("", 2), Event::end()}
            << "" << "" << "Q1/A1|Q2/" << false << "-";
        // The scene text received before the error stays; only loading ends and the message is
        // set.
        QTest::newRow("error event stops with its text")
            << 2 << QList<Event>{Event::title("S"), Event::errorEvent(QStringLiteral("模型繁忙"))} << "S" << "" << "" << false
            << "模型繁忙";
    }
    void appliesEvents()
    {
        QFETCH(int, step);
        QFETCH(QList<Event>, events);
        QFETCH(QString, scene);
        QFETCH(QString, options);
        QFETCH(QString, pairs);
        QFETCH(bool, loading);
        QFETCH(QString, error);
        SoulForgeProgress p = progressAt(step);
        p.error = QStringLiteral("earlier");
        for (const Event &e : events) {
            p.error.reset();  // every holder state starts without the message
            soul_forge::applyEvent(p, e);
        }
        const SoulForgeStepData d = p.dataOf(step);
        QCOMPARE(d.sceneDescription.value_or(QString()), scene);
        QStringList gotOptions;
        // Walks the key list rather than the values, since the list is what holds the order of
        // arrival.
        for (const QString &key : d.options.keys)
            gotOptions.append(key + QLatin1Char('=') + d.options.value(key));
        QCOMPARE(gotOptions.join(QLatin1Char('|')), options);
        QStringList gotPairs;
        for (const SoulForgePair &pair : p.presetQuestions)
            gotPairs.append(pair.question + QLatin1Char('/') + pair.answer);
        QCOMPARE(gotPairs.join(QLatin1Char('|')), pairs);
        // Editable answers are keyed by position in the sorted list, not by the number in the
        // event, so they have to follow the pairs when sorting moves them. Rows without pairs skip
        // this loop.
        for (int i = 0; i < p.presetQuestions.size(); ++i)
            QCOMPARE(p.userModifiedAnswers.value(i), p.presetQuestions.at(i).answer);
        QCOMPARE(p.isStreamLoading, loading);
        // "-" stands for no error, which keeps that case apart from an error with empty text.
        QCOMPARE(p.error.value_or(QStringLiteral("-")), error);
        // The last event is recorded even if it changed nothing else.
        QCOMPARE(p.lastStreamEvent, std::optional<Event>(events.last()));
    }

    // An answer without text must leave the collected data alone, here "A" under number 1, while
    // lastStreamEvent still moves on to it.
    void emptyAnswerRecordsOnlyTheEvent()
    {
        SoulForgeProgress p = progressAt(5);
        soul_forge::applyEvent(p, Event::answer("A", 1));
        const SoulForgeProgress before = p;
        soul_forge::applyEvent(p, Event::answer("", 1));
        QCOMPARE(p.stepData, before.stepData);
        QCOMPARE(p.lastStreamEvent, std::optional<Event>(Event::answer("", 1)));
    }

    void smallSetters()
    {
        std::unique_ptr<CreateAvatarCubit> cubit(wizard());
        // Five characters are too few and six are enough, so this pair of calls pins the lower
        // bound of a valid code.
        cubit->setInviteCode(QStringLiteral("ABCDE"));
        QVERIFY(!cubit->state().isValid);
        cubit->setInviteCode(QStringLiteral("ABCDEF"));
        QVERIFY(cubit->state().isValid);
        // An empty code is ignored rather than stored, so the earlier one stays.
        cubit->setInviteCode(QString());
        QCOMPARE(cubit->state().inviteCode, std::optional<QString>(QStringLiteral("ABCDEF")));
        // Without a description the process stops before step 1: the message is set and
        // currentStep stays 0.
        await(cubit->startSoulForgeProcess());
        QCOMPARE(cubit->state().error, std::optional<QString>(QStringLiteral("请先输入您的分身描述")));
        QCOMPARE(cubit->state().currentStep, 0);
        cubit->setCustomInput(2, QStringLiteral("own"));
        // Choosing an option discards the own words typed for that step, and the message from the
        // refused start is gone with the newer states.
        cubit->selectOption(2, QStringLiteral("A"));
        QVERIFY(!cubit->state().customInputs.contains(2));
        QVERIFY(cubit->state().error == std::nullopt);
        cubit->setCustomInput(2, QStringLiteral("own"));
        // The reverse is not symmetrical: skipping removes the choice but keeps the own words,
        // because those words are the answer of a skipped step.
        cubit->selectSkip(2);
        QCOMPARE(cubit->state().customInputs.value(2), QStringLiteral("own"));
        QVERIFY(!cubit->state().stepChoices.contains(2));
        // There are no pairs yet, so index 0 is out of range and the call must not create an
        // entry.
        cubit->updatePresetAnswer(0, QStringLiteral("none yet"));
        QVERIFY(cubit->state().userModifiedAnswers.isEmpty());
        cubit->close();
    }

    // Choices carried forward, own words of a skipped step, a refresh and a way back.
    void wizardRequests()
    {
        std::unique_ptr<CreateAvatarCubit> cubit(wizard());
        cubit->setUserIntent(QStringLiteral("一位温和的老师"));
        await(cubit->startSoulForgeProcess());
        QVERIFY(settled(cubit.get()));
        // Compares the whole body, so an extra key fails as well as a missing one.
        QCOMPARE(lastStepBody(1), (QJsonObject{{"currentStep", 1}, {"userIntent", QStringLiteral("一位温和的老师")}}));
        QCOMPARE(cubit->state().dataOf(1).options.keys, (QStringList{"A", "B", "C"}));

        // Nothing is chosen or typed for step 1, so the move is refused with a message and the
        // step stays.
        await(cubit->goToNextStep());
        QCOMPARE(cubit->state().error, std::optional<QString>(QStringLiteral("请先选择选项或输入自定义内容")));
        QCOMPARE(cubit->state().currentStep, 1);
        cubit->setCustomInput(1, QStringLiteral("  "));  // spaces count
        cubit->selectSkip(1);
        await(cubit->goToNextStep());
        QVERIFY(settled(cubit.get()));
        // Own words of a skipped step travel as step1CustomAnswer, untrimmed, and no
        // step1ChoiceText goes with them.
        QCOMPARE(lastStepBody(2), (QJsonObject{{"currentStep", 2}, {"userIntent", QStringLiteral("一位温和的老师")},
                                               {"step1CustomAnswer", "  "}}));

        cubit->selectOption(2, QStringLiteral("B"));
        await(cubit->goToNextStep());
        QVERIFY(settled(cubit.get()));
        const QJsonObject third = lastStepBody(3);
        // The state holds the key "B", but the request carries the text which that option had in
        // the stream.
        QCOMPARE(third.value("step2ChoiceText").toString(), QStringLiteral("泡一杯茶"));
        QVERIFY(!third.contains("step1ChoiceText"));

        // Going back empties the step that is left, here 3, and keeps both the data and the choice
        // of the step returned to.
        cubit->goBackToPreviousStep();
        QCOMPARE(cubit->state().currentStep, 2);
        QCOMPARE(cubit->state().stepChoices.value(2), QStringLiteral("B"));
        QVERIFY(cubit->state().dataOf(3) == SoulForgeStepData{});
        // A refresh asks for the current step again with a flag. The choice made for that step
        // must not be sent along, as it belongs to the options about to be replaced.
        await(cubit->regenerateCurrentStep());
        QVERIFY(settled(cubit.get()));
        const QJsonObject refreshed = lastStepBody(2);
        QCOMPARE(refreshed.value("regenerate"), QJsonValue(true));
        QVERIFY(!refreshed.contains("step2ChoiceText") && !refreshed.contains("step2CustomAnswer"));
        // A different option than before the refresh, so the next body shows that the new choice
        // is used and not the remembered "B".
        cubit->selectOption(2, QStringLiteral("C"));
        await(cubit->goToNextStep());
        QVERIFY(settled(cubit.get()));
        QCOMPARE(lastStepBody(3).value("step2ChoiceText").toString(), QStringLiteral("打开窗户"));
        cubit->close();
    }

    // Step 5's pairs reach the creation request; nulls stay; an unchanged answer is "".
    void finalRequest()
    {
        std::unique_ptr<CreateAvatarCubit> cubit(wizard());
        cubit->setInviteCode(QStringLiteral("MIRELO2026"));
        cubit->setUserIntent(QStringLiteral("老师"));
        await(cubit->startSoulForgeProcess());
        // Answers the four choice steps in three ways: skipped with own words, an option, and own
        // words without a skip. The request built at the end treats each differently.
        for (int step = 1; step <= 4; ++step) {
            QVERIFY(settled(cubit.get()));
            if (step == 1) {
                cubit->setCustomInput(1, QStringLiteral("读书"));
                cubit->selectSkip(1);
            } else if (step == 2) {
                cubit->selectOption(2, QStringLiteral("A"));
            } else {
                // Typed words alone are enough to move on; selectSkip() is left out here so that
                // steps 3 and 4 show up as null in the final request.
                cubit->setCustomInput(step, QStringLiteral("自己的话"));
            }
            await(cubit->goToNextStep());
        }
        // The fourth pass has just opened step 5, whose stream still has to end before its pairs
        // can be read.
        QVERIFY(settled(cubit.get()));
        QCOMPARE(cubit->state().currentStep, 5);
        QCOMPARE(cubit->state().presetQuestions.size(), 2);
        // Changes only the second pair, so the two dialogues below show an untouched and an edited
        // answer side by side.
        cubit->updatePresetAnswer(1, QStringLiteral("我的回答"));
        cubit->setNickname(QStringLiteral("小林"));
        const QJsonObject request = cubit->buildSoulForgeFinalRequest();
        QCOMPARE(request.value("inviteCode").toString(), QStringLiteral("MIRELO2026"));
        QCOMPARE(request.value("avatarName").toString(), QStringLiteral("小林"));
        // For a step that was explicitly skipped, the own words take the place of the choice text.
        QCOMPARE(request.value("step1ChoiceText").toString(), QStringLiteral("读书"));
        QCOMPARE(request.value("step2ChoiceText").toString(), QStringLiteral("整理书架"));
        // The key must be present with a JSON null; QJsonValue reports a missing key as undefined,
        // not as null.
        QVERIFY(request.value("step3ChoiceText").isNull() && request.contains("step3ChoiceText"));
        QVERIFY(request.value("step4ChoiceText").isNull());
        QVERIFY(!request.contains("step3CustomAnswer"));
        const QJsonArray dialogues = request.value("finalDialogues").toArray();
        QCOMPARE(dialogues.size(), 2);
        QCOMPARE(dialogues.at(0).toObject().value("userModifiedResponse").toString(), QString());
        QCOMPARE(dialogues.at(0).toObject().value("sceneLabel").toString(), QStringLiteral("周末你最想做什么？"));
        QCOMPARE(dialogues.at(1).toObject().value("userModifiedResponse").toString(), QStringLiteral("我的回答"));

        cubit->goBackToPreviousStep();  // step 5 cleared, the name too
        QVERIFY(!cubit->state().nickname && cubit->state().presetQuestions.isEmpty());
        QCOMPARE(cubit->state().customInputs.value(4), QStringLiteral("自己的话"));
        cubit->close();
    }

    void backDuringStreamKeepsEarlierStep()
    {
        std::unique_ptr<CreateAvatarCubit> cubit(wizard());
        cubit->setUserIntent(QStringLiteral("老师"));
        await(cubit->startSoulForgeProcess());
        QVERIFY(settled(cubit.get()));
        cubit->selectOption(1, QStringLiteral("A"));
        // A copy taken before the next step starts, to compare with once the abandoned stream has
        // had time to do damage.
        const SoulForgeStepData first = cubit->state().dataOf(1);
        // The marker in the description makes the sample service send the next step slowly, which
        // leaves time to go back in the middle.
        cubit->setUserIntent(QStringLiteral("老师 #slow"));
        await(cubit->goToNextStep());
        // Waits for the first piece of step 2, so that the way back really interrupts a stream
        // that is delivering.
        QTRY_VERIFY(!cubit->state().dataOf(2).sceneDescription.value_or(QString()).isEmpty());
        cubit->goBackToPreviousStep();
        // Loading ends with the call itself, without waiting for the stream.
        QVERIFY(!cubit->state().isStreamLoading);
        QTest::qWait(1500);  // the rest of the slow stream would have arrived by now
        QCOMPARE(cubit->state().dataOf(1), first);
        QCOMPARE(cubit->state().stepChoices.value(1), QStringLiteral("A"));
        QVERIFY(!cubit->state().error);
        cubit->close();
    }

    // "下一步" while step 1 still streams: step 1's late option, its end and its error reach
    // nothing; step 2 shows its own options and loads until its own end.
    void lateEventsOfAnEarlierStepAreDropped()
    {
        // Builds one server-sent event: "data: ", the object as compact JSON, and the blank line
        // that ends an event.
        const auto line = [](QJsonObject o) -> QByteArray {
            return QByteArray("data: ") + QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n\n";
        };
        const auto option = [line](const char *key, const QString &text) -> QByteArray {
            return line({{"type", "option"}, {"option", key}, {"content", text}});
        };
        // Step 1's chunks go out when the test pushes them.
        m_fake.route("POST", stepPath(1), [](const Request &) { return Response::liveEventStream(QStringLiteral("step1")); });
        // Captures by copy, because the route stays registered after this function's locals are
        // gone.
        m_fake.route("POST", stepPath(2), [=](const Request &) {
            Response r = Response::eventStream({{line({{"type", "title"}, {"content", "二"}})},
                                                {option("B", QStringLiteral("乙"))},
                                                {line({{"type", "action"}, {"content", "end"}}), 400}});
            // Longer than the 100 ms wait below, so step 2 still has no options when the late
            // events are checked. The 400 on the last chunk likewise holds its end back, leaving a
            // moment in which option B is there and loading is still true.
            r.delayMs = 300;
            return r;
        });
        std::unique_ptr<CreateAvatarCubit> cubit(wizard());
        cubit->setUserIntent(QStringLiteral("老师"));
        cubit->startSoulForgeProcess();
        // The request must have arrived before anything is pushed, as the pushes go to the
        // response that request opened.
        QTRY_COMPARE(m_fake.requests("POST", stepPath(1)).size(), 1);
        m_fake.pushLive(QStringLiteral("step1"), line({{"type", "title"}, {"content", "一"}}) + option("A", QStringLiteral("甲")));
        QTRY_COMPARE(cubit->state().dataOf(1).options.keys, QStringList{"A"});
        QVERIFY(cubit->state().isStreamLoading);
        cubit->selectOption(1, QStringLiteral("A"));
        cubit->goToNextStep();
        QTRY_COMPARE(m_fake.requests("POST", stepPath(2)).size(), 1);
        // Sends all three kinds of late event at once: an option, an error and an end. Each would
        // leave a different trace if it were applied to step 2.
        m_fake.pushLive(QStringLiteral("step1"), option("X", QStringLiteral("迟到"))
                                                     + line({{"type", "action"}, {"content", QStringLiteral("error: 迟到的错误")}})
                                                     + line({{"type", "action"}, {"content", "end"}}));
        QTest::qWait(100);
        QCOMPARE(cubit->state().currentStep, 2);
        QVERIFY(cubit->state().isStreamLoading);  // step 1's end stops nothing
        // Neither the late "X" nor an early "B" may be here yet.
        QVERIFY(cubit->state().dataOf(2).options.keys.isEmpty());
        QTRY_COMPARE(cubit->state().dataOf(2).options.keys, QStringList{"B"});
        QVERIFY(cubit->state().isStreamLoading);
        QVERIFY(settled(cubit.get()));
        QCOMPARE(cubit->state().dataOf(2).options.keys, QStringList{"B"});
        QCOMPARE(cubit->state().dataOf(1).options.keys, QStringList{"A"});
        QVERIFY(!cubit->state().error);
        cubit->close();
        // Ends the response that was held open, so it does not outlast the test.
        m_fake.endLive(QStringLiteral("step1"));
    }

    // The marker is appended to the description, and the sample service picks the shape of its
    // stream by it. A refused request and an error event both end in a message, but only the
    // refused one comes without a scene.
    void streamVariants_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("error");  // "-": none
        QTest::newRow("split anywhere") << "#split" << 3 << "-";
        QTest::newRow("refused") << "#fail" << 0 << "服务器内部错误";
        QTest::newRow("no options") << "#nooptions" << 0 << "-";
        QTest::newRow("error after the scene") << "#errorafter" << 0 << "模型繁忙";
    }
    void streamVariants()
    {
        QFETCH(QString, marker);
        QFETCH(int, options);
        QFETCH(QString, error);
        std::unique_ptr<CreateAvatarCubit> cubit(wizard());
        cubit->setUserIntent(QStringLiteral("老师 ") + marker);
        await(cubit->startSoulForgeProcess());
        QVERIFY(settled(cubit.get()));
        QTest::qWait(50);  // the stream's end does not take the message away
        const SoulForgeStepData d = cubit->state().dataOf(1);
        QCOMPARE(d.options.size(), options);
        // The refused request never delivered a scene, so there is nothing to compare in that row.
        if (marker != QLatin1String("#fail"))
            QCOMPARE(d.sceneDescription, std::optional<QString>(QStringLiteral("第1步：想象你的分身走进一间安静的书房，它会先做什么？")));
        if (options)
            QCOMPARE(d.options.value("B"), QStringLiteral("泡一杯茶"));
        QCOMPARE(cubit->state().error.value_or(QStringLiteral("-")), error);
        cubit->close();
    }

    void brokenStreamKeepsWhatCame()
    {
        // The first event is valid and the second is not JSON. The parse failure ends the stream
        // with a message, while the scene from the first event stays.
        m_fake.route("POST", stepPath(1), [](const Request &) {
            return Response::eventStream({{QByteArray("data: {\"type\":\"title\",\"content\":\"半\"}\n\n")},
                                          {QByteArray("data: {not json}\n\n"), 20}});
        });
        std::unique_ptr<CreateAvatarCubit> cubit(wizard());
        cubit->setUserIntent(QStringLiteral("老师"));
        await(cubit->startSoulForgeProcess());
        QVERIFY(settled(cubit.get()));
        QCOMPARE(cubit->state().dataOf(1).sceneDescription, std::optional<QString>(QStringLiteral("半")));
        QVERIFY(cubit->state().error.value_or(QString()).startsWith(QStringLiteral("Failed to parse Soul Forge SSE line")));
        cubit->close();
    }

    // The order number selects the sample answer. A missing order and a failed creation are final,
    // so polling stops after one query and shows a toast; "CREATED-AT-3" is queried until the
    // third answer.
    void polling_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("created");
        QTest::addColumn<int>("queries");
        QTest::addColumn<QString>("toast");
        QTest::newRow("created at the third") << "CREATED-AT-3" << true << 3 << "";
        QTest::newRow("no such order") << "MISSING" << false << 1 << "订单不存在";
        QTest::newRow("creation failed") << "FAILED" << false << 1 << "创建失败";
    }
    void polling()
    {
        QFETCH(QString, order);
        QFETCH(bool, created);
        QFETCH(int, queries);
        QFETCH(QString, toast);
        std::unique_ptr<CreateAvatarCubit> cubit(wizard());
        // Must be connected before polling starts, to catch the change that turns isCreating on as
        // well as the one that turns it off; those are the two expected at least.
        QSignalSpy states(cubit.get(), &StateHolder::changed);
        QCOMPARE(await(cubit->startPollingCreationStatus(order)), created);
        QCOMPARE(m_fake.requests("GET", forgeApi(QStringLiteral("/payment/order/%1/creation-status").arg(order))).size(), queries);
        QVERIFY(!cubit->state().isCreating);
        QVERIFY(states.size() >= 2);
        if (!toast.isEmpty())
            QTRY_VERIFY(toasts().contains(toast));
        cubit->close();
    }

    void pollingRunsOut()
    {
        // A busy service, unlike the final answers in polling(), is asked again until the attempts
        // are used up: 19 queries, then false, and no toast.
        m_fake.route("GET", forgeApi(QStringLiteral("/payment/order/*/creation-status")), [](const Request &) {
            return Response::envelope(QJsonValue::Null, 500, QStringLiteral("忙"));
        });
        std::unique_ptr<CreateAvatarCubit> cubit(wizard());
        // Keeps the 19 rounds short.
        cubit->setPollingInterval(1ms);
        QVERIFY(!await(cubit->startPollingCreationStatus(QStringLiteral("X"))));
        QCOMPARE(m_fake.requests("GET", forgeApi(QStringLiteral("/payment/order/X/creation-status"))).size(), 19);
        QVERIFY(toasts().isEmpty());
        cubit->close();
    }

    // The wizard on screen: the counter, what may be pressed, and the creation's start.
    void wizardScreen()
    {
        auto *cubit = wizard();
        auto *screen = new CreateAvatarScreen(QStringLiteral("MIRELO2026"), std::nullopt, cubit);
        auto shown = std::make_shared<std::optional<std::optional<QVariant>>>();
        showAndKeep(screen, shown);
        QTRY_VERIFY(screen->isVisible());
        // The description page counts as the first of six, so step s is shown as s + 1.
        QCOMPARE(screen->title(), QStringLiteral("创建分身 (1/6)"));
        QVERIFY(!screen->startButton()->isEnabled());
        QVERIFY(screen->helpButton()->isVisible() && !screen->refreshButton()->isVisible());
        // The field takes the focus by itself once the page is up, so typing works without a
        // click.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->intentField()));
        QTest::keyClicks(screen->intentField(), QStringLiteral("a"));
        QVERIFY(screen->startButton()->isEnabled());
        QTest::mouseClick(screen->startButton(), Qt::LeftButton);
        QCOMPARE(screen->title(), QStringLiteral("创建分身 (2/6)"));

        soul_forge::ChoiceStepView *step = screen->choiceView();
        QTRY_VERIFY(!step->optionTiles().isEmpty());
        // The skip tile may only appear after the stream has ended. Both outcomes are allowed
        // because the stream may end between the two lines.
        QVERIFY(!step->skipTile()->isVisible() || cubit->state().isStreamLoading == false);
        QVERIFY(settled(cubit));
        QCOMPARE(step->optionTiles().size(), 3);
        QCOMPARE(step->optionTiles().at(1)->title(), QStringLiteral("B: 泡一杯茶"));
        QVERIFY(step->skipTile()->isVisible() && !step->nextButton()->isEnabled());
        // Own words enable the button before any tile is chosen; the click on the first tile then
        // replaces them as the answer.
        QTest::keyClicks(step->ownWordsField(), QStringLiteral("books"));
        QVERIFY(step->nextButton()->isEnabled());
        QTest::mouseClick(step->optionTiles().at(0), Qt::LeftButton);
        QVERIFY(step->optionTiles().at(0)->isChecked());
        // Each pass leaves one step and opens the next, so s = 2 moves from step 1 to "(3/6)".
        // Steps 2 to 4 are skipped without own words, which is enough to go on; step 5 has pairs
        // instead of tiles.
        for (int s = 2; s <= 5; ++s) {
            QTest::mouseClick(step->nextButton(), Qt::LeftButton);
            QCOMPARE(screen->title(), QStringLiteral("创建分身 (%1/6)").arg(s + 1));
            QVERIFY(settled(cubit));
            if (s < 5)
                QTest::mouseClick(step->skipTile(), Qt::LeftButton);
        }
        soul_forge::PairsStepView *pairs = screen->pairsView();
        QCOMPARE(pairs->answerFields().size(), 2);
        // The answers are already filled in by the stream, so what is missing here is the name.
        QVERIFY(!pairs->submitButton()->isEnabled());
        pairs->answerFields().at(0)->insertPlainText(QStringLiteral("！"));
        pairs->nameField()->insert(QStringLiteral("小林"));
        QVERIFY(pairs->submitButton()->isEnabled());

        // A double click checks the code once and opens one sheet.
        QTest::mouseClick(pairs->submitButton(), Qt::LeftButton);
        QTest::mouseClick(pairs->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(m_host->findChildren<PayView *>().size(), 1);
        // Leaves time for a second sheet to appear, as the check before it is already met by the
        // first.
        QTest::qWait(100);
        QCOMPARE(m_host->findChildren<PayView *>().size(), 1);
        QCOMPARE(m_fake.requests("GET", forgeApi(QStringLiteral("/platform/avatar/validate-invite-code"))).size(), 1);

        // Dismissed: step 5 as it was.
        PayView::closeHost(m_host->findChildren<PayView *>().first());
        QTRY_VERIFY(m_host->findChildren<PayView *>().isEmpty());
        QCOMPARE(cubit->state().currentStep, 5);
        QCOMPARE(pairs->nameField()->text(), QStringLiteral("小林"));
        QVERIFY(pairs->answerFields().at(0)->toPlainText().endsWith(QStringLiteral("！")));

        // Paid: the wait under the veil, then the wizard closes.
        QTest::mouseClick(pairs->submitButton(), Qt::LeftButton);
        QTRY_COMPARE(m_host->findChildren<PayView *>().size(), 1);
        // A result with an order number starts the polling. This order is created at the third
        // query, so the veil stays up for a few intervals and can be observed before the page
        // closes.
        PayView::closeHost(m_host->findChildren<PayView *>().first(), QVariantMap{{"orderNo", "CREATED-AT-3"}, {"isProcessing", true}});
        QTRY_VERIFY(screen->veil()->isVisible());
        QTRY_VERIFY(shown->has_value());
    }

    // Without a code, startCreation() stops with a message on the client side, and the log proves
    // that the service was not asked.
    void wizardWithoutInviteCode()
    {
        auto *cubit = wizard();
        CreateAvatarScreen screen(std::nullopt, std::nullopt, cubit);
        await(screen.startCreation());
        QTRY_VERIFY(testing_support::snackBarTexts().contains(QStringLiteral("邀请码不能为空")));
        QVERIFY(m_fake.requests("GET", forgeApi(QStringLiteral("/platform/avatar/validate-invite-code"))).isEmpty());
    }

    void wizardBackAndRefresh()
    {
        auto *cubit = wizard();
        CreateAvatarScreen screen(QStringLiteral("MIRELO2026"), std::nullopt, cubit);
        screen.resize(420, 760);
        screen.show();
        screen.intentField()->setPlainText(QStringLiteral("老师"));
        // Every stop of the Tab key needs a name; the check is repeated after the first step has
        // replaced the description page.
        QCOMPARE(testing_support::unnamedTabStops(&screen), QStringList());
        await(cubit->startSoulForgeProcess());
        QVERIFY(settled(cubit));
        QCOMPARE(testing_support::unnamedTabStops(&screen), QStringList());
        soul_forge::ChoiceStepView *step = screen.choiceView();
        QTest::keyClicks(step->ownWordsField(), QStringLiteral("my words"));
        QVERIFY(screen.refreshButton()->isVisible());
        QTest::mouseClick(screen.refreshButton(), Qt::LeftButton);
        // While the new stream runs, neither another refresh nor the next step is offered.
        QVERIFY(cubit->state().isStreamLoading && !screen.refreshButton()->isVisible());
        QVERIFY(!step->nextButton()->isVisible());
        QVERIFY(settled(cubit));
        QCOMPARE(step->ownWordsField()->toPlainText(), QStringLiteral("my words"));  // the field keeps it, the state not
        // The button follows the state and not the visible text, so words left over from before
        // the refresh do not enable it.
        QVERIFY(!step->nextButton()->isEnabled());
        // A focused tile must react to the Return key exactly as to a click.
        QTest::keyClick(step->optionTiles().at(1), Qt::Key_Return);
        QCOMPARE(cubit->state().stepChoices.value(1), QStringLiteral("B"));
        QTest::mouseClick(step->optionTiles().at(2), Qt::LeftButton);
        await(cubit->goToNextStep());
        QVERIFY(settled(cubit));
        screen.goBack();
        QCOMPARE(screen.title(), QStringLiteral("创建分身 (2/6)"));
        // The third tile is checked again because the choice for step 1 was kept when step 2 was
        // left.
        QVERIFY(step->optionTiles().at(2)->isChecked());
    }

    // The questionnaire's requests differ from the wizard's where the table says.
    void questionnaireRequests()
    {
        std::unique_ptr<AvatarQuestionnaireCubit> cubit(questionnaire());
        // The avatar code is given at the start but goes out only with the final submission; the
        // step requests must not contain it.
        cubit->initialize(QStringLiteral("AV1001"), std::nullopt);
        await(cubit->submitDescription(QStringLiteral("幽默的朋友")));
        QVERIFY(settled(cubit.get()));
        cubit->selectOption(1, QStringLiteral("A"));
        await(cubit->goToNextStep());
        QVERIFY(settled(cubit.get()));
        cubit->setCustomInput(2, QStringLiteral("看电影"));
        cubit->selectSkip(2);
        await(cubit->goToNextStep());
        QVERIFY(settled(cubit.get()));
        const QJsonObject third = lastStepBody(3);
        QCOMPARE(third.value("userIntent").toString(), QStringLiteral("幽默的朋友"));
        // A skipped step sends an empty string as its choice text beside the own words, where the
        // wizard leaves that key out.
        QCOMPARE(third.value("step2ChoiceText"), QJsonValue(QString()));
        QCOMPARE(third.value("step2CustomAnswer").toString(), QStringLiteral("看电影"));
        QVERIFY(!third.contains("avatarCode"));
        for (int s = 3; s <= 4; ++s) {
            cubit->selectOption(s, QStringLiteral("C"));
            await(cubit->goToNextStep());
            QVERIFY(settled(cubit.get()));
        }
        QCOMPARE(cubit->state().presetQuestions.size(), 2);
        cubit->updatePresetAnswer(1, QStringLiteral("改过的"));
        await(cubit->submitQuestionnaire());
        QVERIFY(cubit->state().isSuccess && !cubit->state().isSubmitting);
        const QJsonObject sent =
            m_fake.requests("POST", forgeApi(QStringLiteral("/personality/soul-forge/create-avatar"))).last().json().toObject();
        // The same endpoint serves creation and change; the type and the avatar code mark this
        // request as a change to an existing avatar.
        QCOMPARE(sent.value("type").toString(), QStringLiteral("update"));
        QCOMPARE(sent.value("avatarCode").toString(), QStringLiteral("AV1001"));
        // No name was set, and that is sent as an empty string, not left out.
        QCOMPARE(sent.value("avatarName"), QJsonValue(QString()));
        QCOMPARE(sent.value("step1ChoiceText").toString(), QStringLiteral("整理书架"));
        QCOMPARE(sent.value("step2ChoiceText"), QJsonValue(QString()));
        const QJsonArray dialogues = sent.value("finalDialogues").toArray();
        QCOMPARE(dialogues.size(), 2);
        // The ids count from 1, so the pair at index 0 is "dialogue_1".
        QCOMPARE(dialogues.at(0).toObject().value("id").toString(), QStringLiteral("dialogue_1"));
        QCOMPARE(dialogues.at(1).toObject().value("id").toString(), QStringLiteral("dialogue_2"));
        QCOMPARE(dialogues.at(0).toObject().value("question").toString(), QStringLiteral("周末你最想做什么？"));
        // An untouched answer is sent as the service's own text, while the wizard sends an empty
        // string for the same case.
        QCOMPARE(dialogues.at(0).toObject().value("userModifiedResponse").toString(),
                 dialogues.at(0).toObject().value("aiResponse").toString());
        QCOMPARE(dialogues.at(1).toObject().value("userModifiedResponse").toString(), QStringLiteral("改过的"));

        cubit->setNickname(QStringLiteral("阿乐"));
        cubit->goBackToPreviousStep();  // the questionnaire keeps the name
        QCOMPARE(cubit->state().nickname, std::optional<QString>(QStringLiteral("阿乐")));
        cubit->close();
    }

    void questionnaireScreen()
    {
        auto *cubit = questionnaire();
        auto *view = new AvatarQuestionnaireView(QStringLiteral("AV1001"), QStringLiteral("阿乐"), cubit);
        // Shortens the pause between the success message and the closing of the page.
        view->setCloseDelay(50ms);
        auto shown = std::make_shared<std::optional<std::optional<QVariant>>>();
        showAndKeep(view, shown);
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->title(), QStringLiteral("描述你的分身"));
        QVERIFY(!view->refreshButton()->isVisible());
        // Spaces alone do not count as a description, although the wizard accepts them as own
        // words of a step.
        QTest::keyClicks(view->descriptionField(), QStringLiteral("   "));
        QVERIFY(!view->nextButton()->isEnabled());
        // The field now holds "   jokes  ", and the request below carries just "jokes".
        QTest::keyClicks(view->descriptionField(), QStringLiteral("jokes  "));
        QTest::mouseClick(view->nextButton(), Qt::LeftButton);
        QCOMPARE(view->title(), QStringLiteral("完善分身 (1/5)"));
        QVERIFY(settled(cubit));
        QCOMPARE(lastStepBody(1).value("userIntent").toString(), QStringLiteral("jokes"));
        // Text set from code is cut to the limit too, so the limit does not depend on the
        // keyboard.
        view->descriptionField()->setPlainText(QString(600, QLatin1Char('x')));
        QCOMPARE(view->descriptionField()->toPlainText().size(), AvatarQuestionnaireView::kMaxDescriptionLength);
        for (int s = 1; s <= 4; ++s) {
            cubit->selectOption(s, QStringLiteral("A"));
            await(cubit->goToNextStep());
            QVERIFY(settled(cubit));
        }
        QCOMPARE(view->title(), QStringLiteral("完善分身 (5/5)"));
        // The name passed to the constructor is already filled in, so submitting needs no typing.
        QCOMPARE(view->pairsView()->nameField()->text(), QStringLiteral("阿乐"));
        QCOMPARE(testing_support::unnamedTabStops(view), QStringList());

        // A refusal shows the service's words and stays.
        m_fake.route("POST", forgeApi(QStringLiteral("/personality/soul-forge/create-avatar")), [](const Request &) {
            return Response::envelope(QJsonValue::Null, 500, QStringLiteral("分身不可修改"));
        });
        QVERIFY(view->pairsView()->submitButton()->isEnabled());
        QTest::mouseClick(view->pairsView()->submitButton(), Qt::LeftButton);
        QVERIFY(view->veil()->isVisible());
        QTRY_VERIFY(toasts().contains(QStringLiteral("分身不可修改")));
        QVERIFY(!view->veil()->isVisible() && !cubit->state().isSuccess);
        // After a refusal the page is still open and the same button can be pressed again.
        QVERIFY(!shown->has_value());

        // Removes the refusing route and brings the samples back, so the second press succeeds.
        m_fake.clearRoutes();
        fakeservice::samples::registerAll(m_fake);
        QTest::mouseClick(view->pairsView()->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(toasts().contains(QStringLiteral("问卷提交成功")));
        QTRY_VERIFY(shown->has_value());
    }

    void questionnaireStepError()
    {
        auto *cubit = questionnaire();
        AvatarQuestionnaireView view(QStringLiteral("AV1001"), std::nullopt, cubit);
        await(cubit->submitDescription(QStringLiteral("朋友 #errorafter")));
        QVERIFY(settled(cubit));
        // Uses isHidden() because this view is never shown: isVisible() would be false for each of
        // its children, whatever the view had decided.
        QVERIFY(view.choiceView()->failureView()->isHidden());  // the scene came, so no message
        // A stream that ends without scene, options or error. There is no message to display, so
        // the view falls back to its general failure text with a retry button.
        m_fake.route("POST", stepPath(1), [](const Request &) { return Response::eventStream({{QByteArray("data: {\"type\":\"action\",\"content\":\"end\"}\n\n")}}); });
        await(cubit->regenerateCurrentStep());
        QVERIFY(settled(cubit));
        QVERIFY(view.choiceView()->errorLabel()->isHidden());
        QVERIFY(!view.choiceView()->failureView()->isHidden());
        QCOMPARE(view.choiceView()->failureView()->message(), QStringLiteral("服务异常，请稍后重试！"));
        // Its "重试" asks for the step again, as the bar's refresh does.
        const qsizetype asked = m_fake.requests("POST", stepPath(1)).size();
        // The log already holds the requests of the submission and the refresh, so the check is
        // for exactly one more than before the click.
        view.choiceView()->failureView()->retryButton()->click();
        QTRY_COMPARE(m_fake.requests("POST", stepPath(1)).size(), asked + 1);
    }
};

// The tests build real widgets, so the QApplication has to exist before the first of them runs.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return testing_support::runTests<SoulForgeTest>(argc, argv);
}

#include "create_avatar_test.moc"
