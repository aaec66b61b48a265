#pragma once
// Outcome of every repository operation.
//
//   Result<T> r = co_await repo.someOperation();
//   if (r.isSuccess()) use(r.data()); else showToast(r.error().message);
//
// Build one with `Success<T>{value}` / `Failure{code, message}` (both convert to any
// Result<T>); `Result<void>` is an operation with no data. Failures never cross a
// repository boundary as exceptions.

#include <QString>
#include <QVariant>
#include <QtCore/qglobal.h>

#include <utility>
#include <variant>

namespace app {

struct ErrorData {
    qint64 code = -1;   // service code, HTTP status, or -1 for a failure found by the client
    QString message;    // shown to the user unchanged
    QVariant details;   // never set; kept for log lines

    // "ErrorData(code: 5, message: m, details: null)", for logs only.
    QString toString() const;
    bool operator==(const ErrorData &other) const
    {
        return code == other.code && message == other.message && details == other.details;
    }
};

template <typename T>
struct Success {
    T data;
};
template <>
struct Success<void> {};
Success() -> Success<void>;
template <typename T>
Success(T) -> Success<T>;

struct Failure {
    ErrorData error;
    Failure(ErrorData e) : error(std::move(e)) {}
    Failure(qint64 code, QString message) : error{code, std::move(message), {}} {}
};

template <typename T>
class Result {
public:
    Result(Success<T> s) : m_value(std::in_place_index<0>, std::move(s.data)) {}
    Result(Failure f) : m_value(std::in_place_index<1>, std::move(f.error)) {}

    bool isSuccess() const { return m_value.index() == 0; }
    bool isFailure() const { return m_value.index() == 1; }
    // Only on a Success.
    const T &data() const { return std::get<0>(m_value); }
    T &data() { return std::get<0>(m_value); }
    // Only on a Failure.
    const ErrorData &error() const { return std::get<1>(m_value); }

    bool operator==(const Result &other) const = default;

private:
    std::variant<T, ErrorData> m_value;
};

template <>
class Result<void> {
public:
    Result(Success<void>) {}
    Result(Failure f) : m_error(std::move(f.error)), m_failed(true) {}

    bool isSuccess() const { return !m_failed; }
    bool isFailure() const { return m_failed; }
    const ErrorData &error() const { return m_error; }
    bool operator==(const Result &other) const = default;

private:
    ErrorData m_error;
    bool m_failed = false;
};

}  // namespace app
