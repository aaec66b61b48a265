#pragma once
// One avatar's public page: its record, the owner-side record (for the greeting), the
// follow flag kept in step with other pages, and the more menu. The management screen
// uses the same holder for the record alone.
//
// A plain holder: its repositories come from the locator and are not disposed, so a
// request still running when the page goes runs on and its answer is dropped.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"
#include "app/core/managers/follow_sync_manager.h"
#include "app/data/entity/platform_avatar_entity.h"
#include "app/data/entity/user_avatar_entity.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {
class PlatformAvatarRepository;
class PersonalityUserAvatarRepository;
}  // namespace app

namespace app::profile {

enum class ProfileStatus { initial, loading, loaded, error, favoriteUpdating, actionFailure };

struct ProfileState {
    ProfileStatus status = ProfileStatus::initial;
    std::optional<AvatarDO> avatar{};
    std::optional<UserAvatarDetailResponse> userAvatarDetail{};
    std::optional<bool> isFavorited{};  // none counts as false
    std::optional<QString> errorMessage{};
    bool isLoading = false;
    bool showMenu = false;

    struct Changes {
        std::optional<ProfileStatus> status{};
        std::optional<AvatarDO> avatar{};
        std::optional<UserAvatarDetailResponse> userAvatarDetail{};
        std::optional<bool> isFavorited{};
        std::optional<QString> errorMessage{};
        std::optional<bool> isLoading{};
        std::optional<bool> showMenu{};
        bool clearError = false;  // drops errorMessage, whatever else is given
    };
    ProfileState copyWith(Changes changes) const;

    // Every published state reaches the listeners, equal fields or not.
    bool operator==(const ProfileState &) const { return false; }
};

class ProfileCubit : public Cubit<ProfileState> {
    Q_OBJECT
public:
    static inline const QString pageKey = QStringLiteral("profile");

    ProfileCubit(std::shared_ptr<PlatformAvatarRepository> platformAvatarRepository,
                 std::shared_ptr<PersonalityUserAvatarRepository> userAvatarRepository, QObject *parent = nullptr);
    ~ProfileCubit() override;

    // A newer load drops the answer of an older one.
    QCoro::Task<> loadAvatarDetail(QString avatarCode);
    // Silent: a failure leaves the state as it is.
    QCoro::Task<> loadUserAvatarDetail(QString avatarCode);
    // `isFavorited` is the value shown now. Sent only from the loaded state; a refused
    // change is rolled back and the page returns to loaded.
    QCoro::Task<> toggleFavorite(QString avatarCode, bool isFavorited);
    // Flips the menu when `show` is not given.
    void toggleMenu(std::optional<bool> show = std::nullopt);

    // Leaves the follow sync; the holder opened before it takes the key back.
    void close() override;

private:
    void handleSyncEvent(const FollowEvent &event);
    void joinSync();
    void leaveSync();

    std::shared_ptr<PlatformAvatarRepository> m_platformAvatarRepository;
    std::shared_ptr<PersonalityUserAvatarRepository> m_userAvatarRepository;
    QPointer<FollowSyncManager> m_syncManager;
    FollowSyncManager::Registration m_registration = 0;
    int m_loadGeneration = 0;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app::profile
