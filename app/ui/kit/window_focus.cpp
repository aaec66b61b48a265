#include "app/ui/kit/window_focus.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace app::ui {
namespace {

// `window` active again, with the keyboard on `before` unless a shown control has it now.
// `ownWindow`: an app's window that may still hold the activation and gives it up.
void giveKeyboardBack(QWidget *window, QWidget *before, const QWidget *ownWindow)
{
    if (!window || !window->isVisible())
        return;
    QWidget *focus = window->focusWidget();
    if (before && before->isVisible() && before->isEnabled() && (!focus || !focus->isVisible()))
        before->setFocus(Qt::OtherFocusReason);
    // Only the app's own window hands the activation back, never a window the user went to.
    QWidget *active = QApplication::activeWindow();
    if (!active || active == ownWindow)
        window->activateWindow();
}

class KeyboardReturn : public QObject {
public:
    explicit KeyboardReturn(QWidget *dialog) : QObject(dialog), m_dialog(dialog)
    {
        dialog->installEventFilter(this);
        if (dialog->isVisible())
            remember();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog || event->spontaneous())
            return false;
        if (event->type() == QEvent::Show)
            remember();
        else if (event->type() == QEvent::Hide)
            giveKeyboardBack(owner(), m_before, m_dialog);
        return false;
    }

private:
    QWidget *owner() const
    {
        QWidget *parent = m_dialog ? m_dialog->parentWidget() : nullptr;
        return parent ? parent->window() : nullptr;
    }

    void remember()
    {
        QWidget *window = owner();
        QWidget *focus = QApplication::focusWidget();
        m_before = window && focus && focus->window() == window ? focus : nullptr;
    }

    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_before;
};

class NativeWindowWatch : public QObject {
public:
    explicit NativeWindowWatch(QWidget *root) : QObject(root), m_root(root)
    {
        root->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_root && event->type() == QEvent::ParentChange)
            follow();
        if (watched != m_window || event->type() != QEvent::PlatformSurface)
            return false;
        switch (static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()) {
        case QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed: {
            // Qt has already taken the window's activation back; the window system's focus is
            // still on the native window going away.
            const QWindow *handle = m_window->windowHandle();
            m_wasActive = handle && QGuiApplication::focusWindow() == handle;
            m_before = m_wasActive ? m_window->focusWidget() : nullptr;
            break;
        }
        case QPlatformSurfaceEvent::SurfaceCreated:
            // Once the change that made it has run its course: a page being shown takes the
            // keyboard first.
            if (std::exchange(m_wasActive, false))
                QTimer::singleShot(0, this, [this] { giveKeyboardBack(m_window, m_before, nullptr); });
            break;
        }
        return false;
    }

private:
    // The top level changes when the root is placed in another window.
    void follow()
    {
        QWidget *window = m_root ? m_root->window() : nullptr;
        if (window == m_window)
            return;
        if (m_window && m_window != m_root)
            m_window->removeEventFilter(this);
        m_window = window;
        m_wasActive = false;
        if (m_window && m_window != m_root)
            m_window->installEventFilter(this);
    }

    QPointer<QWidget> m_root;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_before;
    bool m_wasActive = false;
};

// Whether `ancestor` is `window` or one of the windows it stands on (parents and transient
// parents).
bool standsOn(const QWindow *window, const QWindow *ancestor)
{
    for (const QWindow *w = window; w; w = w->parent(QWindow::IncludeTransients)) {
        if (w == ancestor)
            return true;
    }
    return false;
}

// Qt's own rule of which windows a modal one blocks: all but its own for an application-modal
// one, those it stands on for a window-modal one.
bool blockedBy(const QWindow *window, const QWindow *modal)
{
    if (standsOn(window, modal))
        return false;
    return modal->modality() == Qt::ApplicationModal || standsOn(modal, window);
}

void activateBlockingDialog(QWindow *focus)
{
    QWindow *modal = QGuiApplication::modalWindow();
    if (!focus || !modal || !blockedBy(focus, modal))
        return;
    // After the window system's own focus change has been taken in.
    QTimer::singleShot(0, modal, [modal] {
        if (!modal->isVisible() || QGuiApplication::modalWindow() != modal)
            return;
        modal->raise();
        modal->requestActivate();
    });
}

}  // namespace

void returnKeyboardOnHide(QWidget *dialog)
{
    if (dialog)
        new KeyboardReturn(dialog);
}

void keepKeyboardOnNewNativeWindow(QWidget *root)
{
    if (root)
        new NativeWindowWatch(root);
}

void keepKeyboardOnModalDialogs()
{
    static QPointer<QGuiApplication> served;
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application || served == application)
        return;
    served = application;
    QObject::connect(application, &QGuiApplication::focusWindowChanged, application, &activateBlockingDialog);
}

}  // namespace app::ui
