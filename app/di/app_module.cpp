/*
 * Each call builds a new default-constructed object; sharing begins only when registerDependencies
 * gives the result to registerSingleton.
 */
#include "app/di/app_module.h"

#include "app/core/auth/auth_cubit.h"

namespace app {

std::shared_ptr<DownloadHttpClient> AppModule::downloadClient()
{
    return std::make_shared<DownloadHttpClient>();
}

std::shared_ptr<AuthCubit> AppModule::authCubit()
{
    return std::make_shared<AuthCubit>();
}

std::shared_ptr<SpeechService> AppModule::speechService()
{
    return std::make_shared<SpeechService>();
}

}  // namespace app
