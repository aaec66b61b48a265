/*
 * Fills the service locator at start-up: configureDependencies waits for the storage, then
 * registerDependencies records how each type is obtained. Singletons are built on the spot, except
 * the billing repository, which waits for its first get(). Factories only store a lambda, which
 * runs at each make() and pulls its parts from the locator at that moment. Order therefore matters
 * for what is built at once: TabCubit and MineCubit need their repositories, the HttpClient
 * factory, the bus and AuthCubit registered above them, while the factories could change places
 * among themselves.
 */
#include "app/di/injection.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_settings.h"
#include "app/core/managers/event_bus.h"
#include "app/core/network/auth_interceptor.h"
#include "app/core/network/http_client.h"
#include "app/core/platform_messenger.h"
#include "app/core/services/audio/native_audio_player_service.h"
#include "app/core/services/download/document_service.h"
#include "app/core/services/download/download_service.h"
#include "app/core/services/token_service.h"
#include "app/core/services/voice_player/voice_player_service.h"
#include "app/presentation/create_avatar/avatar_questionnaire_cubit.h"
#include "app/presentation/create_avatar/create_avatar_cubit.h"
#include "app/presentation/voice/my_voice_cubit.h"
#include "app/presentation/voice/voice_selection_cubit.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/auth_user_repository.h"
#include "app/data/repositories/billing_repository.h"
#include "app/data/repositories/code_table_repository.h"
#include "app/data/repositories/dating_repository.h"
#include "app/data/repositories/device_repository.h"
#include "app/data/repositories/folder_repository.h"
#include "app/data/repositories/group_chat_repository.h"
#include "app/data/repositories/inspire_tool_repository.h"
#include "app/data/repositories/memory_repository.h"
#include "app/data/repositories/payment_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/data/repositories/platform_avatar_repository.h"
#include "app/data/repositories/point_repository.h"
#include "app/data/repositories/poster_repository.h"
#include "app/data/repositories/public_group_repository.h"
#include "app/data/repositories/resource_repository.h"
#include "app/data/repositories/soul_repository.h"
#include "app/data/repositories/upload_repository.h"
#include "app/data/repositories/withdraw_repository.h"
#include "app/di/app_module.h"
#include "app/di/service_locator.h"
#include "app/presentation/conversation/conversation_cubit.h"
#include "app/presentation/dating/dating_match_cubit.h"
#include "app/presentation/message/message_cubit.h"
#include "app/presentation/avatar_home/avatar_base_cubit.h"
#include "app/presentation/group/group_setting_cubit.h"
#include "app/presentation/paying/paying_holders.h"
#include "app/presentation/group/select_member_cubit.h"
#include "app/presentation/login/login_cubit.h"
#include "app/presentation/dialogue/chat_message_cubit.h"
#include "app/presentation/dialogue/chat_upload_cubit.h"
#include "app/presentation/invites/invite_cubit.h"
#include "app/presentation/invites/withdraw_cubit.h"
#include "app/presentation/knowledge/link_preview_cubit.h"
#include "app/presentation/history/history_search_cubits.h"
#include "app/presentation/onboarding/onboarding_bloc.h"
#include "app/presentation/tabs/tab_cubit.h"
#include "app/presentation/avatar_page/avatar_sidebar_cubit.h"
#include "app/presentation/avatar_completion/avatar_completion_cubit.h"
#include "app/presentation/edit_avatar/edit_avatar_cubit.h"
#include "app/presentation/explore/explore_avatar_cubit.h"
#include "app/presentation/explore/explore_avatar_search_cubit.h"
#include "app/presentation/explore/explore_cubit.h"
#include "app/presentation/mine/mine_cubit.h"
#include "app/presentation/explore/explore_search_cubit.h"

namespace app {
namespace {

// Each repository gets an HttpClient of its own (and, through BaseRepository, its own
// cancellation token), so disposing one never cancels another's requests.
template <typename Interface, typename Implementation>
void registerRepository(ServiceLocator &locator)
{
    // The lambda keeps a reference to the locator and runs at each make<Interface>(), so the
    // HttpClient factory has to exist by then, not when this line runs. The result becomes an
    // Interface pointer before the locator holds it as void*, which is the type make() casts it
    // back to.
    locator.registerFactory<Interface>([&locator]() -> std::unique_ptr<Interface> {
        return std::make_unique<Implementation>(locator.make<HttpClient>());
    });
}

QString speechChannelName() { return QStringLiteral("com.mirelo.audio/streamplayer"); }

// Turns a missing token into an empty string, so the audio service's callback yields a plain
// QString and no optional.
QCoro::Task<QString> storedToken()
{
    const std::optional<QString> token = co_await TokenService::getToken();
    co_return token.value_or(QString());
}

}  // namespace

// Runs once per locator: a second call throws at the KVStorage registration, because that type is
// already there, unless reset() came in between. The lambdas below refer to the process's locator,
// not to a local copy, so they stay usable after this function returns.
void registerDependencies(std::shared_ptr<KVStorage> storage)
{
    // Before the first client is made: the singletons below keep theirs for the whole run,
    // and a client made without the interceptor never sends the login.
    AuthInterceptor::install();
    ServiceLocator &locator = serviceLocator();

    // The parameter is empty after this move. Later code takes the storage from the locator, as
    // the PayCubit and OnboardingBloc factories do, and shares this one object.
    locator.registerSingleton<KVStorage>(std::move(storage));
    // Has to come before TabCubit and MineCubit: building those two makes four repositories at
    // once, and each takes a client from this factory. Without it make<HttpClient>() throws
    // ServiceLocatorError during start-up.
    locator.registerFactory<HttpClient>([] { return std::make_unique<HttpClient>(); });
    locator.registerFactory<DownloadService>([] { return std::make_unique<DownloadService>(); });
    // Builds its DownloadService directly and not through the factory above, so a change to that
    // registration does not reach this holder.
    locator.registerFactory<LinkPreviewCubit>(
        [] { return std::make_unique<LinkPreviewCubit>(std::make_shared<DownloadService>()); });
    // The bus is process-wide already; the locator only hands it out.
    locator.registerSingleton<EventBus>(std::shared_ptr<EventBus>(EventBus::instance(), [](EventBus *) {}));
    // One plain client for the whole run; every DocumentService made below shares it.
    locator.registerSingleton<DownloadHttpClient>(AppModule::downloadClient());
    locator.registerSingleton<SpeechService>(AppModule::speechService());
    // MineCubit below receives a bare pointer to this object, so it must be registered first. The
    // locator's entry keeps the object alive after the temporary shared_ptr used there is gone.
    // reset() releases in reverse order, so the locator lets go of MineCubit before it lets go of
    // this.
    locator.registerSingleton<AuthCubit>(AppModule::authCubit());
    // Token and base address go in as functions, not as values, so each call reads what is current
    // then and not what was set at start-up. The token function returns a task, so its answer has
    // to be awaited.
    locator.registerSingleton<AudioPlayService>(std::shared_ptr<AudioPlayService>(AudioPlayServiceFactory::create(
        platformChannel(speechChannelName()), [] { return storedToken(); },
        [] { return AppSettings::current().apiBaseUrl(); })));
    // Its player is opened on first use, not here.
    locator.registerSingleton<VoicePlayerService>(std::make_shared<VoicePlayerService>());

    // From here to SoulRepository only recipes are stored and nothing is built. The first type is
    // the key callers ask by: make<UploadRepository>() works, while make<UploadRepositoryImpl>()
    // throws.
    registerRepository<PublicGroupRepository, PublicGroupRepositoryImpl>(locator);
    registerRepository<UploadRepository, UploadRepositoryImpl>(locator);
    registerRepository<AiChatRepository, AiChatRepositoryImpl>(locator);
    // Built without arguments, so it cannot use registerRepository, which passes an HttpClient to
    // the constructor.
    locator.registerFactory<PosterRepository>([] { return std::make_unique<PosterRepository>(); });
    registerRepository<PointRepository, PointRepositoryImpl>(locator);
    registerRepository<DatingRepository, DatingRepositoryImpl>(locator);
    registerRepository<PersonalityUserAvatarRepository, PersonalityUserAvatarRepositoryImpl>(locator);
    registerRepository<GroupChatRepository, GroupChatRepositoryImpl>(locator);
    registerRepository<MemoryRepository, MemoryRepositoryImpl>(locator);
    registerRepository<CodeTableRepository, CodeTableRepositoryImpl>(locator);
    registerRepository<PlatformAvatarRepository, PlatformAvatarRepositoryImpl>(locator);
    registerRepository<ResourceRepository, ResourceRepositoryImpl>(locator);
    // One class serves as both key and implementation here, as also for AuthUserRepository,
    // PaymentRepository and DeviceRepository.
    registerRepository<SuggestionRepository, SuggestionRepository>(locator);
    registerRepository<AuthUserRepository, AuthUserRepository>(locator);
    registerRepository<InspireToolRepository, InspireToolRepositoryImpl>(locator);
    // Must stay above the next registration, whose arguments call make<SoulRepository>() and
    // make<PersonalityUserAvatarRepository>() at once. MineCubit needs AuthUserRepository and
    // PointRepository in the same way.
    registerRepository<SoulRepository, SoulRepositoryImpl>(locator);
    // One tab state for the whole run, made now: it follows the unread count and the poem
    // from the bus also where only the desktop frame is shown.
    locator.registerSingleton<TabCubit>(std::make_shared<TabCubit>(
        std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()),
        std::shared_ptr<SoulRepository>(locator.make<SoulRepository>()), locator.get<EventBus>().get()));
    // The Mine tab's one holder: it loads at once and follows sign-in and sign-out from now on.
    locator.registerSingleton<MineCubit>(std::make_shared<MineCubit>(
        std::shared_ptr<AuthUserRepository>(locator.make<AuthUserRepository>()),
        std::shared_ptr<PointRepository>(locator.make<PointRepository>()), locator.get<AuthCubit>().get()));
    // make() returns a unique_ptr, and wrapping it in a shared_ptr only changes the type the
    // constructor receives: the repository is new and no other holder has it. The factories below
    // follow the same pattern.
    locator.registerFactory<MyAvatarCubit>([&locator] {
        return std::make_unique<MyAvatarCubit>(
            std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()));
    });
    locator.registerFactory<DocumentService>([&locator] {
        return std::make_unique<DocumentService>(QString(), locator.get<DownloadHttpClient>());
    });
    registerRepository<PaymentRepository, PaymentRepository>(locator);
    registerRepository<DeviceRepository, DeviceRepository>(locator);
    // One for the whole run: the order list and the invoice views hear each other's notices.
    locator.registerLazySingleton<BillingRepository>([&locator]() -> std::shared_ptr<BillingRepository> {
        // Runs at the first get<BillingRepository>() and not again, so its HttpClient is made then
        // and kept. Callers must use get(); make<BillingRepository>() throws, because the type is
        // a singleton.
        return std::make_shared<BillingRepositoryImpl>(locator.make<HttpClient>());
    });
    registerRepository<WithdrawRepository, WithdrawRepositoryImpl>(locator);
    registerRepository<FolderRepository, FolderRepositoryImpl>(locator);
    // A new conversation list for each scope that asks (the desktop frame, the messages tab).
    locator.registerFactory<ConversationCubit>([&locator] {
        // The repository's unique_ptr goes straight in, so the holder is its sole owner. The bus
        // goes in as a bare pointer that the holder must not delete. The shared_ptr returned by
        // get() ends with this statement, but the pointer stays good because the bus is
        // process-wide and its registration has a deleter that does nothing.
        return std::make_unique<ConversationCubit>(locator.make<PersonalityUserAvatarRepository>(), locator.get<EventBus>().get());
    });
    locator.registerFactory<MessageCubit>([] { return std::make_unique<MessageCubit>(); });
    // Each sign-in screen gets its own holder over a repository of its own.
    locator.registerFactory<LoginCubit>([&locator] {
        // Only the repository is new. AuthCubit is the shared one, so every sign-in screen works
        // on the same object MineCubit was given.
        return std::make_unique<LoginCubit>(locator.make<AuthUserRepository>(), locator.get<AuthCubit>());
    });
    // The chat page's holders: each with a chat repository of its own.
    locator.registerFactoryParam<ChatUploadCubit>([&locator](const QString &code) {
        // Obtained with make<ChatUploadCubit>(code); make() without the argument throws, because
        // the registration is of the other kind. The code comes first here but second for
        // HistorySearchCubit, so the two bodies are not interchangeable.
        return std::make_unique<ChatUploadCubit>(code, std::shared_ptr<AiChatRepository>(locator.make<AiChatRepository>()));
    });
    locator.registerFactoryParam<HistorySearchCubit>([&locator](const QString &code) {
        return std::make_unique<HistorySearchCubit>(std::shared_ptr<AiChatRepository>(locator.make<AiChatRepository>()), code);
    });
    locator.registerFactory<ChatMessageCubitFactory>([&locator] {
        // A locator factory takes at most one QString, but a chat holder needs an avatar code, an
        // optional session and the sign-in flag. So make() gives out an object wrapping a
        // function, and the caller then calls that function with the three values.
        return std::make_unique<ChatMessageCubitFactory>(ChatMessageCubitFactory{
            [&locator](QString avatarCode, std::optional<QString> sessionId, bool isLoggedIn) {
                // Runs once per chat holder: two calls give two holders with two chat repositories
                // and the same AudioPlayService. The inner lambda refers to the locator itself, so
                // it still works after the outer lambda has returned.
                return std::make_unique<ChatMessageCubit>(std::shared_ptr<AiChatRepository>(locator.make<AiChatRepository>()),
                                                          locator.get<AudioPlayService>(), std::move(avatarCode),
                                                          std::move(sessionId), isLoggedIn);
            }});
    });
    // The invites page's and the withdrawal page's holders, each over repositories of its own.
    locator.registerFactory<InviteCubit>([&locator] {
        return std::make_unique<InviteCubit>(std::shared_ptr<AuthUserRepository>(locator.make<AuthUserRepository>()),
                                             std::shared_ptr<WithdrawRepository>(locator.make<WithdrawRepository>()));
    });
    locator.registerFactory<WithdrawCubit>(
        [&locator] { return std::make_unique<WithdrawCubit>(std::shared_ptr<WithdrawRepository>(locator.make<WithdrawRepository>())); });
    // The group screens' holders, each over repositories of its own.
    locator.registerFactory<GroupSettingCubit>([&locator] {
        // Both repositories belong to this holder alone, while the bus is the shared one, passed
        // as a bare pointer as for ConversationCubit.
        return std::make_unique<GroupSettingCubit>(std::shared_ptr<GroupChatRepository>(locator.make<GroupChatRepository>()),
                                                   std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()),
                                                   locator.get<EventBus>().get());
    });
    locator.registerFactory<SelectMemberCubit>([&locator] {
        return std::make_unique<SelectMemberCubit>(std::shared_ptr<PlatformAvatarRepository>(locator.make<PlatformAvatarRepository>()),
                                                   std::shared_ptr<GroupChatRepository>(locator.make<GroupChatRepository>()),
                                                   std::shared_ptr<CodeTableRepository>(locator.make<CodeTableRepository>()),
                                                   locator.get<AuthCubit>());
    });
    // The match screen builds its own holder; the locator offers one the same way.
    locator.registerFactory<DatingMatchCubit>([&locator] {
        // This GroupChatRepository is not the one a GroupSettingCubit or SelectMemberCubit holds.
        // Each make() gives another object, so nothing kept inside one is seen by the others.
        return std::make_unique<DatingMatchCubit>(std::shared_ptr<DatingRepository>(locator.make<DatingRepository>()),
                                                  std::shared_ptr<GroupChatRepository>(locator.make<GroupChatRepository>()));
    });
    // The voice samples' holders: a repository of their own, the one shared player.
    locator.registerFactory<voice::MyVoiceCubit>([&locator] {
        // The player has to come from get(), because it is registered as a singleton and make()
        // would throw. VoiceSelectionCubit receives the same player.
        return std::make_unique<voice::MyVoiceCubit>(std::shared_ptr<ResourceRepository>(locator.make<ResourceRepository>()),
                                                     locator.get<VoicePlayerService>());
    });
    locator.registerFactory<voice::VoiceSelectionCubit>([&locator] {
        return std::make_unique<voice::VoiceSelectionCubit>(
            std::shared_ptr<ResourceRepository>(locator.make<ResourceRepository>()), locator.get<VoicePlayerService>());
    });
    locator.registerFactory<AvatarSidebarCubit>([&locator] {
        return std::make_unique<AvatarSidebarCubit>(std::shared_ptr<PlatformAvatarRepository>(locator.make<PlatformAvatarRepository>()),
                                                    std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()),
                                                    std::shared_ptr<MemoryRepository>(locator.make<MemoryRepository>()));
    });
    locator.registerFactory<edit_avatar::McpCubit>([&locator] {
        return std::make_unique<edit_avatar::McpCubit>(std::shared_ptr<ResourceRepository>(locator.make<ResourceRepository>()));
    });
    // The discovery holders: a new one for each screen or tab, over repositories of its own.
    locator.registerFactory<ExploreAvatarSearchCubit>([&locator] {
        return std::make_unique<ExploreAvatarSearchCubit>(std::shared_ptr<PlatformAvatarRepository>(locator.make<PlatformAvatarRepository>()),
                                                          std::shared_ptr<CodeTableRepository>(locator.make<CodeTableRepository>()));
    });
    locator.registerFactory<ExploreSearchCubit>([&locator] {
        return std::make_unique<ExploreSearchCubit>(std::shared_ptr<PlatformAvatarRepository>(locator.make<PlatformAvatarRepository>()));
    });
    locator.registerFactory<ExploreAvatarCubit>([&locator] {
        return std::make_unique<ExploreAvatarCubit>(std::shared_ptr<PlatformAvatarRepository>(locator.make<PlatformAvatarRepository>()));
    });
    locator.registerFactory<ExploreCubit>([&locator] {
        // One make<ExploreCubit>() builds four repositories and so four HttpClients. If one of
        // these registrations were removed, start-up would still succeed and the throw would come
        // only when this holder is first made.
        return std::make_unique<ExploreCubit>(std::shared_ptr<CodeTableRepository>(locator.make<CodeTableRepository>()),
                                              std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()),
                                              std::shared_ptr<PlatformAvatarRepository>(locator.make<PlatformAvatarRepository>()),
                                              std::shared_ptr<PublicGroupRepository>(locator.make<PublicGroupRepository>()));
    });
    // The phone home's holder: a new one for each home, over the app's one bus.
    locator.registerFactory<AvatarBaseCubit>([&locator] {
        return std::make_unique<AvatarBaseCubit>(std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()),
                                                 std::shared_ptr<AiChatRepository>(locator.make<AiChatRepository>()),
                                                 locator.get<EventBus>().get());
    });
    locator.registerFactory<AvatarCompletionCubit>([&locator] {
        return std::make_unique<AvatarCompletionCubit>(
            std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()));
    });
    // The creating and paying screens' holders, each over repositories of its own.
    locator.registerFactory<QRScanCubit>([] { return std::make_unique<QRScanCubit>(); });
    locator.registerFactory<CreateEmptyAvatarCubit>([&locator] {
        // The order is platform, payment, personality here, but platform, personality, payment for
        // CreateAvatarCubit below. Keep each list as its own constructor expects.
        return std::make_unique<CreateEmptyAvatarCubit>(
            std::shared_ptr<PlatformAvatarRepository>(locator.make<PlatformAvatarRepository>()),
            std::shared_ptr<PaymentRepository>(locator.make<PaymentRepository>()),
            std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()));
    });
    locator.registerFactory<CreateAvatarCubit>([&locator] {
        return std::make_unique<CreateAvatarCubit>(
            std::shared_ptr<PlatformAvatarRepository>(locator.make<PlatformAvatarRepository>()),
            std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()),
            std::shared_ptr<PaymentRepository>(locator.make<PaymentRepository>()));
    });
    locator.registerFactory<AvatarQuestionnaireCubit>([&locator] {
        return std::make_unique<AvatarQuestionnaireCubit>(
            std::shared_ptr<PersonalityUserAvatarRepository>(locator.make<PersonalityUserAvatarRepository>()));
    });
    locator.registerFactory<PayCubit>([&locator] {
        return std::make_unique<PayCubit>(std::shared_ptr<PaymentRepository>(locator.make<PaymentRepository>()),
                                          locator.get<KVStorage>());
    });
    // A new introduction holder for each visit, over the app's one storage.
    locator.registerFactory<OnboardingBloc>([&locator] { return std::make_unique<OnboardingBloc>(locator.get<KVStorage>()); });
}

// Await this task before the first lookup: while the storage is still opening, none of these types
// is registered and get() or make() throws.
QCoro::Task<> configureDependencies()
{
    // Registration waits here because KVStorage is an eager singleton and needs a finished object.
    // If create() throws, the exception goes to whoever awaits this task and nothing is
    // registered.
    std::shared_ptr<KVStorage> storage = co_await StorageFactory::create();
    registerDependencies(std::move(storage));
}

}  // namespace app
