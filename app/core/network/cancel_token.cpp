/*
 * Keeps one shared state behind all copies of a token: cancel() flips it once and runs the
 * registered aborts, and dropping a registration takes its abort out of the list again.
 */
#include "app/core/network/cancel_token.h"

#include <QList>

#include <utility>

namespace app {

struct CancelToken::State {
    bool cancelled = false;
    QString reason;
    quint64 nextId = 1;
    QList<std::pair<quint64, std::function<void()>>> aborts;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel(const QString &reason)
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    m_state->reason = reason;
    // An abort may resume code that registers or drops registrations: work on a copy.
    const auto aborts = std::exchange(m_state->aborts, {});
    for (const auto &entry : aborts)
        entry.second();
}

bool CancelToken::isCancelled() const { return m_state->cancelled; }

QString CancelToken::reason() const { return m_state->reason; }

CancelToken::Registration CancelToken::onCancel(std::function<void()> abort) const
{
    const quint64 id = m_state->nextId++;
    m_state->aborts.append({id, std::move(abort)});
    std::weak_ptr<State> weak = m_state;
    // A shared_ptr that holds null still runs its deleter, so the last copy of the registration
    // removes the entry; the weak pointer lets it outlive the token.
    return std::shared_ptr<void>(nullptr, [weak, id](void *) {
        if (auto state = weak.lock())
            state->aborts.removeIf([id](const auto &entry) { return entry.first == id; });
    });
}

}  // namespace app
