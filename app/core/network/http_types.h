#pragma once
// Requests and answers as they pass through `HttpClient`, its interceptors and the wire.

#include "app/core/network/cancel_token.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace app {

class ResponseStream;

enum class HttpMethod { get, post, put, delete_ };

// How an answer body is handed over.
enum class ResponseType {
    Json,    // decoded when the answer's content type is JSON, else a text
    Plain,   // always a text
    Bytes,   // undecoded bytes
    Stream,  // a ResponseStream, delivered as the body arrives
};

using Headers = QList<QPair<QByteArray, QByteArray>>;
// (sent, total) for uploads; (received, total or -1) for downloads.
using ProgressCallback = std::function<void(qint64, qint64)>;

// A multipart/form-data body. Files are read when the request is sent.
struct MultipartForm {
    struct Field {
        QString name;
        QString value;
    };
    struct File {
        QString name;       // form field name, "file" for the service's uploads
        QString path;       // local path; only its own file name is sent
        QString contentType = QStringLiteral("application/octet-stream");
    };
    QList<Field> fields;
    QList<File> files;

    // The file name a part carries: the last piece of the path, whichever separator.
    static QString partFileName(const QString &path);
};

// A request body: none, JSON (an object or array; a JSON text goes out as raw text),
// a multipart form, or raw bytes.
using RequestData = std::variant<std::monostate, QJsonValue, MultipartForm, QByteArray>;

// Per-request options; anything set overrides the client's settings for that request.
// A time-out of zero means none.
struct RequestOptions {
    Headers headers{};
    std::optional<std::chrono::milliseconds> connectTimeout{};
    std::optional<std::chrono::milliseconds> sendTimeout{};
    std::optional<std::chrono::milliseconds> receiveTimeout{};
    std::optional<ResponseType> responseType{};
    std::optional<QString> contentType{};
};

// One request as interceptors see it. `url()` joins `baseUrl` and `path`.
struct HttpRequest {
    QByteArray method = "GET";
    QString baseUrl;
    QString path;             // relative to baseUrl ("/x"), or a full URL used unchanged
    QVariantMap queryParameters;
    RequestData data;
    Headers headers;
    QString contentType;
    ResponseType responseType = ResponseType::Json;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds sendTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    std::optional<CancelToken> cancelToken;
    ProgressCallback onSendProgress;
    ProgressCallback onReceiveProgress;
    QString savePath;         // non-empty: the body goes to this file (download)

    QUrl url() const;
    QByteArray header(const QByteArray &name) const;  // case-insensitive
    void setHeader(const QByteArray &name, const QByteArray &value);  // replaces
    // True when the request goes to the service (a relative path, or a full URL under baseUrl).
    bool isForService() const;
    // True when `target` lies under baseUrl (same scheme, host and port, path below it).
    bool isServiceUrl(const QUrl &target) const;
};

struct HttpResponse {
    int statusCode = 0;
    Headers headers;
    // Json/Plain answers: the decoded JSON or the text; null for Bytes and Stream.
    QJsonValue data;
    QByteArray bytes;                         // Bytes answers
    std::shared_ptr<ResponseStream> stream;   // Stream answers
    HttpRequest request;                      // as it was sent, after the request interceptors
    QUrl url;                                 // the URL that answered, after any redirects

    QByteArray header(const QByteArray &name) const;
    // The request was for the service and the service itself answered it (no redirect
    // took it elsewhere).
    bool isFromService() const;
};

// `base` followed by `path`, then every "//" after the scheme's "://" made one "/";
// a path that already is an http(s) URL is returned unchanged. Relative paths with a
// "." or ".." segment, and paths holding an empty pathSegment(), are refused
// (std::invalid_argument): nothing may walk out of the API or onto another route.
// Query values are percent-encoded; null values are left out, lists repeat their key.
QUrl joinUrl(const QString &base, const QString &path, const QVariantMap &query = {});

// A path parameter (an id, a code, an order number) as one percent-encoded segment,
// so no value can turn into another path: "a/b" -> "a%2Fb". An empty value would vanish
// in the "//" collapse and change the route: it gives a marker that joinUrl refuses.
QString pathSegment(const QString &value);
QString pathSegment(qint64 value);

}  // namespace app
