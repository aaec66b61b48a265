#pragma once
#include "runner/win32_window.h"

#include "engine/engine_project.h"
#include "engine/messenger.h"

#include <memory>

namespace engine {
class ViewController;
}
namespace speech {
class StreamAudioPlayer;
}

// The program's main window: hosts the engine's view, registers the plug-ins
// and shows itself once the engine has drawn its first frame.
class HostWindow : public Win32Window {
public:
    explicit HostWindow(const engine::EngineProject &project);
    ~HostWindow() override;

    engine::ViewController *viewController() const { return viewController_.get(); }
    speech::StreamAudioPlayer *player() const { return player_.get(); }

protected:
    bool HandleMessage(QEvent *event) override;
    bool OnCreate() override;
    void OnDestroyWindow() override;

private:
    engine::MethodChannel speechChannel() const;
    void ReleasePlayer();

    engine::EngineProject project_;
    std::unique_ptr<engine::ViewController> viewController_;
    std::unique_ptr<speech::StreamAudioPlayer> player_;
};
