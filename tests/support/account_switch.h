#pragma once
// A sign-out (or a sign-in) as the holders see it, without clearing the stored login
// the program's later requests still use: the account scope moves on and the login's
// state says so; `announce` also puts it on the bus (which replays its newest event to
// every later subscriber).
#include "app/core/auth/account_scope.h"
#include "app/core/auth/auth_cubit.h"
#include "app/core/managers/app_events.h"
#include "app/core/managers/event_bus.h"

#include <memory>

namespace testing_support {

inline void switchAccount(app::AuthCubit *auth, app::AuthState now, bool announce = false)
{
    app::AccountScope::moveOn();
    const bool signedIn = now.status == app::AuthStatus::authenticated;
    if (auth)
        auth->emit(std::move(now));
    if (announce)
        app::EventBus::instance()->emit(std::make_shared<app::AuthStateChangedEvent>(signedIn));
}

inline void signOutKeepingLogin(app::AuthCubit *auth = nullptr, bool announce = false)
{
    switchAccount(auth, app::AuthState::unauthenticated(), announce);
}

}  // namespace testing_support
