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
    if (!m_root)
        return;
    QWidget *window = m_root->window();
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
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return false;
    if (!m_root || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    QWidget *window = m_root->window();
    if (widget->window() != window)
        return false;
    if (type != QEvent::KeyPress) {
        // The back button's press is the action; its other events reach nothing beneath.
        if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton)
            return false;
        if (type == QEvent::MouseButtonPress) {
            ui::noteKeyboardUse();
            run();
        }
        return true;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (m_held.repeats(key))
        return true;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Left && modifiers == Qt::AltModifier) {
        if (!key->isAutoRepeat())
            run();
        return true;
    }
    // Esc reaches the window itself only when nothing under the focus took it.
    if (key->key() != Qt::Key_Escape || modifiers != Qt::NoModifier || widget != window)
        return false;
    if (ui::focusHolderOf(window))
        return false;  // an overlay that lets Esc go keeps the page as it is
    if (!key->isAutoRepeat())
        pageBack();
    return true;
}

}  // namespace app
