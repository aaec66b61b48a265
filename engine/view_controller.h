#pragma once
#include "engine/engine_export.h"
#include "engine/engine_project.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QEvent;
class QLibrary;

namespace engine {

class Engine;

// Creates the engine and its view from a project: loads the application library
// and starts its entry on the event loop. When the library cannot be loaded or
// has no entry, there is no engine and no view.
class ENGINE_EXPORT ViewController {
public:
    ViewController(int width, int height, const EngineProject &project);
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    Engine *engine() const { return engine_.get(); }
    QWidget *view() const { return view_; }

    void forceRedraw();

    // Offered every top-level window event first; a value means it was handled.
    std::optional<bool> handleTopLevelEvent(QEvent *event);

private:
    std::unique_ptr<QLibrary> library_;
    QPointer<QWidget> view_;
    std::unique_ptr<Engine> engine_;
    QString loadError_;
};

}  // namespace engine
