#pragma once
// LifetimeScope: what keeps a coroutine from resuming into a deleted object.
//
// Hold one as the last member of any object whose member coroutines wait on
// something (a reply, a timer, a stream). Each such coroutine copies the guard
// before its first co_await and checks it after every co_await before it
// touches `this`:
//
//     QCoro::Task<> MyCubit::load() {
//         auto alive = lifetime();          // LifetimeScope::guard()
//         auto result = co_await m_repo->fetch();
//         if (!alive) co_return;
//         emit(...);
//     }
//
// When the scope ends (its destructor, or end() called first by an owner that
// must stop its work before its members go), the alive flag flips first and
// only then is the tracked work aborted: an aborted reply may resume its
// coroutine at once, which then sees the flag down and returns.

#include <QList>
#include <QPointer>
#include <QtCore/qglobal.h>

#include <functional>
#include <memory>

class QNetworkReply;

namespace app {

class LifetimeScope {
public:
    // A copyable view of the alive flag; true while the scope lives.
    class Guard {
    public:
        explicit operator bool() const { return m_alive && *m_alive; }
        bool isAlive() const { return bool(*this); }

    private:
        friend class LifetimeScope;
        explicit Guard(std::shared_ptr<const bool> alive) : m_alive(std::move(alive)) {}
        std::shared_ptr<const bool> m_alive;
    };

    LifetimeScope();
    ~LifetimeScope();
    Q_DISABLE_COPY_MOVE(LifetimeScope)

    Guard guard() const { return Guard(m_alive); }
    bool isAlive() const { return *m_alive; }

    // Aborted when the scope ends, unless it has finished or gone by then.
    // The scope never deletes the reply.
    void track(QNetworkReply *reply);

    // Run when the scope ends (cancel a token, stop a stream). The id lets the
    // caller drop the callback once its work is over.
    using Id = quint64;
    Id onEnd(std::function<void()> abort);
    void forget(Id id);

    // Flips the flag and aborts the tracked work now; later calls do nothing.
    void end();

private:
    std::shared_ptr<bool> m_alive;
    QList<QPointer<QNetworkReply>> m_replies;
    QList<std::pair<Id, std::function<void()>>> m_aborts;
    Id m_nextId = 1;
};

}  // namespace app
