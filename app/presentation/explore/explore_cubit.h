#pragma once
// The discovery area's lists: the category tabs, the popular avatars, the signed-in
// user's followed avatars and the hot public groups. Each discovery screen owns one;
// the follow flags of the popular avatars stay in step with the other pages under
// "explore_popular".
#include "app/core/cubit/base_cubit.h"
#include "app/core/managers/follow_sync_manager.h"
#include "app/data/entity/code_table_entity.h"
#include "app/data/entity/platform_avatar_entity.h"
#include "app/data/entity/public_group_entity.h"
#include "app/data/entity/user_avatar_entity.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class CodeTableRepository;
class PersonalityUserAvatarRepository;
class PlatformAvatarRepository;
class PublicGroupRepository;

enum class HomeLoadingStatus { initial, loading, success, failure };

struct ExploreState {
    QList<CodeTableRespVO> categories{};
    QList<UserAvatarDetailResponse> popularAvatars{};
    QList<UserAvatarFavoriteVO> favoriteAvatars{};
    QList<PublicGroupEntity> publicGroups{};
    HomeLoadingStatus status = HomeLoadingStatus::initial;
    std::optional<QString> errorMessage{};
    int popularCurrentPage = 1;
    bool popularHasMore = true;
    bool isPopularLoadingMore = false;
    int groupCurrentPage = 1;
    bool groupHasMore = true;
    bool isGroupLoadingMore = false;

    struct Changes {
        std::optional<QList<CodeTableRespVO>> categories{};
        std::optional<QList<UserAvatarDetailResponse>> popularAvatars{};
        std::optional<QList<UserAvatarFavoriteVO>> favoriteAvatars{};
        std::optional<QList<PublicGroupEntity>> publicGroups{};
        std::optional<HomeLoadingStatus> status{};
        std::optional<QString> errorMessage{};  // not given: the message is cleared
        std::optional<int> popularCurrentPage{};
        std::optional<bool> popularHasMore{};
        std::optional<bool> isPopularLoadingMore{};
        std::optional<int> groupCurrentPage{};
        std::optional<bool> groupHasMore{};
        std::optional<bool> isGroupLoadingMore{};
    };
    ExploreState copyWith(Changes changes) const;
    bool operator==(const ExploreState &) const = default;
};

class ExploreCubit : public BaseCubit<ExploreState> {
    Q_OBJECT
public:
    static inline const QString pageKey = QStringLiteral("explore_popular");
    static constexpr int popularPageSize = 20;
    static constexpr int groupPageSize = 10;

    ExploreCubit(std::shared_ptr<CodeTableRepository> codeTables,
                 std::shared_ptr<PersonalityUserAvatarRepository> userAvatars,
                 std::shared_ptr<PlatformAvatarRepository> platformAvatars,
                 std::shared_ptr<PublicGroupRepository> publicGroups, QObject *parent = nullptr);
    ~ExploreCubit() override;

    // The two tabs that come before the code table's entries.
    static QList<CodeTableRespVO> fixedCategories();

    QCoro::Task<> loadInitialData(bool isLoggedIn);
    void retryLoadCategories();
    QCoro::Task<> loadCache(QString errorMessage);
    QCoro::Task<> refreshPopularAvatars();
    QCoro::Task<> loadMorePopularAvatars();
    QCoro::Task<> searchPopularAvatars(QString keyword);
    QCoro::Task<> refreshFavorites();
    QCoro::Task<> refreshPublicGroups();
    QCoro::Task<> loadMorePublicGroups();
    QCoro::Task<> toggleFavorite(UserAvatarDetailResponse avatar);
    void onAuthSessionChanged(bool isLoggedIn);
    void clearAuthData();

    bool isLoggedIn() const { return m_isLoggedIn; }
    const QString &popularKeyword() const { return m_keyword; }

    // Leaves the follow sync, unless another explore page registered since.
    void close() override;

private:
    void handleSyncEvent(const FollowEvent &event);
    void leaveSync();

    std::shared_ptr<CodeTableRepository> m_codeTables;
    std::shared_ptr<PersonalityUserAvatarRepository> m_userAvatars;
    std::shared_ptr<PlatformAvatarRepository> m_platformAvatars;
    std::shared_ptr<PublicGroupRepository> m_publicGroups;
    QPointer<FollowSyncManager> m_syncManager;
    FollowSyncManager::Registration m_registration = 0;
    QString m_keyword;
    bool m_isLoggedIn = false;
    // Moves on with every popular page-1 load: an older answer is dropped.
    quint64 m_popularGeneration = 0;
    // What the first load got while its categories come from the cache.
    struct LoadedLists {
        QList<UserAvatarDetailResponse> popular;
        QList<UserAvatarFavoriteVO> favorites;
        QList<PublicGroupEntity> groups;
    };
    std::optional<LoadedLists> m_loadedLists;
};

}  // namespace app
