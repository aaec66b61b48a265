#pragma once
// The attach menu's file picker: an avatar's resource files or the user's recent chat
// files, paged by 20, filtered locally by name, ticked by record id in tick order.
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "app/data/repositories/memory_repository.h"
#include "app/ui/kit/desktop_input_bar.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

enum class ResourceSelectType { recentFile, avatarResource };

struct ResourceSelectState {
    ResourceSelectType type = ResourceSelectType::recentFile;
    QList<ResourceSelection> items{};
    QString keyword{};
    QStringList selectedIds{};  // tick keys (see keyAt), in tick order
    int currentPage = 0;
    bool hasMore = false;
    bool isLoading = false;
    std::optional<QString> error{};

    // The rows of `items` whose name holds the keyword, any case.
    QList<qsizetype> visibleRows() const;
    // The loaded items whose name holds the keyword, any case.
    QList<ResourceSelection> visibleItems() const;
    // How the item at `row` is ticked: by its id, or by its row ("#3") when it has none.
    QString keyAt(qsizetype row) const;
    // The ticked records among the loaded ones, in tick order: a tick outlives a refresh,
    // but a record that is not loaded is never handed on.
    QList<ResourceSelection> selectedItems() const;
    bool operator==(const ResourceSelectState &) const = default;
};

QString resourceSelectionId(const ResourceSelection &item);
QString resourceSelectionName(const ResourceSelection &item);
QString resourceSelectionSize(const ResourceSelection &item);
QString resourceSelectionTime(const ResourceSelection &item);
// The icon asset of a file name by its ending, any case.
QString resourceIconForName(const QString &fileName);
// current < total / pageSize, as reals.
bool resourceSelectHasMore(std::optional<qint64> current, std::optional<qint64> total);

class ResourceSelectCubit : public BaseCubit<ResourceSelectState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    ResourceSelectCubit(std::shared_ptr<MemoryRepository> repository, ResourceSelectType type,
                        std::optional<QString> avatarCode = std::nullopt);

    QCoro::Task<> loadData();
    QCoro::Task<> loadMore();
    void setKeyword(const QString &keyword);
    // `key` as keyAt gives it.
    void toggle(const QString &key);
    bool isSelected(const QString &key) const { return state().selectedIds.contains(key); }
    // The selected items, handed on once; empty after.
    QList<ResourceSelection> takeSelected();

private:
    QCoro::Task<bool> fetch(PageLoad load);

    std::shared_ptr<MemoryRepository> m_repository;
    std::optional<QString> m_avatarCode;
    bool m_handedOn = false;
    Pager m_pager;
};

}  // namespace app
