/*
 * Derives new values from the conversation list without changing the state they are called on.
 * copyWith() applies a set of changes to a copy, orderConversations() arranges rows by pin and by
 * conversationTimeKey(), and filteredConversations() works out the visible rows anew at each call.
 */
#include "app/presentation/conversation/conversation_state.h"

#include <algorithm>

namespace app {

QList<UserAvatarConversationResponse> ConversationState::filteredConversations() const
{
    if (searchKeyword.isEmpty())
        return conversations;
    // The keyword is not trimmed, so a single space counts as a search and keeps only rows
    // containing one.
    const QString keyword = searchKeyword.toLower();
    QList<UserAvatarConversationResponse> out;
    for (const UserAvatarConversationResponse &row : conversations) {
        if (row.avatarName.value_or(QString()).toLower().contains(keyword)
            || row.lastSessionTitle.value_or(QString()).toLower().contains(keyword)
            || row.lastMessage.value_or(QString()).toLower().contains(keyword))
            out.append(row);
    }
    return out;
}

// The id and the temporary selection are handled separately, so one call can clear the first and
// set the second, as switching to a temporary conversation does.
ConversationState ConversationState::copyWith(Changes c) const
{
    ConversationState s = *this;
    if (c.isLoading)
        s.isLoading = *c.isLoading;
    if (c.isLoadingMore)
        s.isLoadingMore = *c.isLoadingMore;
    if (c.conversations)
        s.conversations = std::move(*c.conversations);
    if (c.hasMore)
        s.hasMore = *c.hasMore;
    if (c.currentPage)
        s.currentPage = *c.currentPage;
    if (c.clearError)
        s.error.reset();
    else if (c.error)
        s.error = std::move(c.error);
    if (c.sessionOpenings)
        s.sessionOpenings = *c.sessionOpenings;
    if (c.clearSelectedConversationId)
        s.selectedConversationId.reset();
    else if (c.selectedConversationId)
        s.selectedConversationId = c.selectedConversationId;
    if (c.clearSelectedTempConversation)
        s.selectedTempConversation.reset();
    else if (c.selectedTempConversation)
        s.selectedTempConversation = std::move(c.selectedTempConversation);
    if (c.searchKeyword)
        s.searchKeyword = std::move(*c.searchKeyword);
    return s;
}

qint64 conversationTimeKey(const UserAvatarConversationResponse &row)
{
    if (!row.lastConversationTime)
        return 0;
    bool ok = false;
    const qint64 key = row.lastConversationTime->toLongLong(&ok, 10);
    // Rows with key 0 sort behind those with a positive time.
    return ok ? key : 0;
}

QList<UserAvatarConversationResponse> orderConversations(QList<UserAvatarConversationResponse> rows)
{
    QList<UserAvatarConversationResponse> pinned;
    QList<std::pair<qint64, UserAvatarConversationResponse>> others;
    for (UserAvatarConversationResponse &row : rows) {
        if (row.isPinned.value_or(false))
            pinned.append(std::move(row));
        else
            others.append({conversationTimeKey(row), std::move(row)});
    }
    // Stable, so rows with equal keys keep their input order: A(5), B(pinned), C(9), D(5) becomes
    // B, C, A, D.
    std::stable_sort(others.begin(), others.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (auto &entry : others)
        pinned.append(std::move(entry.second));
    return pinned;
}

}  // namespace app
