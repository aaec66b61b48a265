/*
 * Gives failures of an event stream a kind, a user text and a printable form. An exception enters
 * through the exception_ptr overload of handleError, which settles some cases by C++ type and
 * hands the what() text of the others to the text overload. That one picks the kind by searching
 * for words. The handler holds no state, so calls do not affect each other.
 */
#include "app/core/services/sse/sse_error.h"

namespace app {

QString typeName(SSEErrorType type)
{
    // Must keep the order of SSEErrorType, whose value is the index.
    static const char *const names[] = {"parseError", "networkError", "timeoutError", "connectionError", "unknownError"};
    return QStringLiteral("SSEErrorType.") + QLatin1String(names[static_cast<int>(type)]);
}

QString userMessage(SSEErrorType type)
{
    switch (type) {
    case SSEErrorType::parseError: return QStringLiteral("数据解析失败，请稍后重试");
    case SSEErrorType::networkError: return QStringLiteral("网络连接失败，请检查网络设置");
    case SSEErrorType::timeoutError: return QStringLiteral("请求超时，请检查网络连接");
    case SSEErrorType::connectionError: return QStringLiteral("连接服务器失败，请稍后重试");
    case SSEErrorType::unknownError: break;
    }
    return QStringLiteral("发生未知错误，请稍后重试");
}

// m_what keeps the UTF-8 bytes alive for the pointer that what() returns. It is built from
// m_message, as the parameter has been moved from, and so relies on m_message being declared
// first.
SSEError::SSEError(SSEErrorType type, QString message, std::optional<QVariantMap> context)
    : m_type(type), m_message(std::move(message)), m_context(std::move(context)), m_what(m_message.toUtf8())
{
}

QString SSEError::toString() const
{
    // No context prints as null, an empty one as {}.
    QString ctx = QStringLiteral("null");
    if (m_context) {
        QStringList parts;
        for (auto it = m_context->cbegin(); it != m_context->cend(); ++it)
            parts << it.key() + QStringLiteral(": ") + it.value().toString();
        ctx = QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return QStringLiteral("SSEError{type: ") + app::typeName(m_type) + QStringLiteral(", message: ") + m_message
        + QStringLiteral(", context: ") + ctx + QLatin1Char('}');
}

SSEError SSEErrorHandler::handleError(const QString &t, std::optional<QVariantMap> context) const
{
    auto has = [&](const char *a, const char *b) {
        return t.contains(QLatin1String(a)) || t.contains(QLatin1String(b));
    };
    // The first match wins, so the order matters: "Connection timeout" is a timeoutError, and
    // "network connection lost" a connectionError. Only the listed spellings count; "TIMEOUT"
    // stays unknown.
    SSEErrorType type = SSEErrorType::unknownError;
    if (has("timeout", "Timeout"))
        type = SSEErrorType::timeoutError;
    else if (has("connection", "Connection"))
        type = SSEErrorType::connectionError;
    else if (has("network", "Network"))
        type = SSEErrorType::networkError;
    else if (has("parse", "Parse") || has("json", "JSON") || has("format", "Format"))
        type = SSEErrorType::parseError;
    return SSEError(type, t, std::move(context));
}

SSEError SSEErrorHandler::handleError(std::exception_ptr error, std::optional<QVariantMap> context) const
{
    if (!error) return SSEError::unknownError(QStringLiteral("未知错误"), std::move(context));
    try {
        std::rethrow_exception(error);
    } catch (const SSEError &e) {
        // Already classified, so it is returned with its own context and the one passed in is not
        // used. This handler and the next must precede std::exception, which would catch both.
        return e;
    } catch (const std::logic_error &e) {
        // The words are not searched here: a std::invalid_argument saying "bad format" stays
        // unknown.
        return SSEError::unknownError(QString::fromUtf8(e.what()), std::move(context));
    } catch (const std::exception &e) {
        return handleError(QString::fromUtf8(e.what()), std::move(context));
    } catch (...) {
    }
    return SSEError::unknownError(QStringLiteral("未知错误"), std::move(context));
}

}  // namespace app
