#include "app/presentation/chat/share/chat_share_view.h"

#include "app/presentation/chat/share/chat_share_cubit.h"

namespace app {

ChatShareView::ChatShareView(ChatShareCubit *cubit, QWidget *parent) : QWidget(parent), m_cubit(cubit)
{
    setVisible(m_cubit->state().isShare);
    connect(m_cubit, &StateHolder::changed, this, [this] { setVisible(m_cubit->state().isShare); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace app
