#pragma once
// The wire under `HttpClient`: one exchange, no interceptors, no retries.
//
// Time-outs of the request (zero: none): connect from the start until the request
// begins to go out; send between upload progress steps while the body goes out;
// receive until the answer's first byte and then between two pieces of the body
// (for streams, for as long as the stream runs). Once the request is out, an answer that
// is not a stream or a download must move at least 1 KiB in every receive time-out (30 s
// when it is zero), so a trickle ends while a slow line that keeps up is waited for.
//
// Redirects are followed here (at most 20): a hop to another origin drops "Authorization"
// and "Cookie", https is never traded for http, and the answer's `url` is the one that
// answered.
//
// All replies come from this thread's one QNetworkAccessManager (network_manager.h: the
// main thread's ends with the application); replies are owned by the transport (or by a ResponseStream) and are
// deleted with deleteLater() once settled, so an owner that dies mid-request leaves
// nothing dangling.

#include "app/core/network/app_exception.h"
#include "app/core/network/http_types.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;

namespace app {

namespace detail {
class ReplyDriver;
}

// This thread's network manager; nullptr once the application ends (network_manager.h).
QNetworkAccessManager *networkManager();

class HttpTransport {
public:
    // Completes with the answer (status 200..299); throws TransportError otherwise,
    // std::invalid_argument for a refused path and std::runtime_error for an unreadable
    // upload file (the request is then not sent). An upload file is sent at the length it
    // had when the request was built; one that no longer has those bytes ends the request
    // with TransportError SourceChanged. A Stream answer completes as soon as its headers
    // are in.
    static QCoro::Task<HttpResponse> send(HttpRequest request);
};

// The body of a Stream answer, delivered as it arrives.
//
//   auto response = co_await client.postStream(path, body);
//   connect(response.stream.get(), &ResponseStream::chunk, this, ...);
//   connect(..., &ResponseStream::error, ...); connect(..., &ResponseStream::done, ...);
//   response.stream->start();
//
// Bytes that arrive before start() are kept and delivered by start(). The stream ends
// with exactly one of error() or done(); cancel() (or dropping the last shared_ptr)
// drops the connection and emits nothing more. A receive time-out between two chunks
// ends it with error(NetworkException). Chunks are split wherever the network split them.
class ResponseStream : public QObject {
    Q_OBJECT
public:
    ~ResponseStream() override;

    void start();
    void cancel();
    bool isFinished() const { return m_ended && m_pending.isEmpty(); }

Q_SIGNALS:
    void chunk(const QByteArray &data);
    void error(const app::AppException &error);
    void done();

private:
    friend class detail::ReplyDriver;
    explicit ResponseStream(QNetworkReply *reply);
    void deliver(const QByteArray &data);
    void finish(std::optional<AppException> error);
    void flush();
    void releaseReply();

    QPointer<QNetworkReply> m_reply;
    QPointer<QObject> m_driver;
    QByteArray m_pending;
    std::optional<AppException> m_error;
    bool m_ended = false;
    bool m_started = false;
    bool m_cancelled = false;
    bool m_signalled = false;
};

}  // namespace app

Q_DECLARE_METATYPE(app::AppException)
