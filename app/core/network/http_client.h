#pragma once
// The client of the service's REST API and its event streams.
//
//   HttpClient client;                                   // base: service URL + "/api/v2"
//   HttpResponse r = co_await client.get("/user/info", {.queryParameters = {{"id", 7}}});
//   co_await client.post("/upload", {.data = form, .cancelToken = token,
//                                    .onSendProgress = [](qint64 sent, qint64 total) {}});
//   HttpResponse s = co_await client.postStream("/x/saa/chat/dialogue", body);  // s.stream
//
// Two configurations: the JSON client (connect 30 s, receive 30 s, no send time-out,
// JSON decoded when the answer says it is JSON) and the event-stream client (30/60/120 s,
// "Accept: text/event-stream", "Cache-Control: no-cache", body as a ResponseStream).
// Both run the chain: the process's DeviceInterceptor, then an authentication interceptor
// of their own from the factory set with setAuthInterceptorFactory (none until then).
//
// Every failure is thrown as an AppException (see mapTransportError); an answer in
// 200..299 is never an error, whatever its body says. A path starting with "/" is joined
// to the base URL (doubled "/" made single); a full http(s) URL is used unchanged.
// Use pathSegment() for every path parameter.
//
// Calls copy what they need before their first suspension: the client (and whoever owns
// it) may be destroyed while its requests are in flight. Progress callbacks run until the
// request ends, owner or not: capture a QPointer or a lifetime guard, not a bare `this`.

#include "app/core/network/http_transport.h"
#include "app/core/network/http_types.h"
#include "app/core/network/interceptor.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace app {

// Settings of one of the two configurations. Time-outs of zero mean none.
struct ClientOptions {
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{30000};
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{30000};
    QString contentType = QStringLiteral("application/json");
    ResponseType responseType = ResponseType::Json;
    Headers headers;
};

struct RequestArgs {
    RequestData data{};
    QVariantMap queryParameters{};
    std::optional<CancelToken> cancelToken{};
    RequestOptions options{};
    ProgressCallback onSendProgress{};
};

struct DownloadArgs {
    QVariantMap queryParameters{};
    std::optional<CancelToken> cancelToken{};
    RequestOptions options{};
    ProgressCallback onReceiveProgress{};
};

class HttpClient {
public:
    HttpClient();                          // base URL from AppSettings
    explicit HttpClient(const QString &baseUrl);

    ClientOptions &jsonOptions() { return m_json; }
    ClientOptions &streamOptions() { return m_stream; }
    const ClientOptions &jsonOptions() const { return m_json; }

    QCoro::Task<HttpResponse> get(const QString &path, RequestArgs args = {}) const;
    QCoro::Task<HttpResponse> post(const QString &path, RequestArgs args = {}) const;
    QCoro::Task<HttpResponse> put(const QString &path, RequestArgs args = {}) const;
    // DELETE ("delete" is taken by the language).
    QCoro::Task<HttpResponse> del(const QString &path, RequestArgs args = {}) const;

    // On the event-stream configuration; the answer's `stream` carries the body.
    QCoro::Task<HttpResponse> getStream(const QString &path, QVariantMap queryParameters = {}) const;
    QCoro::Task<HttpResponse> postStream(const QString &path, RequestData body = {}) const;

    // GET into a file (written under a temporary name, put in place when complete);
    // progress is (received, total or -1).
    QCoro::Task<HttpResponse> download(const QString &urlOrPath, const QString &savePath,
                                       DownloadArgs args = {}) const;

    // Makes the authentication interceptor of each client built afterwards.
    using InterceptorFactory = std::function<std::shared_ptr<Interceptor>()>;
    static void setAuthInterceptorFactory(InterceptorFactory factory);

private:
    using Chain = std::vector<std::shared_ptr<Interceptor>>;
    static std::shared_ptr<const Chain> makeChain();
    HttpRequest makeRequest(const ClientOptions &client, QByteArray method, const QString &path,
                            const RequestOptions &options) const;
    QCoro::Task<HttpResponse> call(QByteArray method, const QString &path, RequestArgs args) const;
    static QCoro::Task<HttpResponse> execute(std::shared_ptr<const Chain> chain, HttpRequest request);

    ClientOptions m_json;
    ClientOptions m_stream;
    std::shared_ptr<const Chain> m_jsonChain;
    std::shared_ptr<const Chain> m_streamChain;
};

}  // namespace app
