#pragma once
// AccountScope: whatever a signed-in account asked for is dropped when it
// answers after that account signed out or another signed in.
//
// Take a ticket before the request and check it after each co_await, next to
// the lifetime guard:
//
//     auto account = AccountScope::ticket();
//     auto page = co_await m_repo->fetch();
//     if (!alive || !account) co_return;   // signed out meanwhile
//
// The scope moves on when a sign-in or sign-out starts, not when it has been
// stored, so an answer that lands while the stored login is being cleared is
// already stale. UI thread only.
#include <QtGlobal>

namespace app {

class AccountScope {
public:
    class Ticket {
    public:
        bool isCurrent() const { return m_generation == AccountScope::generation(); }
        explicit operator bool() const { return isCurrent(); }

    private:
        friend class AccountScope;
        explicit Ticket(quint64 generation) : m_generation(generation) {}
        quint64 m_generation;
    };

    static Ticket ticket() { return Ticket(generation()); }
    static quint64 generation();
    // A sign-in, a sign-out, or a login ended by the service.
    static void moveOn();
};

}  // namespace app
