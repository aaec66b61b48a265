#pragma once
// AccountGuard: a holder's lifetime guard and the account ticket taken together,
// for the coroutines of holders that show the signed-in account's data. It turns
// false once the holder has gone or the account that asked has signed out or
// changed, so one check after each co_await covers both:
//
//     const AccountGuard current(lifetime());
//     auto list = co_await m_repo->fetch();
//     if (!current)
//         co_return;                       // gone, or another account's answer
//
// `isAlive()` alone says whether `this` may still be touched (to lower a loading
// flag of an answer that is dropped); `drops` does both checks and the lowering.
//
// A load the holder may ask again (a refresh, the next account's load after a sign-in)
// names its LatestLoad: only the answer of the latest one lands, and an earlier one is
// dropped untouched, as the later load owns what is shown and its flags.
#include "app/core/auth/account_scope.h"
#include "app/core/lifetime_scope.h"

#include <utility>

namespace app {

// The loads of one kind a holder runs (its list, its summary): a member next to its state.
class LatestLoad {
public:
    quint64 begin() { return ++m_latest; }
    bool isLatest(quint64 load) const { return load == m_latest; }

private:
    quint64 m_latest = 0;
};

class AccountGuard {
public:
    explicit AccountGuard(LifetimeScope::Guard alive) : m_alive(std::move(alive)) {}
    // A new load of `loads`: any earlier one on its way is dropped when it answers.
    AccountGuard(LifetimeScope::Guard alive, LatestLoad &loads)
        : m_alive(std::move(alive)), m_loads(&loads), m_load(loads.begin())
    {
    }

    explicit operator bool() const { return bool(m_alive) && isLatest() && bool(m_account); }
    bool isAlive() const { return bool(m_alive); }
    bool sameAccount() const { return bool(m_account); }

    // True when the answer must be dropped. The latest load of a holder still there whose
    // account has gone runs `forget` first, which shows nothing of that account and lowers
    // every flag:
    //
    //     if (current.drops([this] { emit(State{}); }))
    //         co_return;
    template <typename Forget>
    bool drops(Forget &&forget) const
    {
        if (!m_alive || !isLatest())
            return true;
        if (m_account)
            return false;
        forget();
        return true;
    }

private:
    // Only while the holder is alive: `m_loads` is its member.
    bool isLatest() const { return !m_loads || m_loads->isLatest(m_load); }

    LifetimeScope::Guard m_alive;
    LatestLoad *m_loads = nullptr;
    quint64 m_load = 0;
    AccountScope::Ticket m_account = AccountScope::ticket();
};

}  // namespace app
