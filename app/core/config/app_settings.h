#pragma once
// Values that name the outside service, with their defaults in one place.
//
// Read from "settings.ini" in the app's config folder ([service] url, web_host, ws_host),
// then overridden by the environment (MIRELO_SERVICE_URL, MIRELO_WEB_HOST, MIRELO_WS_HOST).
// Read once; reload() reads again (tests point the app at the loopback fake service).

#include <QProcessEnvironment>
#include <QString>

namespace app {

struct AppSettings {
    QString serviceUrl;   // scheme and host of the service, no trailing "/"
    QString webHost;      // the service's web pages
    QString wsHost;       // the speech WebSocket host
    QString bankNumberLookupUrl;  // the outside page that looks up interbank bank numbers

    QString apiBaseUrl() const { return serviceUrl + QStringLiteral("/api/v2"); }

    static const AppSettings &current();
    static void reload();
    static QString settingsFilePath();
    // The rules on given inputs.
    static AppSettings load(const QString &iniPath, const QProcessEnvironment &environment);
};

}  // namespace app
