/*
 * Keeps the share mode and the ticked messages of a chat page as one state that is replaced as a
 * whole on each change. Ticks are stored in the order made, and getSelectedMessages puts them into
 * reading order only when asked, with the help of the conversation source if one is set.
 */
#include "app/presentation/chat/share/chat_share_cubit.h"

#include <algorithm>
#include <limits>

namespace app {

ChatShareCubit::ChatShareCubit(QObject *parent) : Cubit(ChatShareState{}, parent) {}

void ChatShareCubit::toggleShare()
{
    if (state().isShare) {
        closeShare();
        return;
    }
    emit(ChatShareState{.isShare = true});
}

void ChatShareCubit::toggleMessageSelection(const ChatMessage &message)
{
    // Changes a copy and emits it once, so listeners never see the id list and the map disagree.
    // The stored message is a copy made at the tick.
    ChatShareState next = state();
    if (next.selectedMessages.remove(message.id) > 0) {
        next.selectedMessageIds.removeAll(message.id);
    } else {
        next.selectedMessageIds.append(message.id);
        next.selectedMessages.insert(message.id, message);
    }
    emit(std::move(next));
}

void ChatShareCubit::closeShare()
{
    ChatShareState next = state();
    next.isShare = false;
    emit(std::move(next));
}

QList<ChatMessage> ChatShareCubit::getSelectedMessages() const
{
    const ChatShareState &s = state();
    // Place in the conversation of each ticked message; one walk over the list.
    QHash<QString, qsizetype> place;
    if (m_conversation && !s.selectedMessageIds.isEmpty()) {
        const ChatMessageList conversation = m_conversation();
        // Stops as soon as every ticked message has been found.
        for (qsizetype i = 0; i < conversation.size() && place.size() < s.selectedMessageIds.size(); ++i) {
            if (s.selectedMessages.contains(conversation[i].id))
                place.insert(conversation[i].id, i);
        }
    }
    struct Ticked {
        ChatMessage message;
        qsizetype place;
    };
    QList<Ticked> ticked;
    ticked.reserve(s.selectedMessageIds.size());
    // A message not found in the conversation gets the largest place and so comes last among those
    // of the same timestamp.
    for (const QString &id : s.selectedMessageIds)
        ticked.append({s.selectedMessages.value(id), place.value(id, std::numeric_limits<qsizetype>::max())});
    // Stable: messages found nowhere in the conversation keep their tick order.
    std::stable_sort(ticked.begin(), ticked.end(), [](const Ticked &a, const Ticked &b) {
        // A question and answer both stamped 1000, at places 4 and 5, come out as 4, 5 even if the
        // answer was ticked first.
        if (a.message.timestamp != b.message.timestamp)
            return a.message.timestamp < b.message.timestamp;
        return a.place < b.place;
    });
    QList<ChatMessage> messages;
    messages.reserve(ticked.size());
    for (const Ticked &t : ticked)
        messages.append(t.message);
    return messages;
}

}  // namespace app
