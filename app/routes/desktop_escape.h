#pragma once
// The desktop layout's Esc. The desktop has no system back, but a full-window page with a
// back arrow leaves on Esc as its arrow does, wherever its keyboard is: an Esc that nothing
// took (no control under the focus, no dialog or overlay holding the keyboard) reaches the
// window, as it does when nothing has the focus, and goes to the top page as Qt::Key_Back.
// A page that takes that key goes back; any other stays as it is. Alt+Left and the mouse's
// back button are Esc's way back there, as on the phone (`takeBackChord`).
#include "app/routes/system_back.h"

#include <QObject>
#include <QPointer>

namespace app {

class DesktopEscape : public QObject {
public:
    // Serves the keys of `root`'s window; `root` owns it.
    DesktopEscape(QWidget *root, AppRouter *router);
    ~DesktopEscape() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_root;
    QPointer<AppRouter> m_router;
    HeldEscape m_held;
};

}  // namespace app
