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
#include "app/core/auth/account_scope.h"
#include "app/core/lifetime_scope.h"

#include <utility>

namespace app {

class AccountGuard {
public:
    explicit AccountGuard(LifetimeScope::Guard alive) : m_alive(std::move(alive)) {}

    explicit operator bool() const { return bool(m_alive) && bool(m_account); }
    bool isAlive() const { return bool(m_alive); }
    bool sameAccount() const { return bool(m_account); }

    // True when the answer must be dropped. A holder still there whose account has gone
    // runs `forget` first, which shows nothing of that account and lowers every flag:
    //
    //     if (current.drops([this] { emit(State{}); }))
    //         co_return;
    template <typename Forget>
    bool drops(Forget &&forget) const
    {
        if (!m_alive)
            return true;
        if (m_account)
            return false;
        forget();
        return true;
    }

private:
    LifetimeScope::Guard m_alive;
    AccountScope::Ticket m_account = AccountScope::ticket();
};

}  // namespace app
