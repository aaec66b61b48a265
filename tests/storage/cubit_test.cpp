/*
 * Checks three things: state holders publish changes but not repeats, coroutines that wake after
 * their holder has closed or gone leave it alone, and a pager applies an answer only if it belongs
 * to the list on screen. The coroutine tests start a method of a counter holder, then close or
 * delete the holder while the method is suspended. Fake repositories and fake work let that ending
 * itself finish what the coroutine waits on. The paging tests run short text scripts through a
 * small interpreter and compare its rows, page requests and next page with a table.
 */
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "fakeservice/fake_service.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using app::BaseCubit;
using app::Cubit;
using app::Disposable;
using app::LifetimeScope;

namespace {

struct CounterState {
    int value = 0;
    QString label;
    // Compares both fields, so repeating {1, "a"} counts as no change and QCOMPARE can check whole
    // states.
    bool operator==(const CounterState &) const = default;
};

// Something a coroutine waits on that can be cut short, like a reply.
class PendingWork : public QObject {
    Q_OBJECT
public:
    bool aborted = false;
    void abort()
    {
        // Set before the signal, so code running inside the emit already sees the work as aborted.
        aborted = true;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

// A repository stand-in: disposing it finishes its pending work at once.
class FakeRepository : public Disposable {
public:
    // Log and work are borrowed, not owned; the tests declare them before the holder so that they
    // outlive its disposal.
    FakeRepository(QString name, QStringList *log, PendingWork *work = nullptr)
        : m_name(std::move(name)), m_log(log), m_work(work)
    {
    }
    void dispose() override
    {
        // Logged before the abort, so the log keeps the order of disposal whatever the finished
        // signal sets off.
        m_log->append(m_name);
        if (m_work)
            m_work->abort();
    }

private:
    QString m_name;
    QStringList *m_log;
    PendingWork *m_work;
};

class CounterCubit : public BaseCubit<CounterState> {
public:
    using BaseCubit::BaseCubit;

    // Counts in *resumed every time it wakes up, whether the holder lives or not.
    QCoro::Task<> incrementAfter(std::chrono::milliseconds delay, int *resumed)
    {
        // Taken before the first suspension, while the holder surely exists. The flag lives in the
        // coroutine's own frame and can still be asked after the holder is deleted.
        auto alive = lifetime();
        co_await QCoro::sleepFor(delay);
        // Goes through the caller's pointer rather than a member, so it is valid even when the
        // holder is gone.
        ++*resumed;
        // Must come before any use of state() or emit(), which both reach into the holder.
        if (!alive)
            co_return;
        // Reads the state after waking, so the increment builds on the current value and not on
        // the one from before the delay.
        emit({state().value + 1, state().label});
    }

    // With trackInScope the end of the holder's scope aborts the work; without it something else
    // has to finish the work, such as a repository's dispose(). Either way the caller keeps the
    // work alive.
    QCoro::Task<> incrementWhenDone(PendingWork *work, int *resumed, bool trackInScope)
    {
        auto alive = lifetime();
        if (trackInScope)
            scope().onEnd([work] { work->abort(); });
        // A QCoro task runs at once up to its first suspension, so this wait is already in place
        // when the call returns. A later finished() therefore cannot be missed.
        co_await qCoro(work, &PendingWork::finished);
        ++*resumed;
        if (!alive)
            co_return;
        emit({state().value + 1, state().label});
    }
};


// Plays a paging script against a Pager over a list whose page n of query q reads
// "qn" ("qn@k" after k sign-outs). Steps: "R" refresh, "M" further page (asked only
// when the pager gives a ticket), "An"/"Fn" the n-th ticket given answers / fails,
// "q:x" the query becomes x, "out" a sign-out.
struct PagingScript {
    app::Pager pager;
    QStringList shown;
    QStringList asked;
    // Query and account as they were when the page was asked, so a late answer carries the rows of
    // its own request even if the script has moved on.
    struct Asked {
        app::Pager::Ticket ticket;
        QString query;
        quint64 account;
    };
    // Holds granted requests only. Script numbers start at 1, so "A2" means tickets[1].
    std::vector<Asked> tickets;
    QString query = QStringLiteral("a");
    int signOuts = 0;

    void ask(app::PageLoad load)
    {
        // A refused request leaves no ticket and uses no number: in "R A1 M M A2" the second M is
        // refused and A2 answers the first M.
        if (const std::optional<app::Pager::Ticket> ticket = pager.begin(load)) {
            tickets.push_back({*ticket, query, quint64(signOuts)});
            asked << QString::number(ticket->page());
        }
    }

    void answer(int index, bool ok)
    {
        const Asked &load = tickets.at(size_t(index - 1));
        // Asked before looking at success or failure, so an outdated failure is dropped just like
        // an outdated success.
        switch (pager.accept(load.ticket)) {
        case app::Pager::Answer::drop:
            return;
        case app::Pager::Answer::signedOut:
            shown.clear();
            return;
        case app::Pager::Answer::apply:
            break;
        }
        if (!ok) {
            // The rows stay as they are; a failed load only tells the pager that the ticket is
            // settled.
            pager.fail(load.ticket);
            return;
        }
        // Query "b" and page 1 give "b1"; asked after one sign-out, the same page of query "a"
        // reads "a1@1".
        QString row = load.query + QString::number(load.ticket.page());
        if (load.account > 0)
            row += QStringLiteral("@") + QString::number(load.account);
        // The last argument says whether more pages follow: true for pages 1 and 2, false for page
        // 3, which ends the list. The pager returns the whole new list, replaced by a first page
        // or extended by a further one.
        shown = pager.land(load.ticket, shown, QStringList{row}, load.ticket.page() < 3);
    }

    void play(const QString &steps)
    {
        // Whatever matches none of the named steps is taken as an answer: "A2" is ticket 2
        // succeeding, "F2" ticket 2 failing. A query step changes only the script; the pager
        // learns of it through the refresh that follows.
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            if (step == u"R")
                ask(app::PageLoad::refresh);
            else if (step == u"M")
                ask(app::PageLoad::more);
            else if (step == u"out") {
                // The account scope is moved by a static call and not through this script, so the
                // script counts its own sign-outs from 0 to label rows.
                app::AccountScope::moveOn();
                ++signOuts;
            } else if (step.startsWith(u"q:"))
                query = step.mid(2);
            else
                answer(step.mid(1).toInt(), step.startsWith(u'A'));
        }
    }
};

}  // namespace

class CubitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void publishesOnlyNewStates()
    {
        Cubit<CounterState> cubit(CounterState{1, "a"});
        QSignalSpy changed(&cubit, &app::StateHolder::changed);
        cubit.emit({1, "a"});
        QCOMPARE(changed.count(), 0);
        cubit.emit({2, "a"});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(cubit.state(), (CounterState{2, "a"}));

        QSignalSpy closed(&cubit, &app::StateHolder::closed);
        cubit.close();
        cubit.close();
        QCOMPARE(closed.count(), 1);
        // Has to be registered before the emit; the test also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("emitted after close"));
        cubit.emit({3, "a"});
        QCOMPARE(cubit.state(), (CounterState{2, "a"}));
        QCOMPARE(changed.count(), 1);
    }

    void closeDisposesRepositoriesInOrderAfterMarkingClosed()
    {
        QStringList log;
        PendingWork work;
        int resumed = 0;
        auto cubit = std::make_unique<CounterCubit>(
            app::withRepositories,
            app::Repositories{std::make_shared<FakeRepository>("first", &log, &work),
                              std::make_shared<FakeRepository>("second", &log)},
            CounterState{});
        QSignalSpy changed(cubit.get(), &app::StateHolder::changed);
        // Logs into the same list as the repositories, which shows the closed signal coming after
        // both disposals.
        connect(cubit.get(), &app::StateHolder::closed, this, [&] { log.append("closed"); });

        // The first disposal finishes the work the coroutine waits on; its
        // emit must find the holder closed.
        cubit->incrementWhenDone(&work, &resumed, false);
        cubit->close();
        // Spins the event loop, as the coroutine may resume later than the close() that finished
        // its work.
        QTRY_COMPARE(resumed, 1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(cubit->state().value, 0);
        QCOMPARE(log, (QStringList{"first", "second", "closed"}));

        cubit->close();
        cubit.reset();  // a closed holder disposes nothing again
        QCOMPARE(log, (QStringList{"first", "second", "closed"}));

        CounterCubit plain(CounterState{});
        plain.close();
        plain.emit({5, {}});  // silently ignored
        QCOMPARE(plain.state().value, 0);
    }

    void deletedHolderIsNotTouchedByItsWaitingCoroutine()
    {
        int resumed = 0;
        auto *cubit = new CounterCubit(CounterState{});
        // The holder is still alive here, so this first round proves that the increment does
        // happen: the value becomes 1.
        cubit->incrementAfter(1ms, &resumed);
        QTRY_COMPARE(resumed, 1);
        QCOMPARE(cubit->state().value, 1);
        cubit->incrementAfter(5ms, &resumed);
        // Deleted while the 5 ms timer is still pending; the count of 2 below shows that the
        // coroutine woke up all the same.
        delete cubit;
        QTRY_COMPARE(resumed, 2);
        QTest::qWait(5);
    }

    void endingTheScopeFlipsTheFlagBeforeAbortingWork()
    {
        // Deleting the holder aborts its tracked work and disposes its
        // repositories; the coroutines then resume into a holder that is gone.
        QStringList log;
        PendingWork tracked;
        PendingWork repoWork;
        int resumed = 0;
        auto *cubit = new CounterCubit(app::withRepositories,
                                       {std::make_shared<FakeRepository>("repo", &log, &repoWork)},
                                       CounterState{});
        // The two coroutines are ended by different routes: this one by the scope's callback, the
        // next by the repository's disposal.
        cubit->incrementWhenDone(&tracked, &resumed, true);
        cubit->incrementWhenDone(&repoWork, &resumed, false);
        delete cubit;
        QVERIFY(tracked.aborted);
        QCOMPARE(log, QStringList{"repo"});
        QTRY_COMPARE(resumed, 2);

        LifetimeScope scope;
        auto guard = scope.guard();
        bool seenAlive = true;
        int calls = 0;
        // The returned handle is what forget() needs to take the callback out again before the
        // end.
        const auto dropped = scope.onEnd([&] { ++calls; });
        scope.onEnd([&] {
            // Reads the guard from inside the ending, which shows the flag is already down when
            // callbacks run.
            seenAlive = bool(guard);
            ++calls;
        });
        scope.forget(dropped);
        QVERIFY(guard);
        scope.end();
        scope.end();
        QVERIFY(!guard);
        QVERIFY(!seenAlive);
        // One call after two ends: the forgotten callback did not run and the second end()
        // repeated nothing.
        QCOMPARE(calls, 1);
        scope.onEnd([&] { ++calls; });  // after the end: runs at once
        QCOMPARE(calls, 2);
    }

    void endingTheScopeAbortsTrackedRepliesStillRunning()
    {
        fakeservice::FakeService service;
        QVERIFY(service.start());
        fakeservice::Response stalled = fakeservice::Response::json(QJsonObject{});
        // Ten seconds keep this reply running well past the moment the scope ends.
        stalled.delayMs = 10000;
        service.route("GET", "/stalled", stalled);
        service.route("GET", "/quick", fakeservice::Response::json(QJsonObject{}));

        QNetworkAccessManager network;
        const QString base = service.baseUrl().toString();
        std::unique_ptr<QNetworkReply> quick(network.get(QNetworkRequest(QUrl(base + "/quick"))));
        std::unique_ptr<QNetworkReply> slow(network.get(QNetworkRequest(QUrl(base + "/stalled"))));
        // Held by pointer so that destroying the scope, not a call to end(), is what aborts the
        // reply.
        auto scope = std::make_unique<LifetimeScope>();
        auto guard = scope->guard();
        bool aliveWhenAborted = true;
        connect(slow.get(), &QNetworkReply::finished, this, [&] { aliveWhenAborted = bool(guard); });
        // The scope tracks the replies but the unique_ptrs own them, so they can still be examined
        // after the scope is gone.
        scope->track(quick.get());
        scope->track(slow.get());
        // Makes sure one tracked reply has finished before the scope ends; its NoError must
        // survive.
        QTRY_VERIFY(quick->isFinished());

        scope.reset();
        QVERIFY(slow->isFinished());
        QCOMPARE(slow->error(), QNetworkReply::OperationCanceledError);
        QVERIFY(!aliveWhenAborted);
        QCOMPARE(quick->error(), QNetworkReply::NoError);
    }

    void pagerTakesOnlyAnswersOfTheShownList_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("currentPage");
        QTest::addColumn<int>("next");  // the page a pull-up asks now; 0: none
        // Tickets 1, 2 and 3 stand for pages 1, 2 and 3. Page 3 lands without a successor, so no
        // further page can be asked.
        QTest::newRow("pages in turn") << "R A1 M A2 M A3" << "a1 a2 a3" << "1 2 3" << 3 << 0;
        QTest::newRow("a second pull-up waits for the first") << "R A1 M M A2" << "a1 a2" << "1 2" << 2 << 3;
        // Ticket 2 is page 2 of the old list and ticket 3 the refresh. Once A3 has landed, A2 no
        // longer fits and is dropped; the next row swaps the two answers and must end the same.
        QTest::newRow("refresh during a further page, page 2 late") << "R A1 M R A3 A2" << "a1" << "1 2 1" << 1 << 2;
        QTest::newRow("refresh during a further page, page 2 first") << "R A1 M R A2 A3" << "a1" << "1 2 1" << 1 << 2;
        QTest::newRow("refresh during a further page, then pull-ups")
            << "R A1 M R A2 A3 M A4 M A5" << "a1 a2 a3" << "1 2 1 2 3" << 3 << 0;
        QTest::newRow("no pull-up while a refresh is on its way") << "R A1 M A2 R M A3" << "a1" << "1 2 1" << 1 << 2;
        QTest::newRow("further page after a refresh") << "R A1 M A2 R A3 M A4" << "a1 a2" << "1 2 1 2" << 2 << 3;
        // The failed page is not counted, so the next pull-up asks for page 2 again.
        QTest::newRow("failure of page 2 keeps page 1") << "R A1 M F2" << "a1" << "1 2" << 1 << 2;
        QTest::newRow("failed refresh keeps the pages") << "R A1 M A2 R F3" << "a1 a2" << "1 2 1" << 2 << 3;
        QTest::newRow("the later of two refreshes wins") << "R R A2 A1" << "a1" << "1 1" << 1 << 2;
        QTest::newRow("query change mid-refresh") << "R q:b R A2 A1" << "b1" << "1 1" << 1 << 2;
        QTest::newRow("query change mid further page") << "R A1 M q:b R A2 A3" << "b1" << "1 2 1" << 1 << 2;
        // The late answer empties the list and the pager is back at page 0, with nothing to pull
        // up.
        QTest::newRow("sign-out mid further page") << "R A1 M out A2" << "" << "1 2" << 0 << 0;
        QTest::newRow("sign-out mid refresh") << "R A1 R out A2" << "" << "1 1" << 0 << 0;
        QTest::newRow("sign-out mid load, then a new first page") << "R A1 M out A2 R A3" << "a1@1" << "1 2 1" << 1 << 2;
        // Here no old answer arrives after the sign-out, so the pull-up itself notices it and is
        // given page 1, not page 2.
        QTest::newRow("pull-up after a sign-out starts anew") << "R A1 out M A2" << "a1@1" << "1 1" << 1 << 2;
        QTest::newRow("nothing to pull up before a first page") << "M" << "" << "" << 0 << 0;
    }

    void pagerTakesOnlyAnswersOfTheShownList()
    {
        QFETCH(QString, steps);
        PagingScript script;
        script.play(steps);
        QTEST(script.shown.join(u' '), "shown");
        QTEST(script.asked.join(u' '), "asked");
        QTEST(script.pager.currentPage(), "currentPage");
        // Every load has answered, so none is shown as on its way.
        QVERIFY(!script.pager.isLoading());
        // Comes last because a granted ticket starts a load, which would change what the checks
        // above read.
        const std::optional<app::Pager::Ticket> next = script.pager.begin(app::PageLoad::more);
        QTEST(next ? next->page() : 0, "next");
    }
};

#include "cubit_test.moc"

std::unique_ptr<QObject> makeCubitTest()
{
    return std::make_unique<CubitTest>();
}
