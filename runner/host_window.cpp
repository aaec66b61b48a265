/*
 * Builds the window's content when the native window is created and takes it down when the window
 * goes. Creation runs from the view controller to the plug-ins, then to the speech player and its
 * channel; it ends by attaching the view and asking for a frame, whose callback shows the window.
 * Events go to the engine first and to the base window only if the engine leaves them open.
 */
#include "runner/host_window.h"

#include "engine/engine.h"
#include "engine/view_controller.h"
#include "runner/plugins/plugins.h"
#include "runner/speech/speech_backends.h"
#include "runner/speech/speech_channel.h"
#include "runner/speech/stream_audio_player.h"

#include <QEvent>
#include <QWidget>

HostWindow::HostWindow(const engine::EngineProject &project) : project_(project) {}

HostWindow::~HostWindow()
{
    player_.reset();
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
    ReleasePlayer();
    player_ = std::make_unique<speech::StreamAudioPlayer>(speech::CreatePlatformAudioDevice(),
                                                          speech::CreatePlatformStreamClient());
    // The audio device opens with the first read-aloud ("initialize" or playback), not here:
    // opening it at start brings up the sound system before the first window.
    speech::InstallSpeechChannel(player_.get(), speechChannel());
    AttachChildContent(viewController_->view());
    // Set before forceRedraw, so that the frame it asks for finds the callback in place.
    viewController_->engine()->setNextFrameCallback([this] { MakeVisible(); });
    viewController_->forceRedraw();
    return true;
}

void HostWindow::OnDestroyWindow()
{
    // The player goes first: ReleasePlayer still needs the controller's engine to take the channel
    // handler away.
    ReleasePlayer();
    viewController_.reset();
}

bool HostWindow::HandleMessage(QEvent *event)
{
    if (viewController_) {
        // An empty optional means the engine did not decide; a value, even false, ends the
        // handling here.
        if (const auto handled = viewController_->handleTopLevelEvent(event))
            return *handled;
        if (event->type() == QEvent::FontChange && viewController_->engine())
            viewController_->engine()->reloadSystemFonts();
    }
    return Win32Window::HandleMessage(event);
}

engine::MethodChannel HostWindow::speechChannel() const
{
    return {viewController_->engine()->messenger(), engine::Messenger::Side::Platform, speech::kSpeechChannelName};
}

void HostWindow::ReleasePlayer()
{
    if (!player_)
        return;
    player_->Release();
    // A call still queued for the handler must not reach a deleted player.
    if (viewController_ && viewController_->engine())
        speechChannel().setMethodCallHandler({});
    player_.reset();
}
