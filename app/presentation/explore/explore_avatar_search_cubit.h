/*
 * Keeps everything the search shows in one comparable value and declares the cubit that replaces
 * it. Changes go through copyWith, where a Changes object names just the fields to replace. The
 * cubit's coroutines resume after network waits, so they check that it is alive and open before
 * emitting, and searches compare m_generation as well.
 */
#pragma once
// The avatar search behind the follow-more buttons: public avatars by name and domain,
// page by page, with follow flags kept in step under "explore_avatar_search".
#include "app/core/cubit/base_cubit.h"
#include "app/core/managers/follow_sync_manager.h"
#include "app/data/entity/code_table_entity.h"
#include "app/data/entity/platform_avatar_entity.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class CodeTableRepository;
class PlatformAvatarRepository;

enum class ExploreAvatarSearchLoadingStatus { initial, loading, loadingMore, success, empty, failure };

struct ExploreAvatarSearchState {
    QString searchQuery{};
    QList<AvatarDO> searchResults{};
    // Starts at 1 although nothing is loaded; hasMore is false until an answer arrives, so
    // loadMore cannot begin with page 2.
    qint64 currentPage = 1;
    qint64 totalPages = 0;
    bool hasMore = false;
    ExploreAvatarSearchLoadingStatus status = ExploreAvatarSearchLoadingStatus::initial;
    std::optional<QString> error{};
    std::optional<QString> selectedDomain{};
    QList<CodeTableRespVO> domainList{};

    // Wider than the status `empty`: also true before the first search and after a failure that
    // left no results.
    bool isEmpty() const
    {
        return searchResults.isEmpty() && status != ExploreAvatarSearchLoadingStatus::loading;
    }

    // An unset field keeps the present value, while a set one holding an empty string or list does
    // overwrite it.
    struct Changes {
        std::optional<QString> searchQuery{};
        std::optional<QList<AvatarDO>> searchResults{};
        std::optional<qint64> currentPage{};
        std::optional<qint64> totalPages{};
        std::optional<bool> hasMore{};
        std::optional<ExploreAvatarSearchLoadingStatus> status{};
        std::optional<std::optional<QString>> error{};  // {nullopt} clears it
        std::optional<QString> selectedDomain{};
        bool clearSelectedDomain = false;
        std::optional<QList<CodeTableRespVO>> domainList{};
    };
    ExploreAvatarSearchState copyWith(Changes changes) const;
    bool operator==(const ExploreAvatarSearchState &) const = default;
};

class ExploreAvatarSearchCubit : public BaseCubit<ExploreAvatarSearchState> {
    Q_OBJECT
public:
    // Shared by all instances, which is why leaveSync also hands over its own registration.
    static inline const QString pageKey = QStringLiteral("explore_avatar_search");

    ExploreAvatarSearchCubit(std::shared_ptr<PlatformAvatarRepository> avatars,
                             std::shared_ptr<CodeTableRepository> codeTables, QObject *parent = nullptr);
    ~ExploreAvatarSearchCubit() override;

    QCoro::Task<> loadDomainList();
    void selectDomain(std::optional<QString> value);
    void updateSearchQuery(QString text);
    QCoro::Task<> searchAvatars(bool isRefresh);
    QCoro::Task<> refreshSearch();
    QCoro::Task<> loadMore();
    QCoro::Task<> toggleFavorite(AvatarDO avatar);

    void close() override;

private:
    void handleSyncEvent(const FollowEvent &event);
    void leaveSync();

    std::shared_ptr<PlatformAvatarRepository> m_avatars;
    std::shared_ptr<CodeTableRepository> m_codeTables;
    QPointer<FollowSyncManager> m_syncManager;
    // 0 stands for not registered and makes leaveSync do nothing.
    FollowSyncManager::Registration m_registration = 0;
    // Moves on with every search: the answer of an older one is dropped.
    quint64 m_generation = 0;
};

}  // namespace app
