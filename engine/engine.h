#pragma once
#include "engine/engine_export.h"
#include "engine/engine_project.h"
#include "engine/messenger.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>



namespace engine {

class Engine;

// What a plug-in gets: its name, the native side of the messenger, and the view
// (through which it reaches the top-level window).
class ENGINE_EXPORT PluginRegistrar {
public:
    PluginRegistrar(Engine *engine, QString name);

    const QString &name() const { return name_; }
    Messenger *messenger() const;
    QWidget *view() const;
    MethodChannel channel(const QString &channelName) const;

private:
    Engine *engine_;
    QString name_;
};

// The running application: its messenger, its arguments, its root view and the
// frame it reports. The application reaches the native side only through this.
class ENGINE_EXPORT Engine : public QObject {
    Q_OBJECT
public:
    // `view` is the container the application's root view is placed in.
    Engine(EngineProject project, QWidget *view, QObject *parent = nullptr);
    ~Engine() override;

    const EngineProject &project() const { return project_; }
    QStringList arguments() const;
    Messenger *messenger() { return &messenger_; }
    QWidget *view() const { return view_; }

    // The application's side of a channel.
    MethodChannel appChannel(const QString &name) { return {&messenger_, Messenger::Side::App, name}; }

    PluginRegistrar *registrarForPlugin(const QString &name);

    // The application hands over its root view; the engine then draws.
    void setRootView(QWidget *root);
    QWidget *rootView() const { return root_; }

    // Called once, after the next frame has been drawn.
    void setNextFrameCallback(std::function<void()> callback);
    void scheduleFrame();
    bool hasDrawnFrame() const { return framesDrawn_ > 0; }

    void reloadSystemFonts();

Q_SIGNALS:
    void frameDrawn();
    // Emitted first thing in the destructor: the application releases what it holds.
    void aboutToShutDown();

private:
    void drawFrame();

    EngineProject project_;
    QPointer<QWidget> view_;
    QPointer<QWidget> root_;
    Messenger messenger_;
    std::map<QString, std::unique_ptr<PluginRegistrar>> registrars_;
    std::function<void()> nextFrame_;
    bool frameScheduled_ = false;
    int framesDrawn_ = 0;
};

}  // namespace engine
