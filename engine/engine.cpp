/*
 * Hosts one root widget in a view and runs a simple frame cycle over it. Setting a root or a
 * callback asks for a frame, repeated requests fold into one pending timer, and drawing settles
 * the layout, emits frameDrawn and then runs the callback once. Plug-ins reach the engine's
 * messenger and view through registrars kept by name.
 */
#include "engine/engine.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace engine {

PluginRegistrar::PluginRegistrar(Engine *engine, QString name) : engine_(engine), name_(std::move(name)) {}

Messenger *PluginRegistrar::messenger() const { return engine_->messenger(); }

QWidget *PluginRegistrar::view() const { return engine_->view(); }

MethodChannel PluginRegistrar::channel(const QString &channelName) const
{
    return {engine_->messenger(), Messenger::Side::Platform, channelName};
}

Engine::Engine(EngineProject project, QWidget *view, QObject *parent)
    : QObject(parent), project_(std::move(project)), view_(view)
{
}

Engine::~Engine()
{
    // Emitted in the destructor's body, so the registrars and other members still exist while
    // directly connected slots run.
    Q_EMIT aboutToShutDown();
}

QStringList Engine::arguments() const
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(project_.entrypointArguments.size()));
    for (const auto &argument : project_.entrypointArguments)
        list.append(QString::fromStdString(argument));
    return list;
}

PluginRegistrar *Engine::registrarForPlugin(const QString &name)
{
    auto &slot = registrars_[name];
    if (!slot)
        slot = std::make_unique<PluginRegistrar>(this, name);
    return slot.get();
}

void Engine::setRootView(QWidget *root)
{
    if (root_ == root)
        return;
    // The engine deletes the root it replaces; the check above keeps it from deleting the widget
    // it was just handed.
    delete root_.data();
    root_ = root;
    if (view_ && root) {
        auto *layout = view_->layout();
        if (!layout) {
            layout = new QVBoxLayout(view_);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        layout->addWidget(root);
    }
    scheduleFrame();
}

void Engine::setNextFrameCallback(std::function<void()> callback)
{
    nextFrame_ = std::move(callback);
    // Without a root the callback is kept, and setRootView schedules the frame that runs it.
    if (root_)
        scheduleFrame();
}

void Engine::scheduleFrame()
{
    if (frameScheduled_ || !root_)
        return;
    frameScheduled_ = true;
    // One turn of the event loop lets pending layout settle before the frame counts.
    QTimer::singleShot(0, this, &Engine::drawFrame);
}

void Engine::drawFrame()
{
    frameScheduled_ = false;
    if (!root_)
        return;
    root_->ensurePolished();
    if (view_ && view_->layout())
        view_->layout()->activate();
    ++framesDrawn_;
    Q_EMIT frameDrawn();
    // The slot is emptied before the call, so a callback may set the next one without losing it.
    if (auto callback = std::exchange(nextFrame_, nullptr))
        callback();
}

void Engine::reloadSystemFonts()
{
    // Qt tracks installed fonts itself; a repaint lets the views pick them up.
    if (root_)
        root_->update();
}

}  // namespace engine
