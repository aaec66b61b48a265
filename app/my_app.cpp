#include "app/my_app.h"

#include "app/core/auth/auth_cubit.h"
#include "app/core/network/auth_interceptor.h"
#include "app/l10n/app_localizations.h"

#include <QCoreApplication>

#include <QLabel>
#include <QVBoxLayout>

namespace app {

MyApp::MyApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyApp"));

    // Every HttpClient made from here on carries the bearer token and refreshes it.
    AuthInterceptor::install();
    m_auth = AuthCubit::current();
    if (!m_auth) {
        m_auth = new AuthCubit(QCoreApplication::instance());
        AuthCubit::setCurrent(m_auth);
    }
    m_auth->checkLoginStatus();  // not awaited: the status stays initial until it ends

    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(AppLocalizations::resolve(QLocale::system()).appName(), this);
    name->setObjectName(QStringLiteral("appName"));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
}

}  // namespace app
