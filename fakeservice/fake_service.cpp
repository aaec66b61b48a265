#include "fake_service.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <atomic>
#include <utility>

namespace fakeservice {

// ---------------------------------------------------------------------------------------
// Values

QJsonValue Request::json() const
{
    QJsonParseError error;
    // Wrapped so that scalars parse too.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

static QByteArray toJsonBytes(const QJsonValue &value)
{
    QJsonArray wrapper{value};
    QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

Response Response::json(const QJsonValue &value, int status)
{
    return text(toJsonBytes(value), status, "application/json; charset=utf-8");
}

Response Response::envelope(const QJsonValue &data, int code, const QString &msg)
{
    return json(QJsonObject{{QStringLiteral("code"), code},
                            {QStringLiteral("msg"), msg},
                            {QStringLiteral("data"), data}});
}

Response Response::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    Response r;
    r.status = status;
    r.body = body;
    if (!contentType.isEmpty())
        r.header("Content-Type", contentType);
    return r;
}

Response Response::eventStream(QList<Chunk> chunks)
{
    Response r;
    r.header("Content-Type", "text/event-stream; charset=utf-8").header("Cache-Control", "no-cache");
    r.chunks = std::move(chunks);
    return r;
}

Response Response::liveEventStream(const QString &name)
{
    Response r = eventStream({});
    r.live = name;
    return r;
}

// ---------------------------------------------------------------------------------------
// Shared state, guarded by one mutex; the handlers run outside it.

namespace {

struct Route {
    QByteArray method;
    QStringList segments;
    QList<QPair<QString, QString>> query;
    Handler handler;
};

enum class LiveOp { Push, End, Abort };

QStringList pathSegments(const QString &path) { return path.split(QLatin1Char('/')); }

bool matches(const Route &route, const Request &request)
{
    if (route.method != request.method && !(request.method == "HEAD" && route.method == "GET"))
        return false;
    // Segments are split before decoding, as a server routes: "a%2Fb" stays one segment.
    QStringList segments = pathSegments(QString::fromLatin1(request.rawPath));
    for (QString &segment : segments)
        segment = QUrl::fromPercentEncoding(segment.toLatin1());
    if (segments.size() != route.segments.size())
        return false;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (route.segments[i] != QLatin1String("*") && route.segments[i] != segments[i])
            return false;
    }
    for (const auto &[key, value] : route.query) {
        const QStringList values = request.query.allQueryItemValues(key, QUrl::FullyDecoded);
        if (!values.contains(value))
            return false;
    }
    return true;
}

}  // namespace

struct FakeService::State {
    mutable QMutex mutex;
    QList<Route> routes;
    QList<Request> log;
    int connections = 0;
    std::atomic<qint64> bytesSent{0};
    QHash<QString, QList<QPair<LiveOp, QByteArray>>> pendingLive;
    QHash<QString, int> openLive;
    QHash<QString, WebSocketHandler> endpoints;
    QList<WebSocketFrame> frames;
    QHash<QString, int> openSockets;
    int webSocketClients = 0;
    std::atomic<quint16> port{0};
};

// ---------------------------------------------------------------------------------------
// One HTTP connection: parses requests one after another and writes their answers.

namespace {

const char *reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Value of a header parameter such as boundary=... or name="...".
QByteArray headerParameter(const QByteArray &header, const QByteArray &name)
{
    for (QByteArray piece : header.split(';')) {
        piece = piece.trimmed();
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0 || piece.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2).replace("\\\"", "\"");
        return value;
    }
    return {};
}

QList<Part> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    QList<Part> parts;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;  // closing delimiter
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), headEnd + 4);
        if (next < 0)
            break;
        Part part;
        for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParameter(value, "name");
                part.fileName = headerParameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        pos = next + 2;
    }
    return parts;
}

// Parses a request head (request line and headers, without the blank line).
bool parseHead(const QByteArray &head, Request &request, QByteArray &version)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() != 3)
        return false;
    request.method = first[0];
    version = first[2];
    const QByteArray target = first[1];
    const qsizetype q = target.indexOf('?');
    request.rawPath = q < 0 ? target : target.left(q);
    request.path = QUrl::fromPercentEncoding(request.rawPath);
    if (q >= 0)
        request.query.setQuery(QString::fromLatin1(target.mid(q + 1)));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        auto it = request.headers.find(name);
        if (it == request.headers.end())
            request.headers.insert(name, value);
        else
            *it += ", " + value;
    }
    return true;
}

bool isWebSocketUpgrade(const Request &request)
{
    return request.method == "GET" && request.header("upgrade").toLower() == "websocket";
}

}  // namespace

class FakeService::Server : public QObject {
public:
    Server(FakeService *owner, std::shared_ptr<State> state)
        : m_owner(owner), m_state(std::move(state)) {}
    ~Server() override;

    bool listen(quint16 port);
    void pushLive(const QString &name, LiveOp op, const QByteArray &data);
    void sendWebSocket(const QString &path, int client, bool binary, const QByteArray &data);
    void closeWebSocket(const QString &path, int client, QWebSocketProtocol::CloseCode code,
                        const QString &reason);

    class Connection;
    void openLive(const QString &name, Connection *connection);
    void closeLive(Connection *connection);
    void handOver(QTcpSocket *socket) { m_webSockets->handleConnection(socket); }
    bool hasEndpoint(const QString &path) const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->endpoints.contains(path);
    }
    Response dispatch(Request &request);

    FakeService *m_owner;
    std::shared_ptr<State> m_state;

private:
    void acceptWebSocket();

    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_webSockets = nullptr;
    QList<QPointer<Connection>> m_connections;
    QMultiHash<QString, QPointer<Connection>> m_live;
    struct Client {
        QWebSocket *socket;
        QString path;
        int id;
    };
    QList<Client> m_clients;
};

class FakeService::Server::Connection : public QObject {
public:
    Connection(Server *server, QTcpSocket *socket, int id)
        : QObject(server), m_server(server), m_socket(socket), m_id(id)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::onDisconnected);
        connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) {
            m_server->m_state->bytesSent += bytes;
            onBytesWritten();
        });
        onReadyRead();
    }

    void writeChunk(const QByteArray &data)
    {
        if (data.isEmpty())
            return;  // an empty chunk would end the body
        write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
    }
    void endChunked()
    {
        write("0\r\n\r\n");
        finishResponse();
    }
    // The server is going away: no more callbacks into it.
    void shutdown()
    {
        m_gone = true;
        if (m_socket && m_socket->parent() == this)
            disconnect(m_socket, nullptr, this, nullptr);
    }
    void abortConnection()
    {
        if (!m_socket)
            return;
        m_aborting = true;
        m_socket->flush();
        onBytesWritten();
    }

private:
    void write(const QByteArray &data)
    {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->write(data);
        m_socket->flush();
    }

    void onBytesWritten()
    {
        if (m_fill && !m_fill->waiting)
            pumpFill();
        if (m_aborting && m_socket && m_socket->bytesToWrite() == 0) {
            m_aborting = false;
            m_socket->abort();
            onDisconnected();
        }
    }

    void onDisconnected()
    {
        if (m_gone)
            return;
        m_gone = true;
        m_server->closeLive(this);
        deleteLater();
    }

    void onReadyRead()
    {
        if (m_gone)
            return;
        if (!m_decided) {
            // The first request decides between HTTP and a WebSocket upgrade; it is only
            // peeked so that the WebSocket server can read the handshake itself.
            const QByteArray peeked = m_socket->peek(m_socket->bytesAvailable());
            const qsizetype end = peeked.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            QByteArray version;
            if (parseHead(peeked.left(end), request, version) && isWebSocketUpgrade(request)
                && m_server->hasEndpoint(request.path)) {
                m_gone = true;
                request.connection = m_id;
                m_server->dispatch(request);  // logs the handshake
                disconnect(m_socket, nullptr, this, nullptr);
                m_socket->setParent(nullptr);
                m_server->handOver(std::exchange(m_socket, nullptr));
                deleteLater();
                return;
            }
            m_decided = true;
        }
        m_in += m_socket->readAll();
        processRequests();
    }

    // Parses as many whole requests as the buffer holds while no answer is under way.
    void processRequests()
    {
        while (!m_busy && !m_gone) {
            const qsizetype headEnd = m_in.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            Request request;
            QByteArray version;
            if (!parseHead(m_in.left(headEnd), request, version)) {
                badRequest();
                return;
            }
            const qsizetype bodyStart = headEnd + 4;
            qsizetype consumed = 0;
            if (request.header("transfer-encoding").toLower().contains("chunked")) {
                const BodyState state = readChunkedBody(bodyStart, request.body, consumed);
                if (state == BodyState::Bad) {
                    badRequest();
                    return;
                }
                if (state == BodyState::Incomplete) {
                    sendContinue(request);
                    return;
                }
            } else {
                bool ok = true;
                const QByteArray lengthText = request.header("content-length");
                const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
                if (!ok || length < 0) {
                    badRequest();
                    return;
                }
                if (m_in.size() - bodyStart < length) {
                    sendContinue(request);
                    return;
                }
                request.body = m_in.mid(bodyStart, length);
                consumed = bodyStart + length;
            }
            m_in.remove(0, consumed);
            m_continueSent = false;

            const QByteArray connection = request.header("connection").toLower();
            m_closeAfter = connection.contains("close")
                || (version == "HTTP/1.0" && !connection.contains("keep-alive"));
            const QByteArray contentType = request.header("content-type");
            if (contentType.toLower().startsWith("multipart/form-data"))
                request.parts = parseMultipart(contentType, request.body);
            request.connection = m_id;

            m_headOnly = request.method == "HEAD";
            m_busy = true;
            const Response response = m_server->dispatch(request);
            if (m_gone)
                return;
            if (response.delayMs > 0)
                QTimer::singleShot(response.delayMs, this, [this, response] { respond(response); });
            else
                respond(response);
        }
    }

    void badRequest()
    {
        write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        m_busy = true;  // nothing more is read from this connection
        m_socket->disconnectFromHost();
    }

    void sendContinue(const Request &request)
    {
        if (!m_continueSent && request.header("expect").toLower() == "100-continue") {
            m_continueSent = true;
            write("HTTP/1.1 100 Continue\r\n\r\n");
        }
    }

    enum class BodyState { Incomplete, Done, Bad };

    // A chunked request body starting at `from`. Whole chunks are kept between calls, so a
    // long body is scanned once.
    BodyState readChunkedBody(qsizetype from, QByteArray &body, qsizetype &consumed)
    {
        if (m_chunkScan < from) {
            m_chunkScan = from;
            m_chunkBody.clear();
        }
        for (;;) {
            qsizetype pos = m_chunkScan;
            const qsizetype lineEnd = m_in.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return BodyState::Incomplete;
            QByteArray sizeText = m_in.mid(pos, lineEnd - pos);
            if (const qsizetype ext = sizeText.indexOf(';'); ext >= 0)
                sizeText.truncate(ext);
            bool ok = false;
            const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                return BodyState::Bad;
            pos = lineEnd + 2;
            if (size == 0) {
                // Trailers, then the blank line.
                for (;;) {
                    const qsizetype end = m_in.indexOf("\r\n", pos);
                    if (end < 0)
                        return BodyState::Incomplete;
                    if (end == pos) {
                        consumed = end + 2;
                        body = std::exchange(m_chunkBody, {});
                        m_chunkScan = 0;
                        return BodyState::Done;
                    }
                    pos = end + 2;
                }
            }
            if (m_in.size() < pos + size + 2)
                return BodyState::Incomplete;
            m_chunkBody.append(m_in.constData() + pos, size);
            m_chunkScan = pos + size + 2;
        }
    }

    void respond(const Response &response)
    {
        if (m_gone)
            return;
        if (response.stall && response.chunks.isEmpty() && response.live.isEmpty())
            return;  // stays busy: later requests on this connection wait forever too

        const bool chunked = !response.chunks.isEmpty() || !response.live.isEmpty() || response.fillBytes < 0;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
            + reasonPhrase(response.status) + "\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        if (chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else
            head += "Content-Length: "
                + QByteArray::number(response.contentLength >= 0
                                         ? response.contentLength
                                         : response.body.size() + std::max<qint64>(0, response.fillBytes))
                + "\r\n";
        head += m_closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";

        if (m_headOnly) {
            write(head);
            finishResponse();
            return;
        }
        if (response.fillBytes != 0) {
            write(head);
            if (chunked)
                writeChunk(response.body);
            else
                write(response.body);
            m_fill = Fill{response.fillBytes, std::max(1, response.fillPieceBytes), response.fillDelayMs, chunked};
            pumpFill();
            return;
        }
        if (!chunked) {
            write(head + response.body);
            if (response.abortAfterBody)
                abortConnection();
            else if (!response.stall)
                finishResponse();
            return;
        }
        write(head);
        writeChunks(response, 0);
    }

    void writeChunks(const Response &response, qsizetype index)
    {
        if (m_gone)
            return;
        if (index < response.chunks.size()) {
            const Chunk &chunk = response.chunks[index];
            auto next = [this, response, index] {
                if (m_gone)
                    return;
                writeChunk(response.chunks[index].data);
                writeChunks(response, index + 1);
            };
            if (chunk.delayMs > 0)
                QTimer::singleShot(chunk.delayMs, this, next);
            else
                next();
            return;
        }
        if (response.abortAfterBody)
            abortConnection();
        else if (!response.live.isEmpty())
            m_server->openLive(response.live, this);
        else if (!response.stall)
            endChunked();
    }

    // Writes the made-up body while the socket keeps up: never more than a few pieces wait
    // in its buffer, however long (or endless) the body is.
    void pumpFill()
    {
        if (m_gone || !m_fill || m_fill->pumping || !m_socket)
            return;
        m_fill->pumping = true;
        // A few pieces per turn, so a gone client is noticed and the loop keeps turning.
        int turn = 0;
        while (m_fill && m_fill->left != 0 && m_socket && m_socket->state() == QAbstractSocket::ConnectedState
               && m_socket->bytesToWrite() < 4 * m_fill->piece) {
            if (++turn > 16) {
                m_fill->pumping = false;
                QTimer::singleShot(0, this, [this] { pumpFill(); });
                return;
            }
            const qint64 size = m_fill->left < 0 ? m_fill->piece : std::min<qint64>(m_fill->left, m_fill->piece);
            const QByteArray piece(size, 'x');
            if (m_fill->chunked)
                writeChunk(piece);
            else
                write(piece);
            if (m_fill->left > 0)
                m_fill->left -= size;
            if (m_fill->delayMs > 0 && m_fill->left != 0) {
                m_fill->pumping = false;
                QTimer::singleShot(m_fill->delayMs, this, [this] {
                    if (m_fill && !m_gone) {
                        m_fill->waiting = false;
                        pumpFill();
                    }
                });
                m_fill->waiting = true;
                return;
            }
        }
        if (!m_fill)
            return;
        m_fill->pumping = false;
        if (m_fill->left == 0) {
            const bool chunked = m_fill->chunked;
            m_fill.reset();
            if (chunked)
                endChunked();
            else
                finishResponse();
        }
    }

    void finishResponse()
    {
        m_busy = false;
        if (m_closeAfter && m_socket) {
            m_socket->disconnectFromHost();
            return;
        }
        // The next request may already be buffered; not re-entered from inside a write.
        QTimer::singleShot(0, this, [this] { processRequests(); });
    }

    Server *m_server;
    QPointer<QTcpSocket> m_socket;  // handed to the WebSocket server on an upgrade
    int m_id;
    QByteArray m_in;
    bool m_decided = false;
    bool m_busy = false;
    bool m_gone = false;
    bool m_closeAfter = false;
    bool m_continueSent = false;
    qsizetype m_chunkScan = 0;  // where the next unread chunk of a request body starts
    QByteArray m_chunkBody;
    bool m_aborting = false;
    bool m_headOnly = false;
    struct Fill {
        qint64 left;
        qint64 piece;
        int delayMs;
        bool chunked;
        bool pumping = false;
        bool waiting = false;  // for the trickle's next turn
    };
    std::optional<Fill> m_fill;
};

FakeService::Server::~Server()
{
    // Sockets and connections are children; their signals must not reach a half-gone server.
    for (const QPointer<Connection> &c : std::as_const(m_connections)) {
        if (c)
            c->shutdown();
    }
    for (const Client &client : std::as_const(m_clients))
        disconnect(client.socket, nullptr, this, nullptr);
    m_clients.clear();
}

bool FakeService::Server::listen(quint16 port)
{
    m_tcp = new QTcpServer(this);
    m_webSockets = new QWebSocketServer(QStringLiteral("fakeservice"),
                                        QWebSocketServer::NonSecureMode, this);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &Server::acceptWebSocket);
    connect(m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
            int id;
            {
                QMutexLocker lock(&m_state->mutex);
                id = ++m_state->connections;
            }
            m_connections.removeAll(nullptr);
            m_connections.append(new Connection(this, socket, id));
        }
    });
    if (!m_tcp->listen(QHostAddress::LocalHost, port))
        return false;
    m_state->port = m_tcp->serverPort();
    return true;
}

Response FakeService::Server::dispatch(Request &request)
{
    Handler handler;
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->log.append(request);
        for (qsizetype i = m_state->routes.size() - 1; i >= 0; --i) {
            if (matches(m_state->routes[i], request)) {
                handler = m_state->routes[i].handler;
                break;
            }
        }
    }
    Q_EMIT m_owner->requestReceived(request);
    if (!handler || isWebSocketUpgrade(request))
        return Response::text({}, 404, {});
    return handler(request);
}

void FakeService::Server::openLive(const QString &name, Connection *connection)
{
    m_live.insert(name, connection);
    QList<QPair<LiveOp, QByteArray>> pending;
    {
        QMutexLocker lock(&m_state->mutex);
        ++m_state->openLive[name];
        pending = m_state->pendingLive.take(name);
    }
    Q_EMIT m_owner->liveOpened(name);
    // Data pushed before the stream opened, up to and including an end or abort.
    while (!pending.isEmpty()) {
        const auto [op, data] = pending.takeFirst();
        pushLive(name, op, data);
        if (op != LiveOp::Push)
            break;
    }
    if (!pending.isEmpty()) {
        QMutexLocker lock(&m_state->mutex);
        pending.append(m_state->pendingLive.take(name));
        m_state->pendingLive.insert(name, pending);
    }
}

void FakeService::Server::closeLive(Connection *connection)
{
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (it.value() == connection || !it.value()) {
            {
                QMutexLocker lock(&m_state->mutex);
                --m_state->openLive[it.key()];
            }
            it = m_live.erase(it);
        } else {
            ++it;
        }
    }
}

void FakeService::Server::pushLive(const QString &name, LiveOp op, const QByteArray &data)
{
    const QList<QPointer<Connection>> streams = m_live.values(name);
    if (streams.isEmpty()) {
        QMutexLocker lock(&m_state->mutex);
        m_state->pendingLive[name].append({op, data});
        return;
    }
    for (const QPointer<Connection> &c : streams) {
        if (!c)
            continue;
        switch (op) {
        case LiveOp::Push:
            c->writeChunk(data);
            break;
        case LiveOp::End:
            closeLive(c);
            c->endChunked();
            break;
        case LiveOp::Abort:
            closeLive(c);
            c->abortConnection();
            break;
        }
    }
}

void FakeService::Server::acceptWebSocket()
{
    while (QWebSocket *socket = m_webSockets->nextPendingConnection()) {
        socket->setParent(this);
        Client client{socket, socket->requestUrl().path(), 0};
        WebSocketHandler handler;
        {
            QMutexLocker lock(&m_state->mutex);
            client.id = ++m_state->webSocketClients;
            ++m_state->openSockets[client.path];
        }
        m_clients.append(client);
        auto received = [this, client](bool binary, const QByteArray &data) {
            const WebSocketFrame frame{client.path, client.id, binary, data};
            WebSocketHandler onFrame;
            {
                QMutexLocker lock(&m_state->mutex);
                m_state->frames.append(frame);
                onFrame = m_state->endpoints.value(client.path);
            }
            Q_EMIT m_owner->webSocketFrameReceived(frame);
            if (onFrame)
                onFrame(*m_owner, frame);
        };
        connect(socket, &QWebSocket::textMessageReceived, this,
                [received](const QString &text) { received(false, text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [received](const QByteArray &data) { received(true, data); });
        auto gone = [this, client] {
            // Once only: a client found closed on arrival may report its end again.
            QObject::disconnect(client.socket, &QWebSocket::disconnected, this, nullptr);
            for (qsizetype i = 0; i < m_clients.size(); ++i) {
                if (m_clients[i].id == client.id) {
                    m_clients.removeAt(i);
                    break;
                }
            }
            {
                QMutexLocker lock(&m_state->mutex);
                --m_state->openSockets[client.path];
            }
            client.socket->deleteLater();
            Q_EMIT m_owner->webSocketDisconnected(client.path, client.id);
        };
        connect(socket, &QWebSocket::disconnected, this, gone);
        Q_EMIT m_owner->webSocketConnected(client.path, client.id);
        // A client that hung up while its handshake waited was closed before anyone
        // listened: its end never comes as a signal.
        if (!socket->isValid())
            gone();
    }
}

void FakeService::Server::sendWebSocket(const QString &path, int client, bool binary,
                                        const QByteArray &data)
{
    for (const Client &c : std::as_const(m_clients)) {
        if (c.path != path || (client != 0 && c.id != client))
            continue;
        if (binary)
            c.socket->sendBinaryMessage(data);
        else
            c.socket->sendTextMessage(QString::fromUtf8(data));
        c.socket->flush();
    }
}

void FakeService::Server::closeWebSocket(const QString &path, int client,
                                         QWebSocketProtocol::CloseCode code, const QString &reason)
{
    const QList<Client> clients = m_clients;
    for (const Client &c : clients) {
        if (c.path == path && (client == 0 || c.id == client))
            c.socket->close(code, reason);
    }
}

// ---------------------------------------------------------------------------------------
// Facade

namespace {
// Runs `f` on the serving thread and waits for it.
template <typename F>
void onServer(QObject *server, F f)
{
    if (!server)
        return;
    if (server->thread() == QThread::currentThread())
        f();
    else
        QMetaObject::invokeMethod(server, std::move(f), Qt::BlockingQueuedConnection);
}
}  // namespace

FakeService::FakeService(QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    qRegisterMetaType<fakeservice::Request>();
    qRegisterMetaType<fakeservice::WebSocketFrame>();
}

FakeService::~FakeService() { stop(); }

bool FakeService::start(quint16 port, Threading threading)
{
    stop();
    m_server = new Server(this, m_state);
    if (threading == Threading::OwnThread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("fakeservice"));
        m_server->moveToThread(m_thread);
        m_thread->start();
    }
    bool ok = false;
    onServer(m_server, [&] { ok = m_server->listen(port); });
    if (!ok)
        stop();
    return ok;
}

void FakeService::stop()
{
    if (!m_server)
        return;
    Server *server = m_server;
    onServer(server, [server] { delete server; });
    m_server = nullptr;
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_state->port = 0;
    QMutexLocker lock(&m_state->mutex);
    m_state->openLive.clear();
    m_state->openSockets.clear();
}

quint16 FakeService::port() const { return m_state->port; }

QUrl FakeService::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

namespace {

Route routeOf(const QByteArray &method, const QString &pathAndQuery)
{
    Route route;
    route.method = method.toUpper();
    const qsizetype q = pathAndQuery.indexOf(QLatin1Char('?'));
    route.segments = pathSegments(q < 0 ? pathAndQuery : pathAndQuery.left(q));
    if (q >= 0)
        route.query = QUrlQuery(pathAndQuery.mid(q + 1)).queryItems(QUrl::FullyDecoded);
    return route;
}

}  // namespace

void FakeService::route(const QByteArray &method, const QString &pathAndQuery, Handler handler)
{
    Route route = routeOf(method, pathAndQuery);
    route.handler = std::move(handler);
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.append(std::move(route));
}

void FakeService::route(const QByteArray &method, const QString &pathAndQuery, Response response)
{
    route(method, pathAndQuery, [response](const Request &) { return response; });
}

Handler FakeService::handler(const QByteArray &method, const QString &pathAndQuery) const
{
    const Route wanted = routeOf(method, pathAndQuery);
    QMutexLocker lock(&m_state->mutex);
    for (qsizetype i = m_state->routes.size() - 1; i >= 0; --i) {
        const Route &route = m_state->routes.at(i);
        if (route.method == wanted.method && route.segments == wanted.segments && route.query == wanted.query)
            return route.handler;
    }
    return {};
}

void FakeService::clearRoutes()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->routes.clear();
}

QList<Request> FakeService::requests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->log;
}

QList<Request> FakeService::requests(const QByteArray &method, const QString &path) const
{
    QList<Request> found;
    const QByteArray wanted = method.toUpper();
    QMutexLocker lock(&m_state->mutex);
    for (const Request &r : std::as_const(m_state->log)) {
        if (r.method == wanted && r.path == path)
            found.append(r);
    }
    return found;
}

std::optional<Request> FakeService::lastRequest(const QByteArray &method, const QString &path) const
{
    const QList<Request> found = requests(method, path);
    if (found.isEmpty())
        return std::nullopt;
    return found.last();
}

int FakeService::count(const QByteArray &method, const QString &path) const
{
    return int(requests(method, path).size());
}

qint64 FakeService::bytesSent() const { return m_state->bytesSent.load(); }

int FakeService::connectionCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->connections;
}

void FakeService::clearLog()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->log.clear();
    m_state->frames.clear();
}

void FakeService::pushLive(const QString &name, const QByteArray &data)
{
    onServer(m_server, [this, name, data] { m_server->pushLive(name, LiveOp::Push, data); });
}

void FakeService::endLive(const QString &name)
{
    onServer(m_server, [this, name] { m_server->pushLive(name, LiveOp::End, {}); });
}

void FakeService::abortLive(const QString &name)
{
    onServer(m_server, [this, name] { m_server->pushLive(name, LiveOp::Abort, {}); });
}

int FakeService::openLiveStreams(const QString &name) const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->openLive.value(name);
}

void FakeService::webSocket(const QString &path, WebSocketHandler onFrame)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->endpoints.insert(path, std::move(onFrame));
}

QUrl FakeService::webSocketUrl(const QString &path) const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port()).arg(path));
}

QList<WebSocketFrame> FakeService::webSocketFrames(const QString &path) const
{
    QMutexLocker lock(&m_state->mutex);
    if (path.isEmpty())
        return m_state->frames;
    QList<WebSocketFrame> found;
    for (const WebSocketFrame &f : std::as_const(m_state->frames)) {
        if (f.path == path)
            found.append(f);
    }
    return found;
}

int FakeService::openWebSockets(const QString &path) const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->openSockets.value(path);
}

void FakeService::sendText(const QString &path, const QString &text, int client)
{
    onServer(m_server, [=, this] { m_server->sendWebSocket(path, client, false, text.toUtf8()); });
}

void FakeService::sendBinary(const QString &path, const QByteArray &data, int client)
{
    onServer(m_server, [=, this] { m_server->sendWebSocket(path, client, true, data); });
}

void FakeService::closeWebSockets(const QString &path, QWebSocketProtocol::CloseCode code,
                                  const QString &reason, int client)
{
    onServer(m_server, [=, this] { m_server->closeWebSocket(path, client, code, reason); });
}

}  // namespace fakeservice
