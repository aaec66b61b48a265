#pragma once
// The phone search for public avatars by name ("/search"): page by page, 20 at a time,
// without a domain filter or follow buttons.
#include "app/core/cubit/base_cubit.h"
#include "app/data/entity/platform_avatar_entity.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

class PlatformAvatarRepository;

enum class ExploreSearchLoadingStatus { initial, loading, loadingMore, success, empty, failure };

struct ExploreSearchState {
    QString searchQuery{};  // as typed, not trimmed
    QList<AvatarDO> searchResults{};
    qint64 currentPage = 1;
    qint64 totalPages = 0;
    bool hasMore = false;
    ExploreSearchLoadingStatus status = ExploreSearchLoadingStatus::initial;
    std::optional<QString> errorMessage{};

    bool isEmpty() const { return searchResults.isEmpty() && status != ExploreSearchLoadingStatus::loading; }

    struct Changes {
        std::optional<QString> searchQuery{};
        std::optional<QList<AvatarDO>> searchResults{};
        std::optional<qint64> currentPage{};
        std::optional<qint64> totalPages{};
        std::optional<bool> hasMore{};
        // Always written: a change without them resets the status and clears the message.
        ExploreSearchLoadingStatus status = ExploreSearchLoadingStatus::initial;
        std::optional<QString> errorMessage{};
    };
    ExploreSearchState copyWith(Changes changes) const;
    // A non-empty query keeps the status and message; an empty one resets them.
    ExploreSearchState updateQuery(QString query) const;
    bool operator==(const ExploreSearchState &) const = default;
};

class ExploreSearchCubit : public BaseCubit<ExploreSearchState> {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;

    explicit ExploreSearchCubit(std::shared_ptr<PlatformAvatarRepository> avatars, QObject *parent = nullptr);
    ~ExploreSearchCubit() override;

    void updateSearchQuery(QString query);
    QCoro::Task<> searchAvatars(bool isRefresh);
    QCoro::Task<> refreshSearch();
    QCoro::Task<> loadMore();
    void clearSearch();

private:
    std::shared_ptr<PlatformAvatarRepository> m_avatars;
    // Moves on with every search and reset: an answer to an older one is dropped, so the
    // list always answers the text in the field.
    quint64 m_generation = 0;
};

}  // namespace app
