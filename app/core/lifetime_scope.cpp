/*
 * Collects replies and callbacks while the shared flag is up and aborts them together in end().
 * Work handed in after that is aborted on the spot instead of being stored.
 */
#include "app/core/lifetime_scope.h"

#include <QNetworkReply>

#include <utility>

namespace app {

LifetimeScope::LifetimeScope() : m_alive(std::make_shared<bool>(true)) {}

LifetimeScope::~LifetimeScope()
{
    end();
}

void LifetimeScope::track(QNetworkReply *reply)
{
    if (!reply)
        return;
    // Pruning on each call keeps finished or deleted replies from piling up in a long-lived scope.
    m_replies.removeIf([](const QPointer<QNetworkReply> &r) { return !r || r->isFinished(); });
    if (!*m_alive) {
        reply->abort();
        return;
    }
    m_replies.append(reply);
}

LifetimeScope::Id LifetimeScope::onEnd(std::function<void()> abort)
{
    const Id id = m_nextId++;
    if (!*m_alive) {
        abort();
        return id;
    }
    m_aborts.append({id, std::move(abort)});
    return id;
}

void LifetimeScope::forget(Id id)
{
    m_aborts.removeIf([id](const auto &entry) { return entry.first == id; });
}

void LifetimeScope::end()
{
    if (!*m_alive)
        return;
    *m_alive = false;
    // Aborting may resume coroutines synchronously; work on detached copies.
    const auto replies = std::exchange(m_replies, {});
    for (const auto &reply : replies) {
        if (reply && !reply->isFinished())
            reply->abort();
    }
    // Detached only now, so a callback forgotten by a coroutine that resumed above is not run.
    const auto aborts = std::exchange(m_aborts, {});
    for (const auto &entry : aborts)
        entry.second();
}

}  // namespace app
