#include "app/my_app.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/auth_interceptor.h"
#include "app/di/service_locator.h"
#include "app/routes/app_router.h"
#include "app/routes/app_routes.h"
#include "app/routes/route_guard.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace app {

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
        QStringLiteral("/mainPage"), this);
    AppRouter::setRoot(m_router);

    m_auth->checkLoginStatus();  // not awaited: the status stays initial until it ends

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_router->view());
    m_router->start();
}

MyApp::~MyApp()
{
    if (AppRouter::root() == m_router)
        AppRouter::setRoot(nullptr);
}

}  // namespace app
