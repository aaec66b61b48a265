#pragma once
// The inspiration page's tools: the tool types, and the tools of the selected type
// twenty at a time. A plain holder over the locator's repository, which it never
// disposes. Only the latest tab's answers count: a first page or a further page that
// answers after another tab was chosen is dropped.
#include "app/core/cubit/state_holder.h"
#include "app/core/lifetime_scope.h"
#include "app/data/entity/inspire_tool_entity.h"
#include "app/data/repositories/inspire_tool_repository.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

struct InspirePageState {
    QList<InspireToolType> toolTypes{};
    QList<InspireTool> tools{};
    std::optional<qint64> selectedToolType{};
    qint64 currentPage = 0;
    bool hasMore = true;
    bool isLoading = false;
    bool isLoadingMore = false;
    std::optional<QString> errorMessage{};

    struct Changes {
        std::optional<QList<InspireToolType>> toolTypes{};
        std::optional<QList<InspireTool>> tools{};
        std::optional<std::optional<qint64>> selectedToolType{};
        std::optional<qint64> currentPage{};
        std::optional<bool> hasMore{};
        std::optional<bool> isLoading{};
        std::optional<bool> isLoadingMore{};
        std::optional<std::optional<QString>> errorMessage{};
    };
    InspirePageState copyWith(Changes changes) const;

    bool operator==(const InspirePageState &) const = default;
};

class InspirePageCubit : public Cubit<InspirePageState> {
    Q_OBJECT
public:
    static constexpr qint64 pageSize = InspireToolPageRequest::pageSize;

    // `repository`: the locator's when null.
    explicit InspirePageCubit(std::shared_ptr<InspireToolRepository> repository = nullptr, QObject *parent = nullptr);
    ~InspirePageCubit() override;

    QCoro::Task<> loadInitialData();
    // A tab was chosen (absent: every type), or the retry.
    QCoro::Task<> loadContent(std::optional<qint64> toolType);
    // The next page of the selected type; nothing while one loads or when none is left.
    QCoro::Task<> loadMore();

private:
    bool current(quint64 generation) const { return generation == m_generation && !isClosed(); }

    std::shared_ptr<InspireToolRepository> m_repository;
    quint64 m_generation = 0;
    LifetimeScope m_scope;  // last: ends first
};

}  // namespace app
