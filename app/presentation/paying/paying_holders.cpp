/*
 * Creates the cubits of the creating and paying screens. Three of the factories return the
 * locator's cubit if one is registered and otherwise build one over fresh repositories, or over
 * none for the scanner. The member factory always builds its own cubit and asks the locator only
 * for the repository.
 */
#include "app/presentation/paying/paying_holders.h"

#include "app/core/network/http_client.h"
#include "app/data/repositories/payment_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/di/service_locator.h"

namespace app {

// The caller owns the result; PayView releases it and makes it a Qt child. The registration is
// checked first so that a program without it still gets a working cubit.
std::unique_ptr<PayCubit> makePayCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<PayCubit>())
        return locator.make<PayCubit>();
    return std::make_unique<PayCubit>(std::make_shared<PaymentRepository>(std::make_shared<HttpClient>()), nullptr);
}

// In the fallback each of the three repositories gets an HTTP client of its own, so they share no
// client object.
std::unique_ptr<CreateEmptyAvatarCubit> makeCreateEmptyAvatarCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<CreateEmptyAvatarCubit>())
        return locator.make<CreateEmptyAvatarCubit>();
    return std::make_unique<CreateEmptyAvatarCubit>(
        std::make_shared<PlatformAvatarRepositoryImpl>(std::make_shared<HttpClient>()),
        std::make_shared<PaymentRepository>(std::make_shared<HttpClient>()),
        std::make_shared<PersonalityUserAvatarRepositoryImpl>(std::make_shared<HttpClient>()));
}

std::unique_ptr<QRScanCubit> makeQRScanCubit()
{
    ServiceLocator &locator = serviceLocator();
    if (locator.isRegistered<QRScanCubit>())
        return locator.make<QRScanCubit>();
    return std::make_unique<QRScanCubit>();
}

// Here the repository is what can be replaced through the locator: registering a MemberCubit would
// have no effect on this function.
std::unique_ptr<MemberCubit> makeMemberCubit()
{
    ServiceLocator &locator = serviceLocator();
    std::shared_ptr<PlatformAvatarRepository> repository;
    if (locator.isRegistered<PlatformAvatarRepository>())
        repository = std::shared_ptr<PlatformAvatarRepository>(locator.make<PlatformAvatarRepository>());
    else
        repository = std::make_shared<PlatformAvatarRepositoryImpl>(std::make_shared<HttpClient>());
    return std::make_unique<MemberCubit>(std::move(repository));
}

}  // namespace app
