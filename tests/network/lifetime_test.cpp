// Owners that go away while their requests are in flight. Run under the sanitizers too:
// none of these may crash, leave a coroutine suspended for ever, or touch a dead object.

#include "net_support.h"

#include "app/core/lifetime_scope.h"
#include "app/data/repositories/base_repository.h"

#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace app;
using namespace nettest;
using fakeservice::FakeService;
using fakeservice::Request;
using fakeservice::Response;

namespace {

// An absent id reads as 0, which is also where m_last starts, so the service sends 9 to make a
// real answer show.
struct Count {
    qint64 id = 0;
    static Count fromJson(const QJsonObject &json) { return {json::optInt(json, u"id").value_or(0)}; }
};

// A state holder in miniature: a repository, coroutines that use `this`, and the
// lifetime scope as its last member.
class Holder : public QObject {
public:
    // The holder is the only owner of the repository. The counter is borrowed and must outlive the
    // coroutine, not just the holder, because load() may still write to it after the holder has
    // gone.
    explicit Holder(std::shared_ptr<HttpClient> client, int *finished)
        : m_repo(std::make_shared<BaseRepository>(std::move(client))), m_finished(finished)
    {
    }
    // A destructor body runs before the members are destroyed, so m_repo can still cancel its
    // request here and let the suspended load() end.
    ~Holder() override { m_repo->dispose(); }

    QCoro::Task<> load()
    {
        // Taken before the first suspension: afterwards m_scope itself may no longer exist.
        auto alive = m_scope.guard();
        // Copied into the coroutine frame, since reading m_finished through `this` after the
        // co_await could touch a deleted holder.
        int *finished = m_finished;
        const Result<Count> r = co_await m_repo->handleResponse<Count>("/slow", json::objectReader(&Count::fromJson));
        // Counted before the guard is tested, so that a coroutine whose holder has died still
        // shows as ended.
        ++*finished;
        if (!alive)
            co_return;
        m_last = r.isSuccess() ? r.data().id : -1;
    }

    qint64 m_last = 0;

private:
    std::shared_ptr<BaseRepository> m_repo;
    int *m_finished;
    // Members are destroyed in reverse order of declaration, so the scope ends before m_repo. A
    // member added below it would be destroyed while the guards still hold.
    LifetimeScope m_scope;
};

// The task is taken by value and moved, so this frame owns it. Both pointers must outlive the
// request. `error` is written on failure alone; a success leaves whatever it held.
QCoro::Task<> awaitAndCount(QCoro::Task<Result<Count>> task, int *finished, ErrorData *error)
{
    const Result<Count> r = co_await std::move(task);
    if (r.isFailure())
        *error = r.error();
    ++*finished;
}

}  // namespace

class LifetimeTest : public ServiceFixture {
    Q_OBJECT

protected:
    void addRoutes() override
    {
        service.route("GET", "/api/v2/slow", [](const Request &) {
            Response r = Response::envelope(QJsonObject{{"id", 9}});
            // The delay leaves a window in which the request has been logged but not answered.
            r.delayMs = 150;
            return r;
        });
    }

private Q_SLOTS:
    void holderDeletedInFlight()
    {
        int finished = 0;
        auto *holder = new Holder(std::make_shared<HttpClient>(apiBase(service)), &finished);
        // The returned task is dropped on purpose: a QCoro task starts at once and its frame lives
        // on without the task object.
        holder->load();
        // Deleting before the service has logged the request would test an unsent request instead
        // of one in flight.
        QTRY_COMPARE(service.count("GET", "/api/v2/slow"), 1);
        delete holder;
        // The coroutine ends (its request was cancelled) without touching the holder.
        QTRY_COMPARE(finished, 1);

        // A holder that stays gets its answer.
        Holder kept(std::make_shared<HttpClient>(apiBase(service)), &finished);
        kept.load();
        // One count from the deleted holder and one from this one. m_last is set right after the
        // count with no suspension between, so it is ready once 2 is seen.
        QTRY_COMPARE(finished, 2);
        QCOMPARE(kept.m_last, 9);
    }

    void repositoryDroppedInFlight()
    {
        int finished = 0;
        ErrorData error;
        auto repo = std::make_unique<BaseRepository>(std::make_shared<HttpClient>(apiBase(service)));
        awaitAndCount(repo->handleResponse<Count>("/slow", json::objectReader(&Count::fromJson)), &finished, &error);
        repo.reset();  // client and token go with it; the request runs to its end
        QTRY_COMPARE(finished, 1);
        // Still empty because awaitAndCount() stored no error, which means the answer arrived
        // although the repository had gone.
        QCOMPARE(error.message, QString());

        // Disposed mid-request: the caller gets the cancellation at once.
        repo = std::make_unique<BaseRepository>(std::make_shared<HttpClient>(apiBase(service)));
        awaitAndCount(repo->handleResponse<Count>("/slow", json::objectReader(&Count::fromJson)), &finished, &error);
        // The log still holds the request of the first half, so the second one makes 2.
        QTRY_COMPARE(service.count("GET", "/api/v2/slow"), 2);
        repo->dispose();
        repo.reset();
        QTRY_COMPARE(finished, 2);
        QCOMPARE(error, (ErrorData{-1, QStringLiteral("请求已取消"), {}}));
    }

    void contextDeletedBeforeDelivery()
    {
        auto repo = std::make_shared<BaseRepository>(std::make_shared<HttpClient>(apiBase(service)));
        auto *context = new QObject;
        bool delivered = false;
        QCoro::connect(repo->handleResponse<Count>("/slow", json::objectReader(&Count::fromJson)), context,
                       [&delivered](const Result<Count> &) { delivered = true; });
        // The event loop has not run since the connect, so the answer cannot have been delivered
        // yet.
        delete context;
        // Well past the 150 ms delay, so a late delivery would be seen.
        QTest::qWait(400);
        QVERIFY(!delivered);
    }

    void streamAbandonedMidBody()
    {
        service.route("GET", "/api/v2/live", Response::liveEventStream("s"));
        HttpClient client(apiBase(service));
        auto out = run(client.getStream("/live"));
        QVERIFY(out.value);
        std::shared_ptr<ResponseStream> stream = out.value->stream;
        auto *receiver = new QObject;
        int chunks = 0;
        // Connected before start() so that no chunk can be missed.
        connect(stream.get(), &ResponseStream::chunk, receiver, [&chunks](const QByteArray &) { ++chunks; });
        stream->start();
        QTRY_COMPARE(service.openLiveStreams("s"), 1);
        service.pushLive("s", "data: 1\n\n");
        QTRY_COMPARE(chunks, 1);

        // Ends the connection while the stream itself stays open, so the second push has nobody to
        // count it.
        delete receiver;
        service.pushLive("s", "data: 2\n\n");
        QTest::qWait(50);
        // Watches without owning: it turns null when the stream object is destroyed.
        QPointer<ResponseStream> watch(stream.get());
        // The response holds a second reference, so both must go before the stream can be
        // destroyed.
        out.value.reset();
        stream.reset();
        QTRY_VERIFY(!watch);
        QTRY_COMPARE(service.openLiveStreams("s"), 0);
        service.pushLive("s", "data: 3\n\n");
        QTest::qWait(50);
        QCOMPARE(chunks, 1);
    }

    // Dropping the stream from inside its own chunk signal.
    void streamDroppedFromItsSignal()
    {
        service.route("GET", "/api/v2/live", Response::liveEventStream("t"));
        HttpClient client(apiBase(service));
        auto out = run(client.getStream("/live"));
        QVERIFY(out.value);
        // Moved out, and the rest of the response dropped, so that the reset in the handler gives
        // up the test's last reference while the signal is still being emitted.
        std::shared_ptr<ResponseStream> stream = std::move(out.value->stream);
        out.value.reset();
        int chunks = 0;
        connect(stream.get(), &ResponseStream::chunk, this, [&](const QByteArray &) {
            ++chunks;
            stream.reset();
        });
        stream->start();
        service.pushLive("t", "data: 1\n\n");
        QTRY_COMPARE(chunks, 1);
        QTRY_COMPARE(service.openLiveStreams("t"), 0);
    }
};

int runLifetimeTest(int argc, char **argv)
{
    LifetimeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "lifetime_test.moc"
