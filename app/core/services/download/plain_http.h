#pragma once
// Requests to hosts outside the service: no interceptors, no service headers, never a
// token. Redirects are followed only to http and https addresses. Replies come from
// this thread's one network manager and go with deleteLater(); nothing here needs its
// caller to stay alive while a request runs.

#include "app/core/network/cancel_token.h"
#include "app/core/network/http_types.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QIODevice;

namespace app {

struct PlainOptions {
    std::chrono::milliseconds connectTimeout{0};  // until the answer's head; zero: none
    std::chrono::milliseconds receiveTimeout{0};  // between two pieces of the body
    std::optional<CancelToken> cancelToken{};
};

// The one client for documents from outside the service: no base URL, no interceptors,
// and a short leash so a dead host fails quickly. Shared by every DocumentService.
struct DownloadHttpClient {
    PlainOptions options{std::chrono::milliseconds(10000), std::chrono::milliseconds(10000)};
};

struct PlainAnswer {
    enum class Failure {
        none,
        status,     // the final answer was not 2xx
        cancelled,
        timeout,
        network,    // connection, certificate, a body cut short, a refused redirect
        sink,       // the body could not be written, or the progress callback threw
    };
    Failure failure = Failure::none;
    int status = 0;        // of the final answer; 0 when none arrived
    Headers headers;       // of the final answer
    QByteArray body;       // get() only
    qint64 received = 0;   // body bytes taken (after any content decoding)
    QString detail;        // what went wrong, in the transport's words

    bool ok() const { return failure == Failure::none; }
    // The user's text for a failure ("网络超时，请检查网络连接", "服务器响应错误: 404", ...).
    QString message() const;
    QByteArray header(const QByteArray &name) const;
};

class PlainHttp {
public:
    // (received, total); total is -1 when the answer gives no usable length.
    using Progress = std::function<void(qint64, qint64)>;

    static QCoro::Task<PlainAnswer> head(QUrl url, PlainOptions options = {});
    static QCoro::Task<PlainAnswer> get(QUrl url, PlainOptions options = {});
    // The 2xx body goes into `sink` (open for writing) as it arrives.
    static QCoro::Task<PlainAnswer> getInto(QUrl url, std::shared_ptr<QIODevice> sink, Progress onProgress,
                                            PlainOptions options = {});

    // The body's length as the answer announces it: -1 without "content-length", or when
    // the body is content-encoded (its length is then not what arrives).
    static qint64 announcedLength(const Headers &headers);

private:
    static QCoro::Task<PlainAnswer> exchange(QByteArray method, QUrl url, std::shared_ptr<QIODevice> sink,
                                             Progress onProgress, PlainOptions options);
};

}  // namespace app
