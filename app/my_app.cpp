#include "app/my_app.h"

#include "app/l10n/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace app {

MyApp::MyApp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyApp"));
    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(AppLocalizations::resolve(QLocale::system()).appName(), this);
    name->setObjectName(QStringLiteral("appName"));
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
}

}  // namespace app
