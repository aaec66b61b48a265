#pragma once
// The text and the toggles of a chat input bar.
#include "app/core/cubit/state_holder.h"

#include <QString>

namespace app {

struct ChatInputState {
    QString currentInput;
    bool canSend = false;
    bool isThinking = false;
    bool isNetworkEnabled = false;
    bool isAgentEnabled = false;

    bool operator==(const ChatInputState &) const = default;
};

class ChatInputCubit : public Cubit<ChatInputState> {
public:
    explicit ChatInputCubit(ChatInputState initial = {}, QObject *parent = nullptr);
    static ChatInputCubit *simple(QObject *parent = nullptr);
    static ChatInputCubit *desktop(QObject *parent = nullptr);
    static ChatInputCubit *group(QObject *parent = nullptr);

    void clearInput();
    void toggleThinking();
    void toggleNetwork();
    void toggleAgent();
};

}  // namespace app
