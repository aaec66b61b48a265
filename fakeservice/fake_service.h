#pragma once

// A loopback HTTP/1.1 and WebSocket server that tests program route by route.
//
// By default it lives on the thread that creates it and serves from that thread's event
// loop, so a test must spin its loop (QSignalSpy::wait, QTRY_*) while a client waits.
// start(0, Threading::OwnThread) serves from a thread of its own instead, for tests that
// block their own thread; handlers then run on that thread. Every public member may be
// called from any thread.

#include <QtCore/qglobal.h>
#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QtWebSockets/qwebsocketprotocol.h>

#include <functional>
#include <memory>
#include <optional>

namespace fakeservice {

// One part of a multipart/form-data body.
struct Part {
    QByteArray name;         // form field name
    QByteArray fileName;     // empty when the part has no filename
    QByteArray contentType;  // empty when the part has no Content-Type
    QByteArray data;
};

struct Request {
    QByteArray method;                       // "GET", "POST", ...
    QString path;                            // percent-decoded, without the query
    QByteArray rawPath;                      // as sent, still percent-encoded
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;   // lower-case names; repeats joined by ", "
    QByteArray body;                         // de-chunked
    QList<Part> parts;                       // multipart/form-data bodies only
    int connection = 0;                      // which socket carried it, counted from 1

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    // The body as JSON (any value); undefined when it is not JSON.
    QJsonValue json() const;
};

struct Chunk {
    QByteArray data;
    int delayMs = 0;  // waited before this chunk is written
};

struct Response {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Non-empty: the body goes out with chunked transfer-encoding, each chunk as given and
    // flushed on its own, so a reader sees the first one before the next is written.
    QList<Chunk> chunks;
    int delayMs = 0;               // waited before anything is written
    bool stall = false;            // with no chunks: never answer; after chunks: stay open, never end
    bool abortAfterBody = false;   // drop the connection after what was written (no final chunk)
    qint64 contentLength = -1;     // announced length when it must differ from the body (a truncated answer)
    // Non-empty: the head goes out at once, then a chunked body that the test feeds with
    // pushLive/endLive under this name (any content type: also a held JSON answer).
    QString live;
    // A long body made as it goes out, after `body`: `fillBytes` more bytes of "x" (-1: it
    // never ends, sent chunked), written as the socket drains, `fillPieceBytes` at a time
    // with `fillDelayMs` before each piece after the first (a trickle).
    qint64 fillBytes = 0;
    int fillPieceBytes = 64 * 1024;
    int fillDelayMs = 0;

    Response &header(const QByteArray &name, const QByteArray &value)
    {
        headers.append({name, value});
        return *this;
    }

    static Response json(const QJsonValue &value, int status = 200);
    // {"code": code, "msg": msg, "data": data}
    static Response envelope(const QJsonValue &data, int code = 0,
                             const QString &msg = QStringLiteral("success"));
    static Response text(const QByteArray &body, int status = 200,
                         const QByteArray &contentType = "text/plain; charset=utf-8");
    // text/event-stream, chunked, one chunk per entry.
    static Response eventStream(QList<Chunk> chunks);
    // text/event-stream whose chunks the test pushes later under `name`.
    static Response liveEventStream(const QString &name);
};

using Handler = std::function<Response(const Request &)>;

struct WebSocketFrame {
    QString path;
    int client = 0;  // which WebSocket connection, counted from 1 per server
    bool binary = false;
    QByteArray data; // UTF-8 for text frames
    QString text() const { return QString::fromUtf8(data); }
};

class FakeService;
// Called for every frame a client sends to the endpoint, after it is logged.
using WebSocketHandler = std::function<void(FakeService &, const WebSocketFrame &)>;

class FakeService : public QObject {
    Q_OBJECT
public:
    enum class Threading { Caller, OwnThread };

    explicit FakeService(QObject *parent = nullptr);
    ~FakeService() override;

    bool start(quint16 port = 0, Threading threading = Threading::Caller);
    void stop();
    QUrl baseUrl() const;  // http://127.0.0.1:<port>
    quint16 port() const;

    // Routes: `pathAndQuery` is a path, optionally with "?k=v&...": then the request must
    // carry those query items too (others are allowed). A "*" path segment matches any one
    // segment. The route registered last wins among those that match; HEAD also matches GET
    // routes. Unknown routes get 404 with an empty body.
    void route(const QByteArray &method, const QString &pathAndQuery, Handler handler);
    void route(const QByteArray &method, const QString &pathAndQuery, Response response);
    // The handler last registered for exactly this route (none: empty), to wrap a sample's
    // answer, e.g. to delay one page of it.
    Handler handler(const QByteArray &method, const QString &pathAndQuery) const;
    void clearRoutes();

    // Request log, every request in arrival order (WebSocket handshakes included).
    QList<Request> requests() const;
    QList<Request> requests(const QByteArray &method, const QString &path) const;
    std::optional<Request> lastRequest(const QByteArray &method, const QString &path) const;
    int count(const QByteArray &method, const QString &path) const;
    int connectionCount() const;  // TCP connections accepted so far
    qint64 bytesSent() const;     // bytes the sockets of every connection have written so far
    void clearLog();

    // Live streams: the data goes to every open stream of that name; while none is open
    // it waits for the next one to open.
    void pushLive(const QString &name, const QByteArray &data);
    void endLive(const QString &name);    // final chunk; the connection stays usable
    void abortLive(const QString &name);  // drop the connection mid-body
    int openLiveStreams(const QString &name) const;

    // WebSocket endpoints share the HTTP port.
    void webSocket(const QString &path, WebSocketHandler onFrame = {});
    QUrl webSocketUrl(const QString &path) const;  // ws://127.0.0.1:<port><path>
    QList<WebSocketFrame> webSocketFrames(const QString &path = {}) const;
    int openWebSockets(const QString &path) const;
    // To every open client of the endpoint (client 0), or to one client.
    void sendText(const QString &path, const QString &text, int client = 0);
    void sendBinary(const QString &path, const QByteArray &data, int client = 0);
    void closeWebSockets(const QString &path,
                         QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal,
                         const QString &reason = {}, int client = 0);

Q_SIGNALS:
    // Emitted on the serving thread.
    void requestReceived(const fakeservice::Request &request);
    void liveOpened(const QString &name);
    void webSocketConnected(const QString &path, int client);
    void webSocketFrameReceived(const fakeservice::WebSocketFrame &frame);
    void webSocketDisconnected(const QString &path, int client);

private:
    struct State;
    class Server;
    friend class Server;
    std::shared_ptr<State> m_state;
    Server *m_server = nullptr;
    class QThread *m_thread = nullptr;
};

}  // namespace fakeservice

Q_DECLARE_METATYPE(fakeservice::Request)
Q_DECLARE_METATYPE(fakeservice::Response)
Q_DECLARE_METATYPE(fakeservice::WebSocketFrame)
