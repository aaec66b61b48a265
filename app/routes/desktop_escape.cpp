/*
 * Filters the events of the whole application to turn an unmodified Esc that reaches the root's
 * window into a back request for the router's current page. Back chords are tried first, and a
 * focus holder in the window gets the Esc before the page does. Returning true swallows the event;
 * false lets it travel on.
 */
#include "app/routes/desktop_escape.h"

#include "app/routes/app_router.h"
#include "app/ui/kit/focus_trap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace app {

DesktopEscape::DesktopEscape(QWidget *root, AppRouter *router) : QObject(root), m_root(root), m_router(router)
{
    qApp->installEventFilter(this);
}

DesktopEscape::~DesktopEscape()
{
    // qApp is null once the application object is gone, and then there is no filter to remove.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool DesktopEscape::eventFilter(QObject *watched, QEvent *event)
{
    // Releases are recorded before any other check, so m_held hears of them whichever object they
    // go to and even when the root is gone.
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease) {
        m_held.released(static_cast<QKeyEvent *>(event));
        return false;
    }
    if (!m_root)
        return false;
    if (takeBackChord(m_root->window(), watched, event))
        return true;
    if (type != QEvent::KeyPress || watched != m_root->window())
        return false;
    // The keypad flag is masked out, so it does not disqualify an Esc, while Shift+Esc or Ctrl+Esc
    // passes through untouched.
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (ui::focusHolderOf(m_root->window()))
        return passEscapeToHolder(m_root->window(), key);
    // A repeat is swallowed before it can reach the page, so holding the key down does not ask for
    // back again.
    if (m_held.repeats(key))
        return true;
    return m_router && pageTakesBack(m_router->currentPage());
}

}  // namespace app
