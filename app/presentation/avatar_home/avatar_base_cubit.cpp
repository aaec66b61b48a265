/*
 * Keeps the avatar home's state current: it loads the avatar list, settles which avatar is current
 * and pages that avatar's chat sessions into a map keyed by avatar code. The load and selection
 * coroutines copy the state, change the copy and emit it, and they check a guard after a
 * suspension before going on. Bus events pass through debounce timers and end in the same load
 * methods that direct callers use. Avatars have to be loaded before sessions are paged, because
 * paging takes its avatar code from the state.
 */
#include "app/presentation/avatar_home/avatar_base_cubit.h"

#include "app/core/auth/account_guard.h"
#include "app/core/managers/app_events.h"
#include "app/core/storage/kv_storage.h"
#include "app/core/storage/storage_factory.h"
#include "app/core/storage/storage_keys.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/personality_user_avatar_repository.h"
#include "app/di/service_locator.h"
#include "app/presentation/avatar_page/avatar_sidebar_cubit.h"
#include "app/presentation/tabs/tab_cubit.h"

namespace app {

std::optional<IPageAiChatSession> AvatarBaseState::sessionList() const
{
    if (!currentAvatarId)
        return std::nullopt;
    const auto it = sessionMap.constFind(*currentAvatarId);
    if (it == sessionMap.constEnd())
        return std::nullopt;
    return *it;
}

bool AvatarBaseState::hasMore() const
{
    const std::optional<IPageAiChatSession> page = sessionList();
    if (!page)
        return true;
    // A page without counts reads as page 1 of 1 and so has no more; page 2 of 3 gives true, page
    // 3 of 3 false.
    return page->current.value_or(1) < page->pages.value_or(1);
}

AvatarBaseCubit::AvatarBaseCubit(std::shared_ptr<PersonalityUserAvatarRepository> avatars,
                                 std::shared_ptr<AiChatRepository> chats, EventBus *bus, AvatarBaseOptions options)
    : BaseCubit(AvatarBaseState{}), m_avatars(std::move(avatars)), m_chats(std::move(chats)), m_bus(bus), m_options(std::move(options))
{
    const DebounceTimerMaker make = m_options.timers ? m_options.timers : DebounceTimerMaker(makeEventLoopDebounceTimer);
    // The timers are made before the early return for a null bus, because close() stops all three
    // without checking them.
    m_refreshTimer = make();
    m_poppedTimer = make();
    m_editedTimer = make();
    if (!bus)
        return;
    m_refreshSub = bus->on<RefreshMyAvatarsEvent>(this, [this](const RefreshMyAvatarsEvent &) {
        arm(*m_refreshTimer, [this] { handleRefreshEvent(); });
    });
    m_poppedSub = bus->on<ChatScreenPoppedEvent>(this, [this](const ChatScreenPoppedEvent &e) {
        // The event is just a reference and the timer acts after this handler has returned, so the
        // code is copied into the closure.
        const QString code = e.avatarCode;
        arm(*m_poppedTimer, [this, code] { handleChatScreenPopped(code); });
    });
    m_editedSub = bus->on<EditAvatarUpdatedEvent>(this, [this](const EditAvatarUpdatedEvent &e) {
        const QString code = e.avatarCode;
        arm(*m_editedTimer, [this, code] { handleEditAvatarUpdated(code); });
    });
}

AvatarBaseCubit::~AvatarBaseCubit() = default;

void AvatarBaseCubit::close()
{
    // Subscriptions are cancelled first, so that no event can arm a timer again after it has been
    // stopped.
    m_refreshSub.cancel();
    m_poppedSub.cancel();
    m_editedSub.cancel();
    for (DebounceTimer *timer : {m_refreshTimer.get(), m_poppedTimer.get(), m_editedTimer.get()})
        timer->stop();
    BaseCubit::close();
}

void AvatarBaseCubit::arm(DebounceTimer &timer, std::function<void()> act)
{
    // The closed check runs when the timer fires, not when it is armed, so an action still pending
    // at close() is dropped.
    timer.start(m_options.debounce, [this, act = std::move(act)] {
        if (!isClosed())
            act();
    });
}

void AvatarBaseCubit::handleRefreshEvent()
{
    // An injected selector wins over the locator's TabCubit. With neither, the tab stays as it is
    // and the reload still runs.
    if (m_options.selectTab) {
        m_options.selectTab(0);
    } else if (const std::shared_ptr<TabCubit> tabs = serviceLocator().get<TabCubit>()) {
        tabs->setIndex(0);
    }
    refreshAll();
}

void AvatarBaseCubit::handleChatScreenPopped(const QString &avatarCode)
{
    // An empty optional is unequal to any string, so the event is ignored when no avatar is
    // current as well as when it names another one.
    if (state().currentAvatarId == avatarCode)
        pageSessionList();
}

void AvatarBaseCubit::handleEditAvatarUpdated(const QString &avatarCode)
{
    if (state().currentAvatarId == avatarCode)
        loadUserAvatars();
}

QCoro::Task<std::shared_ptr<KVStorage>> AvatarBaseCubit::openStorage() const
{
    if (m_options.storage)
        co_return co_await m_options.storage();
    co_return co_await StorageFactory::create();
}

QCoro::Task<std::optional<QString>> AvatarBaseCubit::savedAvatarId() const
{
    // The avatar current in this run wins over the stored choice. Storage is read just while the
    // state has no code, as at the start or after cleanAll().
    if (state().currentAvatarId)
        co_return state().currentAvatarId;
    const QString key = StorageKeys::selectedAvatarId;
    std::shared_ptr<KVStorage> storage;
    // Storage that fails to open, or comes back null, counts as no saved choice, so the avatar
    // load carries on.
    try {
        storage = co_await openStorage();
    } catch (...) {
        co_return std::nullopt;
    }
    if (!storage)
        co_return std::nullopt;
    co_return storage->getString(key);
}

QCoro::Task<> AvatarBaseCubit::loadUserAvatars()
{
    const AccountGuard alive(lifetime(), m_avatarLoads);
    AvatarBaseState loading = state();
    loading.isLoading = true;
    loading.errorMessage = QString();
    emit(std::move(loading));
    // The local copy keeps the repository alive while the request is suspended, even if the cubit
    // goes away meanwhile.
    const std::shared_ptr<PersonalityUserAvatarRepository> avatars = m_avatars;
    std::optional<Result<QList<UserAvatarBriefResponse>>> answer;
    QString thrown;
    try {
        answer.emplace(co_await avatars->listUserAvatars());
    } catch (...) {
        thrown = errorText(std::current_exception());
    }
    if (alive.drops([this] { cleanAll(); }))
        co_return;
    if (!answer || !answer->isSuccess()) {
        // The state is read afresh after the await; emitting the earlier copy would undo changes
        // made while the request ran. Avatars already loaded stay in place.
        AvatarBaseState failed = state();
        failed.isLoading = false;
        failed.errorMessage = answer ? answer->error().message : thrown;
        emit(std::move(failed));
        co_return;
    }
    const QList<UserAvatarBriefResponse> list = answer->data();
    const std::optional<QString> preferred = co_await savedAvatarId();
    // Reading the preference suspended the load again, so the guard is asked a second time before
    // anything is announced or emitted.
    if (alive.drops([this] { cleanAll(); }))
        co_return;
    const std::optional<UserAvatarBriefResponse> chosen = chooseAvatar(list, preferred);
    if (chosen) {
        // The bus hears of the avatar before the new state is emitted, so a handler that runs at
        // once still reads the previous avatar from this cubit. A missing code is announced as an
        // empty string.
        if (m_bus)
            m_bus->emit(std::make_shared<CurrentAvatarChangedEvent>(chosen->avatarCode.value_or(QString())));
    }
    AvatarBaseState next = state();
    next.userAvatars = list;
    next.isLoading = false;
    if (chosen) {
        // An avatar without a code keeps the previous code, as a value that is not given would.
        if (chosen->avatarCode)
            next.currentAvatarId = chosen->avatarCode;
        next.currentAvatar = chosen;
    }
    emit(std::move(next));
}

QCoro::Task<> AvatarBaseCubit::pageSessionList(bool isLoadMore)
{
    const std::optional<QString> code = state().currentAvatarId;
    if (!code)
        co_return;
    Pager &pager = m_sessionPagers[*code];
    // Pulling up an avatar with nothing shown yet asks for its first page.
    const bool first = pager.currentPage() == 0 && !pager.isLoading();
    const std::optional<Pager::Ticket> ticket = pager.begin(isLoadMore && !first ? PageLoad::more : PageLoad::refresh);
    // Without a ticket there is no request, and the sessions shown stay as they are.
    if (!ticket)
        co_return;
    const auto alive = lifetime();
    SessionPageQuery query;
    query.avatarCode = *code;
    query.currentPage = ticket->page();
    query.pageSize = kPageSize;
    const std::shared_ptr<AiChatRepository> chats = m_chats;
    std::optional<Result<IPageAiChatSession>> answer;
    // An exception leaves the answer empty, which is handled below like a failed result: the
    // ticket is failed and the stored sessions stay.
    try {
        answer.emplace(co_await chats->pageSessionList(*code, query));
    } catch (...) {
    }
    if (!alive)
        co_return;
    // Looked up again by code, because a reference into the map should not be held across an await
    // during which the map may change.
    Pager &landing = m_sessionPagers[*code];
    const Pager::Answer accepted = landing.accept(*ticket);
    if (accepted == Pager::Answer::signedOut) {
        AvatarBaseState next = state();
        next.sessionMap.remove(*code);
        emit(std::move(next));
    }
    if (accepted != Pager::Answer::apply)
        co_return;
    if (!answer || !answer->isSuccess()) {
        landing.fail(*ticket);
        co_return;
    }
    const IPageAiChatSession received = answer->data();
    IPageAiChatSession kept;
    kept.current = received.current;
    kept.total = received.total;
    kept.pages = received.pages;
    const auto stored = state().sessionMap.constFind(*code);
    const QList<AiChatSession> shown =
        stored == state().sessionMap.constEnd() ? QList<AiChatSession>{} : stored->records.value_or(QList<AiChatSession>{});
    // The pager builds the list to store from the sessions shown now and those received. The last
    // argument follows the rule of hasMore(): page 1 of 3 passes true, page 3 of 3 false.
    kept.records = landing.land(*ticket, shown, received.records.value_or(QList<AiChatSession>{}),
                                kept.current.value_or(1) < kept.pages.value_or(1));
    AvatarBaseState next = state();
    next.sessionMap.insert(*code, std::move(kept));
    emit(std::move(next));
}

QCoro::Task<> AvatarBaseCubit::refreshData() { return pageSessionList(false); }

QCoro::Task<> AvatarBaseCubit::loadMore() { return pageSessionList(true); }

// A failed avatar load does not stop the second step: if a current code is still in the state, its
// sessions are refreshed anyway.
QCoro::Task<> AvatarBaseCubit::refreshAll()
{
    const AccountGuard alive(lifetime());
    co_await loadUserAvatars();
    if (!alive)
        co_return;
    co_await pageSessionList(false);
}

QCoro::Task<> AvatarBaseCubit::selectAvatar(UserAvatarBriefResponse avatar)
{
    // Two optionals are compared, so an avatar without a code also ends here while no avatar is
    // current.
    if (avatar.avatarCode == state().currentAvatarId)
        co_return;
    const auto alive = lifetime();
    const QString key = StorageKeys::selectedAvatarId;
    const QString code = avatar.avatarCode.value_or(QString());
    try {
        std::shared_ptr<KVStorage> storage = co_await openStorage();
        if (storage && alive)
            co_await storage->setString(key, code);
    } catch (...) {
        // The choice still applies for this run.
    }
    if (!alive)
        co_return;
    AvatarBaseState next = state();
    next.currentAvatarId = code;
    next.currentAvatar = avatar;
    emit(std::move(next));
    // Has to follow the emit, since paging reads the newly chosen code from the state.
    co_await pageSessionList(false);
}

void AvatarBaseCubit::cleanAll()
{
    // Reset, not erased: a page on its way must not match a later load's generation.
    for (Pager &pager : m_sessionPagers)
        pager.reset();
    // A default state empties the avatars, the current avatar and the session map; the error text
    // alone is carried over.
    AvatarBaseState empty;
    empty.errorMessage = state().errorMessage;
    emit(std::move(empty));
}

}  // namespace app
