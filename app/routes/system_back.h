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

// The back action in `window`, delivered as Esc where its keyboard is (the overlay holding
// it, else the focused control, else the window): whatever takes Esc there takes it.
void runBackAction(QWidget *window);

// An Esc pressed while nothing in `window` has the keyboard reaches the window itself, past
// the layer holding the keyboard: that layer gets it, as though it had come through it.
// Whether there was such a layer.
bool passEscapeToHolder(QWidget *window, const QKeyEvent *esc);

// Alt+Left and the mouse's back button are the back action on both layouts, taken before any
// control sees them (a list would move on Left, a web engine would keep them). Whether
// `event` to `watched` was one of them in `window`.
bool takeBackChord(QWidget *window, QObject *watched, QEvent *event);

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
