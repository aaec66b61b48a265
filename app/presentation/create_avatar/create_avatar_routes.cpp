/*
 * Builds the cubits of the two soul-forge pages and registers the pages' routes. Each factory
 * prefers the locator's registration and otherwise assembles a cubit over new repositories. The
 * caller becomes the owner: the screens release the pointer and make the cubit their child. The
 * route builders pass no cubit, so opening a page leads back to these factories.
 */
#include "app/presentation/create_avatar/create_avatar_routes.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/payment_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/create_avatar/avatar_questionnaire_view.h"
#include "app/presentation/create_avatar/create_avatar_screen.h"
#include "app/routes/route_args.h"

namespace app {

std::unique_ptr<CreateAvatarCubit> makeCreateAvatarCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<CreateAvatarCubit>())
        return locator.make<CreateAvatarCubit>();
    // Each repository gets an `HttpClient` of its own, so nothing set on one client carries over
    // to another.
    return std::make_unique<CreateAvatarCubit>(std::make_shared<PlatformAvatarRepositoryImpl>(std::make_shared<HttpClient>()),
                                               std::make_shared<PersonalityUserAvatarRepositoryImpl>(std::make_shared<HttpClient>()),
                                               std::make_shared<PaymentRepository>(std::make_shared<HttpClient>()));
}

std::unique_ptr<AvatarQuestionnaireCubit> makeAvatarQuestionnaireCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<AvatarQuestionnaireCubit>())
        return locator.make<AvatarQuestionnaireCubit>();
    return std::make_unique<AvatarQuestionnaireCubit>(
        std::make_shared<PersonalityUserAvatarRepositoryImpl>(std::make_shared<HttpClient>()));
}

// Nothing is built at registration: the lambdas capture nothing and create a page, still without a
// parent, only when the builder is called.
void addCreateAvatarRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace)
{
    replace(QStringLiteral("/create_avatar"), [](const RouteState &state, RouteScope &) -> QWidget * {
        const CreateAvatarRouteArgs args = CreateAvatarRouteArgs::from(state);
        return new CreateAvatarScreen(args.code, args.redeemCode);
    });
    replace(QStringLiteral("/avatar_questionnaire"), [](const RouteState &state, RouteScope &) -> QWidget * {
        // The view's constructor requires an avatar code but takes the nickname as an optional,
        // hence the two different accessors.
        return new AvatarQuestionnaireView(state.value(QStringLiteral("avatarCode")), state.param(QStringLiteral("nickname")));
    });
}

}  // namespace app
