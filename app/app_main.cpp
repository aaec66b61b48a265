#include "app/app_main.h"

#include "app/core/platform_messenger.h"
#include "app/core/services/app_initialization_service.h"
#include "app/core/services/window_manager.h"
#include "app/my_app.h"
#include "engine/engine.h"

#include <QPointer>

namespace app {

QCoro::Task<> appMain(engine::Engine *engine)
{
    QPointer<engine::Engine> alive(engine);
    setPlatformMessenger(engine->messenger());
    AppInitializationService::initializeAll();  // runs alongside the window set-up; nobody waits for it

    co_await WindowManager::ensureInitialized();
    co_await WindowManager::waitUntilReadyToShow({QSize(1200, 800), QSize(900, 600)});
    co_await WindowManager::show();
    co_await WindowManager::focus();
    if (!alive)
        co_return;

    alive->setRootView(new MyApp);
}

}  // namespace app

extern "C" Q_DECL_EXPORT void mirelo_app_main(engine::Engine *engine)
{
    app::appMain(engine);  // runs on the event loop; nobody waits for it
}
