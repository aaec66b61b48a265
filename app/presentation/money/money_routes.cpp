/*
 * Supplies the builders for the money pages. The withdraw and invite builders make a new cubit
 * each time they run, give it to the route's scope and pass the screen the pointer that own()
 * returns; the points page gets no cubit here. Since the locator is asked inside the builders,
 * registrations count as they are when a page opens, not when the routes are installed.
 */
#include "app/presentation/money/money_routes.h"

#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/withdraw_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/invites/invite_cubit.h"
#include "app/presentation/invites/withdraw_cubit.h"
#include "app/presentation/money/invite_screen.h"
#include "app/presentation/money/points_detail_screen.h"
#include "app/presentation/money/withdraw_screen.h"

namespace app::money {

namespace {

// The locator's holders, else ones of our own (a router built without the app's
// registrations, as under test).
WithdrawCubit *makeWithdrawCubit()
{
    // release() gives up the unique pointer's ownership, so the caller must hand the result to an
    // owner, here scope.own(), or it leaks.
    if (serviceLocator().isRegistered<WithdrawCubit>())
        return serviceLocator().make<WithdrawCubit>().release();
    return new WithdrawCubit(std::make_shared<WithdrawRepositoryImpl>());
}

InviteCubit *makeInviteCubit()
{
    if (serviceLocator().isRegistered<InviteCubit>())
        return serviceLocator().make<InviteCubit>().release();
    return new InviteCubit(std::make_shared<AuthUserRepository>(), std::make_shared<WithdrawRepositoryImpl>());
}

}  // namespace

void addMoneyRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    replace(QStringLiteral("/withdraw"),
            [](const RouteState &, RouteScope &scope) -> QWidget * { return new WithdrawScreen(scope.own(makeWithdrawCubit())); });
    replace(QStringLiteral("/invite"),
            [](const RouteState &, RouteScope &scope) -> QWidget * { return new InviteScreen(scope.own(makeInviteCubit())); });
    replace(QStringLiteral("/setting/points-detail"), [](const RouteState &, RouteScope &) -> QWidget * { return new PointsDetailScreen; });
}

}  // namespace app::money
