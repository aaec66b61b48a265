#include "app/presentation/chat/input/chat_input_cubit.h"

namespace app {

ChatInputCubit::ChatInputCubit(ChatInputState initial, QObject *parent) : Cubit(std::move(initial), parent) {}

ChatInputCubit *ChatInputCubit::simple(QObject *parent) { return new ChatInputCubit({}, parent); }
ChatInputCubit *ChatInputCubit::desktop(QObject *parent) { return new ChatInputCubit({}, parent); }
ChatInputCubit *ChatInputCubit::group(QObject *parent) { return new ChatInputCubit({}, parent); }

void ChatInputCubit::clearInput()
{
    ChatInputState s = state();
    s.currentInput.clear();
    s.canSend = false;
    emit(s);
}

void ChatInputCubit::toggleThinking()
{
    ChatInputState s = state();
    s.isThinking = !s.isThinking;
    emit(s);
}

void ChatInputCubit::toggleNetwork()
{
    ChatInputState s = state();
    s.isNetworkEnabled = !s.isNetworkEnabled;
    emit(s);
}

void ChatInputCubit::toggleAgent()
{
    ChatInputState s = state();
    s.isAgentEnabled = !s.isAgentEnabled;
    emit(s);
}

}  // namespace app
