#pragma once
// Client-side errors.
//
// `AppException` is what `HttpClient` throws (its kinds below, each a subclass so that
// `catch (const CancelException &)` works); `what()`/`message` is the user text.
// `TransportError` is the raw failure of one exchange on the wire (what interceptors and
// the retry path see); `HttpClient` maps it to an `AppException` before the caller sees it.
// `ErrorHandler::handle` turns any thrown value into an `AppException`.

#include "app/core/network/http_types.h"

#include <QString>
#include <QtCore/qglobal.h>

#include <exception>
#include <memory>

namespace app {

class AppException : public std::exception {
public:
    enum class Kind { Network, Api, Cancel, Auth, Permission, Parse, Business };

    AppException() = default;
    AppException(Kind kind, QString message, qint64 statusCode = 0);

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // ApiException only: the status (-1 for nullException).
    qint64 statusCode() const { return m_statusCode; }
    QString toString() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // Throws this error again as its own kind (a copy held as AppException would
    // otherwise lose it).
    [[noreturn]] void raise() const;

private:
    Kind m_kind = Kind::Business;
    QString m_message;
    qint64 m_statusCode = 0;
    QByteArray m_utf8;
};

class NetworkException : public AppException {
public:
    explicit NetworkException(QString message) : AppException(Kind::Network, std::move(message)) {}
};
class ApiException : public AppException {
public:
    ApiException(qint64 statusCode, QString message)
        : AppException(Kind::Api, std::move(message), statusCode) {}
    // Status -1, "服务器返回数据为空": a parser's answer to an empty payload.
    static ApiException nullException();
};
class CancelException : public AppException {
public:
    explicit CancelException(QString message = QStringLiteral("请求已取消"))
        : AppException(Kind::Cancel, std::move(message)) {}
};
class AuthException : public AppException {
public:
    explicit AuthException(QString message = QStringLiteral("未授权，请重新登录"))
        : AppException(Kind::Auth, std::move(message)) {}
};
class PermissionException : public AppException {
public:
    explicit PermissionException(QString message = QStringLiteral("没有权限访问该资源"))
        : AppException(Kind::Permission, std::move(message)) {}
};
class ParseException : public AppException {
public:
    explicit ParseException(QString message = QStringLiteral("数据解析失败"))
        : AppException(Kind::Parse, std::move(message)) {}
};
class BusinessException : public AppException {
public:
    // The whole text, usually "未知错误: " plus the cause.
    explicit BusinessException(QString message) : AppException(Kind::Business, std::move(message)) {}
};

// One failed exchange on the wire, before mapping.
class TransportError : public std::exception {
public:
    enum class Kind {
        ConnectTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadCertificate,
        BadResponse,   // status outside 200..299; `response` holds the answer
        Cancel,
        ConnectionError,
        Unknown,
        SourceChanged,  // an uploaded file no longer had the bytes it had when the upload began
    };

    TransportError(Kind kind, QString description, bool socketCause = false);

    Kind kind;
    QString description;      // the transport's own text
    bool socketCause = false; // Unknown kinds caused by a socket failure
    std::shared_ptr<const HttpResponse> response;

    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QByteArray m_utf8;
};

// A text that was meant to be JSON (or another format) and is not.
class FormatError : public std::exception {
public:
    explicit FormatError(QString text);
    QString text;
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QByteArray m_utf8;
};

// Map one transport failure to what callers of `HttpClient` receive. Throws a
// `JsonTypeError` when an error body's message member is not a text.
AppException mapTransportError(const TransportError &error);

// What an upload whose file changed under it ends with.
QString sourceChangedMessage();

// The text shown for a status without a usable message in the answer body.
QString defaultStatusMessage(int status);

// The text a failure shows for a thrown value: an AppException's message, else what(),
// else `unknown`.
QString errorText(std::exception_ptr error, const QString &unknown = QStringLiteral("unknown error"));

class ErrorHandler {
public:
    // Any thrown value to an AppException (an AppException is returned unchanged).
    static AppException handle(std::exception_ptr error);
};

}  // namespace app
