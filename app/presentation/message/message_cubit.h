#pragma once
// The messages tab's own state: whether its plus menu is open.
#include "app/core/cubit/state_holder.h"

namespace app {

struct MessageState {
    bool showMenu = false;

    MessageState copyWith(bool menu) const { return {menu}; }
    bool operator==(const MessageState &) const = default;
};

class MessageCubit : public Cubit<MessageState> {
    Q_OBJECT
public:
    explicit MessageCubit(QObject *parent = nullptr) : Cubit<MessageState>(MessageState{}, parent) {}

    void setMenu(bool show) { emit(state().copyWith(show)); }
    void cleanAll() { emit(MessageState{}); }
};

}  // namespace app
