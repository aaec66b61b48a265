#pragma once
// Share mode of a chat page: whether it is on and which messages are ticked, in the
// order they were ticked.
#include "app/core/cubit/state_holder.h"
#include "app/data/entity/chat_message.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace app {

struct ChatShareState {
    bool isShare = false;
    // Tick order; `selectedMessages` always holds exactly these ids.
    QList<QString> selectedMessageIds{};
    QHash<QString, ChatMessage> selectedMessages{};

    bool isSelected(const QString &id) const { return selectedMessages.contains(id); }

    bool operator==(const ChatShareState &) const = default;
};

class ChatShareCubit : public Cubit<ChatShareState> {
    Q_OBJECT
public:
    explicit ChatShareCubit(QObject *parent = nullptr);

    // On: starts with an empty selection. Off: the selection stays until the next on.
    void toggleShare();
    void toggleMessageSelection(const ChatMessage &message);
    void closeShare();
    // Oldest first, whatever the tick order; messages of one instant (a question and its
    // answer) in the order of the conversation, when its source is set.
    QList<ChatMessage> getSelectedMessages() const;
    // The conversation's messages as shown, read when the selection is taken.
    void setConversationSource(std::function<ChatMessageList()> source) { m_conversation = std::move(source); }

private:
    std::function<ChatMessageList()> m_conversation;
};

}  // namespace app
