/*
 * Sends one HTTP request through Qt's network manager and reports however it ends as a
 * PlainAnswer. head, get and getInto all forward to exchange, which connects handlers to the reply
 * and then waits for it to finish. The handlers share one ExchangeState; the first of them to stop
 * the reply records its reason there, and exchange reads that reason before it looks at the status
 * or Qt's own error.
 */
#include "app/core/services/download/plain_http.h"

#include "app/core/network/http_transport.h"
#include "app/core/network/network_manager.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <exception>

#include <qcoro/qcorosignal.h>

namespace app {

namespace {

// Shared by the signal handlers and the coroutine. Without a sink the data collects in `body`; a
// total of -1 means no usable length; `killedBy` stays empty unless this code stopped the reply
// itself.
struct ExchangeState {
    std::shared_ptr<QIODevice> sink;
    PlainHttp::Progress onProgress;
    QByteArray body;
    qint64 received = 0;
    qint64 total = -1;
    std::optional<PlainAnswer::Failure> killedBy;
    QString detail;
    CancelToken::Registration cancel;
};

int statusOf(const QNetworkReply *reply)
{
    // Without an HTTP answer the attribute is unset and this yields 0, which exchange treats as
    // "no status".
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

QString timeoutText()
{
    return QStringLiteral("网络超时，请检查网络连接");
}

QString unsupportedText()
{
    return QStringLiteral("unsupported address");
}

QString refusedRedirectText()
{
    return QStringLiteral("redirect to an unsupported address refused");
}

QString callbackFailedText()
{
    return QStringLiteral("progress callback failed");
}

QString statusText(int status)
{
    return QStringLiteral("status ") + QString::number(status);
}

}  // namespace

QString PlainAnswer::message() const
{
    switch (failure) {
    case Failure::none: return {};
    case Failure::status: return QStringLiteral("服务器响应错误: ") + QString::number(status);
    case Failure::cancelled: return QStringLiteral("下载已取消");
    case Failure::timeout: return timeoutText();
    case Failure::network: return QStringLiteral("网络错误，请稍后重试");
    case Failure::sink: return QStringLiteral("下载失败: ") + detail;
    }
    return {};
}

QByteArray PlainAnswer::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

// Qt unpacks compressed bodies, while the length header counts packed bytes. A 300-byte body that
// unpacks to 1000 would show as 333%, so for those encodings the length counts as unknown.
qint64 PlainHttp::announcedLength(const Headers &headers)
{
    PlainAnswer probe;
    probe.headers = headers;
    const QByteArray encoding = probe.header("content-encoding").trimmed().toLower();
    if (encoding == "gzip" || encoding == "deflate" || encoding == "compress")
        return -1;
    const QByteArray length = probe.header("content-length").trimmed();
    bool ok = false;
    const qint64 value = length.toLongLong(&ok);
    // An absent, non-numeric or negative length becomes -1 as well.
    return ok && value >= 0 ? value : -1;
}

QCoro::Task<PlainAnswer> PlainHttp::head(QUrl url, PlainOptions options)
{
    return exchange("HEAD", std::move(url), nullptr, {}, std::move(options));
}

QCoro::Task<PlainAnswer> PlainHttp::get(QUrl url, PlainOptions options)
{
    return exchange("GET", std::move(url), nullptr, {}, std::move(options));
}

QCoro::Task<PlainAnswer> PlainHttp::getInto(QUrl url, std::shared_ptr<QIODevice> sink, Progress onProgress,
                                            PlainOptions options)
{
    return exchange("GET", std::move(url), std::move(sink), std::move(onProgress), std::move(options));
}

// Parameters are taken by value because the coroutine outlives the call; references could dangle
// after the first suspension.
QCoro::Task<PlainAnswer> PlainHttp::exchange(QByteArray method, QUrl url, std::shared_ptr<QIODevice> sink,
                                             Progress onProgress, PlainOptions options)
{
    PlainAnswer answer;
    // An already cancelled token ends the exchange before a request is sent.
    if (options.cancelToken && options.cancelToken->isCancelled()) {
        answer.failure = PlainAnswer::Failure::cancelled;
        answer.detail = options.cancelToken->reason();
        co_return answer;
    }
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        answer.failure = PlainAnswer::Failure::network;
        answer.detail = unsupportedText();
        co_return answer;
    }

    QNetworkRequest request(url);
    // Each hop is looked at: only http and https are followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkAccessManager *manager = networkManager();
    // With the network closed there is no manager; that counts as cancelled, the same as a reply
    // aborted during shutdown.
    if (!manager) {
        answer.failure = PlainAnswer::Failure::cancelled;
        answer.detail = networkClosedText();
        co_return answer;
    }
    QNetworkReply *reply = method == "HEAD" ? manager->head(request) : manager->get(request);

    auto state = std::make_shared<ExchangeState>();
    state->sink = std::move(sink);
    state->onProgress = std::move(onProgress);
    // The first reason wins, and a finished reply can no longer be turned into a failure. The
    // reason must be stored before abort(), since abort() emits `finished` and the waiting
    // coroutine may read the state right then.
    auto kill = [reply, state](PlainAnswer::Failure failure, const QString &detail) {
        if (state->killedBy || reply->isFinished())
            return;
        state->killedBy = failure;
        state->detail = detail;
        reply->abort();
    };

    // One timer serves both limits: it starts with the connect time-out and is restarted with the
    // receive time-out as headers and data arrive. As a child of the reply it goes away with it.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    const auto arm = [timer](std::chrono::milliseconds timeout) {
        if (timeout.count() > 0)
            timer->start(timeout);
    };
    QObject::connect(timer, &QTimer::timeout, reply, [kill]() { kill(PlainAnswer::Failure::timeout, timeoutText()); });
    arm(options.connectTimeout);

    // Under the user-verified policy the reply holds at a redirect until redirectAllowed is
    // emitted. A target such as "ftp:" ends the exchange as a network failure.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, kill](const QUrl &target) {
        const QString next = target.scheme().toLower();
        if (next == QLatin1String("http") || next == QLatin1String("https"))
            Q_EMIT reply->redirectAllowed();
        else
            kill(PlainAnswer::Failure::network, refusedRedirectText());
    });
    const std::chrono::milliseconds receiveTimeout = options.receiveTimeout;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, arm, receiveTimeout]() {
        arm(receiveTimeout);
        state->total = announcedLength(reply->rawHeaderPairs());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, arm, receiveTimeout, kill]() {
        // Restarting with each chunk limits the silence between chunks, not the whole transfer:
        // with 30 seconds, an hour-long download passes as long as data keeps coming.
        arm(receiveTimeout);
        const QByteArray data = reply->readAll();
        // The data has been read off the reply but is dropped here, so an error page's body never
        // reaches the sink, the count or the progress callback.
        if (!isSuccess(statusOf(reply)) || state->killedBy)
            return;
        if (state->sink) {
            // Catches both a short write and the -1 of a failed one.
            if (state->sink->write(data) != data.size()) {
                kill(PlainAnswer::Failure::sink, state->sink->errorString());
                return;
            }
        } else {
            state->body += data;
        }
        state->received += data.size();
        // Exceptions must not travel through Qt's signal delivery, so a throwing callback stops
        // the transfer as a sink failure instead. With no known length, 4096 received bytes are
        // reported as (4096, 4096).
        if (state->onProgress && !data.isEmpty()) {
            try {
                state->onProgress(state->received, state->total < 0 ? state->received : state->total);
            } catch (const std::exception &error) {
                kill(PlainAnswer::Failure::sink, QString::fromUtf8(error.what()));
            } catch (...) {
                kill(PlainAnswer::Failure::sink, callbackFailedText());
            }
        }
    });
    if (options.cancelToken) {
        state->cancel = options.cancelToken->onCancel(
            [kill, token = *options.cancelToken]() { kill(PlainAnswer::Failure::cancelled, token.reason()); });
    }

    // A reply that has already finished will not emit `finished` again, and waiting for it would
    // never end.
    if (!reply->isFinished()) {
        const ReplyWait waiting;
        co_await qCoro(reply, &QNetworkReply::finished);
    }

    // Must come before the reply is released: the cancel callback holds a raw pointer to it, and a
    // later cancel would otherwise use a deleted reply.
    state->cancel.reset();
    timer->stop();
    answer.status = statusOf(reply);
    answer.headers = reply->rawHeaderPairs();
    answer.received = state->received;
    answer.body = std::move(state->body);
    // Checked first because an aborted reply also carries an error and perhaps a good status: a
    // cancel halfway through a 200 answer must end as cancelled, not as a network error.
    if (state->killedBy) {
        answer.failure = *state->killedBy;
        answer.detail = state->detail;
    } else if (answer.status != 0 && !isSuccess(answer.status)) {
        // Qt reports an error for a 404 too, so the status is tested before the error to keep it
        // from being taken for a network failure.
        answer.failure = PlainAnswer::Failure::status;
        answer.detail = statusText(answer.status);
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Aborted by the network's shutdown at the end of the application.
        answer.failure = PlainAnswer::Failure::cancelled;
        answer.detail = networkClosedText();
    } else if (reply->error() != QNetworkReply::NoError || answer.status == 0) {
        // Also reached with status 200 when the connection breaks in mid-body, so a partial
        // download does not pass as complete.
        answer.failure = reply->error() == QNetworkReply::TimeoutError ? PlainAnswer::Failure::timeout
                                                                       : PlainAnswer::Failure::network;
        answer.detail = reply->errorString();
    }
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    // Deferred deletion, because this code may be running inside the reply's own `finished`
    // signal.
    reply->deleteLater();
    co_return answer;
}

}  // namespace app
