#include "app/di/injection.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/managers/event_bus.h"
#include "app/core/network/http_client.h"
#include "app/core/platform_messenger.h"
#include "app/core/services/audio/native_audio_player_service.h"
#include "app/core/services/token_service.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/device_repository.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/payment_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/di/app_module.h"
#include "app/di/service_locator.h"

namespace app {
namespace {

// Each repository gets an HttpClient of its own (and, through BaseRepository, its own
// cancellation token), so disposing one never cancels another's requests.
template <typename Interface, typename Implementation>
void registerRepository(ServiceLocator &locator)
{
    locator.registerFactory<Interface>([&locator]() -> std::unique_ptr<Interface> {
        return std::make_unique<Implementation>(locator.make<HttpClient>());
    });
}

QString speechChannelName() { return QStringLiteral("com.mirelo.audio/streamplayer"); }

QCoro::Task<QString> storedToken()
{
    const std::optional<QString> token = co_await TokenService::getToken();
    co_return token.value_or(QString());
}

}  // namespace

void registerDependencies(std::shared_ptr<KVStorage> storage)
{
    ServiceLocator &locator = serviceLocator();

    locator.registerSingleton<KVStorage>(std::move(storage));
    locator.registerFactory<HttpClient>([] { return std::make_unique<HttpClient>(); });
    // The bus is process-wide already; the locator only hands it out.
    locator.registerSingleton<EventBus>(std::shared_ptr<EventBus>(EventBus::instance(), [](EventBus *) {}));
    locator.registerSingleton<DownloadHttpClient>(AppModule::downloadClient());
    locator.registerSingleton<SpeechService>(AppModule::speechService());
    locator.registerSingleton<AuthCubit>(AppModule::authCubit());
    locator.registerSingleton<AudioPlayService>(std::shared_ptr<AudioPlayService>(AudioPlayServiceFactory::create(
        platformChannel(speechChannelName()), [] { return storedToken(); },
        [] { return AppSettings::current().apiBaseUrl(); })));

    registerRepository<AiChatRepository, AiChatRepositoryImpl>(locator);
    registerRepository<PersonalityUserAvatarRepository, PersonalityUserAvatarRepository>(locator);
    registerRepository<GroupChatRepository, GroupChatRepositoryImpl>(locator);
    registerRepository<SuggestionRepository, SuggestionRepository>(locator);
    registerRepository<AuthUserRepository, AuthUserRepository>(locator);
    registerRepository<PaymentRepository, PaymentRepository>(locator);
    registerRepository<DeviceRepository, DeviceRepository>(locator);
}

QCoro::Task<> configureDependencies()
{
    std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
    registerDependencies(std::move(storage));
}

}  // namespace app
