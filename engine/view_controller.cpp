#include "engine/view_controller.h"

#include "engine/app_entry.h"
#include "engine/engine.h"

#include <QLibrary>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace engine {

ViewController::ViewController(int width, int height, const EngineProject &project)
    : library_(std::make_unique<QLibrary>(project.resolvedApplicationLibrary()))
{
    if (!library_->load()) {
        loadError_ = library_->errorString();
    } else if (auto entry = reinterpret_cast<AppEntryFunction>(library_->resolve(kAppEntrySymbol)); !entry) {
        loadError_ = library_->errorString();
    } else {
        auto *view = new QWidget;
        view->resize(width, height);
        view_ = view;
        engine_ = std::make_unique<Engine>(project, view);
        // Started on the event loop, so the runner registers its plug-ins first.
        QTimer::singleShot(0, engine_.get(), [engine = engine_.get(), entry] { entry(engine); });
        return;
    }
    std::fprintf(stderr, "Failed to load the application library: %s\n", qPrintable(loadError_));
}

ViewController::~ViewController()
{
    engine_.reset();
    delete view_.data();
    // The library stays loaded: objects it made may still be released later by Qt.
}

void ViewController::forceRedraw()
{
    if (engine_)
        engine_->scheduleFrame();
}

std::optional<bool> ViewController::handleTopLevelEvent(QEvent *)
{
    return std::nullopt;
}

}  // namespace engine
