#pragma once
// The input bar under a desktop conversation.
#include "app/data/entity/memory_entity.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

namespace app {

class ChatInputCubit;
class ChatUploadCubit;

using ResourceSelection = std::variant<ResourceFileRespVO, ChatSessionFileRespVO>;

struct DesktopInputBarArgs {
    std::function<void()> onSend;
    std::function<void()> onAttach;  // empty: no attach
    std::function<void()> onStop;
    bool isStreaming = false;
    std::function<void(const ResourceSelection &)> onResourceSelected;
    std::optional<QString> avatarCode;
};

class DesktopInputBar : public QWidget {
public:
    DesktopInputBar(ChatInputCubit *input, ChatUploadCubit *upload, DesktopInputBarArgs args, QWidget *parent = nullptr);
    void setStreaming(bool streaming);

private:
    DesktopInputBarArgs m_args;
};

}  // namespace app
