// The program ends while everything a session may have going is in flight: requests the
// service never answers, an open event stream, a large upload, long answers being decoded
// and a long history being read. Each run is a child process, so a crash, a hang or a
// sanitizer report at exit fails this test. MIRELO_EXIT_RUNS=<n> runs each way n times.

#include "app/core/network/http_client.h"
#include "app/core/network/http_transport.h"
#include "app/core/services/download/plain_http.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/samples/samples.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

using namespace app;
using fakeservice::FakeService;
using fakeservice::Response;

namespace {

constexpr int kStallServices = 4;
constexpr int kStallsEach = 5;

struct Tally {
    int started = 0;
    int ended = 0;
};

template <typename T>
QCoro::Task<> watch(QCoro::Task<T> task, Tally *tally, std::function<void(T &)> then = {})
{
    ++tally->started;
    try {
        T value = co_await std::move(task);
        if (then)
            then(value);
    } catch (...) {
    }
    ++tally->ended;
}

// One JSON answer long enough to be decoded on workers, in parts.
QByteArray longAnswer()
{
    QByteArray body = "[";
    for (int i = 0; i < 30000; ++i) {
        if (i > 0)
            body += ',';
        body += R"({"id":)" + QByteArray::number(i) + R"(,"text":"a record long enough to be worth reading twice"})";
    }
    return body + "]";
}

QString apiAt(const char *port)
{
    return QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port) + QStringLiteral("/api/v2");
}

// A request after the shutdown ends at once, with an error and without a new manager;
// a plain download too, as cancelled.
bool refusedAtOnce(const QString &base)
{
    Tally late;
    bool failed = true;
    watch<HttpResponse>(HttpClient(base).get(QStringLiteral("/stall")), &late, [&](HttpResponse &) { failed = false; });
    bool cancelled = false;
    watch<PlainAnswer>(PlainHttp::get(QUrl(base + QStringLiteral("/stall"))), &late, [&](PlainAnswer &answer) {
        cancelled = answer.failure == PlainAnswer::Failure::cancelled;
    });
    return late.ended == 2 && failed && cancelled;
}

// argv: --quit-child <quit|end> <port> <stall port>...
int runChild(int argc, char **argv)
{
    const bool viaQuit = qstrcmp(argv[2], "quit") == 0;
    const QString base = apiAt(argv[3]);
    Tally tally;
    bool refused = false;
    // Read by callbacks of requests that may outlive the scope below.
    bool ending = false;
    int answersIn = 0;
    {
        QCoreApplication application(argc, argv);
        auto client = std::make_shared<HttpClient>(base);
        std::vector<std::shared_ptr<HttpClient>> stallClients;
        for (int s = 0; s < kStallServices; ++s) {
            stallClients.push_back(std::make_shared<HttpClient>(apiAt(argv[4 + s])));
            for (int i = 0; i < kStallsEach; ++i)
                watch(stallClients.back()->get(QStringLiteral("/stall")), &tally);
        }
        watch(PlainHttp::get(QUrl(base + QStringLiteral("/stall"))), &tally);

        std::vector<std::shared_ptr<ResponseStream>> streams;
        watch<HttpResponse>(client->getStream(QStringLiteral("/talk")), &tally, [&](HttpResponse &response) {
            streams.push_back(response.stream);
            response.stream->start();
        });

        AiChatRepositoryImpl chats(client);
        watch(chats.getSAAHistory(QStringLiteral("long-chat"), {QStringLiteral("long-session-10000")}), &tally);

        QTemporaryDir dir;
        QFile big(dir.filePath(QStringLiteral("big.bin")));
        if (!big.open(QIODevice::WriteOnly) || !big.resize(64LL << 20))
            return 2;
        big.close();
        const auto startUpload = [&]() {
            MultipartForm form;
            form.files = {{QStringLiteral("file"), big.fileName()}};
            watch(client->post(QStringLiteral("/upload"), {.data = form, .onSendProgress = [&](qint64 sent, qint64 total) {
                                                               if (sent > 0 && sent < total && !std::exchange(ending, true)) {
                                                                   if (viaQuit)
                                                                       QCoreApplication::quit();
                                                               }
                                                           }}),
                  &tally);
        };
        // The upload starts once both long answers are in: they are being decoded when
        // it has begun to go out, which is when the program ends.
        for (const char *path : {"/long/1", "/long/2"}) {
            HttpRequest request;
            request.baseUrl = base;
            request.path = QString::fromLatin1(path);
            request.onReceiveProgress = [&](qint64 received, qint64 total) {
                if (received == total && ++answersIn == 2)
                    startUpload();
            };
            watch(HttpTransport::send(std::move(request)), &tally);
        }

        if (viaQuit) {
            QCoreApplication::exec();
            refused = refusedAtOnce(base);
        } else if (!QTest::qWaitFor([&] { return ending; }, 120000)) {
            QTextStream(stderr) << "the upload never started" << Qt::endl;
            return 1;
        }
        // What the screens held goes with them, before the application object.
        streams.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (tally.ended != tally.started && viaQuit) {
            QTextStream(stderr) << "after quitting " << tally.started - tally.ended << " requests still wait" << Qt::endl;
            return 1;
        }
    }
    if (!viaQuit)
        refused = refusedAtOnce(base);
    if (tally.ended != tally.started) {
        QTextStream(stderr) << tally.started - tally.ended << " requests never ended" << Qt::endl;
        return 1;
    }
    if (!refused) {
        QTextStream(stderr) << "a request after the end was not refused" << Qt::endl;
        return 1;
    }
    return 0;
}

}  // namespace

class ExitTest : public QObject {
    Q_OBJECT

    FakeService service;
    std::array<FakeService, kStallServices> stallServices;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(service.start());
        fakeservice::samples::registerAll(service);
        Response stall;
        stall.stall = true;
        for (FakeService &s : stallServices) {
            QVERIFY(s.start());
            s.route("GET", "/api/v2/stall", stall);
        }
        service.route("GET", "/api/v2/stall", stall);
        service.route("GET", "/api/v2/talk", Response::liveEventStream(QStringLiteral("talk")));
        const Response answer = Response::text(longAnswer(), 200, "application/json");
        service.route("GET", "/api/v2/long/1", answer);
        service.route("GET", "/api/v2/long/2", answer);
        service.route("POST", "/api/v2/upload", Response::envelope(QStringLiteral("https://cdn/x.bin")));
    }

    void endsCleanlyWithEverythingInFlight_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("runs");
        const int runs = qEnvironmentVariableIntValue("MIRELO_EXIT_RUNS");
        // Quit from the event loop, as the program does; or end without one, as test programs do.
        QTest::newRow("quit") << QStringLiteral("quit") << (runs > 0 ? runs : 2);
        QTest::newRow("end") << QStringLiteral("end") << (runs > 0 ? runs : 1);
    }

    void endsCleanlyWithEverythingInFlight()
    {
        QFETCH(QString, way);
        QFETCH(int, runs);
        QStringList arguments{QStringLiteral("--quit-child"), way, QString::number(service.port())};
        for (const FakeService &s : stallServices)
            arguments << QString::number(s.port());
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QCoreApplication::applicationFilePath(), arguments);
            QVERIFY(child.waitForStarted());
            // The services answer from this loop while the child runs.
            QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 240000);
            const QString said = QString::fromUtf8(child.readAllStandardError());
            const QString context = QStringLiteral("run %1: %2").arg(run).arg(said.right(6000));
            QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(context));
            QVERIFY2(child.exitCode() == 0, qPrintable(context));
            QVERIFY2(!said.contains(QStringLiteral("Sanitizer")) && !said.contains(QStringLiteral("runtime error"))
                         && !said.contains(QStringLiteral("still waiting")),
                     qPrintable(context));
        }
    }
};

int main(int argc, char **argv)
{
    if (argc > 2 + kStallServices && qstrcmp(argv[1], "--quit-child") == 0)
        return runChild(argc, argv);
    QCoreApplication application(argc, argv);
    ExitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "exit_test.moc"
