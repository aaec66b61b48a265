#include "app/core/cubit/base_cubit.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace std::chrono_literals;
using app::BaseCubit;
using app::Cubit;
using app::Disposable;
using app::LifetimeScope;

namespace {

struct CounterState {
    int value = 0;
    QString label;
    bool operator==(const CounterState &) const = default;
};

// Something a coroutine waits on that can be cut short, like a reply.
class PendingWork : public QObject {
    Q_OBJECT
public:
    bool aborted = false;
    void abort()
    {
        aborted = true;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

// A repository stand-in: disposing it finishes its pending work at once.
class FakeRepository : public Disposable {
public:
    FakeRepository(QString name, QStringList *log, PendingWork *work = nullptr)
        : m_name(std::move(name)), m_log(log), m_work(work)
    {
    }
    void dispose() override
    {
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
        auto alive = lifetime();
        co_await QCoro::sleepFor(delay);
        ++*resumed;
        if (!alive)
            co_return;
        emit({state().value + 1, state().label});
    }

    QCoro::Task<> incrementWhenDone(PendingWork *work, int *resumed, bool trackInScope)
    {
        auto alive = lifetime();
        if (trackInScope)
            scope().onEnd([work] { work->abort(); });
        co_await qCoro(work, &PendingWork::finished);
        ++*resumed;
        if (!alive)
            co_return;
        emit({state().value + 1, state().label});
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
        connect(cubit.get(), &app::StateHolder::closed, this, [&] { log.append("closed"); });

        // The first disposal finishes the work the coroutine waits on; its
        // emit must find the holder closed.
        cubit->incrementWhenDone(&work, &resumed, false);
        cubit->close();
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
        cubit->incrementAfter(1ms, &resumed);
        QTRY_COMPARE(resumed, 1);
        QCOMPARE(cubit->state().value, 1);
        cubit->incrementAfter(5ms, &resumed);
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
        const auto dropped = scope.onEnd([&] { ++calls; });
        scope.onEnd([&] {
            seenAlive = bool(guard);
            ++calls;
        });
        scope.forget(dropped);
        QVERIFY(guard);
        scope.end();
        scope.end();
        QVERIFY(!guard);
        QVERIFY(!seenAlive);
        QCOMPARE(calls, 1);
        scope.onEnd([&] { ++calls; });  // after the end: runs at once
        QCOMPARE(calls, 2);
    }
};

#include "cubit_test.moc"

int runCubitTest(int argc, char **argv)
{
    CubitTest test;
    return QTest::qExec(&test, argc, argv);
}
