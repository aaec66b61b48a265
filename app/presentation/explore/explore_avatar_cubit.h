#pragma once
// One category tab of the discovery area: the public avatars of one domain, paged and
// filtered by name, with follow flags kept in step under "explore_avatar_" + category.
// Signing in reloads the first page (the follow flags are the user's); signing out
// turns every flag off.
#include "app/core/cubit/base_cubit.h"
#include "app/core/managers/event_bus.h"
#include "app/core/managers/follow_sync_manager.h"
#include "app/core/network/result.h"
#include "app/data/entity/platform_avatar_entity.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class PlatformAvatarRepository;

struct ExploreAvatarState {
    bool isLoading = false;
    bool isLoadingMore = false;
    QList<AvatarDO> items{};
    qint64 total = 0;
    qint64 currentPage = 0;
    bool hasMore = false;
    std::optional<QString> error{};
    QString categoryType{};
    QString searchName{};

    static ExploreAvatarState initial(QString categoryType = {});

    struct Changes {
        std::optional<bool> isLoading{};
        std::optional<bool> isLoadingMore{};
        std::optional<QList<AvatarDO>> items{};
        std::optional<qint64> total{};
        std::optional<qint64> currentPage{};
        std::optional<bool> hasMore{};
        std::optional<QString> error{};
        std::optional<QString> categoryType{};
        std::optional<QString> searchName{};
    };
    ExploreAvatarState copyWith(Changes changes) const;
    bool operator==(const ExploreAvatarState &) const = default;
};

class ExploreAvatarCubit : public BaseCubit<ExploreAvatarState> {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;

    // `bus`: the app's one bus unless given.
    explicit ExploreAvatarCubit(std::shared_ptr<PlatformAvatarRepository> repository, EventBus *bus = nullptr,
                                QObject *parent = nullptr);
    ~ExploreAvatarCubit() override;

    // "explore_avatar_" + category; empty for no category.
    static QString pageKeyFor(const QString &categoryType);

    void setCategoryType(QString categoryType);
    QCoro::Task<> loadContent(QString categoryType, std::optional<QString> name = std::nullopt);
    QCoro::Task<> refreshData(QString categoryType);
    QCoro::Task<> search(QString name);
    QCoro::Task<> loadMore();
    // A refused change is rolled back and its message returned; callers need not wait.
    QCoro::Task<Result<void>> toggleFavorite(AvatarDO avatar);
    void clearGuestFavoriteFlags();

    void close() override;

private:
    void moveSyncKey(const QString &categoryType);
    void leaveSync();
    void handleSyncEvent(const FollowEvent &event);
    void handleBusEvent(const AppEventPtr &event);

    std::shared_ptr<PlatformAvatarRepository> m_repository;
    QPointer<FollowSyncManager> m_syncManager;
    FollowSyncManager::Registration m_registration = 0;
    QString m_registeredKey;
    EventBus::Subscription m_busSubscription;
    // Moves on with every first-page load: an older answer is dropped.
    quint64 m_generation = 0;
};

}  // namespace app
