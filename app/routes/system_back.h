#pragma once
// The phone layout's system back action. Esc that nothing on screen took, Alt+Left and a
// mouse's back button are that action: what holds the keyboard takes it first, as it
// takes Esc (a dialog or an overlay closes); otherwise the top page's own back handling
// runs (a page that takes Qt::Key_Back, as the tab screen does), else the router drops the
// top page.
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace app {

class AppRouter;

// A held Esc acts once. The window system's repeat is a release and a press at one time; it
// is not always marked as a repeat.
class HeldEscape {
public:
    // Follows the releases of Esc.
    void released(const QKeyEvent *release);
    // Whether a press of Esc only repeats the one held down.
    bool repeats(const QKeyEvent *press) const;

private:
    quint64 m_releasedAt = 0;  // the time of Esc's last release
};

// Hands `page` the back action as Qt::Key_Back; whether it took it.
bool pageTakesBack(QWidget *page);

class SystemBack : public QObject {
public:
    // Serves the keys and presses of `root`'s window; `root` owns it.
    SystemBack(QWidget *root, AppRouter *router);
    ~SystemBack() override;

    // The action, as a key or button asks for it.
    void run();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pageBack();

    QPointer<QWidget> m_root;
    QPointer<AppRouter> m_router;
    HeldEscape m_held;
};

}  // namespace app
