/*
 * Sends a request over Qt's network classes and hands the outcome to a waiting coroutine.
 * HttpTransport::send starts one reply per hop, attaches a ReplyDriver to it and suspends; the
 * driver follows the reply's signals, fills a shared Exchange and queues the resumption. send then
 * throws the error, goes round again for a redirect, or returns the response. For an event stream
 * it returns once the headers are in, and the driver keeps feeding the body into a ResponseStream,
 * which holds the bytes back until start() is called.
 */
#include "app/core/network/http_transport.h"

#include "app/core/network/json_in_parts.h"
#include "app/core/network/network_manager.h"
#include "app/core/utils/background.h"
#include "app/core/utils/give_back_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <stdexcept>

namespace app {

namespace {

// Shorter answers are decoded at once: a worker's round trip would cost them more.
constexpr qsizetype kDecodeAsideBytes = 256 * 1024;
// A JSON answer this long is a long conversation's history.
constexpr qint64 kLargeAnswerBytes = 4 * 1024 * 1024;

bool isJsonContentType(const QByteArray &contentType)
{
    // Parameters are cut off first: "application/problem+json; charset=utf-8" becomes
    // "application/problem+json" and matches by its suffix. A missing header splits into one empty
    // piece, so first() is valid and the result is false.
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    return type == "application/json" || type == "text/json" || type.endsWith("+json");
}

// A JSON text of any kind, scalars included.
QJsonValue decodeJson(const QByteArray &body)
{
    const QByteArray trimmed = body.trimmed();
    // An empty body counts as null and not as malformed JSON, so a successful answer without
    // content stays a success.
    if (trimmed.isEmpty())
        return QJsonValue::Null;
    QJsonParseError parseError;
    const bool container = trimmed.startsWith('{') || trimmed.startsWith('[');
    // QJsonDocument accepts only an object or an array at the top, so a scalar is wrapped: 42 is
    // parsed as [42], and element 0 is returned below.
    const QJsonDocument doc = QJsonDocument::fromJson(container ? trimmed : "[" + trimmed + "]", &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatError(parseError.errorString());
    if (doc.isObject())
        return doc.object();
    return container ? QJsonValue(doc.array()) : doc.array().at(0);
}

QByteArray escapeFileName(QString name)
{
    // The name ends up inside a quoted header value: a quote would close it early and a line break
    // would start a new header line. A file called a"b.txt goes out as a%22b.txt.
    name.replace(QLatin1String("\r"), QLatin1String("%0D"));
    name.replace(QLatin1String("\n"), QLatin1String("%0A"));
    name.replace(QLatin1String("\""), QLatin1String("%22"));
    return name.toUtf8();
}

// An upload file with its length fixed when the request is built. Qt's multipart body sizes
// its parts once and then reads as if the file kept them: one that shrank meanwhile (a sync
// client or an editor rewriting it) sent Qt reading past the end. This device answers a
// read it can no longer serve with an error and reports the change.
class UploadFileDevice : public QIODevice {
public:
    explicit UploadFileDevice(const QString &path) : m_file(path) {}

    bool openFile()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        m_length = m_file.size();
        // Unbuffered makes reads go straight to readData() instead of reading ahead into a buffer
        // of QIODevice.
        return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Called at most once, from inside Qt's upload code.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }
    bool seek(qint64 pos) override
    {
        // Both positions move together: readData() works out what is left from m_file, while
        // QIODevice keeps its own position for the reader. A position past the fixed length is
        // refused.
        return pos <= m_length && m_file.seek(pos) && QIODevice::seek(pos);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // With a length of 1000 and the file at 900, a read of 512 asks for 100, so bytes appended
        // since the form was built are not sent.
        const qint64 wanted = std::min(maxSize, m_length - m_file.pos());
        if (wanted <= 0)
            return 0;
        const qint64 got = m_changed ? -1 : m_file.read(data, wanted);
        if (got > 0)
            return got;
        // Nothing came although bytes were still due, so the file shrank or could not be read. The
        // exchange limits the report to one; later reads get -1 without touching the file.
        if (!std::exchange(m_changed, true) && m_onChanged)
            m_onChanged();
        return -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_length = 0;
    bool m_changed = false;
    std::function<void()> m_onChanged;
};

// The caller owns the returned form. When a file cannot be opened this throws, and the unique_ptrs
// free the parts and devices built so far.
QHttpMultiPart *buildMultipart(const MultipartForm &form)
{
    auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &field : form.fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + escapeFileName(field.name) + "\"");
        part.setBody(field.value.toUtf8());
        multipart->append(part);
    }
    for (const auto &file : form.files) {
        auto device = std::make_unique<UploadFileDevice>(file.path);
        if (!device->openFile())
            throw std::runtime_error(QStringLiteral("cannot open file %1").arg(MultipartForm::partFileName(file.path)).toStdString());
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + escapeFileName(file.name)
                              + "\"; filename=\"" + escapeFileName(MultipartForm::partFileName(file.path)) + "\"");
        part.setRawHeader("Content-Type", file.contentType.toUtf8());
        part.setBodyDevice(device.get());
        // setBodyDevice() does not take ownership, and the device is read until the upload ends,
        // so the form becomes its parent. ReplyDriver also finds the device through this parent
        // chain.
        device.release()->setParent(multipart.get());
        multipart->append(part);
    }
    return multipart.release();
}

// An answer that is not a stream must move at least this much in every window of its
// receive time-out; below it, it is a trickle that would never end.
constexpr qint64 kLeastBytesPerWindow = 1024;
// Stands in when a request has no receive time-out, so that a trickling answer is bounded even
// then.
constexpr std::chrono::milliseconds kDefaultWindow{30000};

// Redirects are followed here, not by Qt, which would carry every header to any host.
constexpr int kMaxRedirects = 20;

int defaultPort(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // A missing port counts as the scheme's default: an https URL without a port and the same one
    // with port 443 are one origin.
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// Turns `hop` into the request for the redirect's target and returns the target. Credentials
// never leave the origin they were meant for, and https is never traded for http.
QUrl nextHop(HttpRequest &hop, const QUrl &from, const QUrl &location, int status, int redirects)
{
    using K = TransportError::Kind;
    // redirects counts those already followed: 0 to 19 pass, so twenty are followed and the
    // twenty-first is refused.
    if (redirects >= kMaxRedirects)
        throw TransportError(K::Unknown, QStringLiteral("too many redirects"));
    // Location may be relative: "/b" keeps the scheme and host of the URL that answered.
    const QUrl to = from.resolved(location);
    if (to.scheme() != QLatin1String("http") && to.scheme() != QLatin1String("https"))
        throw TransportError(K::Unknown, QStringLiteral("redirect to %1 refused").arg(to.scheme()));
    if (from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http"))
        throw TransportError(K::Unknown, QStringLiteral("redirect from https to http refused"));
    // The removal stays in hop, so a later redirect back to the first origin does not bring the
    // credentials back.
    if (!sameOrigin(from, to)) {
        hop.headers.removeIf([](const auto &h) {
            return h.first.compare("Authorization", Qt::CaseInsensitive) == 0
                || h.first.compare("Cookie", Qt::CaseInsensitive) == 0;
        });
    }
    // A 303 turns every method but HEAD into GET, while 301 and 302 do so for POST alone. A 307, a
    // 308, or a PUT answered with 302 is repeated with its method and body.
    if ((status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST")) {
        hop.method = "GET";
        hop.data = std::monostate{};
        // Without a body this header would describe nothing. request.contentType can stay, since
        // startReply() uses it only when there is data.
        hop.headers.removeIf([](const auto &h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    }
    return to;
}

// Puts one request of `request` to `url` on the wire; a redirect is answered, not followed.
QNetworkReply *startReply(const HttpRequest &request, const QUrl &url)
{
    QNetworkRequest networkRequest(url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &header : request.headers)
        networkRequest.setRawHeader(header.first, header.second);

    QNetworkAccessManager *manager = networkManager();
    if (!manager)
        throw TransportError(TransportError::Kind::Cancel, networkClosedText());
    // A form returns before the content type is set below, because Qt fills in the multipart type
    // together with the boundary it chose.
    if (const auto *form = std::get_if<MultipartForm>(&request.data)) {
        QHttpMultiPart *multipart = buildMultipart(*form);
        QNetworkReply *reply = manager->sendCustomRequest(networkRequest, request.method, multipart);
        // Qt reads from the form while the upload runs, so it has to live as long as the reply; as
        // its child it is also deleted with it.
        multipart->setParent(reply);
        return reply;
    }
    QByteArray body;
    if (const auto *json = std::get_if<QJsonValue>(&request.data)) {
        // A string goes out as its bare text, without quotes. Other scalars cannot be a document
        // of their own, so 5 is written as [5] and one character is cut from each end.
        if (json->isObject())
            body = QJsonDocument(json->toObject()).toJson(QJsonDocument::Compact);
        else if (json->isArray())
            body = QJsonDocument(json->toArray()).toJson(QJsonDocument::Compact);
        else if (json->isString())
            body = json->toString().toUtf8();
        else
            body = QJsonDocument(QJsonArray{*json}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    } else if (const auto *bytes = std::get_if<QByteArray>(&request.data)) {
        body = *bytes;
    }
    // A Content-Type among the request's headers wins over request.contentType, and a request
    // without data gets none from here.
    if (!std::holds_alternative<std::monostate>(request.data) && !request.contentType.isEmpty()
        && request.header("Content-Type").isEmpty())
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    // An empty body that the caller did supply still takes the overload with data; just a request
    // holding monostate goes out without one.
    return body.isEmpty() && std::holds_alternative<std::monostate>(request.data)
        ? manager->sendCustomRequest(networkRequest, request.method)
        : manager->sendCustomRequest(networkRequest, request.method, body);
}

}  // namespace

namespace detail {

// What the awaiting coroutine takes once the exchange has settled; shared so that the
// coroutine never needs the reply or its driver to still exist.
struct Exchange {
    // Lets await_ready() skip the suspension when the exchange ended before the wait began.
    bool settled = false;
    // Set once a ResponseStream uses the reply; send() then leaves the deletion of the reply to
    // the stream.
    bool streamOwnsReply = false;
    // Empty until the coroutine suspends, and settle() queues a resumption only when it is set.
    std::coroutine_handle<> waiter;
    HttpResponse response;
    std::optional<TransportError> error;
    std::optional<QUrl> redirectTo;  // the answer was a redirect to this (maybe relative) URL
};

// Watches one reply: time-outs, cancellation, progress, the body's destination, and
// the moment the awaiting coroutine may go on. Owned by the reply.
class ReplyDriver : public QObject {
public:
    // The order counts: enterPhase() compares these values and moves forward only.
    enum class Phase { Connect, Send, Receive };

    ReplyDriver(QNetworkReply *reply, const HttpRequest &request, std::shared_ptr<Exchange> exchange)
        : QObject(reply), m_reply(reply), m_request(request),
          m_hasBody(!std::holds_alternative<std::monostate>(request.data)), m_exchange(std::move(exchange))
    {
        // m_timer fires once and is armed anew for a phase or a piece of data; m_window repeats
        // and checks that enough has moved.
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ReplyDriver::onTimeout);
        connect(&m_window, &QTimer::timeout, this, &ReplyDriver::onWindowEnd);
        connect(reply, &QNetworkReply::uploadProgress, this, &ReplyDriver::onUploadProgress);
        // Moves the wait on to the answer even when there is no body and so no upload progress to
        // tell that the request is out.
        connect(reply, &QNetworkReply::requestSent, this, [this]() { enterPhase(Phase::Receive); });
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyDriver::onMetaData);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyDriver::onReadyRead);
        connect(reply, &QNetworkReply::downloadProgress, this, &ReplyDriver::onDownloadProgress);
        connect(reply, &QNetworkReply::finished, this, &ReplyDriver::onFinished);
        if (request.cancelToken) {
            // The token may outlive the reply. This driver is the reply's child, so a guard that
            // is still set also vouches for the captured this.
            QPointer<QNetworkReply> guard(reply);
            m_cancel = request.cancelToken->onCancel([this, guard]() {
                if (guard && !guard->isFinished()) {
                    // Set before abort(), which emits finished() at once: failure() then reports
                    // the token's reason instead of Qt's own text.
                    m_killedBy = TransportError::Kind::Cancel;
                    guard->abort();
                }
            });
        }
        // The search is recursive: the file devices are children of the form, which is itself a
        // child of the reply.
        for (QIODevice *device : reply->findChildren<QIODevice *>()) {
            if (auto *file = dynamic_cast<UploadFileDevice *>(device))
                file->setOnChanged([this]() { onSourceChanged(); });
        }
        // An answer still being read when the application ends settles as cancelled.
        onNetworkShutdown(this, [this]() {
            if (m_reply->isFinished() && !m_stream)
                settleWith(TransportError(TransportError::Kind::Cancel, networkClosedText()));
        });
        arm(request.connectTimeout);
        // A reply that had finished before the connections above were made will not signal again,
        // so onFinished() is called by hand, from the event loop.
        if (reply->isFinished())
            QMetaObject::invokeMethod(this, &ReplyDriver::onFinished, Qt::QueuedConnection);
    }

private:
    bool streamMode() const { return m_request.responseType == ResponseType::Stream; }

    void arm(std::chrono::milliseconds timeout)
    {
        // A time-out of zero stops the timer, so that a phase without a limit does not run under
        // the one armed for the phase before.
        if (timeout.count() > 0)
            m_timer.start(timeout);
        else
            m_timer.stop();
    }

    void enterPhase(Phase phase)
    {
        // Signals can repeat or arrive late, so an earlier phase is ignored. A repeated Receive
        // means the answer is still moving and restarts its time-out.
        if (phase <= m_phase) {
            if (phase == Phase::Receive)
                arm(m_request.receiveTimeout);
            return;
        }
        if (phase == Phase::Send && !m_hasBody)
            phase = Phase::Receive;
        m_phase = phase;
        arm(phase == Phase::Send ? m_request.sendTimeout : m_request.receiveTimeout);
        // The window watches answers that are held in memory; a stream or a file download has the
        // receive time-out alone. The baseline is taken here so that uploaded bytes do not count
        // as progress of the answer.
        if (phase == Phase::Receive && !streamMode() && m_request.savePath.isEmpty()) {
            m_windowStart = m_moved;
            m_window.start(progressWindow());
        }
    }

    // The receive time-out restarts with every piece, so an answer trickled byte by byte
    // would never end; one that moves less than a little in a whole window is ended instead.
    // A slow line that keeps up takes as long as it needs.
    std::chrono::milliseconds progressWindow() const
    {
        return m_request.receiveTimeout.count() > 0 ? m_request.receiveTimeout : kDefaultWindow;
    }

    void onWindowEnd()
    {
        if (m_reply->isFinished())
            return;
        // With m_windowStart at 5000, an answer that stands at 5600 has moved 600 bytes and is
        // ended; one at 6024 has moved 1024 and gets another window.
        if (m_moved - m_windowStart >= kLeastBytesPerWindow) {
            m_windowStart = m_moved;
            return;
        }
        m_killedBy = TransportError::Kind::ReceiveTimeout;
        // Tells failure() to quote the window's length, because the receive time-out itself may be
        // zero.
        m_trickled = true;
        m_reply->abort();
    }

    // Qt is inside its own upload code here: the reply is ended from the event loop. The
    // request cannot complete either way, since the body is short of its announced length.
    void onSourceChanged()
    {
        if (m_reply->isFinished())
            return;
        // Set at once, so that a finish arriving before the queued abort is still reported as a
        // changed file. The queued call is dropped if this driver is deleted first.
        m_killedBy = TransportError::Kind::SourceChanged;
        QMetaObject::invokeMethod(this, [this]() {
            if (!m_reply->isFinished())
                m_reply->abort();
        }, Qt::QueuedConnection);
    }

    void onUploadProgress(qint64 sent, qint64 total)
    {
        // Zero bytes say nothing about the connection and must not end the Connect phase.
        if (sent <= 0)
            return;
        // sent is a running total: after 300, a report of 500 adds 200, and a smaller one adds
        // nothing.
        m_moved += std::max<qint64>(0, sent - m_sent);
        m_sent = std::max(m_sent, sent);
        if (m_phase == Phase::Connect)
            enterPhase(Phase::Send);
        // Restarted with each report, the send time-out limits a stall and not the length of the
        // whole upload.
        if (m_phase == Phase::Send)
            arm(m_request.sendTimeout);
        // The last byte starts the wait for the answer. With an unknown total of -1 this does not
        // apply, and requestSent or the headers move the phase on.
        if (total > 0 && sent >= total)
            enterPhase(Phase::Receive);
        if (m_request.onSendProgress)
            m_request.onSendProgress(sent, total);
    }

    void onDownloadProgress(qint64 received, qint64 total)
    {
        m_moved += std::max<qint64>(0, received - m_received);
        m_received = std::max(m_received, received);
        // The body of an error answer counts as movement for the window, but the caller does not
        // see it as progress of the download.
        if (m_request.onReceiveProgress && received > 0 && !isErrorStatus())
            m_request.onReceiveProgress(received, total);
    }

    int status() const { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    bool isErrorStatus() const
    {
        // Code 0 means that no status has arrived; that is left to failure() and is not an answer
        // with an error status.
        const int code = status();
        return code != 0 && (code < 200 || code > 299);
    }
    bool isRedirect() const
    {
        // A 3xx without a Location, such as a 304, is not a redirect; onFinished() treats it as a
        // bad response, since isErrorStatus() covers every code outside 200 to 299.
        const int code = status();
        return code >= 300 && code < 400 && !m_reply->rawHeader("Location").isEmpty();
    }

    void onMetaData()
    {
        enterPhase(Phase::Receive);
        // Just a stream settles on its headers. Other answers wait for onFinished(), and so does a
        // redirect, whose target is read there.
        if (!streamMode() || m_settled || status() == 0 || isRedirect())
            return;
        if (isErrorStatus()) {
            // Its body is not wanted; the reply goes when the coroutine drops it.
            settleWith(badResponse(QByteArray()));
            return;
        }
        // The order matters: this replaces the whole m_response, attachStream() then adds the
        // stream to it, and settle() moves it out.
        m_response = responseHead();
        attachStream();
        settle();
    }

    void onReadyRead()
    {
        enterPhase(Phase::Receive);
        // Whatever neither branch takes, an answer kept in memory or the body of an error, stays
        // in the reply for onFinished() to read whole.
        if (m_stream) {
            m_stream->deliver(m_reply->readAll());
        } else if (!m_request.savePath.isEmpty() && !isErrorStatus()) {
            writeToFile(m_reply->readAll());
        }
    }

    void writeToFile(const QByteArray &data)
    {
        // Opened on the first write, so a request that fails before any data leaves the save path
        // alone. QSaveFile writes under a temporary name and replaces an existing file only on
        // commit().
        if (!m_file) {
            QDir().mkpath(QFileInfo(m_request.savePath).absolutePath());
            m_file = std::make_unique<QSaveFile>(m_request.savePath);
            if (!m_file->open(QIODevice::WriteOnly)) {
                // abort() leaves the reply marked as cancelled; failure() looks at m_fileError
                // before the reply's own error, so the disk's text is what gets reported.
                m_fileError = m_file->errorString();
                m_reply->abort();
                return;
            }
        }
        if (m_file->write(data) != data.size()) {
            m_fileError = m_file->errorString();
            m_reply->abort();
        }
    }

    void onTimeout()
    {
        if (m_reply->isFinished())
            return;
        switch (m_phase) {
        case Phase::Connect: m_killedBy = TransportError::Kind::ConnectTimeout; break;
        case Phase::Send: m_killedBy = TransportError::Kind::SendTimeout; break;
        case Phase::Receive: m_killedBy = TransportError::Kind::ReceiveTimeout; break;
        }
        m_reply->abort();
    }

    HttpResponse responseHead() const
    {
        HttpResponse response;
        response.statusCode = status();
        response.headers = m_reply->rawHeaderPairs();
        return response;
    }

    TransportError badResponse(const QByteArray &body) const
    {
        auto response = std::make_shared<HttpResponse>(responseHead());
        response->request = m_request;
        // Stream and bytes requests get no decoded data. A body that claims to be JSON but does
        // not parse is kept as text, so the status stays the reason for the failure and not the
        // format.
        if (!streamMode() && m_request.responseType != ResponseType::Bytes) {
            try {
                response->data = isJsonContentType(m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())
                    ? decodeJson(body)
                    : QJsonValue(QString::fromUtf8(body));
            } catch (const FormatError &) {
                response->data = QString::fromUtf8(body);
            }
        }
        TransportError error(TransportError::Kind::BadResponse,
                             QStringLiteral("status %1").arg(response->statusCode));
        error.response = std::move(response);
        return error;
    }

    std::optional<TransportError> failure() const
    {
        using K = TransportError::Kind;
        // The order of the checks decides the kind: the reasons this driver noted itself come
        // first, because after its own abort() Qt would only report a cancelled operation.
        if (m_killedBy == K::SourceChanged)
            return TransportError(K::SourceChanged, sourceChangedMessage());
        if (m_killedBy) {
            const QString text = *m_killedBy == K::Cancel
                ? (m_request.cancelToken ? m_request.cancelToken->reason() : QString())
                : QStringLiteral("time-out after %1 ms").arg(
                      (m_trickled                        ? progressWindow()
                       : *m_killedBy == K::ConnectTimeout ? m_request.connectTimeout
                       : *m_killedBy == K::SendTimeout    ? m_request.sendTimeout
                                                          : m_request.receiveTimeout).count());
            return TransportError(*m_killedBy, text);
        }
        if (!m_fileError.isEmpty())
            return TransportError(K::Unknown, m_fileError);
        const QNetworkReply::NetworkError code = m_reply->error();
        if (code == QNetworkReply::NoError)
            return std::nullopt;
        const QString text = m_reply->errorString();
        switch (code) {
        case QNetworkReply::OperationCanceledError: return TransportError(K::Cancel, text);
        case QNetworkReply::SslHandshakeFailedError: return TransportError(K::BadCertificate, text);
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return TransportError(K::ConnectionError, text);
        // These share the Unknown kind with the default case below, but the last argument marks
        // them as caused by the socket.
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
            return TransportError(K::Unknown, text, true);
        default: break;
        }
        return TransportError(K::Unknown, text);
    }

    void onFinished()
    {
        // Nothing may end the reply from here on. With the registration dropped, a cancel() that
        // comes while decodeAside() is working no longer reaches this exchange.
        m_timer.stop();
        m_window.stop();
        m_cancel.reset();
        // The coroutine went on when the headers came, so the rest of the body and the end or the
        // error go to the stream.
        if (m_stream) {
            if (!m_stream->m_cancelled && m_reply->isOpen())
                m_stream->deliver(m_reply->readAll());
            std::optional<TransportError> error = failure();
            m_stream->finish(error ? std::optional<AppException>(mapTransportError(*error)) : std::nullopt);
            return;
        }
        // A stream request refused at its headers has already settled.
        if (m_settled)
            return;
        // Has to come before the isErrorStatus() check, which would take the 3xx code for a bad
        // response.
        if (!m_killedBy && m_reply->error() == QNetworkReply::NoError && isRedirect()) {
            m_response = responseHead();
            m_exchange->redirectTo = QUrl::fromEncoded(m_reply->rawHeader("Location"));
            settle();
            return;
        }
        // Before the pieces Qt's network thread read it into are let go of; streams and files are not held whole.
        if (m_request.responseType == ResponseType::Json && m_request.savePath.isEmpty() && m_received >= kLargeAnswerBytes)
            giveBackFreedMemoryFromNowOn();
        // abort() closes the reply, and a closed device cannot be read.
        const QByteArray body = m_reply->isOpen() ? m_reply->readAll() : QByteArray();
        // Asked before failure(), because Qt also reports a status such as 404 as an error of the
        // reply, and failure() would drop the answer's body.
        if (!m_killedBy && isErrorStatus()) {
            settleWith(badResponse(body));
            return;
        }
        if (std::optional<TransportError> error = failure()) {
            settleWith(*error);
            return;
        }
        m_response = responseHead();
        try {
            if (!m_request.savePath.isEmpty()) {
                // Writes the tail that no readyRead delivered. It is called for an empty body too:
                // that creates m_file, which the lines below rely on, and gives an empty answer an
                // empty file.
                writeToFile(body);
                // commit() can succeed after the buffered tail failed to go out: flush first.
                if (m_fileError.isEmpty() && (!m_file->flush() || m_file->error() != QFileDevice::NoError))
                    m_fileError = m_file->errorString();
                if (!m_fileError.isEmpty() || !m_file->commit())
                    throw TransportError(TransportError::Kind::Unknown,
                                         m_fileError.isEmpty() ? m_file->errorString() : m_fileError);
            } else if (streamMode()) {
                // The whole answer came before its headers were seen: a stream that has ended.
                attachStream();
                // The stream has not been started, so deliver() and finish() only store; its owner
                // gets the bytes and the end once it calls start().
                m_stream->deliver(body);
                m_stream->finish(std::nullopt);
            } else if (m_request.responseType == ResponseType::Bytes) {
                m_response.bytes = body;
            } else if (m_request.responseType == ResponseType::Json
                       && isJsonContentType(m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())) {
                // From 262144 bytes on, the worker decodes; the return skips the settle() below
                // because the continuation in decodeAside() settles instead.
                if (body.size() >= kDecodeAsideBytes) {
                    decodeAside(body);
                    return;
                }
                m_response.data = decodeJson(body);
            } else {
                m_response.data = QString::fromUtf8(body);
            }
        } catch (const TransportError &error) {
            settleWith(error);
            return;
        } catch (const FormatError &error) {
            settleWith(TransportError(TransportError::Kind::Unknown, error.text));
            return;
        }
        settle();
    }

    // A long answer (a long conversation's history) is decoded on a worker, so the UI
    // thread is not held for it; the reply and this driver live until it settles.
    void decodeAside(QByteArray body)
    {
        // The lambda owns the body and touches no member of this driver, so the worker shares no
        // state with the thread of the reply.
        QFuture<QJsonValue> decoding = runInBackground([body = std::move(body)] {
            // An empty result means that the body was not decoded in parts; decodeJson() then
            // parses it whole and throws FormatError if it is malformed.
            std::optional<QJsonValue> shared = json::decodeInParts(body);
            return shared ? *shared : decodeJson(body);
        });
        // With this as the context, the continuation runs on the driver's thread. It takes the
        // future and not the value, so it also runs after a failure, and result() rethrows what
        // the worker threw.
        decoding.then(this, [this](QFuture<QJsonValue> decoded) {
            // The shutdown handler may have settled the request while the worker was busy.
            if (m_settled)
                return;
            // Whatever the decoding ends with (memory, a thread) settles the request.
            try {
                m_response.data = decoded.result();
            } catch (const FormatError &error) {
                settleWith(TransportError(TransportError::Kind::Unknown, error.text));
                return;
            } catch (const std::exception &error) {
                settleWith(TransportError(TransportError::Kind::Unknown, QString::fromLocal8Bit(error.what())));
                return;
            } catch (...) {
                settleWith(TransportError(TransportError::Kind::Unknown, QStringLiteral("decoding failed")));
                return;
            }
            settle();
        });
    }

    void attachStream()
    {
        m_stream = new ResponseStream(m_reply);
        m_stream->m_driver = this;
        m_exchange->streamOwnsReply = true;
        // The last holder may let go inside a slot of the stream itself: cancel() stops the
        // transfer at once, while deleteLater() lets the signal being delivered finish first.
        m_response.stream = std::shared_ptr<ResponseStream>(m_stream, [](ResponseStream *stream) {
            stream->cancel();
            stream->deleteLater();
        });
    }

    void settleWith(TransportError error)
    {
        m_error = std::move(error);
        settle();
    }

    void settle()
    {
        // The first outcome wins. The response and the error are moved out below, so a second pass
        // would hand over emptied values.
        if (m_settled)
            return;
        m_settled = true;
        m_exchange->settled = true;
        m_exchange->response = std::move(m_response);
        m_exchange->error = std::move(m_error);
        // Resume from the event loop, never from inside a signal of the reply or timer that
        // the resumed code may end up deleting. The manager outlives every reply.
        if (m_exchange->waiter) {
            QMetaObject::invokeMethod(m_reply->manager(), [waiter = m_exchange->waiter]() { waiter.resume(); },
                                      Qt::QueuedConnection);
        }
    }

    // The reply is this driver's parent, so the plain pointer does not outlive it.
    QNetworkReply *m_reply;
    HttpRequest m_request;
    bool m_hasBody;
    QTimer m_timer;
    QTimer m_window;           // a trickle's bound: see onWindowEnd()
    qint64 m_moved = 0;        // bytes sent and received so far
    qint64 m_windowStart = 0;  // m_moved when the window began
    qint64 m_sent = 0;
    qint64 m_received = 0;
    bool m_trickled = false;
    Phase m_phase = Phase::Connect;
    // Why this driver ended the reply; empty when it finished by itself.
    std::optional<TransportError::Kind> m_killedBy;
    CancelToken::Registration m_cancel;
    std::unique_ptr<QSaveFile> m_file;
    QString m_fileError;
    // Owned by the shared_ptr in the response, not by this driver; null until attachStream().
    ResponseStream *m_stream = nullptr;
    bool m_settled = false;
    HttpResponse m_response;
    std::optional<TransportError> m_error;
    std::shared_ptr<Exchange> m_exchange;
};

// Holds a plain pointer: g++ 12 destroys an aggregate brace-initialised in a co_await
// operand twice.
struct SettledAwaiter {
    // The shared_ptr held by send() keeps the exchange alive across the wait.
    Exchange *exchange;
    bool await_ready() const noexcept { return exchange->settled; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { exchange->waiter = waiter; }
    void await_resume() const noexcept {}
};

}  // namespace detail

QCoro::Task<HttpResponse> HttpTransport::send(HttpRequest request)
{
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw TransportError(TransportError::Kind::Cancel, request.cancelToken->reason());
    // hop changes from redirect to redirect, while request stays as the caller built it and is
    // what the response carries.
    HttpRequest hop = request;
    QUrl url = request.url();
    for (int redirects = 0;; ++redirects) {
        // Asked again in each round, as the token can be cancelled between the end of one hop and
        // the start of the next.
        if (hop.cancelToken && hop.cancelToken->isCancelled())
            throw TransportError(TransportError::Kind::Cancel, hop.cancelToken->reason());
        QNetworkReply *reply = startReply(hop, url);
        auto exchange = std::make_shared<detail::Exchange>();
        QPointer<QNetworkReply> guard(reply);
        // Its constructor makes it a child of the reply, which deletes it.
        new detail::ReplyDriver(reply, hop, exchange);
        {
            const ReplyWait waiting;
            co_await detail::SettledAwaiter{exchange.get()};
        }

        if (!exchange->streamOwnsReply && guard)
            guard->deleteLater();
        if (exchange->error)
            throw *exchange->error;
        if (exchange->redirectTo) {
            // nextHop() throws for a refused target; the reply of this hop has been handed to
            // deleteLater() by then.
            url = nextHop(hop, url, *exchange->redirectTo, exchange->response.statusCode, redirects);
            continue;
        }
        HttpResponse response = std::move(exchange->response);
        // The URL of the hop that answered, which after redirects may be on another host than
        // request.url().
        response.url = url;
        response.request = std::move(request);
        co_return response;
    }
}

ResponseStream::ResponseStream(QNetworkReply *reply) : m_reply(reply) {}

ResponseStream::~ResponseStream()
{
    m_cancelled = true;
    releaseReply();
}

void ResponseStream::releaseReply()
{
    if (QNetworkReply *reply = m_reply.data()) {
        // Cleared first, because abort() emits signals at once: a nested call then finds nothing
        // left to release.
        m_reply = nullptr;
        // The driver must not report into a stream that is going away.
        if (m_driver)
            QObject::disconnect(reply, nullptr, m_driver, nullptr);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
}

void ResponseStream::start()
{
    if (m_started)
        return;
    // What arrived earlier was only stored, so a caller can connect its slots first and still get
    // the stream from its first byte.
    m_started = true;
    flush();
}

void ResponseStream::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // Bytes not yet handed out are dropped, and after a cancel flush() emits neither done nor
    // error.
    m_pending.clear();
    releaseReply();
}

void ResponseStream::deliver(const QByteArray &data)
{
    if (m_cancelled || data.isEmpty())
        return;
    m_pending += data;
    if (m_started)
        flush();
}

void ResponseStream::finish(std::optional<AppException> error)
{
    if (m_ended)
        return;
    m_ended = true;
    m_error = std::move(error);
    if (m_reply) {
        // Deferred, since the call comes from the driver's onFinished() and the driver is deleted
        // together with the reply.
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_started)
        flush();
}

void ResponseStream::flush()
{
    // A slot connected to chunk may delete this stream; the guard is checked before any member is
    // touched again.
    QPointer<ResponseStream> self(this);
    if (!m_pending.isEmpty() && !m_cancelled) {
        // Emptied before the signal, so that a slot which leads back into flush() does not hand
        // out the same bytes twice.
        const QByteArray data = std::exchange(m_pending, {});
        Q_EMIT chunk(data);
        if (!self)
            return;
    }
    // The end comes after the pending bytes and once only. m_cancelled is read again because a
    // slot may have cancelled during chunk.
    if (m_ended && !m_signalled && !m_cancelled) {
        m_signalled = true;
        if (m_error)
            Q_EMIT error(*m_error);
        else
            Q_EMIT done();
    }
}

}  // namespace app
