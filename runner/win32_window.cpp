#include "runner/win32_window.h"

#include "runner/platform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMargins>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

class Win32Window::TopLevel : public QWidget {
public:
    explicit TopLevel(Win32Window *owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

protected:
    bool event(QEvent *event) override
    {
        if (owner_ && owner_->HandleMessage(event))
            return true;
        return QWidget::event(event);
    }

private:
    Win32Window *owner_;
};

Win32Window::Win32Window() = default;

Win32Window::~Win32Window()
{
    DestroyTopLevel();
}

bool Win32Window::CreateTopLevel(const QString &title, Point origin, Size size)
{
    DestroyTopLevel();
    auto *window = new TopLevel(this);
    window->setWindowTitle(title);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    window_ = window;
    ApplyThemeFromRegistry();
    PlaceFrame(origin, size);
    return OnCreate();
}

void Win32Window::PlaceFrame(Point origin, Size size)
{
    // The origin and size are the outer frame's, as for a native overlapped
    // window; Qt places the client area, so the frame is taken off. Where the
    // platform knows its frame only once the window is shown, it counts as none.
    window_->winId();
    const QWindow *native = window_->windowHandle();
    const QMargins frame = native ? native->frameMargins() : QMargins();
    window_->setGeometry(origin.x + frame.left(), origin.y + frame.top(),
                         size.width - frame.left() - frame.right(), size.height - frame.top() - frame.bottom());
}

void Win32Window::DestroyTopLevel()
{
    OnDestroyWindow();
    if (window_) {
        static_cast<TopLevel *>(window_.data())->detach();
        delete window_.data();
    }
}

void Win32Window::AttachChildContent(QWidget *content)
{
    childContent_ = content;
    if (!window_ || !content)
        return;
    window_->layout()->addWidget(content);
    content->setFocus();
}

bool Win32Window::MakeVisible()
{
    if (!window_)
        return false;
    window_->show();
    return true;
}

QRect Win32Window::ClientAreaRect() const
{
    return window_ ? window_->rect() : QRect();
}

void Win32Window::ApplyThemeFromRegistry()
{
    if (!window_)
        return;
    if (const auto lightTheme = runner::ReadAppsUseLightTheme())
        runner::SetDarkTitleBar(static_cast<std::uintptr_t>(window_->winId()), *lightTheme == 0);
}

bool Win32Window::HandleMessage(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Close:
        event->accept();
        handleWindowDestroyed();
        return true;
    case QEvent::WindowActivate:
        // The content takes the keyboard, as a native child window does; a control inside it
        // that had the keyboard keeps it.
        if (childContent_ && !childContent_->isAncestorOf(window_->focusWidget()))
            childContent_->setFocus();
        return false;
    case QEvent::ThemeChange:
        ApplyThemeFromRegistry();
        return false;
    default:
        // Qt keeps the child filling the client area through the layout and
        // follows DPI changes by itself.
        return false;
    }
}

void Win32Window::handleWindowDestroyed()
{
    if (window_)
        window_->hide();
    OnDestroyWindow();
    if (exitOnClose_)
        QCoreApplication::quit();
}
