#include "runner/host_window.h"

#include "engine/engine.h"
#include "engine/view_controller.h"
#include "runner/plugins/plugins.h"

#include <QEvent>
#include <QWidget>

HostWindow::HostWindow(const engine::EngineProject &project) : project_(project) {}

HostWindow::~HostWindow()
{
    viewController_.reset();
}

bool HostWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;
    const QRect frame = ClientAreaRect();
    viewController_ = std::make_unique<engine::ViewController>(frame.width(), frame.height(), project_);
    if (!viewController_->engine() || !viewController_->view())
        return false;
    RegisterPlatformPlugins(viewController_->engine());
    AttachChildContent(viewController_->view());
    viewController_->engine()->setNextFrameCallback([this] { MakeVisible(); });
    viewController_->forceRedraw();
    return true;
}

void HostWindow::OnDestroyWindow()
{
    viewController_.reset();
}

bool HostWindow::HandleMessage(QEvent *event)
{
    if (viewController_) {
        if (const auto handled = viewController_->handleTopLevelEvent(event))
            return *handled;
        if (event->type() == QEvent::FontChange && viewController_->engine())
            viewController_->engine()->reloadSystemFonts();
    }
    return Win32Window::HandleMessage(event);
}
