#include "app/presentation/tabs/tab_cubit.h"

#include <atomic>

namespace app {

SnackBarConfig::SnackBarConfig(QString message, QString actionLabel, std::function<void()> action)
    : message(std::move(message)), actionLabel(std::move(actionLabel)), action(std::move(action))
{
    static std::atomic<quint64> serials{0};
    m_serial = ++serials;
}

TabState TabState::copyWith(Changes changes) const
{
    TabState next = *this;
    next.config = std::move(changes.config);
    if (changes.index)
        next.index = *changes.index;
    if (changes.unreadCount)
        next.unreadCount = *changes.unreadCount;
    if (changes.dailyPoem)
        next.dailyPoem = *changes.dailyPoem;
    if (changes.showDailyPoem)
        next.showDailyPoem = *changes.showDailyPoem;
    if (changes.hasFetchedTodayPoem)
        next.hasFetchedTodayPoem = *changes.hasFetchedTodayPoem;
    return next;
}

bool TabState::poemCardVisible() const
{
    return DailyPoemState{dailyPoem, showDailyPoem, hasFetchedTodayPoem}.cardVisible();
}

TabCubit::TabCubit(std::shared_ptr<PersonalityUserAvatarRepository> avatarRepository,
                   std::shared_ptr<SoulRepository> soulRepository, EventBus *eventBus, QObject *parent)
    : BaseCubit(withRepositories, {avatarRepository}, TabState{}, parent),
      m_avatarRepository(std::move(avatarRepository)),
      m_soulRepository(std::move(soulRepository)),
      m_eventBus(eventBus),
      m_poem(std::make_unique<DailyPoemCubit>(m_soulRepository))
{
    connect(m_poem.get(), &StateHolder::changed, this, [this] { takePoemState(); });
    fetchUnreadCount();
    // The bus hands a new listener its latest event first: a sign-in that came before
    // this holder still asks for the count.
    if (m_eventBus)
        m_subscription = m_eventBus->subscribe(this, [this](const AppEventPtr &event) { onEvent(event); });
}

TabCubit::~TabCubit()
{
    m_subscription.cancel();
}

void TabCubit::setIndex(int index) { emit(state().copyWith({.index = index})); }

void TabCubit::showSnackBar(SnackBarConfig config) { emit(state().copyWith({.config = std::move(config)})); }

QCoro::Task<> TabCubit::fetchUnreadCount()
{
    if (isClosed())
        co_return;
    auto alive = lifetime();
    const Result<qint64> result = co_await m_avatarRepository->getTotalUnreadCount();
    if (!alive || isClosed() || !result.isSuccess())
        co_return;
    emit(state().copyWith({.unreadCount = result.data()}));
}

void TabCubit::clearUnreadCount() { emit(state().copyWith({.unreadCount = 0})); }

QCoro::Task<> TabCubit::fetchTodayPoem(QString avatarCode)
{
    if (isClosed())
        co_return;
    co_await m_poem->fetchTodayPoem(std::move(avatarCode));
}

QCoro::Task<> TabCubit::closeDailyPoem()
{
    if (isClosed())
        co_return;
    co_await m_poem->closeDailyPoem();
}

void TabCubit::close()
{
    if (isClosed())
        return;
    m_subscription.cancel();
    m_poem->close();
    BaseCubit::close();
}

void TabCubit::onEvent(const AppEventPtr &event)
{
    if (event->as<UnreadCountClearedEvent>()) {
        fetchUnreadCount();
    } else if (const auto *auth = event->as<AuthStateChangedEvent>()) {
        if (auth->isLoggedIn)
            fetchUnreadCount();
        else
            clearUnreadCount();
    } else if (const auto *avatar = event->as<CurrentAvatarChangedEvent>()) {
        fetchTodayPoem(avatar->avatarCode);
    }
}

void TabCubit::takePoemState()
{
    const DailyPoemState &poem = m_poem->state();
    emit(state().copyWith({.dailyPoem = std::make_optional(poem.dailyPoem),
                           .showDailyPoem = poem.showDailyPoem,
                           .hasFetchedTodayPoem = poem.hasFetchedTodayPoem}));
}

}  // namespace app
