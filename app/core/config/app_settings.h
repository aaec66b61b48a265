#pragma once
// Values that name the outside service, with their defaults in one place.
//
// Read from "settings.ini" in the app's config folder ([service] url, web_host, ws_host;
// [account] restricted_name; [support] email, phone, desktop_phone), then overridden by
// the environment (MIRELO_SERVICE_URL, MIRELO_WEB_HOST, MIRELO_WS_HOST,
// MIRELO_RESTRICTED_ACCOUNT, MIRELO_SUPPORT_EMAIL, MIRELO_SUPPORT_PHONE,
// MIRELO_DESKTOP_SUPPORT_PHONE).
// Read once; reload() reads again (tests point the app at the loopback fake service).

#include <QProcessEnvironment>
#include <QString>

namespace app {

struct AppSettings {
    QString serviceUrl;   // scheme and host of the service, no trailing "/"
    QString webHost;      // the service's web pages
    QString wsHost;       // the speech WebSocket host
    QString bankNumberLookupUrl;  // the outside page that looks up interbank bank numbers
    // The withdrawal form's help documents and the contact of its tips.
    QString taxWithholdingGuideUrl;   // commission tax withheld (Word)
    QString vatInvoiceGuideUrl;       // having a VAT invoice issued (Word)
    QString commissionAgreementUrl;   // the commission agreement (PDF)
    QString withdrawServiceContact;
    // The user name whose phone settings list hides invitations and orders on HarmonyOS;
    // empty: nobody's.
    QString restrictedAccountName;
    QString supportEmail;         // the feedback forms' contact
    QString supportPhone;         // ... on the phone layout
    QString desktopSupportPhone;  // ... on the desktop

    QString apiBaseUrl() const { return serviceUrl + QStringLiteral("/api/v2"); }

    static const AppSettings &current();
    static void reload();
    static QString settingsFilePath();
    // The rules on given inputs.
    static AppSettings load(const QString &iniPath, const QProcessEnvironment &environment);
};

}  // namespace app
