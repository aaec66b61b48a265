#include "app/app_main.h"

#include "app/core/config/app_layout.h"
#include "app/core/platform_messenger.h"
#include "app/core/services/app_initialization_service.h"
#include "app/core/services/window_manager.h"
#include "app/core/utils/qt_translations.h"
#include "app/di/injection.h"
#include "app/my_app.h"
#include "engine/engine.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>

namespace app {
namespace {

// Without its services the app cannot run; say so in the window instead of leaving it blank.
QWidget *startupFailureView(const QString &reason)
{
    qWarning().noquote() << "Start-up failed:" << reason;
    auto *label = new QLabel(QStringLiteral("启动失败：") + reason);
    label->setObjectName(QStringLiteral("startupFailure"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

QCoro::Task<> appMain(engine::Engine *engine)
{
    QPointer<engine::Engine> alive(engine);
    // Before any dialog: Qt's file dialogs and standard buttons speak the app's language.
    installQtTranslations();
    setPlatformMessenger(engine->messenger());
    setCurrentLayout(layoutFrom(engine->arguments(), QProcessEnvironment::systemEnvironment()));
    const LayoutWindow window = layoutWindow(currentLayout());
    co_await WindowManager::ensureInitialized();
    co_await WindowManager::waitUntilReadyToShow({window.size, window.minimumSize});
    co_await WindowManager::show();
    // Started once the window is on its way: opening the storage reaches the credential
    // store, whose loading and bus connections would otherwise hold the first window back.
    AppInitializationService::initializeAll();  // nobody waits for it
    co_await WindowManager::focus();
    if (!alive)
        co_return;

    QString failure;
    try {
        co_await configureDependencies();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive)
        co_return;
    if (!failure.isEmpty()) {
        alive->setRootView(startupFailureView(failure));
        co_return;
    }
    alive->setRootView(new MyApp);
}

}  // namespace app

extern "C" Q_DECL_EXPORT void mirelo_app_main(engine::Engine *engine)
{
    app::appMain(engine);  // runs on the event loop; nobody waits for it
}
