#pragma once
#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace app {

// The application's start-up: window set-up, then the root view.
QCoro::Task<> appMain(engine::Engine *engine);

}  // namespace app
