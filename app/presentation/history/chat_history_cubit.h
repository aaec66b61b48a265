#pragma once
// Earlier sessions of one chat, to pick one to reopen or delete: an avatar's, paged ten at a
// time (the desktop chat page's history panel), or a group's, all in one answer.
#include "app/core/cubit/base_cubit.h"
#include "app/data/repositories/ai_chat_repository.h"
#include "app/data/repositories/group_chat_repository.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace app {

struct ChatHistoryState {
    QList<AiChatSession> sessions{};
    bool isLoading = false;     // a further page
    bool isRefreshing = false;  // the first page
    bool hasMore = true;
    bool hasError = false;
    std::optional<QString> error{};
    qint64 currentPage = 1;  // the next page to ask for
    std::optional<qint64> totalRecords{};

    // Every field is kept when not given; `error` is never cleared (`hasError` says
    // whether it applies).
    struct Changes {
        std::optional<QList<AiChatSession>> sessions{};
        std::optional<bool> isLoading{}, isRefreshing{}, hasMore{}, hasError{};
        std::optional<QString> error{};
        std::optional<qint64> currentPage{}, totalRecords{};
    };
    ChatHistoryState copyWith(Changes c) const;
    bool operator==(const ChatHistoryState &) const = default;
};

class ChatHistoryCubit : public BaseCubit<ChatHistoryState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    // The signed-in flag is taken once: signed out, the panel never loads.
    ChatHistoryCubit(QString avatarCode, bool isLoggedIn, std::shared_ptr<AiChatRepository> repository,
                     QObject *parent = nullptr);

    QCoro::Task<> loadHistory(bool isRefresh = false);
    QCoro::Task<> refreshHistory();
    QCoro::Task<> loadMoreHistory();
    // The row goes at once; a refusal brings the list back. Answers the failure's text
    // (the service's message), none when the service took it.
    QCoro::Task<std::optional<QString>> deleteSession(AiChatSession session);

    const QString &avatarCode() const { return m_avatarCode; }

private:
    QString m_avatarCode;
    bool m_isLoggedIn;
    std::shared_ptr<AiChatRepository> m_repository;
};

// One row of a group's history.
struct GroupChatHistorySession {
    QString id;
    QString title;
    QString timeText;  // updateTime, else createTime

    static GroupChatHistorySession fromSession(const AiChatSession &session);
    bool operator==(const GroupChatHistorySession &) const = default;
};

struct GroupChatHistoryState {
    QList<GroupChatHistorySession> sessions{};
    bool isRefreshing = false;
    bool hasMore = true;
    bool hasError = false;
    std::optional<QString> error{};

    struct Changes {
        std::optional<QList<GroupChatHistorySession>> sessions{};
        std::optional<bool> isRefreshing{}, hasMore{}, hasError{};
        std::optional<QString> error{};
    };
    GroupChatHistoryState copyWith(Changes c) const;
    bool operator==(const GroupChatHistoryState &) const = default;
};

class GroupChatHistoryCubit : public BaseCubit<GroupChatHistoryState> {
    Q_OBJECT
public:
    GroupChatHistoryCubit(std::shared_ptr<AiChatRepository> chatRepository, QString groupId,
                          std::shared_ptr<GroupChatRepository> groupRepository, QObject *parent = nullptr);

    // The whole list in one answer; a failure keeps the rows shown.
    QCoro::Task<> loadHistory();
    QCoro::Task<> refreshHistory();
    // As ChatHistoryCubit::deleteSession.
    QCoro::Task<std::optional<QString>> deleteSession(QString sessionId);

private:
    std::shared_ptr<AiChatRepository> m_chatRepository;
    QString m_groupId;
    std::shared_ptr<GroupChatRepository> m_groupRepository;
};

}  // namespace app
