/*
 * Runs each request as an HTTP POST on its own thread, with a local event loop that feeds reply
 * bytes through an SseLineReader to the data callback. The stopping thread and the download share
 * loop_ and stopRequested_ under lock_.
 */
#include "runner/speech_qt/qt_sse_stream_client.h"

#include "runner/speech/stream_format.h"

#include <QByteArray>
#include <QEventLoop>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

#include <memory>

namespace speech {

namespace {

// Used when a request ended without an HTTP status: a refused connection gives "Failed to
// connect", an error outside the list gives "Failed to receive response".
std::string FailureBeforeResponse(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return "Failed to connect";
    default:
        return "Failed to receive response";
    }
}

}  // namespace

QtSseStreamClient::~QtSseStreamClient()
{
    // The base destructor stops nothing, and by then the members Download uses would be gone.
    StopDownload();
}

bool QtSseStreamClient::StartDownload(const StreamRequest &request)
{
    {
        std::lock_guard guard(lock_);
        // A flag left from the last stop would end the new download at once.
        stopRequested_ = false;
    }
    // The request is captured by value because the caller's object may be gone before the thread
    // reads it.
    thread_ = QThread::create([this, request] { Download(request); });
    thread_->setObjectName(QStringLiteral("speech-download"));
    thread_->start();
    return true;
}

void QtSseStreamClient::StopDownload()
{
    if (!thread_)
        return;
    {
        std::lock_guard guard(lock_);
        // Before loop_ is set, Download sees this flag and returns; afterwards the queued quit
        // ends the loop, even when posted before exec begins.
        stopRequested_ = true;
        // Quitting the loop destroys the reply, which aborts a pending read.
        if (loop_)
            QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
    }
    // Waits outside the lock, since Download takes it once more to clear loop_.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void QtSseStreamClient::Download(StreamRequest request)
{
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        ReportError("Failed to parse URL");
        return;
    }

    QNetworkAccessManager manager;
    QEventLoop loop;
    {
        std::lock_guard guard(lock_);
        if (stopRequested_)
            return;
        loop_ = &loop;
    }

    QNetworkRequest httpRequest(url);
    httpRequest.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    for (const auto &[name, value] : StreamRequestHeaders(request.token))
        httpRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // A group request is posted too, with an empty body.
    const QByteArray body =
        request.hasBody ? QByteArray::fromStdString(BuildTextRequestBody(request.text, request.sessionId)) : QByteArray();

    std::unique_ptr<QNetworkReply> reply(manager.post(httpRequest, body));
    SseLineReader reader;
    bool answered = false;  // a status line was seen and checked
    bool failed = false;

    // Judges the status once, before any body byte is read, so "connected" precedes the first
    // payload. Without a status yet, it leaves the decision to the next signal.
    const auto checkStatus = [&] {
        if (answered || failed)
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        const int code = status.toInt();
        if (!IsSuccessStatus(code)) {
            failed = true;
            ReportError(HttpStatusFailure(code));
            loop.quit();
            return;
        }
        answered = true;
        connected_ = true;
        ReportStatus("connected");
    };
    const auto readAvailable = [&] {
        checkStatus();
        if (!answered)
            return;
        const QByteArray bytes = reply->readAll();
        reader.Feed(bytes.constData(), std::size_t(bytes.size()),
                    [this](const std::string &payload) { ReportData(payload); });
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, readAvailable);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        // Picks up bytes, or a status, that no readyRead has handled yet.
        readAvailable();
        if (!answered && !failed) {
            failed = true;
            ReportError(FailureBeforeResponse(reply->error()));
        }
        loop.quit();
    });

    loop.exec();

    {
        std::lock_guard guard(lock_);
        // Withdrawn under the lock before the loop is destroyed, so a late StopDownload cannot
        // post to a dead object.
        loop_ = nullptr;
    }
    // Disconnected first, so that a signal raised while the reply is destroyed cannot run the
    // lambdas that use it.
    QObject::disconnect(reply.get(), nullptr, &loop, nullptr);
    reply.reset();  // aborts what is still running
    if (answered) {
        connected_ = false;
        ReportStatus("disconnected");
    }
}

}  // namespace speech
