#pragma once
#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>
#include <stdexcept>

namespace app {

enum class SSEErrorType { parseError, networkError, timeoutError, connectionError, unknownError };
QString typeName(SSEErrorType type);
// The Chinese text shown to the user for a failure of this kind.
QString userMessage(SSEErrorType type);

// A classified failure of an event stream. Thrown and passed around as a value.
class SSEError : public std::exception {
public:
    SSEError(SSEErrorType type, QString message, std::optional<QVariantMap> context = std::nullopt);

    static SSEError parseError(QString m, std::optional<QVariantMap> c = std::nullopt) { return {SSEErrorType::parseError, std::move(m), std::move(c)}; }
    static SSEError networkError(QString m, std::optional<QVariantMap> c = std::nullopt) { return {SSEErrorType::networkError, std::move(m), std::move(c)}; }
    static SSEError timeoutError(QString m, std::optional<QVariantMap> c = std::nullopt) { return {SSEErrorType::timeoutError, std::move(m), std::move(c)}; }
    static SSEError connectionError(QString m, std::optional<QVariantMap> c = std::nullopt) { return {SSEErrorType::connectionError, std::move(m), std::move(c)}; }
    static SSEError unknownError(QString m, std::optional<QVariantMap> c = std::nullopt) { return {SSEErrorType::unknownError, std::move(m), std::move(c)}; }

    SSEErrorType type() const { return m_type; }
    const QString &message() const { return m_message; }
    const std::optional<QVariantMap> &context() const { return m_context; }
    QString userMessage() const { return app::userMessage(m_type); }
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    SSEErrorType m_type;
    QString m_message;
    std::optional<QVariantMap> m_context;
    QByteArray m_what;
};

// Sorts any failure into one of the five kinds. Outside conditions (std::runtime_error and
// the transport's exceptions) are sorted by the words of their text; programming errors
// (std::logic_error) and anything else are unknown.
class SSEErrorHandler {
public:
    SSEError handleError(std::exception_ptr error, std::optional<QVariantMap> context = std::nullopt) const;
    // An outside condition told by its text form.
    SSEError handleError(const QString &text, std::optional<QVariantMap> context = std::nullopt) const;
};

}  // namespace app
