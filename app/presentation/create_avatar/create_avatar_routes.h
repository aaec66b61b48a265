#pragma once
// The soul-forge screens' routes and holders.
#include "app/presentation/create_avatar/avatar_questionnaire_cubit.h"
#include "app/presentation/create_avatar/create_avatar_cubit.h"
#include "app/routes/app_router.h"

#include <functional>
#include <memory>

namespace app {

// The locator's holders; without the app's registrations (gallery), ones over
// repositories of their own.
std::unique_ptr<CreateAvatarCubit> makeCreateAvatarCubit();
std::unique_ptr<AvatarQuestionnaireCubit> makeAvatarQuestionnaireCubit();

// Installs "/create_avatar" and "/avatar_questionnaire" through `replace` (path, builder).
void addCreateAvatarRoutes(const std::function<void(const QString &, AppRouter::Builder)> &replace);

}  // namespace app
