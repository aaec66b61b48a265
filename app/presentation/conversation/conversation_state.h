#pragma once
// The conversation list as its views read it: the rows in display order, the paging
// flags, the desktop selection and the local filter.
#include "app/data/entity/user_avatar_entity.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace app {

using ConversationPtr = std::shared_ptr<const UserAvatarConversationResponse>;

struct ConversationState {
    bool isLoading = false;
    bool isLoadingMore = false;
    QList<UserAvatarConversationResponse> conversations{};
    bool hasMore = false;
    int currentPage = 1;
    std::optional<QString> error{};
    std::optional<qint64> selectedConversationId{};
    // Compared by identity: a new object is a new temporary selection.
    ConversationPtr selectedTempConversation{};
    QString searchKeyword{};
    // Counts the requests that named a session to open (history hits): each opens its
    // session anew, also in the row already shown, whose page may show another by now.
    int sessionOpenings = 0;

    static ConversationState initial() { return {}; }

    bool isSearching() const { return !searchKeyword.isEmpty(); }
    // The rows whose name, last session title or last message holds the keyword,
    // compared in lower case; every row when there is no keyword.
    QList<UserAvatarConversationResponse> filteredConversations() const;

    // A none given for error, the selected id or the temporary selection keeps the old
    // value; the clear flags win over a value given with them.
    struct Changes {
        std::optional<bool> isLoading{};
        std::optional<bool> isLoadingMore{};
        std::optional<QList<UserAvatarConversationResponse>> conversations{};
        std::optional<bool> hasMore{};
        std::optional<int> currentPage{};
        std::optional<QString> error{};
        std::optional<qint64> selectedConversationId{};
        ConversationPtr selectedTempConversation{};
        std::optional<QString> searchKeyword{};
        std::optional<int> sessionOpenings{};
        bool clearError = false;
        bool clearSelectedConversationId = false;
        bool clearSelectedTempConversation = false;
    };
    ConversationState copyWith(Changes changes) const;

    // Every published state reaches the listeners, equal fields or not.
    bool operator==(const ConversationState &) const { return false; }
};

// Pinned rows first in input order, then the rest by time key, newest first.
QList<UserAvatarConversationResponse> orderConversations(QList<UserAvatarConversationResponse> rows);
// `lastConversationTime` as a decimal integer; missing, empty or not a number gives 0.
qint64 conversationTimeKey(const UserAvatarConversationResponse &row);

}  // namespace app
