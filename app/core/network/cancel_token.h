#pragma once
// Cancels the requests that carry it. A copy shares the token (like a handle); a
// cancelled token stays cancelled, and a request started with it fails at once with
// `CancelException` without reaching the service.

#include <QString>

#include <functional>
#include <memory>

namespace app {

class CancelToken {
public:
    CancelToken();

    // Aborts every request in flight with this token; their callers get the
    // cancellation error, possibly before cancel() returns.
    void cancel(const QString &reason = {});
    bool isCancelled() const;
    QString reason() const;

    // For the transport: `abort` runs on cancel() while the registration lives.
    using Registration = std::shared_ptr<void>;
    Registration onCancel(std::function<void()> abort) const;

    bool operator==(const CancelToken &other) const { return m_state == other.m_state; }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace app
