#pragma once
// The bottom panel of share mode, laid over the whole chat page.
#include <QWidget>

namespace app {

class ChatShareCubit;

class ChatShareView : public QWidget {
public:
    explicit ChatShareView(ChatShareCubit *cubit, QWidget *parent = nullptr);

private:
    ChatShareCubit *m_cubit;
};

}  // namespace app
