#include "app/my_app.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/config/app_layout.h"
#include "app/core/network/auth_interceptor.h"
#include "app/core/services/download/shell_hooks.h"
#include "app/core/services/permission/permission_util.h"
#include "app/core/services/toast/toast_overlay_host.h"
#include "app/core/services/toast/toast_util.h"
#include "app/core/utils/page_dialog.h"
#include "app/core/utils/platform_utils.h"
#include "app/core/utils/trace_log.h"
#include "app/di/service_locator.h"
#include "app/routes/app_router.h"
#include "app/routes/app_routes.h"
#include "app/routes/desktop_escape.h"
#include "app/routes/route_guard.h"
#include "app/routes/system_back.h"
#include "app/ui/kit/app_colors.h"
#include "app/ui/kit/navigation.h"
#include "app/ui/kit/window_focus.h"

#include <QApplication>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace app {
namespace {

QCoro::Task<bool> storagePermission()
{
    const PermissionStatus status = co_await PermissionUtil::checkAndRequestPermission(Permission::storage, false);
    co_return isGrantedOrLimited(status);
}

// The services below the screens reach toasts, dialogs and the back action through these.
void connectShellServices()
{
    ShellHooks &hooks = ShellHooks::current();
    hooks.showError = [](const QString &message) { ToastUtil::showError(message); };
    hooks.showSuccess = [](const QString &message) { ToastUtil::showSuccess(message); };
    hooks.requestStoragePermission = [] { return storagePermission(); };

    // A back button closes the dialog it sits in, else the page it is on.
    ui::CustomNavigationBar::setDefaultBackHandler([](QWidget *bar) {
        if (PageDialog::pop(bar))
            return;
        if (AppRouter *router = AppRouter::root())
            router->pop();
    });
}

}  // namespace

MyApp::MyApp(QWidget *parent) : QWidget(parent), m_auth(serviceLocator().get<AuthCubit>())
{
    setObjectName(QStringLiteral("MyApp"));
    setWindowTitle(QStringLiteral("Mirelo"));

    // Every HttpClient made from here on carries the bearer token and refreshes it.
    AuthInterceptor::install();

    // The guard reads the login state at each navigation; a change of state alone
    // moves nobody.
    std::weak_ptr<AuthCubit> auth = m_auth;
    m_router = new AppRouter(
        appRoutes(),
        [auth](const QString &location) {
            const auto cubit = auth.lock();
            return routeGuard(cubit ? cubit->state().status : AuthStatus::initial, location);
        },
        homeLocation(), this);
    AppRouter::setRoot(m_router);

    m_auth->checkLoginStatus();  // not awaited: the status stays initial until it ends

    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        ui::AppColors::lightTheme().apply(*application);
    connectShellServices();

    // Toasts lie over everything, page dialogs over the routed pages only.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ToastOverlayHost(m_router->view(), this));
    PlatformUtils::setRootWidget(m_router->view());
    if (currentLayout() == AppLayout::phone)
        new SystemBack(this, m_router);
    else
        new DesktopEscape(this, m_router);
    // The first web page replaces the window's native window.
    ui::keepKeyboardOnNewNativeWindow(this);
    ui::keepKeyboardOnModalDialogs();
    m_router->start();
    qCDebug(lcTrace).noquote() << "[MyApp] opens" << m_router->currentLocation();
}

MyApp::~MyApp()
{
    if (AppRouter::root() == m_router)
        AppRouter::setRoot(nullptr);
}

}  // namespace app
