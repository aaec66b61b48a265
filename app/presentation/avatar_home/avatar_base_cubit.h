#pragma once
// The phone home's state: the user's own avatars, the current one (remembered under
// "selected_avatar_id") and, per avatar shown since the last reset, its sessions page by
// page. Reloads itself when the bus reports changed avatars, a closed chat or a saved edit.
#include "app/core/auth/account_guard.h"
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "app/core/managers/event_bus.h"
#include "app/core/utils/debounce_timer.h"
#include "app/data/entity/ai_chat_entity.h"
#include "app/data/entity/user_avatar_entity.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class AiChatRepository;
class KVStorage;
class PersonalityUserAvatarRepository;

struct AvatarBaseState {
    QList<UserAvatarBriefResponse> userAvatars{};
    bool isLoading = false;
    std::optional<QString> currentAvatarId{};
    std::optional<UserAvatarBriefResponse> currentAvatar{};
    QMap<QString, IPageAiChatSession> sessionMap{};
    std::optional<QString> errorMessage{};

    // The current avatar's stored page, or none.
    std::optional<IPageAiChatSession> sessionList() const;
    // True without a stored page; else while its current page (1 when absent) is below
    // its page count (1 when absent).
    bool hasMore() const;

    bool operator==(const AvatarBaseState &) const = default;
};

struct AvatarBaseOptions {
    std::chrono::milliseconds debounce{500};
    DebounceTimerMaker timers{};                     // empty: the event loop's timers
    std::function<void(int)> selectTab{};            // empty: the locator's TabCubit::setIndex
    std::function<QCoro::Task<std::shared_ptr<KVStorage>>()> storage{};  // empty: StorageFactory::create
};

class AvatarBaseCubit : public BaseCubit<AvatarBaseState> {
    Q_OBJECT
public:
    static constexpr qint64 kPageSize = 20;

    AvatarBaseCubit(std::shared_ptr<PersonalityUserAvatarRepository> avatars, std::shared_ptr<AiChatRepository> chats,
                    EventBus *bus, AvatarBaseOptions options = {});
    ~AvatarBaseCubit() override;

    void close() override;

    QCoro::Task<> loadUserAvatars();
    QCoro::Task<> pageSessionList(bool isLoadMore = false);
    QCoro::Task<> refreshData();
    QCoro::Task<> loadMore();
    QCoro::Task<> refreshAll();
    QCoro::Task<> selectAvatar(UserAvatarBriefResponse avatar);
    void cleanAll();

private:
    QCoro::Task<std::optional<QString>> savedAvatarId() const;
    QCoro::Task<std::shared_ptr<KVStorage>> openStorage() const;
    void handleRefreshEvent();
    void handleChatScreenPopped(const QString &avatarCode);
    void handleEditAvatarUpdated(const QString &avatarCode);

    // Each event type has a debounce of its own: the last event of a burst is acted on.
    void arm(DebounceTimer &timer, std::function<void()> act);

    std::shared_ptr<PersonalityUserAvatarRepository> m_avatars;
    std::shared_ptr<AiChatRepository> m_chats;
    QPointer<EventBus> m_bus;
    AvatarBaseOptions m_options;
    std::unique_ptr<DebounceTimer> m_refreshTimer;
    std::unique_ptr<DebounceTimer> m_poppedTimer;
    std::unique_ptr<DebounceTimer> m_editedTimer;
    EventBus::Subscription m_refreshSub;
    EventBus::Subscription m_poppedSub;
    EventBus::Subscription m_editedSub;
    // One per avatar whose sessions were asked for, like the state's sessionMap.
    QMap<QString, Pager> m_sessionPagers;
    LatestLoad m_avatarLoads;
};

}  // namespace app
