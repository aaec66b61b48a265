#include "app/presentation/chat/share/chat_share_cubit.h"

#include <algorithm>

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
    QList<ChatMessage> messages;
    messages.reserve(state().selectedMessageIds.size());
    for (const QString &id : state().selectedMessageIds)
        messages.append(state().selectedMessages.value(id));
    // Stable, so messages of one instant keep their tick order.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.timestamp < b.timestamp; });
    return messages;
}

}  // namespace app
