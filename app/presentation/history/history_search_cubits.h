#pragma once
// Keyword searches over an avatar's earlier sessions, each behind its own field and a
// 500 ms pause after the last change of it (a cursor or selection move counts too): the
// chat history's content search, with the matched messages, and the avatar history's
// search, paged twenty at a time. An answer for a keyword the field no longer holds is
// dropped, and that keyword is searched as soon as the running search ends.
#include "app/core/cubit/base_cubit.h"
#include "app/core/lifetime_scope.h"
#include "app/core/utils/text_controller.h"
#include "app/data/repositories/ai_chat_repository.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QTimer;

namespace app {

inline constexpr int kSearchDebounceMs = 500;

struct HistoryChatSearchState {
    QList<AiChatSessionSearchResponse> results{};
    bool isLoading = false;
    std::optional<QString> errorMessage{};  // empty: no error
    QString keyword{};                      // trimmed; the last search that came due

    struct Changes {
        std::optional<QList<AiChatSessionSearchResponse>> results{};
        std::optional<bool> isLoading{};
        std::optional<QString> errorMessage{};
        std::optional<QString> keyword{};
    };
    HistoryChatSearchState copyWith(Changes c) const;
};

// A plain holder: every state it publishes reaches the view, equal or not.
class HistoryChatSearchCubit : public QObject {
    Q_OBJECT
public:
    HistoryChatSearchCubit(std::shared_ptr<AiChatRepository> repository, QString avatarCode, QObject *parent = nullptr);
    ~HistoryChatSearchCubit() override;

    const HistoryChatSearchState &state() const { return m_state; }
    TextController *controller() const { return m_controller; }
    const QString &avatarCode() const { return m_avatarCode; }
    bool isClosed() const { return m_closed; }
    bool isSearchDue() const;

    // The field's cursor or selection moved (its text reaches the controller).
    void fieldChanged();
    QCoro::Task<> search();
    // Empties the field, the keyword and the results at once.
    void clearSearch();
    // Stops the pause, releases the field's controller and the repository; nothing is
    // published afterwards.
    void close();

Q_SIGNALS:
    void changed();

private:
    void publish(HistoryChatSearchState state);
    void keywordDue();

    std::shared_ptr<AiChatRepository> m_repository;
    QString m_avatarCode;
    TextController *m_controller;
    QTimer *m_timer;
    HistoryChatSearchState m_state;
    bool m_closed = false;
    LifetimeScope m_scope;  // last: ends first
};

struct HistorySearchState {
    static constexpr int kPageSize = 20;

    QList<AiChatSession> records{};
    qint64 pageNum = 1;  // the last page loaded
    qint64 total = 0;
    bool isLoading = false;
    std::optional<QString> errorMessage{};
    QString keyword{};

    bool hasMore() const { return records.size() < total; }

    struct Changes {
        std::optional<QList<AiChatSession>> records{};
        std::optional<qint64> pageNum{}, total{};
        std::optional<bool> isLoading{};
        std::optional<QString> errorMessage{};
        std::optional<QString> keyword{};
    };
    HistorySearchState copyWith(Changes c) const;
    bool operator==(const HistorySearchState &) const = default;
};

class HistorySearchCubit : public BaseCubit<HistorySearchState> {
    Q_OBJECT
public:
    // Listens to its field at once and runs the first (empty) search.
    HistorySearchCubit(std::shared_ptr<AiChatRepository> repository, QString avatarCode, QObject *parent = nullptr);
    ~HistorySearchCubit() override;

    TextController *controller() const { return m_controller; }
    const QString &avatarCode() const { return m_avatarCode; }
    bool isSearchDue() const;

    void fieldChanged();
    QCoro::Task<> refresh();
    QCoro::Task<> loadMore();
    // Empties the field and searches the emptied field at once.
    void clearSearch();
    void close() override;

private:
    QCoro::Task<> load(bool refresh);
    void keywordDue();

    std::shared_ptr<AiChatRepository> m_repository;
    QString m_avatarCode;
    TextController *m_controller;
    QTimer *m_timer;
};

}  // namespace app
