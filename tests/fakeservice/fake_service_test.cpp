/*
 * Drives an in-process HTTP and WebSocket service over loopback and checks both what a client
 * receives and what the service logged. Each test gets a new service and access manager from
 * init(), registers routes or the sample set, and sends requests through fetch(), or holds the
 * reply itself when it must act while the answer is still arriving. The service from init() shares
 * the test's thread, so waits have to run the event loop; a blocking wait would stop the server
 * too. Some sample tests start further services that share only a token file with the first, in
 * place of a restart.
 */
#include "fake_service.h"
#include "samples/account.h"
#include "samples/samples.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWebSocket>

#include <memory>

using namespace fakeservice;

namespace {

// What one finished request came to. The status stays 0 when no response head arrived, because the
// missing attribute converts to 0, so tests of cancelled requests look at the error instead.
struct Result {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QList<QByteArray> pieces;  // as readyRead delivered them
};

// Runs a request to its end on this thread's loop.
Result fetch(QNetworkAccessManager &nam, QNetworkRequest request, const QByteArray &method = "GET",
             const QByteArray &body = {}, QHttpMultiPart *multipart = nullptr)
{
    // The multipart overload writes the part boundary into the Content-Type header itself; body is
    // ignored in that case. The caller still owns the multipart and may delete it only after
    // fetch() has returned.
    QNetworkReply *reply = multipart ? nam.sendCustomRequest(request, method, multipart)
                                     : nam.sendCustomRequest(request, method, body);
    Result result;
    // The handler writes to a local by reference. That holds because the function does not return
    // before the reply has finished, and a finished reply delivers no more data.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray piece = reply->readAll();
        result.pieces.append(piece);
        result.body += piece;
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished does not emit finished again, so entering the loop then
    // would never end.
    if (!reply->isFinished())
        loop.exec();
    // Picks up bytes that came without a readyRead of their own; they join the body but not the
    // pieces. An aborted or timed-out reply is closed already, and reading a closed device only
    // gives a warning.
    if (reply->isOpen())
        result.body += reply->readAll();
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return result;
}

// Joins the target as text so that the question mark and percent-encoded characters reach QUrl as
// written; setting it as a path would encode the question mark. The target must start with a
// slash, since nothing is put between the two.
QNetworkRequest at(const FakeService &fake, const QString &pathAndQuery)
{
    return QNetworkRequest(QUrl(fake.baseUrl().toString() + pathAndQuery));
}

// Reads from a raw socket until `pattern` has arrived.
QByteArray readUntil(QTcpSocket &socket, const QByteArray &pattern, QByteArray &buffer)
{
    // Gives up after five seconds and returns what has come, so a missing pattern shows as a
    // failed check in the caller and not as a hang. The buffer belongs to the caller: bytes past
    // the pattern stay in it, and a pattern already there returns without reading.
    QElapsedTimer timer;
    timer.start();
    while (!buffer.contains(pattern) && timer.elapsed() < 5000) {
        // Blocks this thread without running its event loop, so the peer has to be served from
        // another thread. The short wait lets the five-second limit be looked at again.
        if (!socket.bytesAvailable())
            socket.waitForReadyRead(100);
        buffer += socket.readAll();
    }
    return buffer;
}

}  // namespace

// Qt Test builds one object and runs all slots on it, so whatever a test must not inherit from the
// one before has to be renewed in init(): routes, request log, connections and the client's
// connection cache.
class FakeServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        fake = std::make_unique<FakeService>();
        // When the service cannot start, QVERIFY returns from init() and Qt Test does not run the
        // test function, so tests may use both members without checking them.
        QVERIFY(fake->start());
        nam = std::make_unique<QNetworkAccessManager>();
    }
    void cleanup()
    {
        // The client goes first, while its service still exists. Replies are children of the
        // access manager, so those left behind by a test that failed half way are freed here too.
        nam.reset();
        fake.reset();
    }

    void routing_data()
    {
        // QFETCH needs the exact column type. A plain literal streamed into a row is stored as a
        // QString, which suits the target, while method and body need an explicit QByteArray.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("plain") << QByteArray("GET") << "/api/v2/a" << 200 << QByteArray("a");
        QTest::newRow("query ignored when not routed") << QByteArray("GET") << "/api/v2/a?x=9" << 200 << QByteArray("a");
        // The route asks only for page=2; the extra size=10 does not stop it from matching.
        QTest::newRow("query matched") << QByteArray("GET") << "/api/v2/a?page=2&size=10" << 200 << QByteArray("page2");
        QTest::newRow("query value differs") << QByteArray("GET") << "/api/v2/a?page=3" << 200 << QByteArray("a");
        // Fits two routes, page=2 and q=你 b, and the one registered later is expected. The target
        // is percent-encoded and the route is written in plain characters, so the match has to be
        // made on decoded values.
        QTest::newRow("encoded query") << QByteArray("GET") << "/api/v2/a?page=2&q=%E4%BD%A0%20b" << 200 << QByteArray("search");
        QTest::newRow("wildcard segment") << QByteArray("POST") << "/api/v2/av-1/saa/chat/dialogue" << 200 << QByteArray("dialogue");
        // The star stands for one segment, and x/y are two, so no route fits and the answer is a
        // 404 with an empty body.
        QTest::newRow("wildcard is one segment") << QByteArray("POST") << "/api/v2/x/y/saa/chat/dialogue" << 404 << QByteArray();
        QTest::newRow("other method") << QByteArray("DELETE") << "/api/v2/a" << 404 << QByteArray();
        QTest::newRow("unknown path") << QByteArray("GET") << "/api/v2/b" << 404 << QByteArray();
        QTest::newRow("later route wins") << QByteArray("PUT") << "/api/v2/c" << 201 << QByteArray("second");
    }
    void routing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        // Three routes share this path. The one without a query takes what the other two do not
        // claim: page=3 and x=9 both end here.
        fake->route("GET", "/api/v2/a", Response::text("a"));
        fake->route("GET", "/api/v2/a?page=2", Response::text("page2"));
        fake->route("GET", QStringLiteral("/api/v2/a?q=你 b"), Response::text("search"));
        fake->route("POST", "/api/v2/*/saa/chat/dialogue", Response::text("dialogue"));
        fake->route("PUT", "/api/v2/c", Response::text("first"));
        fake->route("PUT", "/api/v2/c", Response::text("second", 201));

        const Result r = fetch(*nam, at(*fake, target), method);
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, body);
        // Holds for the 404 rows as well: a request no route answers is still logged.
        QCOMPARE(fake->requests().size(), 1);
    }

    void envelopeAndRequestLog()
    {
        // A handler route builds its answer from the parsed request. The envelope's code 1001 is
        // separate from the HTTP status, which stays 200, so a client has to look at both.
        fake->route("POST", "/api/v2/user/login", [](const Request &request) {
            const QJsonObject in = request.json().toObject();
            return Response::envelope(QJsonObject{{"phone", in.value("phone")}}, 1001, "bad code");
        });
        // The route was registered without a query, so this one does not affect the match but must
        // reach the log; %E6%B5%8B is the UTF-8 form of 测.
        QNetworkRequest request = at(*fake, "/api/v2/user/login?from=%E6%B5%8B");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("X-Device", "windows|windows|10");
        const Result r = fetch(*nam, request, "POST", R"({"phone":"138","n":[1,2]})");

        QCOMPARE(r.status, 200);
        const QJsonObject envelope = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(envelope.value("code").toInt(), 1001);
        QCOMPARE(envelope.value("msg").toString(), "bad code");
        QCOMPARE(envelope.value("data").toObject().value("phone").toString(), "138");

        const auto logged = fake->lastRequest("POST", "/api/v2/user/login");
        QVERIFY(logged);
        QCOMPARE(logged->header("X-Device"), "windows|windows|10");
        // Header names are stored in lower case, while header() finds the entry by the spelling
        // the client sent.
        QCOMPARE(logged->headers.value("x-device"), "windows|windows|10");
        QCOMPARE(logged->query.queryItemValue("from", QUrl::FullyDecoded), QStringLiteral("测"));
        QCOMPARE(logged->json().toObject().value("n").toArray().size(), 2);
        QCOMPARE(fake->count("POST", "/api/v2/user/login"), 1);

        // A scalar body is JSON too; a broken one is not.
        Request scalar;
        scalar.body = "\"text\"";
        QCOMPARE(scalar.json().toString(), "text");
        scalar.body = "{";
        // Undefined, not null, marks a body that could not be parsed, because null is itself a
        // valid JSON body.
        QVERIFY(scalar.json().isUndefined());

        fake->clearLog();
        QCOMPARE(fake->count("POST", "/api/v2/user/login"), 0);
    }

    // Chunks arrive as written, split inside a line and inside a UTF-8 sequence, and the
    // reader has the first one while the rest is still held back.
    void chunkedEventStream()
    {
        const QByteArray all = QStringLiteral("data: 你好\n\nevent: done\ndata: {}\n\n").toUtf8();
        // 你 is the three bytes E4 BD A0 and starts at offset 6, after "data: ". One past that is
        // 7, so the first chunk ends after E4 and the second begins with BD A0. In the same way
        // "done" starts at 21 and the cut at 23 leaves "do" and "ne" in different chunks.
        const qsizetype insideChar = all.indexOf("\xe4\xbd") + 1;
        const qsizetype insideLine = all.indexOf("done") + 2;
        // The number beside each piece is its delay. The 300 on the second piece gives the client
        // time to see the first alone; with no delay the pieces could arrive together and the
        // check on the first would prove nothing.
        fake->route("POST", "/api/v2/stream", Response::eventStream({
            {all.left(insideChar), 0},
            {all.mid(insideChar, insideLine - insideChar), 300},
            {all.mid(insideLine), 50},
        }));

        QNetworkRequest request = at(*fake, "/api/v2/stream");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = nam->post(request, QByteArray("{}"));
        QByteArray received;
        // Starts as true so that a body which never came through readyRead fails the check below.
        bool finishedAtFirstPiece = true;
        connect(reply, &QNetworkReply::readyRead, reply, [&] {
            if (received.isEmpty())
                finishedAtFirstPiece = reply->isFinished();
            received += reply->readAll();
        });
        QTRY_VERIFY(reply->isFinished());
        received += reply->readAll();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Compares only the beginning, since a charset may follow the media type.
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/event-stream"));
        QVERIFY(!finishedAtFirstPiece);
        QCOMPARE(received, all);
        delete reply;
    }

    void liveStream()
    {
        // The stream is fed by name from the test: pushLive() sends bytes, endLive() finishes the
        // response normally and abortLive() cuts the connection. Text pushed while no client is
        // connected is kept for the next stream of that name.
        fake->route("GET", "/api/v2/live", Response::liveEventStream("chat"));
        fake->pushLive("chat", "data: early\n\n");  // waits for the stream to open

        QNetworkReply *reply = nam->get(at(*fake, "/api/v2/live"));
        QByteArray received;
        connect(reply, &QNetworkReply::readyRead, reply, [&] { received += reply->readAll(); });
        QTRY_COMPARE(received, QByteArray("data: early\n\n"));
        QCOMPARE(fake->openLiveStreams("chat"), 1);

        // Half an event, without its closing blank line, must arrive at once: the service passes
        // on bytes and does not gather whole events.
        fake->pushLive("chat", "data: one");
        QTRY_COMPARE(received, QByteArray("data: early\n\ndata: one"));
        QVERIFY(!reply->isFinished());
        fake->pushLive("chat", "\n\n");
        fake->endLive("chat");
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(received, QByteArray("data: early\n\ndata: one\n\n"));
        QCOMPARE(fake->openLiveStreams("chat"), 0);
        delete reply;

        // Dropped mid-stream, then the client comes back and gets a fresh stream.
        QNetworkReply *first = nam->get(at(*fake, "/api/v2/live"));
        // Waits for the open stream first. Pushed earlier, the text would be kept for later, and
        // the abort would have no connection to cut.
        QTRY_COMPARE(fake->openLiveStreams("chat"), 1);
        fake->pushLive("chat", "data: partial");
        fake->abortLive("chat");
        QTRY_VERIFY(first->isFinished());
        // Only a failure of some kind is required here; what matters is that a cut stream can be
        // told from one that ended normally.
        QVERIFY(first->error() != QNetworkReply::NoError);
        delete first;

        // Text and end are both queued before the client connects, so fetch() gets a stream that
        // is already complete and its loop can finish. The body holds only this text, so nothing
        // of the dropped stream is sent again.
        fake->pushLive("chat", "data: again\n\n");
        fake->endLive("chat");
        const Result second = fetch(*nam, at(*fake, "/api/v2/live"));
        QCOMPARE(second.error, QNetworkReply::NoError);
        QCOMPARE(second.body, QByteArray("data: again\n\n"));
    }

    void stallTimesOut()
    {
        // A stalled response sends no answer, yet the request is logged, as the count at the end
        // shows. The flag has to be set on an object first, hence the lambda that is called on the
        // spot.
        fake->route("GET", "/api/v2/slow", [] {
            Response r;
            r.stall = true;
            return r;
        }());
        QNetworkRequest request = at(*fake, "/api/v2/slow");
        // After 300 ms without traffic Qt aborts the request itself and reports it as cancelled.
        // Without this limit fetch() would wait for ever.
        request.setTransferTimeout(300);
        const Result r = fetch(*nam, request);
        QCOMPARE(r.error, QNetworkReply::OperationCanceledError);
        QCOMPARE(fake->count("GET", "/api/v2/slow"), 1);
    }

    // Made-up bodies: with a length, endless (the client ends it), trickled; the connection
    // serves the next request after a whole one.
    void filledBodies()
    {
        Response sized = Response::text("head:", 200, "application/octet-stream");
        // The filler follows the given text and consists of the letter x: 5 bytes of "head:" and
        // 307200 of filler make 307205. The service makes it up, so a test need not hold a large
        // body in a route.
        sized.fillBytes = 300 * 1024;
        fake->route("GET", "/api/v2/sized", sized);
        const Result whole = fetch(*nam, at(*fake, "/api/v2/sized"));
        QCOMPARE(whole.error, QNetworkReply::NoError);
        QCOMPARE(whole.body.size(), 5 + 300 * 1024);
        QVERIFY(whole.body.startsWith("head:x") && whole.body.endsWith("xxx"));

        Response trickle = Response::text({}, 200, "text/plain");
        // Three filler bytes sent one at a time with a pause of 20 ms between pieces. Only the
        // joined body is checked, not the timing, which would vary with the load of the machine.
        trickle.fillBytes = 3;
        trickle.fillPieceBytes = 1;
        trickle.fillDelayMs = 20;
        fake->route("GET", "/api/v2/trickle", trickle);
        const Result slow = fetch(*nam, at(*fake, "/api/v2/trickle"));
        QCOMPARE(slow.body, QByteArray("xxx"));

        Response endless = Response::text("e", 200, "application/octet-stream");
        // A negative count means filler without end, so such a response finishes only when the
        // client leaves.
        endless.fillBytes = -1;
        fake->route("GET", "/api/v2/endless", endless);
        QNetworkReply *reply = nam->get(at(*fake, "/api/v2/endless"));
        qint64 received = 0;
        // A bounded buffer holds the client's reading to the test's pace: unbounded, it runs
        // gigabytes ahead of the abort.
        reply->setReadBufferSize(256 * 1024);
        // Aborts once more than 2 MiB, 2097152 bytes, have been read. The abort finishes the reply
        // with the cancelled error, which is what the wait below looks for.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
            received += reply->readAll().size();
            if (received > 2 * 1024 * 1024)
                reply->abort();
        });
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 60000);  // a loaded machine drains loopback slowly
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        reply->deleteLater();
        // The same full-length answer as before shows that a client leaving in the middle of a
        // body does not disturb later requests.
        QCOMPARE(fetch(*nam, at(*fake, "/api/v2/sized")).body.size(), 5 + 300 * 1024);
    }

    void abortMidBody_data()
    {
        QTest::addColumn<Response>("response");
        // The connection is cut after the second piece without the closing zero-length chunk, so
        // the client can tell that the body is incomplete.
        Response chunked = Response::eventStream({{"data: a\n\n", 0}, {"data: b", 20}});
        chunked.abortAfterBody = true;
        Response truncated = Response::text("{\"code\":0,");
        // The text is 10 bytes long but 100 are announced, so the client is still waiting for 90
        // when the connection goes.
        truncated.contentLength = 100;
        truncated.abortAfterBody = true;
        QTest::newRow("chunked") << chunked;
        QTest::newRow("short of Content-Length") << truncated;
    }
    void abortMidBody()
    {
        QFETCH(Response, response);
        fake->route("GET", "/api/v2/cut", response);
        const Result r = fetch(*nam, at(*fake, "/api/v2/cut"));
        // Both ways of cutting a body must look the same to the client: closed by the remote host,
        // not finished.
        QCOMPARE(r.error, QNetworkReply::RemoteHostClosedError);
    }

    void keepAlive()
    {
        fake->route("POST", "/api/v2/echo", [](const Request &request) { return Response::text(request.body); });
        fake->route("GET", "/api/v2/ping", Response::text("pong"));
        QNetworkRequest post = at(*fake, "/api/v2/echo");
        post.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        // The second body contains a blank line and something like a request line. The service has
        // to take the body by its Content-Length; if it searched for line ends instead, the rest
        // would be read as another request and the ping after it would get the wrong answer.
        for (const QByteArray &body : {QByteArray("one"), QByteArray("two\r\n\r\nGET /x HTTP/1.1")}) {
            QCOMPARE(fetch(*nam, post, "POST", body).body, body);
            QCOMPARE(fetch(*nam, at(*fake, "/api/v2/ping")).body, QByteArray("pong"));
        }
        // Each fetch() ends before the next begins, so the access manager can use its idle
        // connection again. Two rounds of two requests make four log entries, all with connection
        // number 1.
        QCOMPARE(fake->connectionCount(), 1);
        const QList<Request> all = fake->requests();
        QCOMPARE(all.size(), 4);
        for (const Request &r : all)
            QCOMPARE(r.connection, 1);
    }

    // Answers stay with their requests when many connections are busy at once.
    void parallelRequests()
    {
        fake->route("GET", "/api/v2/item", [](const Request &request) {
            const int id = request.query.queryItemValue("id").toInt();
            Response r = Response::text(QByteArray::number(id));
            // Spreads the delays so that answers become ready out of order: id 5 waits 35 ms and
            // id 6 only 42 % 40 = 2 ms. An answer given to the wrong request would then carry the
            // wrong number.
            r.delayMs = (id * 7) % 40;
            return r;
        });
        QList<QNetworkReply *> replies;
        // All requests are sent before the first wait; waiting inside this loop would put them one
        // after another on a single connection.
        for (int id = 0; id < 24; ++id)
            replies.append(nam->get(at(*fake, "/api/v2/item?id=" + QString::number(id))));
        for (int id = 0; id < replies.size(); ++id) {
            QTRY_VERIFY(replies[id]->isFinished());
            QCOMPARE(replies[id]->readAll(), QByteArray::number(id));
            delete replies[id];
        }
        QCOMPARE(fake->count("GET", "/api/v2/item"), 24);
        // How many connections are opened is up to Qt's client, so only more than one is required.
        QVERIFY(fake->connectionCount() > 1);
    }

    // What Qt's client never sends: chunked request bodies, Expect: 100-continue, pipelining.
    void rawRequests()
    {
        // Served from its own thread, since this thread blocks on the socket.
        FakeService threaded;
        // Asks for port 0 and reads the real one back from port(), so no fixed number has to be
        // free.
        QVERIFY(threaded.start(0, FakeService::Threading::OwnThread));
        threaded.route("POST", "/api/v2/up", [](const Request &request) { return Response::text(request.body); });
        QTcpSocket blocking;
        blocking.connectToHost(QHostAddress::LocalHost, threaded.port());
        QVERIFY(blocking.waitForConnected(5000));

        QByteArray in;
        // Sends the head alone. The five announced bytes are held back until the interim 100
        // answer has come, which is what Expect asks for.
        blocking.write("POST /api/v2/up HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
        readUntil(blocking, "100 Continue\r\n\r\n", in);
        QVERIFY(in.startsWith("HTTP/1.1 100 Continue\r\n\r\n"));
        in.clear();
        // One write completes the first request and carries a whole second one. Its chunks are 3
        // bytes "abc" and 4 bytes "defg", the latter with an extension to be ignored, and the zero
        // chunk ends the body.
        blocking.write("hello"
                       "POST /api/v2/up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "3\r\nabc\r\n4;ext=1\r\ndefg\r\n0\r\n\r\n");
        readUntil(blocking, "abcdefg", in);
        QVERIFY2(in.contains("Content-Length: 5\r\nConnection: keep-alive\r\n\r\nhello"), in.constData());
        // The chunk sizes are gone from what the handler saw: 3 + 4 gives a body of 7 bytes. The
        // answers must also keep the order of the requests, "hello" first.
        QVERIFY2(in.endsWith("Content-Length: 7\r\nConnection: keep-alive\r\n\r\nabcdefg"), in.constData());
        // HEAD gets the head alone, and the connection stays in step for the next request.
        in.clear();
        threaded.route("GET", "/api/v2/info", Response::text("xyz"));
        // The HEAD request is served by the GET route: it announces the 3 bytes of "xyz" but does
        // not send them. The next head has a negative length, so the service cannot know where
        // that request ends; it answers 400 and closes.
        blocking.write("HEAD /api/v2/info HTTP/1.1\r\nHost: x\r\n\r\n"
                       "POST /api/v2/up HTTP/1.1\r\nHost: x\r\nContent-Length: -4\r\n\r\n");
        readUntil(blocking, "400 Bad Request", in);
        QVERIFY2(in.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                               "Content-Length: 3\r\nConnection: keep-alive\r\n\r\n"
                               "HTTP/1.1 400 Bad Request\r\n"), in.constData());
        // waitForDisconnected() returns false on a socket that is already closed, so the state is
        // looked at first.
        QVERIFY(blocking.state() == QAbstractSocket::UnconnectedState || blocking.waitForDisconnected(5000));

        const QList<Request> logged = threaded.requests();
        // Two uploads and the HEAD request; the one refused with 400 does not reach the log.
        QCOMPARE(logged.size(), 3);
        QCOMPARE(logged[1].body, QByteArray("abcdefg"));
        QCOMPARE(logged[1].connection, logged[0].connection);
    }

    void multipartParts()
    {
        fake->route("POST", "/api/v2/upload/file", Response::envelope("https://cdn.test/f.bin"));
        // The explicit length keeps the leading zero byte, at which a C string would end. The
        // visible bytes are 17 and the literal's own closing zero makes 18. The text that looks
        // like a boundary is not the real one, so it must stay part of the data.
        const QByteArray binary("\x00\x01\r\n--boundary\r\n\xff", 18);
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       R"(form-data; name="file"; filename="photo.png")");
        file.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
        file.setBody(binary);
        QHttpPart field;
        field.setHeader(QNetworkRequest::ContentDispositionHeader, R"(form-data; name="folderId")");
        field.setBody("42");
        multipart->append(file);
        multipart->append(field);
        const Result r = fetch(*nam, at(*fake, "/api/v2/upload/file"), "POST", {}, multipart);
        // Created without a parent and never handed to the reply, so it is freed here, after
        // fetch() has finished sending it.
        delete multipart;
        QCOMPARE(r.status, 200);

        const auto logged = fake->lastRequest("POST", "/api/v2/upload/file");
        QVERIFY(logged);
        QCOMPARE(logged->parts.size(), 2);
        QCOMPARE(logged->parts[0].name, "file");
        QCOMPARE(logged->parts[0].fileName, "photo.png");
        QCOMPARE(logged->parts[0].contentType, "image/png");
        QCOMPARE(logged->parts[0].data, binary);
        QCOMPARE(logged->parts[1].name, "folderId");
        // A part without a file name is a plain form field; the empty name is how a handler tells
        // it from an uploaded file.
        QVERIFY(logged->parts[1].fileName.isEmpty());
        QCOMPARE(logged->parts[1].data, "42");
    }

    void sampleSetsAreLinked()
    {
        samples::registerAll(*fake);
        QVERIFY(samples::names().contains("health"));
        const Result r = fetch(*nam, at(*fake, "/api/v2/health"));
        // The default of -1 keeps a missing code or an unreadable body from passing as the success
        // code 0.
        QCOMPARE(QJsonDocument::fromJson(r.body).object().value("code").toInt(-1), 0);
    }

    // A group's pin is kept: its detail and its conversation row show it.
    void groupPinIsKept()
    {
        samples::registerAll(*fake);
        QNetworkRequest login = at(*fake, "/api/v2/auth/user/login");
        login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QByteArray token = QJsonDocument::fromJson(fetch(*nam, login, "POST", "{\"phone\":\"13800000000\",\"smsCode\":\"246810\"}").body)
                                     .object().value("data").toObject().value("accessToken").toString().toUtf8();
        // Returns only the envelope's data. A failed call therefore gives an undefined or empty
        // value, and every lookup on it yields a default, which is why the group id is checked
        // before it is used.
        const auto call = [&](const QString &path, const QByteArray &method, const QByteArray &body) {
            QNetworkRequest r = at(*fake, "/api/v2" + path);
            r.setRawHeader("Authorization", "Bearer " + token);
            r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            return QJsonDocument::fromJson(fetch(*nam, r, method, body).body).object().value("data");
        };
        const QString id = call("/zego/group-chat/group/create", "POST", "{\"groupName\":\"读书会\",\"creatorId\":\"1001\"}")
                               .toObject().value("groupId").toString();
        QVERIFY(!id.isEmpty());
        const auto detailPinned = [&] {
            return call("/zego/group-chat/group/detail?groupId=" + id, "GET", {}).toObject().value("isPinned").toBool();
        };
        // A group missing from the list also gives false, so the checks for false cannot prove
        // that the row exists; the check for true after pinning does.
        const auto rowPinned = [&] {
            for (const QJsonValue &row : call("/personality/conversation/page", "POST", "{}").toObject().value("records").toArray()) {
                if (row.toObject().value("groupId").toString() == id)
                    return row.toObject().value("isPinned").toBool();
            }
            return false;
        };
        QVERIFY(!detailPinned() && !rowPinned());
        call("/personality/user-avatar/conversation/pin", "POST", "{\"groupId\":\"" + id.toUtf8() + "\",\"isPinned\":true}");
        QVERIFY(detailPinned() && rowPinned());
        // Taking the pin off again shows that the sent value is stored, not merely that the call
        // was made.
        call("/personality/user-avatar/conversation/pin", "POST", "{\"groupId\":\"" + id.toUtf8() + "\",\"isPinned\":false}");
        QVERIFY(!detailPinned() && !rowPinned());
    }

    // An avatar saved through update-v2 reads back with the saved fields.
    void avatarEditsAreStored()
    {
        samples::registerAll(*fake);
        QNetworkRequest login = at(*fake, "/api/v2/auth/user/login");
        login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QByteArray token = QJsonDocument::fromJson(
                                     fetch(*nam, login, "POST", "{\"phone\":\"13800000000\",\"smsCode\":\"246810\"}").body)
                                     .object()
                                     .value("data")
                                     .toObject()
                                     .value("accessToken")
                                     .toString()
                                     .toUtf8();
        const auto signedIn = [&](const char *path) {
            QNetworkRequest r = at(*fake, QString::fromLatin1(path));
            r.setRawHeader("Authorization", "Bearer " + token);
            r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            return r;
        };
        // One save, read back through two endpoints: detail comes from the avatar record and
        // greeting from its behaviour record.
        const QByteArray edit = "{\"avatarCode\":\"AV1001\",\"detail\":\"new\",\"greeting\":\"hi\"}";
        QCOMPARE(fetch(*nam, signedIn("/api/v2/personality/user-avatar/update-v2"), "POST", edit).status, 200);
        const auto data = [&](const char *path) {
            return QJsonDocument::fromJson(fetch(*nam, signedIn(path)).body).object().value("data").toObject();
        };
        QCOMPARE(data("/api/v2/personality/user-avatar/get/AV1001").value("detail").toString(), QStringLiteral("new"));
        QCOMPARE(data("/api/v2/personality/behavior/get/AV1001").value("greeting").toString(), QStringLiteral("hi"));
        // Another avatar must not show the new text, as it would if the edit were kept without
        // regard to the avatar code.
        QVERIFY(data("/api/v2/personality/user-avatar/get/AV2004").value("detail").toString() != QStringLiteral("new"));
    }

    // With a token file, a sign-in outlives the service: a new one accepts its tokens,
    // and a refresh there retires the old refresh token in the file too.
    void tokensKeptAcrossRestarts()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tokens"));
        samples::registerAll(*fake);
        // Called after the sample routes are registered and before the sign-in, so that the tokens
        // issued below are written to the file.
        QVERIFY(samples::account::keepTokensIn(*fake, file));
        QNetworkRequest login = at(*fake, "/api/v2/auth/user/login");
        login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QJsonObject tokens = QJsonDocument::fromJson(
                                       fetch(*nam, login, "POST", "{\"phone\":\"13800000000\",\"smsCode\":\"246810\"}").body)
                                       .object()
                                       .value("data")
                                       .toObject();
        const QByteArray access = tokens.value("accessToken").toString().toUtf8();
        const QByteArray refresh = tokens.value("refreshToken").toString().toUtf8();
        QVERIFY(!access.isEmpty());

        // Runs beside the first service, not after it. The two have only the file in common, so a
        // token accepted here must have been read from there.
        FakeService next;
        QVERIFY(next.start());
        samples::registerAll(next);
        QVERIFY(samples::account::keepTokensIn(next, file));
        // Gives the envelope's code, not the HTTP status, with -1 for an answer that cannot be
        // read.
        const auto userInfo = [&](const QByteArray &token) {
            QNetworkRequest r = at(next, "/api/v2/auth/user/get-user-info");
            r.setRawHeader("Authorization", "Bearer " + token);
            return QJsonDocument::fromJson(fetch(*nam, r).body).object().value("code").toInt(-1);
        };
        QCOMPARE(userInfo(access), 0);
        // A token that was never issued must be refused; otherwise a service that accepts
        // everything would pass the check before it.
        QCOMPARE(userInfo("access-999"), 401);
        QNetworkRequest refreshing = at(next, "/api/v2/auth/user/refresh-token");
        refreshing.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QByteArray body = "{\"refreshToken\":\"" + refresh + "\"}";
        // The first use of the refresh token succeeds and spends it. The same body is sent again
        // below.
        QCOMPARE(QJsonDocument::fromJson(fetch(*nam, refreshing, "POST", body).body).object().value("code").toInt(), 0);

        // Reads the file after the refresh. Its refusal of the old token with 401 can only come
        // from what the second service wrote, as this one never saw the refresh.
        FakeService third;
        QVERIFY(third.start());
        samples::registerAll(third);
        QVERIFY(samples::account::keepTokensIn(third, file));
        refreshing.setUrl(QUrl(third.baseUrl().toString() + "/api/v2/auth/user/refresh-token"));
        QCOMPARE(QJsonDocument::fromJson(fetch(*nam, refreshing, "POST", body).body).object().value("code").toInt(), 401);
    }

    // Each number signs in to an account of its own, with its own record, counts and
    // points; the same number finds the same account again after a restart of the fake,
    // and a token kept there still signs in its own account.
    void eachNumberItsOwnAccount()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tokens"));
        // Returns the whole envelope, because callers look at the code as well as the data. An
        // empty token leaves the Authorization header out, as for sign-in and refresh.
        const auto post = [&](FakeService &on, const char *path, const QByteArray &token, const QByteArray &body) {
            QNetworkRequest r = at(on, "/api/v2" + QString::fromLatin1(path));
            r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            if (!token.isEmpty())
                r.setRawHeader("Authorization", "Bearer " + token);
            return QJsonDocument::fromJson(fetch(*nam, r, "POST", body).body).object();
        };
        // Returns the data object alone, unlike post(); a refused call gives an empty object.
        const auto get = [&](FakeService &on, const char *path, const QByteArray &token) {
            QNetworkRequest r = at(on, "/api/v2" + QString::fromLatin1(path));
            r.setRawHeader("Authorization", "Bearer " + token);
            return QJsonDocument::fromJson(fetch(*nam, r).body).object().value("data").toObject();
        };
        const auto signIn = [&](FakeService &on, const QString &phone) {
            return post(on, "/auth/user/login", {}, "{\"phone\":\"" + phone.toLatin1() + "\",\"smsCode\":\"246810\"}");
        };
        // What the service tells a login of itself.
        const auto account = [&](FakeService &on, const QByteArray &token) {
            // Gathers id, phone, nickname, favourite count and points from three endpoints into
            // one list of strings, so a single comparison covers the account. The tests below use
            // positions 0 and 2, so the order matters.
            const QJsonObject user = get(on, "/auth/user/get-user-info", token).value("user").toObject();
            return QStringList{QString::number(user.value("userId").toInteger()), user.value("phone").toString(),
                               user.value("nickname").toString(),
                               QString::number(get(on, "/user/info/statistics", token).value("favoriteCount").toInt()),
                               QString::number(get(on, "/points/balance", token).value("remainingPoints").toInteger())};
        };
        const QString sample = QString::fromLatin1(samples::account::kPhone), other = QStringLiteral("13912345678");
        samples::registerAll(*fake);
        QVERIFY(samples::account::keepTokensIn(*fake, file));
        const QJsonObject first = signIn(*fake, sample).value("data").toObject();
        const QJsonObject second = signIn(*fake, other).value("data").toObject();
        QCOMPARE(first.value("userId").toInteger(), samples::account::kUserId);
        // This account's id is its phone number, which does not fit in 32 bits, so ids are read
        // with toInteger() and compared as 64-bit values.
        QCOMPARE(second.value("userId").toInteger(), 13912345678LL);
        const QByteArray firstToken = first.value("accessToken").toString().toLatin1();
        const QByteArray secondToken = second.value("accessToken").toString().toLatin1();
        const QStringList sampleAccount{"1001", sample, QStringLiteral("小镜"), "3", "300"};
        // A new account is named after the last four digits of its number and starts without
        // favourites or points.
        const QStringList otherAccount{"13912345678", other, QStringLiteral("用户5678"), "0", "0"};
        QCOMPARE(account(*fake, firstToken), sampleAccount);
        QCOMPARE(account(*fake, secondToken), otherAccount);
        // A change of one account leaves the other alone.
        QCOMPARE(post(*fake, "/auth/user/update-profile", secondToken, "{\"nickname\":\"二号\"}").value("code").toInt(-1), 0);
        // The new account has 0 points, so giving 10 is refused with code 4001. The sample account
        // has 300, and the same request leaves 290.
        QCOMPARE(post(*fake, "/points/reward-avatar", secondToken, "{\"pointsAmount\":10}").value("code").toInt(), 4001);
        QCOMPARE(post(*fake, "/points/reward-avatar", firstToken, "{\"pointsAmount\":10}").value("data").toInteger(), 290);
        QCOMPARE(account(*fake, firstToken).at(2), QStringLiteral("小镜"));
        // 1001 is the sample account's id, not a phone number, so it must not work as a sign-in.
        QCOMPARE(signIn(*fake, QStringLiteral("1001")).value("code").toInt(), 400);

        FakeService next;
        QVERIFY(next.start());
        samples::registerAll(next);
        QVERIFY(samples::account::keepTokensIn(next, file));
        // Only the id is compared after the restart, not the nickname or the points changed above.
        QCOMPARE(account(next, secondToken).first(), QStringLiteral("13912345678"));
        QCOMPARE(account(next, firstToken).first(), QStringLiteral("1001"));
        QCOMPARE(signIn(next, other).value("data").toObject().value("userId").toInteger(), 13912345678LL);
        QCOMPARE(signIn(next, sample).value("data").toObject().value("userId").toInteger(), samples::account::kUserId);
        // A refresh token has to lead back to its owner as well; the new tokens must not belong to
        // the sample account.
        const QByteArray refresh = second.value("refreshToken").toString().toLatin1();
        QCOMPARE(post(next, "/auth/user/refresh-token", {}, "{\"refreshToken\":\"" + refresh + "\"}")
                     .value("data").toObject().value("userId").toInteger(),
                 13912345678LL);

        // A file kept before tokens named their account holds the sample account's.
        const QString old = dir.filePath(QStringLiteral("old"));
        QFile oldFile(old);
        QVERIFY(oldFile.open(QIODevice::WriteOnly) && oldFile.write("issued 3\naccess access-3\n") > 0);
        // Closing writes the buffered text out before the third service reads the file.
        oldFile.close();
        FakeService third;
        QVERIFY(third.start());
        samples::registerAll(third);
        QVERIFY(samples::account::keepTokensIn(third, old));
        // The points are 300 again, not 290: the spending above stayed in the first service, and
        // only tokens pass through a file.
        QCOMPARE(account(third, "access-3"), sampleAccount);
    }

    void clientOnAnotherThread()
    {
        fake->route("GET", "/api/v2/ping", Response::text("pong"));
        QByteArray body;
        // An access manager has to be used on the thread it belongs to, so it is created inside,
        // and fetch() runs its event loop there.
        QThread *thread = QThread::create([&] {
            QNetworkAccessManager threadNam;
            body = fetch(threadNam, at(*fake, "/api/v2/ping")).body;
        });
        thread->start();
        // Keeps this thread's event loop running, since the service answers from it. A blocking
        // wait on the thread would leave both sides waiting for each other. The body is read only
        // after the thread has finished.
        QTRY_VERIFY(thread->isFinished());
        delete thread;
        QCOMPARE(body, QByteArray("pong"));
    }

    void webSocket()
    {
        const QString path = QStringLiteral("/ws/asr");
        // Answers text frames only, and only to the client that sent them; binary frames are
        // logged without a reply.
        fake->webSocket(path, [](FakeService &server, const WebSocketFrame &frame) {
            if (!frame.binary)
                server.sendText(frame.path, "echo:" + frame.text(), frame.client);
        });

        QWebSocket client;
        // The spies are connected before the socket opens, so no early message or close is missed.
        QSignalSpy texts(&client, &QWebSocket::textMessageReceived);
        QSignalSpy binaries(&client, &QWebSocket::binaryMessageReceived);
        QSignalSpy closed(&client, &QWebSocket::disconnected);
        QUrl url = fake->webSocketUrl(path);
        // The endpoint is found by its path alone. The handshake is a GET request and is logged
        // like any other, so the query can be read from the log below.
        url.setQuery("token=t1");
        client.open(url);
        QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(fake->openWebSockets(path), 1);
        QCOMPARE(fake->lastRequest("GET", path)->query.queryItemValue("token"), "t1");

        client.sendTextMessage(QStringLiteral("开始"));
        client.sendBinaryMessage(QByteArray("\x00\x7f\xff", 3));
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(texts[0][0].toString(), QStringLiteral("echo:开始"));
        // The echo for the text frame may come back before the binary frame has been handled, so
        // the second log entry needs a wait of its own.
        QTRY_COMPARE(fake->webSocketFrames(path).size(), 2);
        const auto frames = fake->webSocketFrames(path);
        QVERIFY(!frames[0].binary);
        QVERIFY(frames[1].binary);
        QCOMPARE(frames[1].data, QByteArray("\x00\x7f\xff", 3));

        // 70000 bytes are more than the 65535 a 16-bit frame length can hold, so the long form is
        // used, and the client must still get a single message. No client is named here, unlike in
        // the echo.
        fake->sendBinary(path, QByteArray(70000, 'p'));
        QTRY_COMPARE(binaries.size(), 1);
        QCOMPARE(binaries[0][0].toByteArray().size(), 70000);

        fake->closeWebSockets(path, QWebSocketProtocol::CloseCodeGoingAway, "bye");
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
        // The client can see the close before the service has dropped its side, so the count is
        // waited for.
        QTRY_COMPARE(fake->openWebSockets(path), 0);

        // No endpoint at the path: the handshake is answered 404.
        QWebSocket stranger;
        // QWebSocket has a getter and a signal of the same name; the argument type selects the
        // signal.
        QSignalSpy failed(&stranger, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        stranger.open(fake->webSocketUrl("/ws/none"));
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(fake->count("GET", "/ws/none"), 1);
    }

private:
    // Members are destroyed in reverse order, so the client goes before the service here too, as
    // in cleanup().
    std::unique_ptr<FakeService> fake;
    std::unique_ptr<QNetworkAccessManager> nam;
};

// Supplies main() with a QCoreApplication, enough for sockets and timers without a display. The
// include after it is needed because a Q_OBJECT class defined in a source file has its generated
// code compiled in the same file.
QTEST_GUILESS_MAIN(FakeServiceTest)
#include "fake_service_test.moc"
