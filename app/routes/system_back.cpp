#include "app/routes/system_back.h"

#include "app/routes/app_router.h"
#include "app/ui/kit/focus_ring.h"
#include "app/ui/kit/focus_trap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace app {

void HeldEscape::released(const QKeyEvent *release)
{
    if (release->key() == Qt::Key_Escape)
        m_releasedAt = release->timestamp();
}

bool HeldEscape::repeats(const QKeyEvent *press) const
{
    return press->key() == Qt::Key_Escape
           && (press->isAutoRepeat() || (press->timestamp() != 0 && press->timestamp() == m_releasedAt));
}

bool pageTakesBack(QWidget *page)
{
    if (!page)
        return false;
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    QApplication::sendEvent(page, &back);
    return back.isAccepted();
}

void runBackAction(QWidget *window)
{
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != window)
        target = window;
    if (QWidget *holder = ui::focusHolderOf(window); holder && target != holder && !holder->isAncestorOf(target))
        target = holder;
    // Delivered as Esc: whatever takes Esc there takes the back action; otherwise it reaches
    // the window and the page goes back.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &esc);
}

bool passEscapeToHolder(QWidget *window, const QKeyEvent *esc)
{
    static bool passing = false;  // one the layer lets go comes back to the window
    QWidget *holder = ui::focusHolderOf(window);
    const QWidget *focus = QApplication::focusWidget();
    if (passing || !holder || (focus && focus->window() == window))
        return false;
    QKeyEvent passed(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 0, 0, 0, QString(), esc->isAutoRepeat());
    passed.setTimestamp(esc->timestamp());
    passing = true;
    QApplication::sendEvent(holder, &passed);
    passing = false;
    return true;
}

bool takeBackChord(QWidget *window, QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Alt alone closes an open menu: a chord begun on one has taken its layer, and its Left,
    // reaching the window once the menu has gone, must not take the layer beneath as well.
    static bool altClosedMenu = false;
    if (type == QEvent::KeyPress) {
        const auto *press = static_cast<QKeyEvent *>(event);
        if (press->key() == Qt::Key_Alt && !press->isAutoRepeat())
            altClosedMenu = QApplication::activePopupWidget() != nullptr;
    }
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
                       || type == QEvent::MouseButtonDblClick;
    if (!mouse && type != QEvent::KeyPress)
        return false;
    // Qt's own dialogs, windows of their own, keep their keys.
    if (!window || !watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != window)
        return false;
    if (mouse) {
        // The back button's press is the action; its other events reach nothing beneath. A
        // second press soon after the first comes as a double click alone: a second way back.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
            return false;
        if (type != QEvent::MouseButtonRelease) {
            ui::noteKeyboardUse();
            runBackAction(window);
        }
        return true;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Left || (key->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return false;
    if (altClosedMenu)
        altClosedMenu = false;
    else if (!key->isAutoRepeat())
        runBackAction(window);
    return true;
}

SystemBack::SystemBack(QWidget *root, AppRouter *router) : QObject(root), m_root(root), m_router(router)
{
    qApp->installEventFilter(this);
}

SystemBack::~SystemBack()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void SystemBack::run()
{
    if (m_root)
        runBackAction(m_root->window());
}

void SystemBack::pageBack()
{
    if (m_router && !pageTakesBack(m_router->currentPage()))
        m_router->pop();
}

bool SystemBack::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease) {
        m_held.released(static_cast<QKeyEvent *>(event));
        return false;
    }
    if (!m_root)
        return false;
    QWidget *window = m_root->window();
    if (takeBackChord(window, watched, event))
        return true;
    if (type != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (m_held.repeats(key))
        return true;
    // Esc reaches the window itself only when nothing under the focus took it.
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
        || widget != window)
        return false;
    if (ui::focusHolderOf(window))
        return passEscapeToHolder(window, key);  // one that lets Esc go keeps the page as it is
    if (!key->isAutoRepeat())
        pageBack();
    return true;
}

}  // namespace app
