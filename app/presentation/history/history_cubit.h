#pragma once
// An avatar's earlier sessions, twenty a page, and its key memories, all in one answer:
// what the phone screens and the desktop pages of the avatar's history list. The avatar
// is set right after construction; until then nothing loads.
#include "app/core/cubit/base_cubit.h"
#include "app/core/cubit/pager.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/memory_repository.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

struct HistoryState {
    QList<AiChatSession> records{};
    bool isLoading = false;
    qint64 currentPage = 1;  // the last page loaded
    qint64 pageSize = 20;
    std::optional<qint64> total{};
    QString error{};

    bool hasMore() const { return records.size() < total.value_or(0); }
    bool operator==(const HistoryState &) const = default;
};

class HistoryCubit : public BaseCubit<HistoryState> {
    Q_OBJECT
public:
    explicit HistoryCubit(std::shared_ptr<AiChatRepository> repository, QObject *parent = nullptr);

    std::optional<QString> avatarCode;

    // A refresh empties the list at once and drops any page still on its way; a load-more
    // while another load runs, or without more, does nothing.
    QCoro::Task<> loadHistory(bool refresh);
    QCoro::Task<> refreshHistory();
    QCoro::Task<> loadMoreHistory();

private:
    std::shared_ptr<AiChatRepository> m_repository;
    Pager m_pager;
};

struct KeyMemoryState {
    QList<MemoryItem> records{};
    qint64 total = 0;
    bool isLoading = false;
    std::optional<QString> error{};

    bool operator==(const KeyMemoryState &) const = default;
};

class KeyMemoryCubit : public BaseCubit<KeyMemoryState> {
    Q_OBJECT
public:
    explicit KeyMemoryCubit(std::shared_ptr<MemoryRepository> repository, QObject *parent = nullptr);

    std::optional<QString> avatarCode;

    // The memories stay on screen while they load again; a failure keeps them.
    QCoro::Task<> refresh();

private:
    std::shared_ptr<MemoryRepository> m_repository;
};

// A memory's text under `key`; empty when absent or not text.
QString memoryText(const MemoryItem &item, QStringView key);

}  // namespace app
