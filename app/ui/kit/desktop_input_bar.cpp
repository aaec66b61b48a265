#include "app/ui/kit/desktop_input_bar.h"

namespace app {

DesktopInputBar::DesktopInputBar(ChatInputCubit *, ChatUploadCubit *, DesktopInputBarArgs args, QWidget *parent)
    : QWidget(parent), m_args(std::move(args))
{
    setFixedHeight(120);
}

void DesktopInputBar::setStreaming(bool streaming) { m_args.isStreaming = streaming; }

}  // namespace app
