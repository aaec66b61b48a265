/*
 * Turns request failures into typed exceptions whose text is meant for the user.
 * mapTransportError() converts a transport error alone, while ErrorHandler::handle() takes
 * whatever was thrown, passes an AppException through and words the transport kinds in finer
 * detail. Both return a plain AppException by value, so the subclass is lost and the stored kind
 * is what remains; raise() uses it to throw the matching subclass again.
 */
#include "app/core/network/app_exception.h"

#include "app/core/network/json_read.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace app {

// The UTF-8 form is built from m_message because the parameter has already been moved from, so
// m_message must be declared before m_utf8.
AppException::AppException(Kind kind, QString message, qint64 statusCode)
    : m_kind(kind), m_message(std::move(message)), m_statusCode(statusCode), m_utf8(m_message.toUtf8())
{
}

void AppException::raise() const
{
    switch (m_kind) {
    case Kind::Network: throw NetworkException(m_message);
    case Kind::Api: throw ApiException(m_statusCode, m_message);
    case Kind::Cancel: throw CancelException(m_message);
    case Kind::Auth: throw AuthException(m_message);
    case Kind::Permission: throw PermissionException(m_message);
    case Kind::Parse: throw ParseException(m_message);
    // Leaves for the throw below, which also catches a value outside the enum, so the function
    // never returns normally.
    case Kind::Business: break;
    }
    throw BusinessException(m_message);
}

// The status is -1, which no HTTP response carries, so it cannot be mistaken for a real code.
ApiException ApiException::nullException()
{
    return ApiException(-1, QStringLiteral("服务器返回数据为空"));
}

// `this->` matters in the last initializer: the plain name would mean the parameter, which is
// already moved from.
TransportError::TransportError(Kind kind, QString description, bool socketCause)
    : kind(kind), description(std::move(description)), socketCause(socketCause),
      m_utf8(this->description.toUtf8())
{
}

FormatError::FormatError(QString text) : text(std::move(text)), m_utf8(this->text.toUtf8()) {}

QString defaultStatusMessage(int status)
{
    switch (status) {
    case 400: return QStringLiteral("请求参数错误");
    case 401: return QStringLiteral("未授权，请登录后再试");
    case 403: return QStringLiteral("没有权限访问该资源");
    case 404: return QStringLiteral("请求的资源不存在");
    case 500: return QStringLiteral("服务器内部错误");
    case 502: return QStringLiteral("服务器网关错误，后端服务不可用");
    case 503: return QStringLiteral("服务器暂时不可用，请稍后重试");
    case 504: return QStringLiteral("网关超时，请检查网络连接");
    default: break;
    }
    // Status 418, for example, gives "请求失败 (状态码: 418)".
    return QStringLiteral("请求失败 (状态码: %1)").arg(status);
}

namespace {

// The first of "message", "error", "msg" that is present and not null; it must be a text.
std::optional<QString> bodyMessage(const QJsonValue &body)
{
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject object = body.toObject();
    for (const char *key : {"message", "error", "msg"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        // Null counts as absent: {"message": null, "error": "x"} yields "x".
        if (value.isUndefined() || value.isNull())
            continue;
        // A wrong type ends the search instead of moving on to the next key: {"message": 5, "msg":
        // "x"} throws.
        if (!value.isString())
            throw json::JsonTypeError(QStringLiteral("\"%1\": expected a text, got %2")
                                          .arg(QLatin1String(key), json::kindName(value)));
        return value.toString();
    }
    return std::nullopt;
}

// The text form of a JSON value as the error handler shows it ("null" for null).
QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Integers are printed separately because QString::number(double) keeps six significant
        // digits and would show 1234567 as 1.23457e+06.
        return json::kindName(value) == QLatin1String("integer") ? QString::number(value.toInteger())
                                                                  : QString::number(value.toDouble());
    case QJsonValue::String: return value.toString();
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

// Shows the server's own text only for statuses other than 401, 403, 404 and those from 500 up,
// which have fixed wordings here.
AppException badResponseForHandler(const TransportError &error)
{
    // Without a response the status is 0, which passes the checks below and ends as an
    // ApiException with the generic text.
    const int status = error.response ? error.response->statusCode : 0;
    if (status == 401)
        return AuthException();
    if (status == 403)
        return PermissionException();
    if (status == 404)
        return ApiException(404, QStringLiteral("请求的资源不存在"));
    if (status >= 500)
        return ApiException(status, QStringLiteral("服务器错误"));
    QString message = QStringLiteral("请求失败");
    if (error.response) {
        // A value of any type is accepted, so {"message": 42} shows "42"; a body with neither key
        // is shown whole, objects and arrays as compact JSON.
        const QJsonValue body = error.response->data;
        if (body.isObject() && body.toObject().contains(QLatin1String("message")))
            message = valueText(body.toObject().value(QLatin1String("message")));
        else if (body.isObject() && body.toObject().contains(QLatin1String("error")))
            message = valueText(body.toObject().value(QLatin1String("error")));
        else if (!body.isNull() && !body.isUndefined())
            message = valueText(body);
    }
    return ApiException(status, message);
}

}  // namespace

QString sourceChangedMessage() { return QStringLiteral("文件在上传时被修改"); }

AppException mapTransportError(const TransportError &error)
{
    using K = TransportError::Kind;
    // There is no default label, so a compiler can report a kind added later; the return after the
    // switch covers values outside the enum.
    switch (error.kind) {
    case K::ConnectTimeout:
    case K::SendTimeout:
    case K::ReceiveTimeout:
        return NetworkException(QStringLiteral("网络超时，请检查网络连接"));
    case K::BadCertificate:
    case K::ConnectionError:
    case K::Unknown:
        return NetworkException(QStringLiteral("网络错误，请稍后重试"));
    case K::Cancel:
        return CancelException();
    case K::SourceChanged:
        return BusinessException(sourceChangedMessage());
    case K::BadResponse: {
        const int status = error.response ? error.response->statusCode : 0;
        // A text from the body wins; only when there is none does the status choose the wording,
        // so a bare 404 gives "请求的资源不存在".
        const std::optional<QString> message = error.response ? bodyMessage(error.response->data) : std::nullopt;
        return ApiException(status, message ? *message : defaultStatusMessage(status));
    }
    }
    return NetworkException(QStringLiteral("网络错误，请稍后重试"));
}

// `error` must hold an exception, since rethrowing a null pointer is undefined.
AppException ErrorHandler::handle(std::exception_ptr error)
{
    try {
        // Rethrowing brings back the type behind the pointer. The clauses are tried in order, so
        // the specific types must stay ahead of std::exception.
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e;
    } catch (const TransportError &e) {
        using K = TransportError::Kind;
        switch (e.kind) {
        case K::ConnectTimeout: return NetworkException(QStringLiteral("连接超时，请检查网络"));
        case K::SendTimeout: return NetworkException(QStringLiteral("请求发送超时，请重试"));
        case K::ReceiveTimeout: return NetworkException(QStringLiteral("响应接收超时，请重试"));
        case K::BadCertificate:
        case K::ConnectionError: return NetworkException(QStringLiteral("请求出错: ") + e.description);
        case K::Cancel: return CancelException();
        case K::Unknown:
            // The description is left out for a socket failure and appended for other unknown
            // causes.
            if (e.socketCause)
                return NetworkException(QStringLiteral("网络连接失败，请检查网络"));
            return NetworkException(QStringLiteral("网络错误: ") + e.description);
        case K::BadResponse: return badResponseForHandler(e);
        case K::SourceChanged: return BusinessException(sourceChangedMessage());
        }
    } catch (const FormatError &) {
        return ParseException();
    } catch (const std::exception &e) {
        return BusinessException(QStringLiteral("未知错误: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
    // Reached when the thrown object matches none of the typed clauses, such as a thrown int.
    return BusinessException(QStringLiteral("未知错误: unknown error"));
}

// Takes the message as it is, without the prefixes and mapping of handle(); `unknown` serves only
// for objects of neither caught type. Here too `error` must not be null.
QString errorText(std::exception_ptr error, const QString &unknown)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return unknown;
}

}  // namespace app
